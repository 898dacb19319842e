/*
 * Assembles the node tree that the game scenes have in common and the clips that animate it. Build
 * returns pointers to the layers it makes, and the other functions each hang one more part, or the
 * clips, on the same game UI node. Board and touch positions are worked out from kBlockLayer, so a
 * change of that constant shifts both together. The clips find their nodes by name path, so a
 * renamed node needs its tracks renamed too.
 */
#include "play_field/GameUILayout.h"

#include <string>
#include <utility>

#include "engine/animator.h"
#include "engine/localization.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/BaseGameScene.h"
#include "play_field/Board.h"
#include "play_field/BottomUI.h"
#include "play_field/FreezeClock.h"
#include "play_field/TouchArea.h"
#include "shell/SceneKit.h"

namespace {
using eng::AnimationClip;
using eng::AnimProperty;
using eng::Node;
using eng::Vec2;
using SceneKit::AddImage;
using SceneKit::AddText;

void AddDeadLineStates(Node* deadLine) {
  eng::Animator* animator = deadLine->EnsureAnimator();
  AnimationClip idle;
  idle.name = "New State";
  idle.length = 0.01f;
  idle.Track("", AnimProperty::Alpha, {{0, 0}}).Track("Danger", AnimProperty::Alpha, {{0, 0}});
  animator->AddState(idle);

  AnimationClip warn;
  warn.name = "Dead Line";
  warn.length = 1.2f;
  warn.loop = true;
  warn.Track("", AnimProperty::Alpha, {{0, 0.25f}, {0.6f, 0.95f}, {1.2f, 0.25f}}).Track("Danger", AnimProperty::Alpha, {{0, 0}});
  animator->AddState(warn);

  AnimationClip danger;
  danger.name = "Dead Line 2";
  danger.length = 0.5f;
  danger.loop = true;
  danger.Track("", AnimProperty::Alpha, {{0, 0.45f}, {0.25f, 1}, {0.5f, 0.45f}})
      .Track("Danger", AnimProperty::Alpha, {{0, 0.25f}, {0.25f, 0.7f}, {0.5f, 0.25f}});
  animator->AddState(danger);
  animator->Play("New State");
}
}  // namespace

GameUILayout GameUILayout::Build(Node* gameUI, bool withLaneGuide) {
  GameUILayout l;
  Node* board = gameUI->Add<Node>("Board");
  board->FillParent();
  l.board = board;

  // The frame around the 5 x 6 cells (cell edges at x ±325, rows from -425 to 355).
  const float bottom = kBlockLayer.y - 415 - 65, top = kBlockLayer.y + 235 + 65;
  // With the block layer at y 55, bottom is 55 - 415 - 65 = -425 and top is 55 + 235 + 65 = 355,
  // so the centre is at -35 and the frame is 780 + 22 = 802 high.
  l.frameCentre = {0, (bottom + top) * 0.5f};
  l.frameSize = {684, top - bottom + 22};
  // The frame covers the shadow's middle: only its rim is drawn.
  AddImage(board, "BoardShadow", "Sprites/UI/board_bg", {694, top - bottom + 30}, l.frameCentre + Vec2{0, -8}, {0, 0, 0, 110})
      ->fillCenter = false;
  AddImage(board, "BoardFrame", "Sprites/UI/board_bg", l.frameSize, l.frameCentre);

  Node* cells = board->Add<Node>("Cells");
  cells->position = kBlockLayer;
  for (int y = 0; y < Board::kRows; ++y) {
    for (int x = 0; x < Board::kLanes; ++x) {
      AddImage(cells, "Cell" + std::to_string(y * 5 + x), "Sprites/UI/frame_cell", {126, 126}, Board::CellPosition(x, y),
               {255, 255, 255, 150});
    }
  }

  if (withLaneGuide) {
    // The lane the falling block is in, faintly lit from its landing cell up to the spawn.
    l.laneGuide = AddImage(board, "LaneGuide", "Sprites/UI/lane_highlight", {126, 400}, kBlockLayer, {170, 200, 255, 70});
    l.laneGuide->SetActive(false);
  }

  // The dead line between rows 4 and 5, and the red band over the top row.
  Node* deadLine = board->Add<Node>("DeadLine");
  // Row 4 is centred at 105 and row 5 at 235 in the block layer, so 170 is the line between them;
  // the Danger band, 65 above it, lies on row 5.
  deadLine->position = kBlockLayer + Vec2{0, 170};
  deadLine->size = {660, 20};
  AddImage(deadLine, "Danger", "Sprites/UI/white", {652, 128}, {0, 65}, {255, 60, 90, 255});
  AddImage(deadLine, "Glow", "Sprites/UI/lane_highlight", {30, 680}, {0, 0}, {255, 80, 110, 160})->rotation = 90;
  AddImage(deadLine, "Line", "Sprites/UI/dead_line", {660, 16}, {0, 0});
  AddDeadLineStates(deadLine);
  l.deadLine = deadLine;

  Node* lines = board->Add<Node>("Lines");
  lines->position = kBlockLayer;
  lines->size = {0, 0};
  l.lines = lines;

  Node* blocks = board->Add<Node>("Blocks");
  blocks->position = kBlockLayer;
  blocks->size = {0, 0};
  l.blocks = blocks;
  for (int lane = 0; lane < Board::kLanes; ++lane) {
    Node* marker = blocks->Add<Node>("Lane" + std::to_string(lane));
    // Five lanes across x -325 to 325 make a pitch of 130, so -260 centres lane 0 and lane 2
    // stands at 0; the offset has to follow a change of pitch.
    marker->position = {Board::kCellPitch * lane - 260.0f, kSpawnY};
    marker->size = {0, 0};
    l.lanes.push_back(marker);
  }
  return l;
}

