#include "tournament/TournamentGameScenes.h"

#include <memory>

#include "engine/node.h"
#include "engine/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/PlayFieldScenes.h"
#include "tournament/TournamentGameScene.h"

namespace {
// Where the endless game's speed bar stands, left of the next-block preview.
constexpr eng::Vec2 kTimerAt{-186, 548};
constexpr eng::Vec2 kTimerSize{316, 60};
constexpr eng::Color kTimerFill{86, 196, 255, 255};

eng::ui::Image* AddImage(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 size,
                         eng::Vec2 position, eng::Color color = eng::Color::White()) {
  auto* image = parent->Add<eng::ui::Image>(name, eng::LoadSprite(sprite));
  image->size = size;
  image->position = position;
  image->color = color;
  image->raycastTarget = false;
  return image;
}

void AddClock(TournamentGameScene* s, eng::Node* gameUI) {
  eng::Node* top = gameUI->FindPath("Top");
  if (!top) top = gameUI;
  eng::Node* timer = top->Add<eng::Node>("tournamentTimer");
  timer->position = kTimerAt;
  timer->size = kTimerSize;
  AddImage(timer, "TimerBack", "Sprites/UI/bar_bg", kTimerSize, {});
  auto* fill = AddImage(timer, "imgTournamentTimeProgress", "Sprites/UI/bar_fill", kTimerSize - eng::Vec2{12, 12}, {},
                        kTimerFill);
  fill->fillAmount = 1;
  AddImage(timer, "imgClock", "Sprites/Icons/clock", {46, 46}, {-kTimerSize.x / 2 + 32, 1});
  auto* text = timer->Add<eng::ui::Text>("txtTournamentTime", TournamentGameScene::ClockText(TournamentGameScene::kRoundTime), 34);
  text->position = {22, 0};
  text->size = {240, 48};
  text->color = eng::Color::White();
  text->autoShrink = true;
  s->tournamentTimer = timer;
  s->imgTournamentTimeProgress = fill;
  s->txtTournamentTime = text;
}
}  // namespace

TournamentGameScene* BuildTournamentGameScene(eng::Node* root) {
  auto scene = std::make_unique<TournamentGameScene>();
  TournamentGameScene* s = scene.get();
  BuildSoloGameScene(root, std::move(scene), [s](eng::Node* gameUI) { AddClock(s, gameUI); });
  return s;
}
