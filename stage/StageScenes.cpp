/*
 * Assembles the stage scene's node tree in code and reports the running stage as JSON.
 * BuildStageGameScene creates the board, top bar, mission display, bottom bar, overlays and popup
 * layer, storing the nodes the game logic needs in the StageGameScene's fields as it goes. The
 * scene object itself joins the tree last, when those fields are filled. BuildStageNeonFrame
 * supplies the frame for maps without artwork, and StageStateJson reads whichever stage scene is
 * current.
 */
#include "stage/StageScenes.h"

#include <cmath>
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
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"
#include "shell/SceneKit.h"
#include "stage/StageGameScene.h"

namespace {
using eng::AnimationClip;
using eng::AnimProperty;
using eng::Color;
using eng::Node;
using eng::Vec2;
using eng::ui::Button;
using eng::ui::Image;
using eng::ui::Text;

constexpr Vec2 kBlockLayer = GameUILayout::kBlockLayer;
// The top bar has two lines: kRowA carries title, block range, coins and help, kRowB the mission
// card and the next block.
constexpr float kRowA = 624;
constexpr float kRowB = 540;
constexpr Color kMuted{190, 200, 240, 255};

using SceneKit::AddButton;
using SceneKit::AddImage;
using SceneKit::AddText;

// The clock's warnings: a shake and a flash, stronger as the time runs out.
void AddClockStates(Node* clock) {
  eng::Animator* animator = clock->EnsureAnimator();
  // Peak scales of the clips "Clock Action 1" to "Clock Action 3", so a higher number means a
  // stronger pulse.
  const float strength[3] = {1.12f, 1.22f, 1.35f};
  for (int i = 0; i < 3; ++i) {
    AnimationClip c;
    c.name = "Clock Action " + std::to_string(i + 1);
    c.length = 0.6f;
    const float s = strength[i];
    // Both tracks start and end at rest, scale 1 and rotation 0, so the clock is not left enlarged
    // or tilted when the clip is over.
    c.Track("", AnimProperty::Scale, {{0, 1}, {0.12f, s}, {0.3f, 1}, {0.42f, s}, {0.6f, 1}})
        .Track("", AnimProperty::Rotation, {{0, 0}, {0.1f, -8}, {0.2f, 8}, {0.3f, -5}, {0.4f, 0}});
    animator->AddState(c);
  }
}

}  // namespace

// The neon frame of a map without its own artwork: a glowing rim that opens, warns and celebrates.
std::unique_ptr<Node> BuildStageNeonFrame() {
  // The child name "Neon On" and the three state names equal those of the map artworks, so code
  // that plays the neon by name works with either kind of map.
  auto root = std::make_unique<Node>("MapPlain");
  root->FillParent();
  // The cells' centres run from y -415 to 235 in the block layer and a cell is 130 high, so the
  // outer edges lie 65 further out, at -480 and 300. With the layer at y 55 the frame spans -425
  // to 355: height 780, centre -35.
  const float bottom = kBlockLayer.y - 480, top = kBlockLayer.y + 300;
  Node* neon = root->Add<Node>("Neon On");
  neon->position = {0, (bottom + top) * 0.5f};
  neon->size = {700, top - bottom + 40};
  auto* rim = AddImage(neon, "imgNeon", "Sprites/UI/board_bg", {712, top - bottom + 50}, {}, Color::Hex(0x58d6ff, 200));
  // Without its centre the sprite is just a border, so the board stays visible through the frame.
  // The glow below does the same, 18 units larger in both directions.
  rim->fillCenter = false;
  auto* glow = AddImage(neon, "imgNeonGlow", "Sprites/UI/board_bg", {730, top - bottom + 68}, {}, Color::Hex(0x58d6ff, 90));
  glow->fillCenter = false;
  eng::Animator* animator = neon->EnsureAnimator();
  AnimationClip open;
  open.name = "Stage Neon Open";
  open.length = 2.0f;
  open.loop = true;
  open.Track("imgNeon", AnimProperty::Alpha, {{0, 0.75f}, {1.0f, 1}, {2.0f, 0.75f}})
      .Track("imgNeonGlow", AnimProperty::Alpha, {{0, 0.4f}, {1.0f, 0.8f}, {2.0f, 0.4f}});
  animator->AddState(open);
  AnimationClip warning;
  warning.name = "Stage Neon Warning";
  warning.length = 0.5f;
  warning.loop = true;
  // Rim and glow peak together at 0.25 s, which gives two blinks a second while the state loops.
  warning.Track("imgNeon", AnimProperty::Alpha, {{0, 0.2f}, {0.25f, 1}, {0.5f, 0.2f}})
      .Track("imgNeonGlow", AnimProperty::Alpha, {{0, 0}, {0.25f, 1}, {0.5f, 0}});
  animator->AddState(warning);
  AnimationClip ceremony;
  ceremony.name = "Stage Neon Ceremony";
  ceremony.length = 0.3f;
  // This ceremony pulses every 0.3 s until another state is played.
  ceremony.loop = true;
  ceremony.Track("imgNeon", AnimProperty::Alpha, {{0, 1}, {0.15f, 0.3f}, {0.3f, 1}})
      .Track("imgNeonGlow", AnimProperty::Scale, {{0, 1}, {0.15f, 1.03f}, {0.3f, 1}});
  animator->AddState(ceremony);
  animator->Play("Stage Neon Open");
  return root;
}