void GameUILayout::AddTouchArea(Node* gameUI) {
  // With the present constants the area runs from -430 to 500, so it is 930 high and centred at
  // 35.
  const float touchBottom = kBlockLayer.y - 415 - 70, touchTop = kBlockLayer.y + kSpawnY + 65;
  auto* touch = gameUI->Add<TouchArea>();
  touch->size = {Board::kCellPitch * Board::kLanes, touchTop - touchBottom};
  touch->position = {0, (touchBottom + touchTop) * 0.5f};
  touch->BuildLanes(Board::kCellPitch, touchTop - touchBottom, 0);
}

// The listeners keep the bare scene pointer, so the scene has to outlive the bar's buttons. The
// scene's animFreeze receives the FreezeClock node itself, not its animator.
BottomUI* GameUILayout::AddBottomBar(Node* gameUI, BaseGameScene* s) {
  BottomUI* bottom = gameUI->Add<BottomUI>();
  bottom->btnShop->AddListener([s] { s->OnClickShop(); });
  // The pause strip leads to the stage mode too.
  if (bottom->btnStageList) bottom->btnStageList->SetActive(true);
  for (Node* hint : {bottom->popupHammer, bottom->popupRocketH, bottom->popupRocketV}) {
    if (auto* close = dynamic_cast<eng::ui::Button*>(hint->FindByName("btnClose"))) {
      close->AddListener([s] { s->OnClickItemPopupClose(); });
    }
  }
  s->popupHammer = bottom->popupHammer;
  s->popupRocketH = bottom->popupRocketH;
  s->popupRocketV = bottom->popupRocketV;
  s->animFreeze = bottom->freezeClock;
  s->txtFreezeTime = bottom->freezeClock->txtFreezeTime;
  return bottom;
}

Node* GameUILayout::AddTouchBlock(Node* gameUI) {
  Node* touchBlock = gameUI->Add<Node>("TouchBlock");
  touchBlock->FillParent();
  touchBlock->raycastTarget = true;
  touchBlock->SetActive(false);
  return touchBlock;
}

eng::ui::Button* GameUILayout::AddTapToPlay(Node* gameUI, eng::Color textColor, std::function<void()> onResume) {
  auto* tap = gameUI->Add<eng::ui::Button>("TapToPlay");
  tap->FillParent();
  tap->color = {8, 10, 28, 150};
  // A full-screen button that shrank under the finger would bare the screen's edges.
  tap->pressedScale = 1.0f;
  AddImage(tap, "PlayGlow", "Sprites/Icons/glow", {340, 340}, {0, 130}, {120, 170, 255, 200});
  AddImage(tap, "imgPlay", "Sprites/Icons/play", {150, 150}, {0, 130});
  AddText(tap, "txtTapToPlay", eng::Loc().Get("Game_TapToPlay"), 56, {0, -10}, {600, 80}, textColor);
  AnimationClip pulse;
  pulse.name = "Pulse";
  pulse.length = 1.2f;
  pulse.loop = true;
  pulse.Track("txtTapToPlay", AnimProperty::Scale, {{0, 1}, {0.6f, 1.08f}, {1.2f, 1}})
      .Track("PlayGlow", AnimProperty::Alpha, {{0, 0.5f}, {0.6f, 1}, {1.2f, 0.5f}});
  eng::Animator* animator = tap->EnsureAnimator();
  animator->AddState(pulse);
  animator->Play("Pulse");
  // Nothing is done here to hide the overlay after a tap; that is left to the callback.
  tap->AddListener(std::move(onResume));
  tap->SetActive(false);
  return tap;
}

void GameUILayout::AddGameUIStates(Node* gameUI) {
  eng::Animator* animator = gameUI->EnsureAnimator();
  AnimationClip start;
  start.name = "GAME UI Start";
  start.length = 0.55f;
  // The bars start further out than their own heights of 160 and 250, so they slide in from off
  // the screen, pass the mark by 6 units and settle at offset 0.
  start.Track("Top", AnimProperty::OffsetY, {{0, 200}, {0.45f, -6}, {0.55f, 0}})
      .Track("Board", AnimProperty::Alpha, {{0, 0}, {0.35f, 1}})
      .Track("Board", AnimProperty::Scale, {{0, 0.9f}, {0.4f, 1.02f}, {0.55f, 1}})
      .Track("BottomUI", AnimProperty::OffsetY, {{0, -260}, {0.45f, 6}, {0.55f, 0}});
  animator->AddState(start);

  AnimationClip preview;
  preview.name = "Preview Appear";
  preview.length = 0.45f;
  // The preview block overshoots to 0.62, dips to 0.48 and ends at 0.52, the scale the clip leaves
  // it with.
  preview.Track("Top/Next/previewBlock", AnimProperty::Scale, {{0, 0}, {0.25f, 0.62f}, {0.35f, 0.48f}, {0.45f, 0.52f}})
      .Track("Top/Next/PreviewGlow", AnimProperty::Alpha, {{0, 0}, {0.15f, 1}, {0.45f, 0}});
  animator->AddState(preview);
}
