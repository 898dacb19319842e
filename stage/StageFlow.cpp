/*
 * Moves the player between the stage scene and the hub. Mode and level go into the shared GameData
 * before the scene change, so the next scene finds them there. The two fades raise the black cover
 * fully and hand over to EndlessFlow, while PlayStage loads directly.
 */
#include "stage/StageFlow.h"

#include "engine/engine.h"
#include "play_field/EndlessFlow.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/Indicator.h"

namespace StageFlow {

std::string HubScene() {
  return eng::Engine::Get().HasScene(Define::SCENE_TITLE) ? Define::SCENE_TITLE : Define::SCENE_GAME;
}

namespace {
void FullFade() {
  Indicator* indicator = Indicator::Instance();
  // Without a cover node the scene change still goes ahead.
  if (indicator->cgFade) {
    indicator->cgFade->alpha = 1.0f;
    indicator->cgFade->SetActive(true);
  }
}
}  // namespace

void FadeToHub() {
  FullFade();
  const std::string hub = HubScene();
  if (hub == Define::SCENE_GAME) GameData::Instance()->gameMode = GameMode::Solo;
  EndlessFlow::FadeScene(hub);
}

void FadeToLevel(int level) {
  GameData* data = GameData::Instance();
  data->gameMode = GameMode::Stage;
  data->playingLevel = level;
  FullFade();
  EndlessFlow::FadeScene(Define::SCENE_STAGE);
}

void PlayStage(int level) {
  GameData* data = GameData::Instance();
  data->gameMode = GameMode::Stage;
  data->isEditing = false;
  data->playingLevel = level;
  eng::Engine::Get().LoadSceneAsync(Define::SCENE_STAGE);
}

}  // namespace StageFlow
