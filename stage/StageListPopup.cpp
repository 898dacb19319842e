/*
 * Builds the level list popup and positions it around the player's current stage. The constructor
 * lays out the panel, scroll grid, tip row and close button with empty or provisional text.
 * OnCreated then fills in the title and tip, and Start loads the grid and scrolls it. Closing goes
 * through the animator when there is one.
 */
#include "stage/StageListPopup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/localization.h"
#include "engine/random.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"
#include "stage/StageButton.h"
#include "stage/StageScroll.h"

namespace {
constexpr eng::Vec2 kPanelSize{680, 1160};
constexpr eng::Vec2 kGridSize{640, 960};
constexpr float kGridY = 0;

std::string FormatTitle(const std::string& word, int stage, int max) {
  return word + " (" + std::to_string(stage) + "/" + std::to_string(max) + ")";
}
}  // namespace

StageListPopup::StageListPopup() : LumPopup("StageListPopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::Node* panel = AddPanel(this, kPanelSize, {}, true);
  txtStage = AddTitle(panel, eng::Loc().Get("Stage"));

  // The grid sits in a darker well so the buttons read as one map.
  auto* well = AddIcon(panel, "imgGridBack", "Sprites/UI/panel_dark", {0, kGridY}, {kGridSize.x + 16, kGridSize.y + 16});
  // Lets the sprite stretch to the well, which shows 8 units beyond the grid on every side.
  well->preserveAspect = false;
  well->color = eng::Color::Hex(0x9aa6e0);
  auto grid = std::make_unique<StageScroll>();
  scroll = grid.get();
  scroll->size = kGridSize;
  scroll->position = {0, kGridY};
  scroll->raycastTarget = true;
  panel->AddChild(std::move(grid));

  auto* tipIcon = AddIcon(panel, "imgTip", "Sprites/Icons/star", {-270, -528}, {44, 44});
  tipIcon->color = eng::Color::Hex(0xffc98e);
  txtTip = AddLabel(panel, "txtTip", "", 28, {30, -528}, {560, 70}, eng::Color::Hex(0xdfe4ff));
  txtTip->alignment = eng::ui::HAlign::Left;
  txtTip->autoShrink = true;

  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });
  SetupAnimations(this, kCloseState);
  anim = GetAnimator();
}

// Items count from 0 and levels from 1, so stage 20 gives index 12, which is level 13, leaving
// seven earlier levels ahead of the current one.
int StageListPopup::StartIndexFor(int stage) { return stage > 8 ? std::max(stage - 8, 1) : 0; }

void StageListPopup::OnCreated() {
  txtStage->SetText(FormatTitle(eng::Loc().Get("Stage"), GameData::Instance()->Stage(), Define::LEVEL_MAX));
  const int tip = eng::Rng().Range(1, kTipCount + 1);
  txtTip->SetText(eng::Loc().Get("Tip_" + std::to_string(tip)));
}

void StageListPopup::Start() {
  LumPopup::Start();
  std::vector<StageButtonModel> items;
  items.reserve(Define::LEVEL_MAX);
  for (int level = 1; level <= Define::LEVEL_MAX; ++level) items.push_back({level});
  // The items must be in the grid before ScrollToIndex can refer to one of them.
  scroll->AddRange(items);
  const int stage = GameData::Instance()->Stage();
  if (stage > 8) scroll->ScrollToIndex(StartIndexFor(stage));
}

void StageListPopup::OnClickClose() {
  if (!anim) {
    Close();
    return;
  }
  // A repeated click or back press during the closing animation is ignored, so it doesn't restart.
  if (anim->IsPlaying(kCloseState)) return;
  anim->Play(kCloseState);
}
