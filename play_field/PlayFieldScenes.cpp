#include "play_field/PlayFieldScenes.h"

#include <memory>
#include <string>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/Block.h"
#include "play_field/Board.h"
#include "play_field/BottomUI.h"
#include "play_field/FreezeClock.h"
#include "play_field/SoloGameScene.h"
#include "play_field/TouchArea.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"
#include "shell/SceneKit.h"

namespace {
using eng::AnimationClip;
using eng::AnimProperty;
using eng::Color;
using eng::Node;
using eng::Vec2;
using eng::ui::Button;
using eng::ui::Image;
using eng::ui::Text;

// Where the board sits on the screen: the block layer's origin. Row 0 is then centred at -360 and
// row 5 at 290, which leaves the bottom bar its 250 units and the top bar its 160.
constexpr Vec2 kBlockLayer{0, 55};
// Spawn markers, in the block layer: above the top row's centre (235).
constexpr float kSpawnY = 380;
constexpr float kHudRowA = 622;
constexpr float kHudRowB = 548;
constexpr Color kHudText = Color::White();
constexpr Color kHudMuted{190, 200, 240, 255};

using SceneKit::AddButton;
using SceneKit::AddImage;
using SceneKit::AddText;

// --- animation clips of the scene ---

void AddGameUIStates(Node* gameUI) {
  eng::Animator* animator = gameUI->EnsureAnimator();
  AnimationClip start;
  start.name = "GAME UI Start";
  start.length = 0.55f;
  start.Track("Top", AnimProperty::OffsetY, {{0, 200}, {0.45f, -6}, {0.55f, 0}})
      .Track("Board", AnimProperty::Alpha, {{0, 0}, {0.35f, 1}})
      .Track("Board", AnimProperty::Scale, {{0, 0.9f}, {0.4f, 1.02f}, {0.55f, 1}})
      .Track("BottomUI", AnimProperty::OffsetY, {{0, -260}, {0.45f, 6}, {0.55f, 0}});
  animator->AddState(start);

  AnimationClip restart;
  restart.name = "GAME UI Restart";
  restart.length = 0.35f;
  restart.Track("Board", AnimProperty::Alpha, {{0, 0}, {0.35f, 1}}).Track("Top", AnimProperty::Alpha, {{0, 0.3f}, {0.35f, 1}});
  animator->AddState(restart);

  AnimationClip preview;
  preview.name = "Preview Appear";
  preview.length = 0.45f;
  preview.Track("Top/Next/previewBlock", AnimProperty::Scale, {{0, 0}, {0.25f, 0.62f}, {0.35f, 0.48f}, {0.45f, 0.52f}})
      .Track("Top/Next/PreviewGlow", AnimProperty::Alpha, {{0, 0}, {0.15f, 1}, {0.45f, 0}});
  animator->AddState(preview);

  // The first block of 512 shows itself big in the middle before it takes its place.
  AnimationClip appear512;
  appear512.name = "512 Appear";
  appear512.length = 4.0f / 3.0f;
  appear512.Track("Start512", AnimProperty::Active, {{0, 1}, {1.33f, 1}, {1.3334f, 0}})
      .Track("Start512", AnimProperty::Scale, {{0, 0}, {0.25f, 1.35f}, {0.4f, 1.0f}, {1.0f, 1.0f}, {1.3333f, 0.35f}})
      .Track("Start512", AnimProperty::Alpha, {{0, 1}, {1.0f, 1}, {1.3333f, 0}})
      .Track("Start512/Rays", AnimProperty::Rotation, {{0, 0}, {1.3333f, 120}});
  animator->AddState(appear512);
}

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

// --- parts of the layout ---

struct Layout {
  Node* gameUI = nullptr;
  Node* board = nullptr;
  Node* blocks = nullptr;
  Node* lines = nullptr;
  Node* deadLine = nullptr;
  Node* screenshotArea = nullptr;
  std::vector<Node*> lanes;
  Node* laneGuide = nullptr;
};

void BuildBoard(Layout& l) {
  Node* board = l.gameUI->Add<Node>("Board");
  board->FillParent();
  l.board = board;

  // The frame around the 5 x 6 cells (cell edges at x ±325, rows from -425 to 355).
  const float bottom = kBlockLayer.y - 415 - 65, top = kBlockLayer.y + 235 + 65;
  const Vec2 frameCentre{0, (bottom + top) * 0.5f};
  // The frame covers the shadow's middle: only its rim is drawn.
  AddImage(board, "BoardShadow", "Sprites/UI/board_bg", {694, top - bottom + 30}, frameCentre + Vec2{0, -8}, {0, 0, 0, 110})
      ->fillCenter = false;
  AddImage(board, "BoardFrame", "Sprites/UI/board_bg", {684, top - bottom + 22}, frameCentre);

  Node* cells = board->Add<Node>("Cells");
  cells->position = kBlockLayer;
  for (int y = 0; y < Board::kRows; ++y) {
    for (int x = 0; x < Board::kLanes; ++x) {
      AddImage(cells, "Cell" + std::to_string(y * 5 + x), "Sprites/UI/frame_cell", {126, 126}, Board::CellPosition(x, y),
               {255, 255, 255, 150});
    }
  }

  // The lane the falling block is in, faintly lit from its landing cell up to the spawn.
  l.laneGuide = AddImage(board, "LaneGuide", "Sprites/UI/lane_highlight", {126, 400}, kBlockLayer, {170, 200, 255, 70});
  l.laneGuide->SetActive(false);

  // The dead line between rows 4 and 5, and the red band over the top row.
  Node* deadLine = board->Add<Node>("DeadLine");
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
    marker->position = {Board::kCellPitch * lane - 260.0f, kSpawnY};
    marker->size = {0, 0};
    l.lanes.push_back(marker);
  }