// The usual entry: it passes a plain StageGameScene to the overload below, so both ways share one
// layout.
StageGameScene* BuildStageGameScene(eng::Node* root) { return BuildStageGameScene(root, std::make_unique<StageGameScene>()); }

StageGameScene* BuildStageGameScene(eng::Node* root, std::unique_ptr<StageGameScene> scene) {
  GameData* data = GameData::Instance();
  // The raw pointer stays valid after the unique_ptr is moved at the end, because the move hands
  // over ownership and leaves the object where it is.
  StageGameScene* s = scene.get();

  AddImage(root, "Background", "Sprites/UI/background", {0, 0})->FillParent();

  Node* gameUI = root->Add<Node>("GameUI");
  gameUI->FillParent();

  // --- the board ---
  GameUILayout l = GameUILayout::Build(gameUI, false);
  GameUILayout::AddTouchArea(gameUI);

  // --- the top bar ---
  Node* topBar = gameUI->Add<Node>("Top");
  topBar->FillParent();
  s->imgStageBack = AddImage(topBar, "imgStageBack", "Sprites/UI/panel_header", {760, 200}, {0, 578}, {255, 143, 13, 255});
  // The orange header is slightly transparent, and the dark shade of the same size and place tones
  // it down so the white text stands out.
  s->imgStageBack->alpha = 0.85f;
  AddImage(topBar, "StageShade", "Sprites/UI/white", {760, 200}, {0, 578}, {12, 10, 34, 120});

  s->txtStage = AddText(topBar, "txtStage", eng::Loc().Get("Stage"), 36, {-258, kRowA}, {220, 46}, Color::White(), eng::ui::HAlign::Left);
  s->blockRangeParent = topBar->Add<Node>("blockRangeParent");
  s->blockRangeParent->position = {-20, kRowA};
  s->blockRangeParent->size = {220, 44};

  Node* coinParent = topBar->Add<Node>("CoinParent");
  coinParent->FillParent();
  AddImage(coinParent, "CoinBack", "Sprites/UI/bar_bg", {170, 54}, {200, kRowA});
  s->iconCoin = AddImage(coinParent, "iconCoin", "Sprites/Icons/coin", {50, 50}, {130, kRowA + 2});
  s->txtCoin = AddText(coinParent, "txtCoin", std::to_string(data->Coin()), 28, {213, kRowA}, {116, 34}, Color::White());
  s->coinParent = coinParent;


  s->btnEditor = AddButton(topBar, "btnEditor", "Sprites/UI/button_purple", {58, 58}, {-338, kRowA});
  AddImage(s->btnEditor, "imgEditor", "Sprites/Icons/record", {36, 36});
  // The listeners keep the raw pointer s, so the scene object must live as long as the buttons can
  // be clicked. Both end up under the same root.
  s->btnEditor->AddListener([s] { s->OnClickLevelEditor(); });
  // Hidden by default; whoever wants the editor button has to activate it.
  s->btnEditor->SetActive(false);

  // The next block: its preview, or the offer to buy it.
  Node* next = topBar->Add<Node>("Next");
  next->FillParent();
  AddText(next, "txtNextLabel", eng::Loc().Get("Game_Next"), 18, {232, kRowB + 44}, {90, 20}, kMuted);
  AddImage(next, "PreviewSlot", "Sprites/UI/frame_cell", {66, 66}, {232, kRowB}, {255, 255, 255, 200});
  AddImage(next, "PreviewGlow", "Sprites/Icons/glow", {130, 130}, {232, kRowB})->alpha = 0;
  s->previewQuestionMarkInGame = AddText(next, "previewQuestionMarkInGame", "?", 40, {232, kRowB}, {60, 60}, kMuted);
  // The preview is a real Block reduced to 52 percent, so it looks like the blocks on the board.
  // The Next node takes ownership and the scene keeps a plain pointer.
  auto preview = std::make_unique<Block>();
  preview->SetName("previewBlock");
  preview->BuildView();
  preview->position = {232, kRowB};
  preview->scale = {0.52f, 0.52f};
  s->previewBlock = next->AddChild(std::move(preview));
  s->previewBlock->SetActive(false);
  auto* coinPreview = AddButton(next, "btnBuyPreviewInGame", "Sprites/UI/button_orange", {96, 44}, {320, kRowB + 22});
  AddImage(coinPreview, "imgCoin", "Sprites/Icons/coin", {26, 26}, {-26, 2});
  // The label is made from the price constant in StageGameScene, so changing the price there
  // changes the text too.
  s->txtPreviewPrice = AddText(coinPreview, "txtPrice", std::to_string(StageGameScene::kPreviewPrice), 22, {12, 2}, {50, 26}, Color::White());
  coinPreview->AddListener([s] { s->OnClickBuyPreviewInGame(); });
  s->coinPreviewInGame = coinPreview;
  auto* adsPreview = AddButton(next, "btnRewardPreviewInGame", "Sprites/UI/button_purple", {96, 44}, {320, kRowB - 26});
  AddImage(adsPreview, "imgVideo", "Sprites/Icons/video", {34, 28}, {0, 2});
  adsPreview->AddListener([s] { s->OnClickRewardPreviewInGame(); });
  s->adsPreviewInGame = adsPreview;
  // Called once both offer buttons are stored in the scene, so the call finds them in place.
  s->ShowPreviewOffer(false);

  // The mission display.
  Node* topNeon = gameUI->Add<Node>("topNeon");
  topNeon->FillParent();
  s->topNeon = topNeon;
  const Vec2 missionAt{-92, kRowB};
  // The outline is 540 x 106 around a card of 524 x 90 with the same centre, so it shows as a rim
  // 8 units wide on every side.
  auto* outline = AddImage(topNeon, "missionOutline", "Sprites/UI/panel", {540, 106}, missionAt, Color::Hex(0xffd23f));
  outline->fillCenter = false;
  {
    AnimationClip glow;
    glow.name = "Glow";
    glow.length = 1.0f;
    glow.loop = true;
    // The empty track name addresses the outline itself, which owns the animator.
    glow.Track("", AnimProperty::Alpha, {{0, 0.5f}, {0.5f, 1}, {1.0f, 0.5f}});
    outline->EnsureAnimator()->AddState(glow);
    outline->GetAnimator()->Play("Glow");
  }
  outline->SetActive(false);
  s->missionOutline = outline;
  // Help belongs to the mission display, so it stays usable above tap-to-play.
  auto* help = AddButton(topNeon, "btnHelp", "Sprites/UI/button_blue", {58, 58}, {330, kRowA});
  AddText(help, "txtHelp", "?", 38, {0, 2}, {50, 50}, Color::White());
  help->AddListener([s] { s->OnClickHelp(); });
  auto* card = AddImage(topNeon, "MissionCard", "Sprites/UI/panel_dark", {524, 90}, missionAt);
  card->alpha = 0.92f;

  Node* score = card->Add<Node>("missionScore");
  score->FillParent();
  s->missionScore = score;
  s->txtMissionScoreDesc = AddText(score, "txtMissionScoreDesc", "", 20, {-130, 20}, {230, 28}, kMuted);
  s->txtScore = AddText(score, "txtScore", "0", 36, {-130, -14}, {230, 42}, Color::White());
  AddImage(score, "imgClock", "Sprites/Icons/clock", {40, 40}, {38, 0});
  s->txtMissionTimer = AddText(score, "txtMissionTimer", "00:00 .<Size=20>00</Size>", 34, {160, 0}, {190, 46}, Color::White(), eng::ui::HAlign::Left);
  // The text changes constantly and carries size markup for the small digits; with shrinking off
  // the characters keep their size as the time runs.
  s->txtMissionTimer->autoShrink = false;
  s->txtMissionTimer->position.x = 150;
  // The text node doubles as the animated node, so the warnings shake the digits and leave the
  // clock icon still.
  s->animMissionTimer = s->txtMissionTimer;
  AddClockStates(s->txtMissionTimer);
  score->SetActive(false);

  const char* names[4] = {"missionMakeNumber", "missionRemoveTarget", "missionKeepNumber", "missionFillCell"};
  // Addresses of the scene's fields, in the same order as the names, let one loop fill all four
  // panels. The index also selects the entry in txtMissionDesc, txtMissionCount and
  // imgMissionNumber, so both lists must keep their order.
  Node** panels[4] = {&s->missionMakeNumber, &s->missionRemoveTarget, &s->missionKeepNumber, &s->missionFillCell};
  for (int i = 0; i < 4; ++i) {
    Node* p = card->Add<Node>(names[i]);
    p->FillParent();
    *panels[i] = p;
    // Index 1 is the target removal mission. It shows a red frame with a dot in place of a
    // numbered block, so imgMissionNumber[1] is not set here.
    if (i == 1) {
      AddImage(p, "imgTarget", "Sprites/UI/frame_cell", {62, 62}, {-222, 0}, Color::Hex(0xff4d6d))->fillCenter = false;
      AddImage(p, "imgTargetDot", "Sprites/Icons/circle", {26, 26}, {-222, 0}, Color::Hex(0xff4d6d));
    } else {
      s->imgMissionNumber[i] = AddImage(p, "imgMissionNumber", "Sprites/Blocks/block_2", {64, 64}, {-222, 0});
    }
    s->txtMissionDesc[i] = AddText(p, "txtMissionDesc", "", 22, {-30, 0}, {300, 76}, Color::White());
    s->txtMissionDesc[i]->wrap = true;
    s->txtMissionCount[i] = AddText(p, "txtMissionCount", "0/0", 36, {196, 0}, {120, 46}, Color::Hex(0xffe066));
    // All mission panels, the score one included, start hidden; the one that fits the level must
    // be activated later.
    p->SetActive(false);
  }

  // --- the bottom bar ---
  BottomUI* bottomBar = GameUILayout::AddBottomBar(gameUI, s);

  // --- overlays ---
  Node* gameOver = gameUI->Add<Node>("GameOver");
  gameOver->FillParent();
  AddImage(gameOver, "Dim", "", {0, 0}, {}, {10, 12, 30, 120}, true)->FillParent();
  AddText(gameOver, "txtGameOver", eng::Loc().Get("Game_Over"), 64, {0, 110}, {500, 80}, Color::Hex(0xff6b81));
  // Built in advance and kept inactive, so a defeat just needs to show it.
  gameOver->SetActive(false);

  Node* touchBlock = GameUILayout::AddTouchBlock(gameUI);
  auto* tap = GameUILayout::AddTapToPlay(gameUI, Color::White(), [s] { s->OnClickResume(); });

  GameUILayout::AddGameUIStates(gameUI);

  // The popup layer is a sibling of GameUI, so hiding or animating GameUI does not carry the
  // popups along.
  Node* popups = root->Add<Node>("Popups");
  popups->FillParent();
  // The bottom bar was created before this layer existed, so it gets the pointer now.
  bottomBar->popupLayer = popups;

  // The scene receives plain pointers to nodes that the tree owns; it must not delete them.
  s->boardParent = l.board;
  s->uiParent = gameUI;
  s->uiPopup = popups;
  s->blockParent = l.blocks;
  s->lineParent = l.lines;
  s->animGameUI = gameUI;
  s->animDeadLine = l.deadLine;
  s->bottomUI = bottomBar;
  s->tapToPlay = tap;
  s->touchBlock = touchBlock;
  s->lanes = l.lanes;
  s->gameOver = gameOver;
  // Given as a function, so a frame is built only when a map needs one, and each call returns a
  // new node for the caller to own.
  s->fallbackMap = [] { return BuildStageNeonFrame(); };
  // Attached last, so the scene enters the tree with its fields complete. The root now owns it and
  // the returned pointer is for use, not for deletion.
  return root->AddChild(std::move(scene));
}

