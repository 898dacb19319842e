/*
 * Builds the endless game's node tree in code and fills the scene object with raw pointers to the
 * parts it works with. The scene object stays in its unique_ptr until the end, while button
 * listeners already capture its address; moving the pointer into the tree does not move the
 * object, so those captures stay valid. The order is nodes first, then the scene's fields, then
 * the caller's extra layout, and last the scene's entry into the tree. Animation clips find their
 * targets by node name under the game UI, so a renamed node needs its tracks renamed too.
 */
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
#include "play_field/BottomUI.h"
#include "play_field/GameUILayout.h"
#include "play_field/SoloGameScene.h"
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

// Heights of the two top-bar rows. Parts of a row are placed relative to them, for example the
// best-score label at 622 + 16 = 638 and its number at 622 - 8 = 614.
constexpr float kHudRowA = 622;
constexpr float kHudRowB = 548;
constexpr Color kHudText = Color::White();
constexpr Color kHudMuted{190, 200, 240, 255};

using SceneKit::AddButton;
using SceneKit::AddImage;
using SceneKit::AddText;

// --- animation clips of the scene ---

// The endless game's own clips of the game UI, besides those of GameUILayout.
void AddGameUIStates(Node* gameUI) {
  GameUILayout::AddGameUIStates(gameUI);
  // The clips below join the animator of the same node that the shared layout's clips were added
  // for, so their names must not clash with those.
  eng::Animator* animator = gameUI->EnsureAnimator();
  AnimationClip restart;
  restart.name = "GAME UI Restart";
  restart.length = 0.35f;
  // The board fades in from nothing, while the top bar starts at 0.3 and so never vanishes fully
  // during a restart.
  restart.Track("Board", AnimProperty::Alpha, {{0, 0}, {0.35f, 1}}).Track("Top", AnimProperty::Alpha, {{0, 0.3f}, {0.35f, 1}});
  animator->AddState(restart);

  // The first block of 512 shows itself big in the middle before it takes its place.
  AnimationClip appear512;
  appear512.name = "512 Appear";
  appear512.length = 4.0f / 3.0f;
  // The block springs to 1.35 of its size in a quarter second, settles at 1 by 0.4 s and holds
  // until 1.0 s. It then shrinks to 0.35 while its alpha runs to 0. The rays turn 120 degrees in
  // 1.33 s, about 90 degrees a second.
  appear512.Track("Start512", AnimProperty::Active, {{0, 1}, {1.33f, 1}, {1.3334f, 0}})
      .Track("Start512", AnimProperty::Scale, {{0, 0}, {0.25f, 1.35f}, {0.4f, 1.0f}, {1.0f, 1.0f}, {1.3333f, 0.35f}})
      .Track("Start512", AnimProperty::Alpha, {{0, 1}, {1.0f, 1}, {1.3333f, 0}})
      .Track("Start512/Rays", AnimProperty::Rotation, {{0, 0}, {1.3333f, 120}});
  animator->AddState(appear512);
}

}  // namespace

SoloGameScene* BuildSoloGameScene(eng::Node* root) { return BuildSoloGameScene(root, std::make_unique<SoloGameScene>()); }

