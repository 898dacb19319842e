/*
 * Connects the game's subsystems to the engine at boot: templates are registered, popup queries
 * are bound to the screens that ask them, and scene names are mapped to functions that build them.
 * Those functions and queries are only stored here; they run later, when a scene is opened or a
 * screen asks.
 */
#include "app/GalleryScene.h"
#include "app/GameApp.h"
#include "app/MapGalleryScene.h"
#include "engine/engine.h"
#include "play_field/EffectTemplates.h"
#include "play_field/EndlessPopupTemplates.h"
#include "play_field/ItemTemplates.h"
#include "play_field/PlayFieldScenes.h"
#include "player/BingoBonusPopup.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/PlayerTemplates.h"
#include "player/StageBonusPopup.h"
#include "player/StageBonusTemplates.h"
#include "server/ServerTemplates.h"
#include "services/ServiceTemplates.h"
#include "shell/ShellCoreTemplates.h"
#include "shell/ShellTemplates.h"
#include "shell/SplashScene.h"
#include "shell/TitleScene.h"
#include "stage/StageListTemplates.h"
#include "stage/StageMapTemplates.h"
#include "stage/StageResultPopup.h"
#include "stage/StageScenes.h"
#include "stage/StageTemplates.h"
#include "tournament/TournamentGameScenes.h"
#include "tournament/TournamentGameTemplates.h"
#include "tournament/TournamentLobbyTemplates.h"

// Templates are process-wide and registered again harmlessly; scenes belong to the engine
// instance, so they are registered at every boot.
void RegisterGameContent() {
  RegisterShellCoreTemplates();
  RegisterShellTemplates();
  RegisterEffectTemplates();
  RegisterPlayFieldTemplates();
  RegisterItemTemplates();
  RegisterEndlessPopupTemplates();
  RegisterPlayerTemplates();
  RegisterServiceTemplates();
  RegisterServerTemplates();
  RegisterStageTemplates();
  RegisterStageMapTemplates();
  // The result popup asks through this hook instead of naming BingoBonusPopup itself. The lambda
  // calls IsCollectable at each query, so the answer follows the current state rather than the
  // state at boot.
  StageResultPopup::bingoCollectable = [] { return BingoBonusPopup::IsCollectable(); };
  RegisterStageBonusTemplates();
  RegisterStageListTemplates();
  RegisterTournamentGameTemplates();
  RegisterTournamentLobbyTemplates();
  TitleScene::bingoCollectable = [] { return BingoBonusPopup::IsCollectable(); };
  TitleScene::stageBonusCollectable = [] { return StageBonusPopup::IsCollectable(); };
  eng::Engine::Get().RegisterScene(Define::SCENE_SPLASH, [](eng::Node* root) { SplashScene::Build(root); });
  eng::Engine::Get().RegisterScene(Define::SCENE_TITLE, [](eng::Node* root) { TitleScene::Build(root); });
  RegisterPlayFieldScenes();
  // "Game" plays the round of the mode the player chose: a tournament round or the endless game.
  eng::Engine::Get().RegisterScene(Define::SCENE_GAME, [](eng::Node* root) {
    // The mode is read when the scene is built, not when it is registered, so it must be set
    // before "Game" is opened. Every mode other than Tournament takes the solo branch.
    if (GameData::Instance()->gameMode == GameMode::Tournament) {
      BuildTournamentGameScene(root);
    } else {
      BuildSoloGameScene(root);
    }
  });
  RegisterStageScenes();
  RegisterTournamentLobbyScene();
  RegisterGalleryScene();
  // StageBot boots with "Maps" as its first scene, so this registration matters beyond viewing the
  // artwork.
  RegisterMapGalleryScene();
}