void RegisterStageScenes() {
  // The returned pointer can be dropped because the root keeps the scene alive.
  eng::Engine::Get().RegisterScene(Define::SCENE_STAGE, [](eng::Node* root) { BuildStageGameScene(root); });
}

nlohmann::ordered_json StageStateJson() {
  // The cast yields null both when no game scene is running and when the current one belongs to
  // another mode, and the result is then JSON null.
  auto* scene = dynamic_cast<StageGameScene*>(BaseGameScene::Current());
  if (!scene) return nullptr;
  const LevelModel& level = scene->levelData;
  // Indexed by the numeric value of MissionType, so the names must stay in the enum's order. A
  // value outside 0 to 5 is reported as "Undefined" further down.
  static const char* kMissions[] = {"Undefined", "Score", "MakeNumber", "RemoveTarget", "KeepNumber", "FillCell"};
  const int m = static_cast<int>(level.mission);
  nlohmann::ordered_json j;
  j["level"] = level.level;
  j["mission"] = m >= 0 && m <= 5 ? kMissions[m] : "Undefined";
  j["targetNumber"] = level.targetNumber;
  j["targetCount"] = level.targetCount;
  j["progress"] = scene->MissionProgress();
  if (level.mission == MissionType::Score) {
    // Rounds to hundredths: 12.346 becomes 1234.6, then 1235, then 12.35.
    j["timeLeft"] = std::round(scene->missionTimeLeft * 100.0f) / 100.0f;
  } else {
    j["timeLeft"] = nullptr;
  }
  int left = 0;
  // The list holds references that turn null when their block is destroyed, so only the living
  // targets are counted and the list need not be cleaned first.
  for (const auto& r : scene->targetBlocks) left += r.Get() ? 1 : 0;
  j["targetsLeft"] = left;
  nlohmann::ordered_json fixed = nlohmann::ordered_json::array();
  // Since `fixed` is an array, the braces add one nested pair: a cell at x 2, y 5 becomes [2,5].
  for (const Cell* c : scene->fixedCells) fixed.push_back({c->x, c->y});
  j["fixed"] = fixed;
  j["tutorial"] = scene->isTutorial;
  // A block waits for the player's drop (the moment a driver may send the next lane release).
  j["ready"] = scene->touchEnable && scene->GetGameState() == GameState::Playing && scene->newBlock != nullptr &&
               scene->newBlock->isLive;
  return j;
}
