/*
 * Connects the lobby's keys to the code that builds them: templates go to TemplatePool and the
 * scene builder goes to the engine. Both functions only register, so they must run before anything
 * asks for these popups, rows, tokens or the scene.
 */
#include "tournament/TournamentLobbyTemplates.h"

#include <memory>

#include "engine/engine.h"
#include "engine/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "player/Define.h"
#include "shell/TemplatePool.h"
#include "tournament/TournamentInfoPopup.h"
#include "tournament/TournamentLevelUpPopup.h"
#include "tournament/TournamentPrizePopup.h"
#include "tournament/TournamentPrizeRow.h"
#include "tournament/TournamentScene.h"
#include "tournament/TournamentShopPopup.h"

namespace {
// Works for a node type with a default constructor; the new object is handed over as an owning
// eng::Node pointer.
template <class T>
TemplatePool::Factory Make() {
  return [] { return std::unique_ptr<eng::Node>(std::make_unique<T>()); };
}

// The tournament-point token that flies into the level bar: a violet coin marked "TP".
std::unique_ptr<eng::Node> BuildPointToken() {
  auto root = std::make_unique<eng::Node>("EffectTpFly");
  root->size = {64, 64};
  auto* glow = root->Add<eng::ui::Image>("imgGlow", eng::LoadSprite("Sprites/Icons/glow"));
  glow->size = {104, 104};
  glow->color = eng::Color::Hex(0xc9b8ff, 150);
  // Neither image takes part in hit testing, so they do not catch taps meant for the buttons they
  // fly over.
  glow->raycastTarget = false;
  auto* face = root->Add<eng::ui::Image>("imgToken", eng::LoadSprite("Sprites/Icons/circle"));
  face->size = {60, 60};
  face->color = eng::Color::Hex(0x7a5cff);
  face->raycastTarget = false;
  auto* mark = root->Add<eng::ui::Text>("txtTP", "TP", 26);
  mark->size = {60, 60};
  mark->color = eng::Color::White();
  return root;
}
}  // namespace

void RegisterTournamentLobbyTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_TOURNAMENT_INFO, Make<TournamentInfoPopup>());
  // TournamentInfoPopup asks the pool for this key once per prize and looks for a
  // TournamentPrizeRow on the result, so the two must stay matched.
  TemplatePool::Register(TemplatePool::TOURNAMENT_INFO_PRIZE_ROW, Make<TournamentPrizeRow>());
  TemplatePool::Register(TemplatePool::POPUP_TOURNAMENT_PRIZE, Make<TournamentPrizePopup>());
  TemplatePool::Register(TemplatePool::POPUP_TOURNAMENT_LEVEL_UP, Make<TournamentLevelUpPopup>());
  TemplatePool::Register(TemplatePool::POPUP_TOURNAMENT_TICKET_SHOP, Make<TournamentShopPopup>());
  // The token has no class of its own, so it is put together from plain nodes by a function
  // instead of Make.
  TemplatePool::Register(TemplatePool::EFFECT_TP_FLY, [] { return BuildPointToken(); });
}

void RegisterTournamentLobbyScene() {
  // The builder receives the scene's root and leaves the whole layout to TournamentScene::Build.
  eng::Engine::Get().RegisterScene(Define::SCENE_TOURNAMENT, [](eng::Node* root) { TournamentScene::Build(root); });
}