  Node* area = board->Add<Node>("ScreenshotArea");
  area->position = frameCentre;
  area->size = {684, top - bottom + 22};
  l.screenshotArea = area;
}

}  // namespace

SoloGameScene* BuildSoloGameScene(eng::Node* root) { return BuildSoloGameScene(root, std::make_unique<SoloGameScene>()); }

SoloGameScene* BuildSoloGameScene(eng::Node* root, std::unique_ptr<SoloGameScene> scene) {
  GameData* data = GameData::Instance();
  SoloGameScene* s = scene.get();

  AddImage(root, "Background", "Sprites/UI/background", {0, 0})->FillParent();

  Layout l;
  l.gameUI = root->Add<Node>("GameUI");
  l.gameUI->FillParent();
  BuildBoard(l);

  // Lane touches over the board and the spawn area (taps on blocks for the items too).
  // From the board's bottom edge up to the top of a block at its spawn marker.
  const float touchBottom = kBlockLayer.y - 415 - 70, touchTop = kBlockLayer.y + kSpawnY + 65;
  auto* touch = l.gameUI->Add<TouchArea>();
  touch->size = {Board::kCellPitch * Board::kLanes, touchTop - touchBottom};
  touch->position = {0, (touchBottom + touchTop) * 0.5f};
  touch->BuildLanes(Board::kCellPitch, touchTop - touchBottom, 0);

  // --- the top bar ---
  Node* top = l.gameUI->Add<Node>("Top");
  top->FillParent();

  auto* btnRecord = AddButton(top, "btnRecord", "Sprites/UI/button_blue", {62, 62}, {-335, kHudRowA});
  AddImage(btnRecord, "imgRecord", "Sprites/Icons/record", {40, 40}, {0, 2});
  btnRecord->AddListener([s] { s->OnClickRecord(); });

  AddImage(top, "BestBack", "Sprites/UI/bar_bg", {184, 58}, {-197, kHudRowA});
  AddImage(top, "iconCrown", "Sprites/Icons/crown", {46, 46}, {-262, kHudRowA + 2});
  AddText(top, "txtBestLabel", eng::Loc().Get("Game_Best"), 18, {-180, kHudRowA + 16}, {120, 20}, kHudMuted);
  s->txtTopScore = AddText(top, "txtTopScore", "0", 30, {-180, kHudRowA - 8}, {124, 34}, kHudText);
  s->txtRank = AddText(top, "txtRank", "", 22, {-197, kHudRowA - 44}, {184, 26}, kHudMuted);
  // The best score and the rank below it open the ranking.
  auto* btnRank = top->Add<eng::ui::Button>("btnRank");
  btnRank->size = {184, 96};
  btnRank->position = {-197, kHudRowA - 14};
  btnRank->color = eng::Color::Clear();
  btnRank->pressedScale = 1.0f;
  btnRank->AddListener([s] { s->OnClickRank(); });

  AddText(top, "txtScoreLabel", eng::Loc().Get("Game_Score"), 22, {0, 650}, {200, 26}, kHudMuted);
  s->txtScore = AddText(top, "txtScore", "0", 56, {0, 606}, {196, 62}, kHudText);

  Node* coinParent = top->Add<Node>("CoinParent");
  coinParent->FillParent();
  AddImage(coinParent, "CoinBack", "Sprites/UI/bar_bg", {170, 58}, {205, kHudRowA});
  s->iconCoin = AddImage(coinParent, "iconCoin", "Sprites/Icons/coin", {54, 54}, {135, kHudRowA + 2});
  s->txtCoin = AddText(coinParent, "txtCoin", std::to_string(data->Coin()), 30, {218, kHudRowA}, {116, 36}, kHudText);
  s->coinParent = coinParent;

  auto* btnRewardCoin = AddButton(top, "btnRewardCoin", "Sprites/UI/button_purple", {64, 62}, {330, kHudRowA});
  AddImage(btnRewardCoin, "imgVideo", "Sprites/Icons/video", {40, 34}, {0, 8});
  s->iconRewardCoin = AddImage(btnRewardCoin, "iconRewardCoin", "Sprites/Icons/coin", {22, 22}, {-12, -16});
  AddText(btnRewardCoin, "txtRewardCoin", "+100", 16, {10, -16}, {40, 18}, kHudText);
  btnRewardCoin->AddListener([s] { s->OnClickRewardCoin(); });
  s->btnRewardCoin = btnRewardCoin;

  // Speed bar: ten segments, segment i lit from speed 10·(i + 1).
  AddText(top, "txtSpeedLabel", eng::Loc().Get("Game_Speed"), 20, {-322, kHudRowB}, {84, 24}, kHudMuted);
  for (int i = 0; i < 10; ++i) {
    const Vec2 at{-262.0f + 23.0f * i, kHudRowB};
    AddImage(top, "SpeedSlot" + std::to_string(i), "Sprites/UI/bar_bg", {19, 30}, at, {255, 255, 255, 160});
    Image* segment = AddImage(top, "SpeedLevel" + std::to_string(i), "Sprites/UI/bar_fill", {15, 26}, at, SoloGameScene::kSpeedDim);
    s->speedLevels.push_back(segment);
  }

  // The next block: its preview, or the offer to buy it (coins or a video) behind a "?".
  Node* next = top->Add<Node>("Next");
  next->FillParent();
  AddText(next, "txtNextLabel", eng::Loc().Get("Game_Next"), 20, {-10, kHudRowB}, {80, 24}, kHudMuted);
  AddImage(next, "PreviewSlot", "Sprites/UI/frame_cell", {66, 66}, {56, kHudRowB}, {255, 255, 255, 200});
  AddImage(next, "PreviewGlow", "Sprites/Icons/glow", {130, 130}, {56, kHudRowB})->alpha = 0;
  auto* question = AddText(next, "previewQuestionMarkInGame", "?", 40, {56, kHudRowB}, {60, 60}, kHudMuted);
  s->previewQuestionMarkInGame = question;
  auto preview = std::make_unique<Block>();
  preview->SetName("previewBlock");
  preview->BuildView();
  preview->position = {56, kHudRowB};
  preview->scale = {0.52f, 0.52f};
  s->previewBlock = next->AddChild(std::move(preview));
  s->previewBlock->SetActive(false);

  auto* coinPreview = AddButton(next, "btnBuyPreviewInGame", "Sprites/UI/button_orange", {118, 56}, {168, kHudRowB});
  AddImage(coinPreview, "imgCoin", "Sprites/Icons/coin", {34, 34}, {-30, 3});
  AddText(coinPreview, "txtPrice", "100", 26, {16, 3}, {60, 30}, kHudText);
  coinPreview->AddListener([s] { s->OnClickBuyPreviewInGame(); });
  s->coinPreviewInGame = coinPreview;
  auto* adsPreview = AddButton(next, "btnRewardPreviewInGame", "Sprites/UI/button_purple", {118, 56}, {294, kHudRowB});
  AddImage(adsPreview, "imgVideo", "Sprites/Icons/video", {42, 36}, {-26, 3});
  AddText(adsPreview, "txtFree", eng::Loc().Get("Game_Next"), 20, {20, 3}, {64, 26}, kHudText);
  adsPreview->AddListener([s] { s->OnClickRewardPreviewInGame(); });
  s->adsPreviewInGame = adsPreview;
  s->ShowPreviewOffer(false);

  // --- the bottom bar: items, shop, pause, switches, piggy; its hint panels and freeze clock ---
  BottomUI* bottom = l.gameUI->Add<BottomUI>();
  bottom->btnShop->AddListener([s] { s->OnClickShop(); });
  // The pause strip leads to the stage mode too.
  if (bottom->btnStageList) bottom->btnStageList->SetActive(true);
  for (Node* hint : {bottom->popupHammer, bottom->popupRocketH, bottom->popupRocketV}) {
    if (auto* close = dynamic_cast<Button*>(hint->FindByName("btnClose"))) {
      close->AddListener([s] { s->OnClickItemPopupClose(); });
    }
  }
  s->popupHammer = bottom->popupHammer;
  s->popupRocketH = bottom->popupRocketH;
  s->popupRocketV = bottom->popupRocketV;
  s->animFreeze = bottom->freezeClock;
  s->txtFreezeTime = bottom->freezeClock->txtFreezeTime;

  // --- overlays ---
  auto* start512 = l.gameUI->Add<Node>("Start512");
  start512->position = {0, 80};
  start512->size = {0, 0};
  AddImage(start512, "Rays", "Sprites/Icons/spark", {520, 520}, {}, Block::ColorOf(512));
  AddImage(start512, "Glow", "Sprites/Icons/glow", {420, 420}, {}, Block::ColorOf(512));
  AddImage(start512, "Face", "Sprites/Blocks/block_512", {240, 240});
  start512->SetActive(false);

  Node* gameOver = l.gameUI->Add<Node>("GameOver");
  gameOver->FillParent();
  AddImage(gameOver, "Dim", "", {0, 0}, {}, {10, 12, 30, 150}, true)->FillParent();
  AddImage(gameOver, "Banner", "Sprites/UI/panel_dark", {560, 300}, {0, 40});
  AddText(gameOver, "txtGameOver", eng::Loc().Get("Game_Over"), 64, {0, 110}, {500, 80}, Color::Hex(0xff6b81));
  auto* restart = PopupKit::AddButton(gameOver, "btnRestart", eng::Loc().Get("Game_Restart"), PopupKit::ButtonStyle::Secondary, {0, -20});
  restart->AddListener([] {
    GameData::Instance()->isRestart = true;
    eng::Engine::Get().LoadSceneAsync(Define::SCENE_GAME);
  });
  gameOver->SetActive(false);

  Node* touchBlock = l.gameUI->Add<Node>("TouchBlock");
  touchBlock->FillParent();
  touchBlock->raycastTarget = true;
  touchBlock->SetActive(false);

  auto* tap = l.gameUI->Add<Button>("TapToPlay");
  tap->FillParent();
  tap->color = {8, 10, 28, 150};
  tap->pressedScale = 1.0f;
  AddImage(tap, "PlayGlow", "Sprites/Icons/glow", {340, 340}, {0, 130}, {120, 170, 255, 200});
  AddImage(tap, "imgPlay", "Sprites/Icons/play", {150, 150}, {0, 130});
  auto* tapText = AddText(tap, "txtTapToPlay", eng::Loc().Get("Game_TapToPlay"), 56, {0, -10}, {600, 80}, kHudText);
  (void)tapText;
  {
    AnimationClip pulse;
    pulse.name = "Pulse";
    pulse.length = 1.2f;
    pulse.loop = true;
    pulse.Track("txtTapToPlay", AnimProperty::Scale, {{0, 1}, {0.6f, 1.08f}, {1.2f, 1}})
        .Track("PlayGlow", AnimProperty::Alpha, {{0, 0.5f}, {0.6f, 1}, {1.2f, 0.5f}});
    eng::Animator* animator = tap->EnsureAnimator();
    animator->AddState(pulse);
    animator->Play("Pulse");
  }
  tap->AddListener([s] { s->OnClickResume(); });
  tap->SetActive(false);

  AddGameUIStates(l.gameUI);

  Node* popups = root->Add<Node>("Popups");
  popups->FillParent();
  bottom->popupLayer = popups;

  s->uiParent = l.gameUI;
  s->uiPopup = popups;
  s->blockParent = l.blocks;
  s->lineParent = l.lines;
  s->animGameUI = l.gameUI;
  s->animDeadLine = l.deadLine;
  s->bottomUI = bottom;
  s->tapToPlay = tap;
  s->touchBlock = touchBlock;
  s->lanes = l.lanes;
  s->gameOver = gameOver;
  s->screenshotArea = l.screenshotArea;
  s->laneGuide = l.laneGuide;
  return root->AddChild(std::move(scene));
}

void RegisterPlayFieldScenes() {
  eng::Engine::Get().RegisterScene(Define::SCENE_GAME, [](eng::Node* root) { BuildSoloGameScene(root); });
}
