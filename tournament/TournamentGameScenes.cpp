/*
 * Builds the round's scene by handing a fresh TournamentGameScene to the solo game's builder, plus
 * a callback that receives the game UI node. The callback adds the clock's nodes and stores
 * pointers to them in the scene.
 */
#include "tournament/TournamentGameScenes.h"

#include <memory>

#include "engine/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/PlayFieldScenes.h"
#include "shell/SceneKit.h"
#include "tournament/TournamentGameScene.h"

namespace {
using SceneKit::AddImage;
// Where the endless game's speed bar stands, left of the next-block preview.
constexpr eng::Vec2 kTimerAt{-202, 548};
constexpr eng::Vec2 kTimerSize{282, 58};

void AddClock(TournamentGameScene* s, eng::Node* gameUI) {
  eng::Node* top = gameUI->FindPath("Top");
  // Without a "Top" node the clock hangs directly from the game UI, so the scene's three clock
  // pointers are set either way.
  if (!top) top = gameUI;
  eng::Node* timer = top->Add<eng::Node>("tournamentTimer");
  timer->position = kTimerAt;
  timer->size = kTimerSize;
  AddImage(timer, "TimerBack", "Sprites/UI/bar_bg", kTimerSize, {});
  auto* fill = AddImage(timer, "imgTournamentTimeProgress", "Sprites/UI/bar_fill", kTimerSize - eng::Vec2{12, 12}, {});
  fill->fillAmount = 1;
  AddImage(timer, "imgClock", "Sprites/Icons/clock", {46, 46}, {-kTimerSize.x / 2 + 30, 1});
  auto* text = SceneKit::AddText(timer, "txtTournamentTime", TournamentGameScene::ClockText(TournamentGameScene::kRoundTime),
                                 32, {22, 0}, {214, 46}, eng::Color::White());
  s->tournamentTimer = timer;
  s->imgTournamentTimeProgress = fill;
  s->txtTournamentTime = text;
}
}  // namespace

TournamentGameScene* BuildTournamentGameScene(eng::Node* root) {
  auto scene = std::make_unique<TournamentGameScene>();
  // Taken before the move below empties `scene`; the callback and the return value both need it.
  TournamentGameScene* s = scene.get();
  BuildSoloGameScene(root, std::move(scene), [s](eng::Node* gameUI) { AddClock(s, gameUI); });
  return s;
}