SoloGameScene* BuildSoloGameScene(eng::Node* root, std::unique_ptr<SoloGameScene> scene,
                                  const std::function<void(eng::Node* gameUI)>& addLayout) {
  GameData* data = GameData::Instance();
  // Plain pointer for the listeners and field assignments below; ownership stays with `scene`
  // until the last line hands it to the root.
  SoloGameScene* s = scene.get();

  AddImage(root, "Background", "Sprites/UI/background", {0, 0})->FillParent();

  Node* gameUI = root->Add<Node>("GameUI");
  gameUI->FillParent();
  GameUILayout l = GameUILayout::Build(gameUI, true);
  // Takes the frame's centre and size from the layout, so the captured area follows the board if
  // the layout changes.
  Node* shotArea = l.board->Add<Node>("ScreenshotArea");
  shotArea->position = l.frameCentre;
  shotArea->size = l.frameSize;

  // Lane touches over the board and the spawn area (taps on blocks for the items too).
  GameUILayout::AddTouchArea(gameUI);

  // --- the top bar ---
  Node* top = gameUI->Add<Node>("Top");
  top->FillParent();

  auto* btnRecord = AddButton(top, "btnRecord", "Sprites/UI/button_blue", {62, 62}, {-335, kHudRowA});
  AddImage(btnRecord, "imgRecord", "Sprites/Icons/record", {40, 40}, {0, 2});
  btnRecord->AddListener([s] { s->OnClickRecord(); });

  // Areas a tournament round hides or lays out again: each fills the top bar, so the positions
  // of their parts are the top bar's.
  auto topArea = [top](const std::string& name) {
    // Since the area fills its parent, coordinates written for the top bar can be used in it
    // unchanged, and the whole group can be hidden or moved through one node.
    Node* n = top->Add<Node>(name);
    n->FillParent();
    return n;
  };
  Node* topScoreParent = topArea("TopScoreParent");
  Node* rankParent = topArea("RankParent");
  AddImage(topScoreParent, "BestBack", "Sprites/UI/bar_bg", {184, 58}, {-197, kHudRowA});
  AddImage(topScoreParent, "iconCrown", "Sprites/Icons/crown", {46, 46}, {-262, kHudRowA + 2});
  AddText(topScoreParent, "txtBestLabel", eng::Loc().Get("Game_Best"), 18, {-180, kHudRowA + 16}, {120, 20}, kHudMuted);
  s->txtTopScore = AddText(topScoreParent, "txtTopScore", "0", 30, {-180, kHudRowA - 8}, {124, 34}, kHudText);
  s->txtRank = AddText(rankParent, "txtRank", "", 22, {-197, kHudRowA - 44}, {184, 26}, kHudMuted);
  s->topScoreParent = topScoreParent;
  s->rankParent = rankParent;
  // The best score and the rank below it open the ranking.
  auto* btnRank = topScoreParent->Add<eng::ui::Button>("btnRank");
  // One invisible button covers both lines: centred at y 608 and 96 high, it spans 560 to 656,
  // which takes in the score bar (593 to 651) and the rank text (565 to 591). It is a child of
  // TopScoreParent, so it goes away when that area is hidden.
  btnRank->size = {184, 96};
  btnRank->position = {-197, kHudRowA - 14};
  btnRank->color = eng::Color::Clear();
  btnRank->pressedScale = 1.0f;
  btnRank->AddListener([s] { s->OnClickRank(); });

  // The score area, centred under the top edge.
  Node* scoreParent = top->Add<Node>("rtScoreParent");
  // Unlike the areas above, this node has its own position and size, so its children are placed
  // relative to it: the label at 44 ends up at y 650 of the top bar.
  scoreParent->position = {0, 606};
  scoreParent->size = {196, 100};
  AddText(scoreParent, "txtScoreLabel", eng::Loc().Get("Game_Score"), 22, {0, 44}, {200, 26}, kHudMuted);
  s->txtScore = AddText(scoreParent, "txtScore", "0", 56, {0, 0}, {196, 62}, kHudText);
  s->rtScoreParent = scoreParent;

  Node* coinParent = top->Add<Node>("CoinParent");
  coinParent->FillParent();
  AddImage(coinParent, "CoinBack", "Sprites/UI/bar_bg", {170, 58}, {205, kHudRowA});
  s->iconCoin = AddImage(coinParent, "iconCoin", "Sprites/Icons/coin", {54, 54}, {135, kHudRowA + 2});
  // The coin count is real from the first frame, while the score and best score start as "0" and
  // the rank as empty text.
  s->txtCoin = AddText(coinParent, "txtCoin", std::to_string(data->Coin()), 30, {218, kHudRowA}, {116, 36}, kHudText);
  s->coinParent = coinParent;

  auto* btnRewardCoin = AddButton(top, "btnRewardCoin", "Sprites/UI/button_purple", {64, 62}, {330, kHudRowA});
  AddImage(btnRewardCoin, "imgVideo", "Sprites/Icons/video", {40, 34}, {0, 8});
  s->iconRewardCoin = AddImage(btnRewardCoin, "iconRewardCoin", "Sprites/Icons/coin", {22, 22}, {-12, -16});
  AddText(btnRewardCoin, "txtRewardCoin", "+100", 16, {10, -16}, {40, 18}, kHudText);
  btnRewardCoin->AddListener([s] { s->OnClickRewardCoin(); });
  s->btnRewardCoin = btnRewardCoin;

  // Speed bar: ten segments, segment i lit from speed 10·(i + 1).
  Node* speedLevelParent = topArea("SpeedLevelParent");
  s->speedLevelParent = speedLevelParent;
  AddText(speedLevelParent, "txtSpeedLabel", eng::Loc().Get("Game_Speed"), 20, {-322, kHudRowB}, {84, 24}, kHudMuted);
  for (int i = 0; i < 10; ++i) {
    // Segments step by 23, from x -262 for i = 0 to -55 for i = 9. With slots 19 wide that leaves
    // a gap of 4, and the 15 x 26 fill sits inside its 19 x 30 slot with a margin of 2 on each
    // side.
    const Vec2 at{-262.0f + 23.0f * i, kHudRowB};
    AddImage(speedLevelParent, "SpeedSlot" + std::to_string(i), "Sprites/UI/bar_bg", {19, 30}, at, {255, 255, 255, 160});
    Image* segment = AddImage(speedLevelParent, "SpeedLevel" + std::to_string(i), "Sprites/UI/bar_fill", {15, 26}, at, SoloGameScene::kSpeedDim);
    // Pushed in loop order, so an index into speedLevels is the segment number.
    s->speedLevels.push_back(segment);
  }

  // The next block: its preview, or the offer to buy it (coins or a video) behind a "?".
  Node* next = top->Add<Node>("Next");
  next->FillParent();
  AddText(next, "txtNextLabel", eng::Loc().Get("Game_Next"), 20, {-10, kHudRowB}, {80, 24}, kHudMuted);
  AddImage(next, "PreviewSlot", "Sprites/UI/frame_cell", {66, 66}, {56, kHudRowB}, {255, 255, 255, 200});
  // Starts fully transparent; it takes up its place in the tree without being seen.
  AddImage(next, "PreviewGlow", "Sprites/Icons/glow", {130, 130}, {56, kHudRowB})->alpha = 0;
  auto* question = AddText(next, "previewQuestionMarkInGame", "?", 40, {56, kHudRowB}, {60, 60}, kHudMuted);
  s->previewQuestionMarkInGame = question;
  auto preview = std::make_unique<Block>();
  preview->SetName("previewBlock");
  // The view is built before the block joins the tree. The scale of 0.52 fits the full-size block
  // into the 66-wide preview slot.
  preview->BuildView();
  preview->position = {56, kHudRowB};
  preview->scale = {0.52f, 0.52f};
  // AddChild takes ownership, so the scene keeps just a borrowed pointer that lives as long as the
  // node.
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
  // Comes after the question mark, the preview block and both offer buttons have been stored in
  // the scene, since the call sets the state of the preview offer.
  s->ShowPreviewOffer(false);

  // --- the bottom bar: items, shop, pause, switches, piggy; its hint panels and freeze clock ---
  BottomUI* bottom = GameUILayout::AddBottomBar(gameUI, s);

  // --- overlays ---
  auto* start512 = gameUI->Add<Node>("Start512");
  start512->position = {0, 80};
  // The node has no extent of its own; it groups the three images so that the "512 Appear" clip
  // can scale, fade and switch them together.
  start512->size = {0, 0};
  AddImage(start512, "Rays", "Sprites/Icons/spark", {520, 520}, {}, Block::ColorOf(512));
  AddImage(start512, "Glow", "Sprites/Icons/glow", {420, 420}, {}, Block::ColorOf(512));
  AddImage(start512, "Face", "Sprites/Blocks/block_512", {240, 240});
  // Hidden until the "512 Appear" clip plays, whose Active track turns it on at time 0.
  start512->SetActive(false);

  Node* gameOver = gameUI->Add<Node>("GameOver");
  gameOver->FillParent();
  AddImage(gameOver, "Dim", "", {0, 0}, {}, {10, 12, 30, 150}, true)->FillParent();
  AddImage(gameOver, "Banner", "Sprites/UI/panel_dark", {560, 300}, {0, 40});
  AddText(gameOver, "txtGameOver", eng::Loc().Get("Game_Over"), 64, {0, 110}, {500, 80}, Color::Hex(0xff6b81));
  auto* restart = PopupKit::AddButton(gameOver, "btnRestart", eng::Loc().Get("Game_Restart"), PopupKit::ButtonStyle::Secondary, {0, -20});
  // Captures nothing, unlike the other listeners, because it works through GameData and the engine
  // alone. The flag is raised before the load is requested, so the new scene can find it.
  restart->AddListener([] {
    GameData::Instance()->isRestart = true;
    eng::Engine::Get().LoadSceneAsync(Define::SCENE_GAME);
  });
  // The whole overlay, including its restart button, stays switched off until the game ends.
  gameOver->SetActive(false);

  Node* touchBlock = GameUILayout::AddTouchBlock(gameUI);
  auto* tap = GameUILayout::AddTapToPlay(gameUI, kHudText, [s] { s->OnClickResume(); });

  AddGameUIStates(gameUI);

  // The popup layer hangs from the root beside the game UI, outside the subtree that the game UI's
  // clips address by path.
  Node* popups = root->Add<Node>("Popups");
  popups->FillParent();
  // The bottom bar was built before this layer existed, so it receives the pointer here.
  bottom->popupLayer = popups;

  s->uiParent = gameUI;
  s->uiPopup = popups;
  s->blockParent = l.blocks;
  s->lineParent = l.lines;
  s->animGameUI = gameUI;
  s->animDeadLine = l.deadLine;
  s->bottomUI = bottom;
  s->tapToPlay = tap;
  s->touchBlock = touchBlock;
  s->lanes = l.lanes;
  s->gameOver = gameOver;
  s->screenshotArea = shotArea;
  s->laneGuide = l.laneGuide;
  // Runs once the scene's fields are filled, so added parts can build on them, and before the
  // scene enters the tree. With the default empty function it is skipped.
  if (addLayout) addLayout(gameUI);
  // Ownership passes to the root here. The returned pointer is borrowed and must not be deleted or
  // kept beyond the scene tree.
  return root->AddChild(std::move(scene));
}

void RegisterPlayFieldScenes() {
  // The builder runs on each load of the scene, not at registration. The returned pointer can be
  // dropped because the root owns the scene object.
  eng::Engine::Get().RegisterScene(Define::SCENE_GAME, [](eng::Node* root) { BuildSoloGameScene(root); });
}
