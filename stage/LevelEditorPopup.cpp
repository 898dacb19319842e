/*
 * Runs the level editor: it turns a level record into a paintable grid with controls, and the
 * controls back into a record. levelData holds the record, but while editing the truth lies in the
 * cells, toggles and input fields; BuildEditor copies the record out to them and BuildLevel
 * gathers it in again. Saving, testing and changing the map therefore go through BuildLevel first.
 * Cell presses arrive through EditorCell's static events and are painted with the current brush.
 * Server calls are asynchronous, with busy_ blocking a second one and a NodeRef guarding against a
 * popup that has gone.
 */
#include "stage/LevelEditorPopup.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "server/NetworkManager.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"
#include "shell/SceneKit.h"
#include "shell/TemplatePool.h"
#include "stage/EditorCell.h"
#include "stage/MapShapes.h"
#include "stage/StageFlow.h"
#include "stage/StageGameScene.h"

// Raised by OnClickTest with a record that has passed CheckedLevel; the reference is to a local of
// that method, so a subscriber that needs the level later must copy it.
eng::EventOf<const LevelModel&> LevelEditorPopup::OnStartTest;

namespace {
using eng::Color;
using eng::Node;
using eng::Vec2;
using eng::ui::Button;
using eng::ui::HAlign;
using eng::ui::Image;
using eng::ui::InputField;
using eng::ui::Text;
using eng::ui::Toggle;
using PopupKit::ButtonStyle;

constexpr int kGrid = 5;          // the editor edits rows 0 … 4 of the 5 × 6 board
constexpr float kBoardScale = 0.82f;
constexpr float kBoardShift = -56;  // the board group's offset, so the grid sits between the rows
constexpr Vec2 kBlockLayer{0, 55};  // where the stage scene's block layer sits on its board
constexpr Color kLabel = Color::Hex(0xbfc8f0);
constexpr Color kGold = Color::Hex(0xffd23f);

// Rows of the controls, from the top.
constexpr float kRowLevel = 612;
constexpr float kRowMap = 533;
constexpr float kRowMission = 455;
constexpr float kRowRange = 383;
constexpr float kRowBrush = 313;
constexpr float kRowNumbers1 = -462;
constexpr float kRowNumbers2 = -552;
constexpr float kRowStatus = -628;

const char* const kMissionLabels[5] = {"Score", "Make number", "Remove targets", "Keep number", "Fill cells"};
const char* const kBrushLabels[3] = {"Number", "Target cell", "Target block"};

// Background tints of the three difficulty tiers (the stage scene's).
Color HardColor(int hard) {
  // Tier 0 and any unknown tier share the default tint.
  switch (hard) {
    case 1: return {255, 104, 37, 255};
    case 2: return {255, 65, 0, 255};
    default: return {255, 143, 13, 255};
  }
}

// Takes the block's value, not its exponent, so callers holding an exponent wrap it in BlockOf:
// exponent 3 gives "block_8".
std::string BlockSprite(int number) { return "Sprites/Blocks/block_" + std::to_string(number); }

// A toggle on a gray face whose orange face shows while it is on, with a label above both.
Toggle* AddChoice(Node* parent, const std::string& name, const std::string& label, Vec2 position, Vec2 size,
                  int fontSize = 26) {
  auto* toggle = parent->Add<Toggle>(name, eng::LoadSprite(PopupKit::ButtonSprite(ButtonStyle::Blue)));
  toggle->position = position;
  toggle->size = size;
  // The orange face is the toggle's graphic, and it is hidden by hand to match a toggle that
  // starts off. The label is added after it so that the text stays on top in both states.
  auto* on = SceneKit::AddImage(toggle, "imgOn", PopupKit::ButtonSprite(ButtonStyle::Primary), {0, 0}, {});
  on->FillParent();
  toggle->graphic = on;
  on->SetActive(false);
  if (!label.empty()) {
    Text* text = SceneKit::AddText(toggle, "txtLabel", label, fontSize, {0, 3}, {size.x - 16, size.y - 12}, Color::White());
    text->color = PopupKit::kTextLight;
  }
  return toggle;
}

InputField* AddInput(Node* parent, const std::string& name, Vec2 position, Vec2 size) {
  auto* field = parent->Add<InputField>(name, eng::LoadSprite("Sprites/UI/panel"));
  field->position = position;
  field->size = size;
  field->color = Color(228, 233, 248, 255);
  field->contentType = InputField::ContentType::IntegerNumber;
  // Nine digits keep the typed number within 32 bits: 999999999 still fits, so WholeNumber does
  // not have to reject a long entry.
  field->characterLimit = 9;
  field->textComponent->fontSize = 30;
  field->textComponent->color = PopupKit::kTextDark;
  field->placeholderComponent->fontSize = 26;
  field->SetTextWithoutNotify("0");
  return field;
}

// The whole number a field holds; anything else (empty, letters, beyond 32 bits) reads as 0.
int WholeNumber(const std::string& text) {
  int32_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is no digit, so the end pointer must be checked
  // too: "12a" parses 12 but returns 0. "-3" is accepted as -3, and range checks are left to the
  // callers.
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return 0;
  return value;
}

// An exclusive group: turning one toggle on turns the others off, and a tap on the toggle that is
// on keeps it on. `changed` runs after each change the player makes.
void MakeExclusive(const std::vector<Toggle*>& group, std::function<void()> changed) {
  // The handlers hold a copy of the group, so call this after the last toggle has been added; one
  // added later would not be switched off by the others.
  for (Toggle* toggle : group) {
    toggle->onValueChanged = [group, toggle, changed](bool on) {
      if (!on) {
        // A tap on the active toggle arrives as a change to off. It is turned back on without
        // notifying, which avoids a loop and leaves `changed` uncalled.
        toggle->SetIsOn(true, false);
        return;
      }
      for (Toggle* other : group) {
        if (other != toggle) other->SetIsOn(false, false);
      }
      if (changed) changed();
    };
  }
}

// An index outside the group, such as -1, turns everything off. Only the toggle being switched on
// can notify, so its handler runs at most once, after the others are already off.
void SetExclusive(const std::vector<Toggle*>& group, int index, bool notify) {
  for (size_t i = 0; i < group.size(); ++i) {
    if (static_cast<int>(i) != index) group[i]->SetIsOn(false, false);
  }
  if (index >= 0 && index < static_cast<int>(group.size())) group[static_cast<size_t>(index)]->SetIsOn(true, notify);
}

// Returns -1 when nothing is on, which BuildLevel and OnSelectHard read as "leave the value
// alone".
int FirstOn(const std::vector<Toggle*>& group) {
  for (size_t i = 0; i < group.size(); ++i) {
    if (group[i]->isOn) return static_cast<int>(i);
  }
  return -1;
}

// 2^exponent for a block exponent of 1 … 30, else 0.
int BlockOf(int exponent) { return exponent >= 1 && exponent <= 30 ? 1 << exponent : 0; }
}  // namespace

// Builds the whole layout in code. The order of creation matters, since later siblings draw above
// earlier ones: background, controls, board, numbers, pick overlay, then the two selectors.
// Several nodes are found again by name ("btnNumber0", "mapChoice…", "imgCurrent", "imgNumber",
// "txtNoNumber"), so renaming one here means changing its lookup too.
LevelEditorPopup::LevelEditorPopup() : LumPopup("LevelEditorPopup") {
  using namespace PopupKit;
  auto* back = SceneKit::AddImage(this, "imgBackground", "Sprites/UI/background", {0, 0}, {});
  back->FillParent();
  back->raycastTarget = true;  // the stage scene behind takes no taps
  SceneKit::AddImage(this, "imgShade", "", {0, 0}, {}, {8, 10, 30, 90})->FillParent();
  // The level's card: its tint is the tier's background colour of the stage scene.
  imgHeader = SceneKit::AddImage(this, "imgHeader", "Sprites/UI/panel", {736, 178}, {0, (kRowLevel + kRowMap) * 0.5f}, HardColor(0));
  imgHeader->alpha = 0.95f;
  SceneKit::AddImage(this, "imgHeaderShade", "Sprites/UI/panel", {736, 178}, {0, (kRowLevel + kRowMap) * 0.5f}, {12, 10, 34, 70});
  SceneKit::AddImage(this, "imgControls", "Sprites/UI/panel_dark", {736, 236}, {0, (kRowMission + kRowBrush) * 0.5f})->alpha = 0.85f;

  // --- the level: number, load, new, save, test ---
  SceneKit::AddText(this, "txtLevelLabel", "Level", 28, {-318, kRowLevel}, {90, 40}, kLabel);
  inputLevel = AddInput(this, "inputLevel", {-212, kRowLevel}, {120, 70});
  // Tightens the nine digits AddInput allows; the true upper bound is Define::LEVEL_MAX, checked
  // in OnEnterLevel.
  inputLevel->characterLimit = 3;
  inputLevel->SetTextWithoutNotify(std::to_string(level));
  inputLevel->onEndEdit = [this](const std::string& text) { OnEnterLevel(text); };
  AddButton(this, "btnLoad", "Load", ButtonStyle::Blue, {-78, kRowLevel}, {124, 74}, ButtonExtras{"", "", 30})
      ->AddListener([this] { OnClickLoad(); });
  AddButton(this, "btnNew", "New", ButtonStyle::Purple, {52, kRowLevel}, {124, 74}, ButtonExtras{"", "", 30})
      ->AddListener([this] { OnClickNew(); });
  AddButton(this, "btnSave", "Save", ButtonStyle::Secondary, {182, kRowLevel}, {124, 74}, ButtonExtras{"", "", 30})
      ->AddListener([this] { OnClickSave(); });
  AddButton(this, "btnTest", "Test", ButtonStyle::Primary, {312, kRowLevel}, {124, 74}, ButtonExtras{"Sprites/Icons/play", "", 28})
      ->AddListener([this] { OnClickTest(); });

  // --- map, difficulty, fetch, home ---
  auto* map = AddButton(this, "btnMap", "", ButtonStyle::Blue, {-250, kRowMap}, {230, 68});
  txtMap = SceneKit::AddText(map, "txtMap", "Map 0", 28, {0, 4}, {200, 50}, Color::White());
  map->AddListener([this] { OnClickShowMapSelector(); });
  SceneKit::AddText(this, "txtHardLabel", "Tier", 26, {-100, kRowMap}, {64, 40}, kLabel);
  for (int j = 0; j < 3; ++j) {
    Toggle* t = AddChoice(this, "hardToggle" + std::to_string(j), std::to_string(j), {-38.0f + 66.0f * j, kRowMap}, {60, 60}, 30);
    SceneKit::AddImage(t, "imgTier", "Sprites/Icons/circle", {14, 14}, {19, 19}, HardColor(j));
    hardToggles.push_back(t);
  }
  MakeExclusive(hardToggles, [this] { OnSelectHard(); });
  AddButton(this, "btnFetch", "Fetch all", ButtonStyle::Gray, {220, kRowMap}, {136, 62}, ButtonExtras{"", "", 24})
      ->AddListener([this] { OnClickFetch(); });
  auto* home = AddButton(this, "btnHome", "", ButtonStyle::Gray, {336, kRowMap}, {70, 62});
  SceneKit::AddImage(home, "imgHome", "Sprites/Icons/arrow_left", {36, 36}, {0, 3});
  home->AddListener([] {
    // The editing flag lives in the shared GameData and outlasts this popup, so it is cleared
    // before leaving for the hub.
    GameData::Instance()->isEditing = false;
    StageFlow::FadeToHub();
  });

  // --- the mission ---
  auto* mission = AddButton(this, "btnMission", "", ButtonStyle::Purple, {-250, kRowMission}, {230, 68});
  txtMission = SceneKit::AddText(mission, "txtMission", "Mission", 26, {0, 4}, {200, 50}, Color::White());
  mission->AddListener([this] { OnClickShowMissionSelector(); });
  Node* panels = Add<Node>("MissionPanels");
  panels->FillParent();
  // Pointers to the five members let one loop create the panels. Both arrays must keep the same
  // order, or a panel would end up in the wrong member.
  Node** slots[5] = {&missionScore, &missionMakeNumber, &missionRemoveTarget, &missionKeepNumber, &missionFillCell};
  const char* names[5] = {"missionScore", "missionMakeNumber", "missionRemoveTarget", "missionKeepNumber", "missionFillCell"};
  for (int k = 0; k < 5; ++k) {
    Node* p = panels->Add<Node>(names[k]);
    p->FillParent();
    *slots[k] = p;
    p->SetActive(false);
  }
  txtNoMission = SceneKit::AddText(panels, "txtNoMission", "No mission yet: choose one", 24, {110, kRowMission}, {480, 40}, kLabel);
  SceneKit::AddText(missionScore, "txtScoreLabel", "Score", 24, {-96, kRowMission}, {80, 36}, kLabel);
  SceneKit::AddText(missionScore, "txtTimeLabel", "Sec", 24, {176, kRowMission}, {56, 36}, kLabel);
  SceneKit::AddText(missionMakeNumber, "txtMakeLabel", "Make", 24, {-96, kRowMission}, {80, 36}, kLabel);
  SceneKit::AddText(missionMakeNumber, "txtTimes", "times", 24, {232, kRowMission}, {80, 36}, kLabel);
  SceneKit::AddText(missionRemoveTarget, "txtRemoveLabel", "Paint target blocks on the board", 24, {110, kRowMission}, {480, 40}, kLabel);
  SceneKit::AddText(missionKeepNumber, "txtKeepLabel", "Keep", 24, {-96, kRowMission}, {80, 36}, kLabel);
  SceneKit::AddText(missionKeepNumber, "txtBlocks", "at once", 24, {240, kRowMission}, {96, 36}, kLabel);
  SceneKit::AddText(missionFillCell, "txtFillLabel", "Fill with", 24, {-86, kRowMission}, {100, 36}, kLabel);
  SceneKit::AddText(missionFillCell, "txtFillNote", "Paint target cells", 24, {200, kRowMission}, {260, 36}, kLabel);
  // The number button and the two input fields are shared by several missions, so they are
  // children of the popup and not of a mission panel. Hiding a panel does not hide them;
  // HideMissionPanels and ShowMissionPanels switch them one by one.
  imgMissionBlock = Add<Button>("imgMissionBlock", eng::LoadSprite("Sprites/UI/frame_cell"));
  imgMissionBlock->position = {-4, kRowMission};
  imgMissionBlock->size = {68, 68};
  imgMissionBlock->color = Color(255, 255, 255, 120);
  SceneKit::AddImage(imgMissionBlock, "imgNumber", "Sprites/Blocks/block_2", {62, 62}, {})->SetActive(false);
  SceneKit::AddText(imgMissionBlock, "txtNoNumber", "?", 40, {0, 2}, {60, 60}, kGold);
  imgMissionBlock->AddListener([this] { OnClickMissionBlock(); });
  imgMissionBlock->SetActive(false);
  inputMissionValue = AddInput(this, "inputMissionValue", {108, kRowMission}, {130, 66});
  inputMissionValue->SetActive(false);
  inputMissionTime = AddInput(this, "inputMissionTime", {274, kRowMission}, {120, 66});
  inputMissionTime->SetActive(false);

  // --- the block range ---
  SceneKit::AddText(this, "txtRangeLabel", "Blocks", 24, {-330, kRowRange}, {80, 36}, kLabel);
  // Toggle j stands for the block 2^(j+1): toggle 0 is 2, toggle 3 is 16. BuildEditor and
  // BuildLevel use the same mapping. The faint picture stays visible underneath, and the gold rim
  // with the full picture is the graphic that appears when the toggle is on.
  for (int j = 0; j < kRangeToggles; ++j) {
    auto* t = Add<Toggle>("rangeToggle" + std::to_string(j), eng::LoadSprite("Sprites/UI/frame_cell"));
    t->position = {-255.0f + 54.0f * j, kRowRange};
    t->size = {50, 50};
    t->color = Color(255, 255, 255, 60);
    SceneKit::AddImage(t, "imgOff", BlockSprite(BlockOf(j + 1)), {42, 42}, {})->alpha = 0.3f;
    Node* on = t->Add<Node>("imgOnGroup");
    on->FillParent();
    auto* rim = SceneKit::AddImage(on, "imgRim", "Sprites/UI/frame_cell", {54, 54}, {}, kGold);
    rim->fillCenter = false;
    SceneKit::AddImage(on, "imgBlock", BlockSprite(BlockOf(j + 1)), {44, 44}, {});
    on->SetActive(false);
    t->graphic = on;
    rangeToggles.push_back(t);
  }

  // --- the brush ---
  SceneKit::AddText(this, "txtBrushLabel", "Brush", 24, {-330, kRowBrush}, {80, 36}, kLabel);
  for (int j = 0; j < 3; ++j) {
    Toggle* t = AddChoice(this, "brushToggle" + std::to_string(j), kBrushLabels[j], {-200.0f + 164.0f * j, kRowBrush}, {156, 60}, 24);
    brushToggles.push_back(t);
  }
  MakeExclusive(brushToggles, [this] { OnSelectBrush(); });
  // Silent, because this only sets the first look of the row; index 0 is the number brush.
  SetExclusive(brushToggles, 0, false);
  SceneKit::AddImage(this, "imgBrushSlot", "Sprites/UI/frame_cell", {70, 70}, {326, kRowBrush}, Color(255, 255, 255, 120));
  imgSelectedNumber = SceneKit::AddImage(this, "imgSelectedNumber", BlockSprite(brushNumber), {60, 60}, {326, kRowBrush});

  // --- the board: the frame, the map artwork and the grid, as the stage scene lays them out ---
  Node* board = Add<Node>("Board");
  board->FillParent();
  board->position = {0, kBoardShift};
  board->scale = {kBoardScale, kBoardScale};
  // In board units the frame runs from -425 to 355, which is 780 high with its centre at -35. Both
  // frame images derive their size from these two values, so they move together with kBlockLayer.
  const float bottom = kBlockLayer.y - 480, top = kBlockLayer.y + 300;
  const Vec2 frameCentre{0, (bottom + top) * 0.5f};
  SceneKit::AddImage(board, "BoardShadow", "Sprites/UI/board_bg", {694, top - bottom + 30}, frameCentre + Vec2{0, -8}, {0, 0, 0, 110})
      ->fillCenter = false;
  SceneKit::AddImage(board, "BoardFrame", "Sprites/UI/board_bg", {684, top - bottom + 22}, frameCentre);
  mapParent = board->Add<Node>("mapParent");
  mapParent->FillParent();
  // The top row stays empty at the start of every round; the editor shows it without cells.
  Node* topRow = board->Add<Node>("TopRow");
  topRow->position = kBlockLayer;
  topRow->size = {0, 0};
  // Uses the cell formula of BuildEditor with y = 5, which puts these pictures at 235, one step
  // above the highest editable row. They are plain images and not EditorCells, so they never enter
  // the record.
  for (int x = 0; x < kGrid; ++x) {
    SceneKit::AddImage(topRow, "TopCell" + std::to_string(x), "Sprites/UI/frame_cell", {126, 126}, {130.0f * x - 260, 130.0f * 5 - 415}, Color(255, 255, 255, 40));
  }
  SceneKit::AddText(topRow, "txtTopRow", "the top row starts empty", 26, {0, 130.0f * 5 - 415}, {600, 40}, Color(255, 255, 255, 150));
  cellParent = board->Add<Node>("cellParent");
  cellParent->position = kBlockLayer;
  cellParent->size = {0, 0};

  // --- the numbers ---
  Node* numbers = Add<Node>("Numbers");
  numbers->FillParent();
  SceneKit::AddImage(numbers, "imgNumbersBack", "Sprites/UI/panel_dark", {730, 196}, {0, (kRowNumbers1 + kRowNumbers2) * 0.5f})->alpha = 0.9f;
  // Button n stands for 2^n and button 0 is the eraser. Seven fit in a row: n = 6 is 64 at the
  // right end, n = 7 is 128 and starts the second row at x = -294.
  for (int n = 0; n < kNumberButtons; ++n) {
    const int column = n % 7;
    const float y = n < 7 ? kRowNumbers1 : kRowNumbers2;
    auto* b = numbers->Add<Button>("btnNumber" + std::to_string(n),
                                   eng::LoadSprite(n == 0 ? PopupKit::ButtonSprite(ButtonStyle::Gray) : BlockSprite(BlockOf(n))));
    b->position = {-294.0f + 98.0f * column, y};
    b->size = {84, 84};
    if (n == 0) SceneKit::AddImage(b, "imgX", "Sprites/Icons/close", {46, 46}, {0, 3});
    b->AddListener([this, n] { OnClickNumber(n); });
  }
  txtStatus = SceneKit::AddText(this, "txtStatus", "", 24, {0, kRowStatus}, {700, 40}, kLabel);

  // --- the number-pick overlay: everything but the numbers dims; a tap on it leaves the mode ---
  auto* pick = Add<Button>("objBlockSelectMode");
  pick->SetAnchors({0, 0}, {1, 1});
  // With stretched anchors the size is added to the parent's, so the overlay is 145 shorter than
  // the parent. The next line moves it up by half of that, 72.5, so that the whole gap opens at
  // the bottom.
  pick->size = {0, -(667 + kRowNumbers1 - 60)};  // down to the numbers
  pick->position = {0, (667 + kRowNumbers1 - 60) * 0.5f};
  pick->color = Color(8, 10, 28, 190);
  pick->pressedScale = 1;
  SceneKit::AddText(pick, "txtPick", "Pick the mission number below", 38, {0, -60}, {640, 60}, kGold);
  pick->AddListener([this] { SetPickMode(false); });
  objBlockSelectMode = pick;
  objBlockSelectMode->SetActive(false);
  // The overlay still reaches over part of the number rows. Moving the numbers in front keeps them
  // bright and tappable while the mode is on.
  numbers->SetAsLastSibling();

  // --- the map selector: every map's artwork, 0 the full board ---
  mapSelector = Add<Node>("mapSelector");
  mapSelector->FillParent();
  AddBackdrop(mapSelector, 200);
  Image* mapPanel = AddPanel(mapSelector, {730, 1040}, {0, 20}, true);
  AddTitle(mapPanel, "Map");
  Button* closeMaps = AddCloseButton(mapPanel);
  closeMaps->SetName("btnCloseMapSelector");
  closeMaps->AddListener([this] { OnClickCloseMapSelector(); });
  constexpr int kColumns = 9;
  // Choice 0 is the full board, hence the loop includes kCount. Nine fit in a row: map 10 is in
  // column 1, row 1, at (-234, 284).
  for (int m = 0; m <= MapShapes::kCount; ++m) {
    const int column = m % kColumns, row = m / kColumns;
    auto* b = mapPanel->Add<Button>("mapChoice" + std::to_string(m), eng::LoadSprite("Sprites/UI/frame_cell"));
    b->position = {-312.0f + 78.0f * column, 400.0f - 116.0f * row};
    b->size = {74, 110};
    b->color = Color(255, 255, 255, 40);
    b->pressedScale = 0.92f;
    auto* current = SceneKit::AddImage(b, "imgCurrent", "Sprites/UI/frame_cell", {80, 116}, {}, kGold);
    current->fillCenter = false;
    current->SetActive(false);
    // The board in small: the 5 × 6 cells, the blocked ones dark, the top row fainter.
    for (int i = 0; i < 30; ++i) {
      // The preview counts 30 cells, rows from the bottom, including the top row the editor leaves
      // out: i = 27 is x = 2, y = 5.
      const int x = i % 5, y = i / 5;
      const bool blocked = MapShapes::IsFixed(m, i);
      const Color open = y == 5 ? Color(150, 170, 240, 110) : Color(170, 190, 255, 200);
      SceneKit::AddImage(b, "imgCell" + std::to_string(i), "Sprites/UI/white", {10, 10}, {12.0f * x - 24, 12.0f * y - 18}, blocked ? Color(16, 18, 40, 255) : open);
    }
    SceneKit::AddText(b, "txtMap", std::to_string(m), 20, {0, -43}, {64, 24}, kLabel);
    b->AddListener([this, m] { OnClickMap(m); });
  }
  mapSelector->SetActive(false);

  // --- the mission selector ---
  missionSelector = Add<Node>("missionSelector");
  missionSelector->FillParent();
  AddBackdrop(missionSelector, 200);
  Image* missionPanel = AddPanel(missionSelector, {560, 640}, {0, 60}, true);
  AddTitle(missionPanel, "Mission");
  Button* closeMissions = AddCloseButton(missionPanel);
  closeMissions->SetName("btnCloseMissionSelector");
  closeMissions->AddListener([this] { OnClickCloseMissionSelector(); });
  for (int k = 0; k < 5; ++k) {
    // Toggle k stands for the mission with the value k + 1, the rule OnClickMissionSelect,
    // RefreshMissionText and BuildEditor rely on. The labels must stay in that order.
    missionToggles.push_back(AddChoice(missionPanel, "missionToggle" + std::to_string(k), kMissionLabels[k],
                                       {0, 180.0f - 100.0f * k}, {420, 84}, 32));
  }
  MakeExclusive(missionToggles, [this] { OnClickMissionSelect(); });
  missionSelector->SetActive(false);
}

LevelEditorPopup::~LevelEditorPopup() = default;

// --- lifecycle ---

void LevelEditorPopup::OnEnable() {
  LumPopup::OnEnable();
  // Back from a test round: the editor is the topmost popup again.
  if (registered_ && std::find(listPopup.begin(), listPopup.end(), this) == listPopup.end()) listPopup.push_back(this);
  // The events are static, so the subscriptions last only while the popup is enabled, and
  // OnDisable drops them again. The push above is skipped at the first enabling, because
  // registered_ is set later, in Start.
  clickId_ = EditorCell::OnClickCell.Subscribe([this](int index) { OnClickCell(index); });
  dragId_ = EditorCell::OnDragCell.Subscribe([this](int index) { OnDragCell(index); });
}

void LevelEditorPopup::OnDisable() {
  EditorCell::OnClickCell.Unsubscribe(clickId_);
  EditorCell::OnDragCell.Unsubscribe(dragId_);
  clickId_ = dragId_ = 0;
  LumPopup::OnDisable();
}

void LevelEditorPopup::Start() {
  LumPopup::Start();
  // From here on OnEnable may put the popup back on the stack. Set before loading, although the
  // load itself does not depend on it.
  registered_ = true;
  OnClickLoad();
}

LevelEditorPopup* LevelEditorPopup::Current() {
  // Gives null in any scene but StageGameScene, without an editor there, and for an editor already
  // marked as destroyed.
  auto* scene = dynamic_cast<StageGameScene*>(BaseGameScene::Current());
  auto* editor = scene ? dynamic_cast<LevelEditorPopup*>(scene->levelEditor.Get()) : nullptr;
  return editor && !editor->IsDestroyed() ? editor : nullptr;
}

// --- loading, saving, testing ---

void LevelEditorPopup::SetBusy(bool busy) {
  // Each request sets this before it starts and clears it in its callback. The buttons that talk
  // to the server or start a test return early while it is set.
  busy_ = busy;
  if (busy) {
    Indicator::Instance()->Show(true);
  } else {
    Indicator::Instance()->Hide();
  }
}

// The message goes away after kMessageSeconds, while the status line stays until something
// replaces it, so the details belong in the status.
void LevelEditorPopup::ShowResult(const std::string& message, const std::string& status) {
  Indicator::Instance()->ShowMessage(message, kMessageSeconds);
  txtStatus->SetText(status);
}

void LevelEditorPopup::OnClickLoad() {
  if (busy_) return;
  // The old grid goes before the request is sent, so there is nothing to paint on until the reply
  // arrives. A failed load ends in OnClickNew and leaves an empty level with the map selector
  // open.
  ClearLevelEditor();
  SetBusy(true);
  eng::NodeRef<LevelEditorPopup> self(this);
  const int asked = level;
  NetworkManager::Instance()->LoadStage(
      asked, [self, asked](bool ok, std::optional<LevelModel> model, const std::string& message) {
        LevelEditorPopup* me = self.Get();
        if (!me) return Indicator::Instance()->Hide();  // the scene went meanwhile
        // Hides the indicator, so it must run before ShowResult, which shows its message on that
        // same indicator.
        me->SetBusy(false);
        if (ok && model) {
          me->ShowResult("Loaded!!!", "Level " + std::to_string(asked) + " loaded");
          // BuildEditor only adds cells, which works here because the grid was cleared when the
          // load was requested.
          me->levelData = std::move(*model);
          me->BuildEditor();
          return;
        }
        me->ShowResult("Load Failed ;(", "Level " + std::to_string(asked) + " not loaded: " + message);
        me->OnClickNew();
      });
}

void LevelEditorPopup::OnEnterLevel(const std::string& text) {
  const int asked = WholeNumber(text);
  // Text that is not a number reads as 0 and is turned down here, with the field going back to the
  // current level. "007" passes and is rewritten as "7".
  if (asked < 1 || asked > Define::LEVEL_MAX) {
    txtStatus->SetText("A level number is 1 to " + std::to_string(Define::LEVEL_MAX));
    inputLevel->SetTextWithoutNotify(std::to_string(level));
    return;
  }
  inputLevel->SetTextWithoutNotify(std::to_string(asked));
  // Entering the number already being edited does not reload, so what has been painted stays.
  if (asked == level) return;
  level = asked;
  OnClickLoad();
}

bool LevelEditorPopup::CheckedLevel(LevelModel& out, std::string& why) {
  // BuildLevel also refreshes levelData, so a check changes the editor's record even when it
  // fails. `why` gets a reason for a bad level number here, and for the rest from IsPlayable.
  out = BuildLevel();
  if (out.level < 1 || out.level > Define::LEVEL_MAX) {
    why = "level " + std::to_string(out.level) + " is not 1 to " + std::to_string(Define::LEVEL_MAX);
    return false;
  }
  return out.IsPlayable(&why);
}

void LevelEditorPopup::OnClickSave() {
  if (busy_) return;
  LevelModel record;
  std::string why;
  // Checked before the popup becomes busy, so a refused level costs no request and needs no
  // clean-up.
  if (!CheckedLevel(record, why)) {
    ShowResult("Save Failed ;(", "Not saved: " + why);
    return;
  }
  SetBusy(true);
  eng::NodeRef<LevelEditorPopup> self(this);
  // Copied for the callback, whose message must name the level that was sent and not the one being
  // edited when the reply comes.
  const int saved = level;
  NetworkManager::Instance()->SaveStage(saved, record, [self, saved](bool ok, const std::string& message) {
    LevelEditorPopup* me = self.Get();
    if (!me) return Indicator::Instance()->Hide();  // the scene went meanwhile
    me->SetBusy(false);
    if (ok) {
      me->ShowResult("Saved!!!", "Level " + std::to_string(saved) + " saved");
    } else {
      me->ShowResult("Save Failed ;(", "Not saved: " + message);
    }
  });
}

void LevelEditorPopup::OnClickTest() {
  if (busy_) return;
  LevelModel record;
  std::string why;
  if (!CheckedLevel(record, why)) {
    ShowResult("Test Failed ;(", "Cannot play: " + why);
    return;
  }
  txtStatus->SetText("");
  // The round consumes the queue of the record it plays; the editor keeps its own.
  OnStartTest.Raise(record);
  // While hidden the editor leaves the popup stack, so the back key pauses the round as usual.
  std::erase(listPopup, this);
  // Hides the editor and keeps it alive: cells, fields and levelData wait for the end of the test.
  // OnDisable then stops the cell events, and OnEnable restores both the events and the place on
  // the stack.
  SetActive(false);
}

void LevelEditorPopup::OnClickFetch() {
  if (busy_) return;
  SetBusy(true);
  eng::NodeRef<LevelEditorPopup> self(this);
  // The result goes only to the status line, and the grid on screen is not reloaded. `refused` is
  // reported beside a successful count, so ok does not mean that all levels were written.
  NetworkManager::Instance()->FetchLocalLevels([self](bool ok, int written, int refused, const std::string& message) {
    LevelEditorPopup* me = self.Get();
    if (!me) return Indicator::Instance()->Hide();  // the scene went meanwhile
    me->SetBusy(false);
    if (!ok) {
      me->txtStatus->SetText("Fetch failed: " + message);
      return;
    }
    std::string status = std::to_string(written) + " levels written";
    if (refused > 0) status += ", " + std::to_string(refused) + " refused (see the log)";
    me->txtStatus->SetText(status);
  });
}

// --- the map ---

std::vector<int> LevelEditorPopup::GetFixedCells(int map) {
  std::span<const int> fixed = MapShapes::FixedCells(map);
  return {fixed.begin(), fixed.end()};
}

void LevelEditorPopup::OnClickNew() {
  // Leaves no cells at all. The grid appears only when the selector is answered: OnClickMap builds
  // the chosen map, and closing the selector builds map 0. The level number stays the same.
  ClearLevelEditor();
  OnClickShowMapSelector();
}

void LevelEditorPopup::OnClickShowMapSelector() {
  mapSelector->SetActive(true);
  for (int m = 0; m <= MapShapes::kCount; ++m) {
    if (Node* choice = mapSelector->FindByName("mapChoice" + std::to_string(m))) {
      // An empty grid means no map has been chosen yet, so no choice is marked, although
      // levelData.map already holds its default.
      if (Node* current = choice->FindByName("imgCurrent")) current->SetActive(m == levelData.map && !cells.empty());
    }
  }
}

void LevelEditorPopup::OnClickMap(int map) {
  mapSelector->SetActive(false);
  if (!cells.empty()) {
    // Another map for the level on the grid: keep what was painted (cells the new map blocks lose
    // their content).
    BuildLevel();
    // BuildLevel above had to come first, because it reads the painted blocks from these cells.
    // BuildEditor then puts them onto fresh cells; a 16 on a cell the new map blocks is counted as
    // dropped.
    for (EditorCell* cell : cells) cell->Destroy();
    cells.clear();
    if (objMap) objMap->Destroy();
    objMap = nullptr;
  }
  levelData.map = map;
  BuildEditor();
}

void LevelEditorPopup::OnClickCloseMapSelector() {
  mapSelector->SetActive(false);
  // Closed right after New: the new level starts on the full board.
  if (cells.empty()) BuildEditor();
}

void LevelEditorPopup::RefreshMapText() { txtMap->SetText("Map " + std::to_string(levelData.map)); }

// --- the mission ---

void LevelEditorPopup::OnClickShowMissionSelector() { missionSelector->SetActive(true); }

void LevelEditorPopup::OnClickCloseMissionSelector() { missionSelector->SetActive(false); }

void LevelEditorPopup::HideMissionPanels() {
  // The hint is the resting state, and ShowMissionPanels hides it again as soon as a mission is
  // known.
  txtNoMission->SetActive(true);
  for (Node* p : {missionScore, missionMakeNumber, missionRemoveTarget, missionKeepNumber, missionFillCell}) p->SetActive(false);
  imgMissionBlock->SetActive(false);
  inputMissionValue->SetActive(false);
  inputMissionTime->SetActive(false);
}

void LevelEditorPopup::ShowMissionPanels(MissionType mission) {
  HideMissionPanels();
  txtNoMission->SetActive(mission == MissionType::Undefined);
  switch (mission) {
    case MissionType::Score:
      missionScore->SetActive(true);
      inputMissionValue->SetActive(true);
      inputMissionTime->SetActive(true);
      break;
    case MissionType::MakeNumber:
      missionMakeNumber->SetActive(true);
      imgMissionBlock->SetActive(true);
      inputMissionValue->SetActive(true);
      break;
    case MissionType::RemoveTarget:
      missionRemoveTarget->SetActive(true);
      break;
    case MissionType::KeepNumber:
      missionKeepNumber->SetActive(true);
      imgMissionBlock->SetActive(true);
      inputMissionValue->SetActive(true);
      break;
    case MissionType::FillCell:
      missionFillCell->SetActive(true);
      imgMissionBlock->SetActive(true);
      break;
    case MissionType::Undefined:
      break;
  }
  // The Fill panel puts its number where the others put their counts.
  imgMissionBlock->position.x = mission == MissionType::FillCell ? 20.0f : -4.0f;
  // Score needs room for a second field, the seconds at 274, so its value moves left to 42; the
  // missions with a single count have it at 110.
  inputMissionValue->position.x = mission == MissionType::Score ? 42.0f : 110.0f;
}

void LevelEditorPopup::RefreshMissionText() {
  // The cast may give a value outside 1 to 5, Undefined or a bad one from a loaded record, so the
  // label index is checked before the table is read.
  const int m = static_cast<int>(levelData.mission);
  txtMission->SetText(m >= 1 && m <= 5 ? kMissionLabels[m - 1] : "Choose mission");
}

void LevelEditorPopup::OnClickMissionSelect() {
  MissionType mission = MissionType::Undefined;
  for (size_t k = 0; k < missionToggles.size() && k < 5; ++k) {
    if (missionToggles[k]->isOn) {
      mission = static_cast<MissionType>(k + 1);
      break;
    }
  }
  // Nothing changed, so the typed numbers must not be reset below.
  if (mission == levelData.mission) return;
  levelData.mission = mission;
  missionSelector->SetActive(false);
  // The two target numbers mean different things from mission to mission: a score and seconds for
  // Score, a block and a count for MakeNumber. Old values are dropped so that a score of 5000 does
  // not turn into a count of 5000.
  inputMissionValue->SetTextWithoutNotify("0");
  inputMissionTime->SetTextWithoutNotify("0");
  levelData.targetNumber = levelData.targetCount = 0;
  missionBlockNumber = 0;
  ShowMissionNumber();
  ShowMissionPanels(mission);
  RefreshMissionText();
}

void LevelEditorPopup::OnClickMissionBlock() { SetPickMode(true); }

void LevelEditorPopup::SetPickMode(bool on) {
  // While this is set, OnClickNumber feeds the mission and not the brush. It is left by picking a
  // number, by tapping the overlay or by ClearLevelEditor.
  isMissionBlockSelectMode = on;
  objBlockSelectMode->SetActive(on);
  // The eraser has no meaning for a mission.
  if (auto* eraser = dynamic_cast<Button*>(FindByName("btnNumber0"))) {
    eraser->interactable = !on;
    eraser->alpha = on ? 0.35f : 1.0f;
  }
}

void LevelEditorPopup::ShowMissionNumber() {
  // 0 means "not chosen yet" and shows the question mark. The sprite is changed only for a valid
  // block, so no picture is looked up for a number that has none.
  const bool known = IsBlockNumber(missionBlockNumber);
  if (auto* picture = dynamic_cast<Image*>(imgMissionBlock->FindByName("imgNumber"))) {
    if (known) picture->SetSprite(BlockSprite(missionBlockNumber));
    picture->SetActive(known);
  }
  if (Node* unknown = imgMissionBlock->FindByName("txtNoNumber")) unknown->SetActive(!known);
}

// --- brushes and numbers ---

void LevelEditorPopup::OnSelectBrush() {
  switch (FirstOn(brushToggles)) {
    case 0: brushType = CellType::None; break;
    case 1: brushType = CellType::TargetCell; break;
    case 2: brushType = CellType::TargetBlock; break;
    default: break;
  }
}

// Only tints the card. The tier itself is read from the toggles when BuildLevel runs.
void LevelEditorPopup::OnSelectHard() {
  const int hard = FirstOn(hardToggles);
  if (hard >= 0) imgHeader->color = HardColor(hard);
}

// `number` is an exponent, from a button or a digit key: 5 paints 32, and 0 gives the brush number
// 0, which erases. In pick mode 0 is ignored and the mode goes on, since a mission needs a real
// block.
void LevelEditorPopup::OnClickNumber(int number) {
  if (number < 0 || number > 30) return;
  if (isMissionBlockSelectMode) {
    if (number == 0) return;
    missionBlockNumber = BlockOf(number);
    ShowMissionNumber();
    SetPickMode(false);
    return;
  }
  brushNumber = BlockOf(number);
  imgSelectedNumber->SetSprite(number > 0 ? BlockSprite(brushNumber) : "Sprites/Icons/close");
  // A number is picked to be painted: the number brush takes over from a target brush.
  if (brushType != CellType::None) {
    // Done silently, so the brush type has to be set by hand on the next line; OnSelectBrush does
    // not run.
    SetExclusive(brushToggles, 0, false);
    brushType = CellType::None;
  }
}

bool LevelEditorPopup::HandleDigitKey(int digit) {
  LevelEditorPopup* editor = Current();
  // Returns false whenever the key was not used, so the caller can tell. A digit works as an
  // exponent: 3 picks 8, 0 the eraser. Open selectors and a running request block it, but pick
  // mode does not, so a key can choose the mission number as well.
  if (!editor || !editor->ActiveInHierarchy() || digit < 0 || digit > 9) return false;
  if (editor->mapSelector->ActiveSelf() || editor->missionSelector->ActiveSelf() || editor->busy_) return false;
  editor->OnClickNumber(digit);
  return true;
}

// --- painting ---

void LevelEditorPopup::OnClickCell(int index) {
  if (index < 0 || index >= static_cast<int>(cells.size())) return;
  // The index can be used directly because BuildEditor adds the cells in index order.
  EditorCell* cell = cells[static_cast<size_t>(index)];
  if (cell->cellType == CellType::Fixed) return;  // blocked cells come from the map
  switch (brushType) {
    // A press toggles: brush 8 on an 8 clears the cell, on a 4 it replaces the block. SetType
    // below behaves the same way for the target markers.
    case CellType::None: cell->SetBlock(cell->blockNumber == brushNumber ? 0 : brushNumber); break;
    case CellType::TargetCell:
    case CellType::TargetBlock: cell->SetType(brushType); break;
    case CellType::Fixed: break;
  }
}

void LevelEditorPopup::OnDragCell(int index) {
  if (index < 0 || index >= static_cast<int>(cells.size())) return;
  EditorCell* cell = cells[static_cast<size_t>(index)];
  if (cell->cellType == CellType::Fixed) return;
  // A stroke paints; it never takes away what the brush would put there.
  if (brushType == CellType::None) {
    // Unlike a press, this compares first. Without the checks, a stroke crossing cells that are
    // already painted would clear them, since SetType switches off a type it is given twice.
    if (cell->blockNumber != brushNumber) cell->SetBlock(brushNumber);
  } else if (cell->cellType != brushType) {
    cell->SetType(brushType);
  }
}

// --- record and grid ---

void LevelEditorPopup::ClearLevelEditor() {
  // Resets the record and everything on screen that mirrors it, but not the level number or the
  // brush. The toggles are set without notifying so that no handler works on a half-cleared
  // editor.
  levelData = LevelModel{};
  HideMissionPanels();
  inputMissionValue->SetTextWithoutNotify("0");
  inputMissionTime->SetTextWithoutNotify("0");
  missionBlockNumber = 0;
  SetExclusive(hardToggles, 0, false);
  // The tier was set silently, so OnSelectHard did not run and the tint has to follow by hand.
  imgHeader->color = HardColor(0);
  for (Toggle* t : missionToggles) t->SetIsOn(false, false);
  for (Toggle* t : rangeToggles) t->SetIsOn(false, false);
  SetPickMode(false);
  ShowMissionNumber();
  missionSelector->SetActive(false);
  mapSelector->SetActive(false);
  for (EditorCell* cell : cells) cell->Destroy();
  // The list holds plain pointers, so it is emptied together with the nodes. An empty list also
  // tells the map methods that no grid stands.
  cells.clear();
  fixedCells.clear();
  if (objMap) objMap->Destroy();
  objMap = nullptr;
  RefreshMapText();
  RefreshMissionText();
}

void LevelEditorPopup::BuildEditor() {
  // 1. The blocked cells and the artwork of the map.
  fixedCells.clear();
  // Map 0 is the full board: no blocked cells and no artwork. For other maps the two are
  // independent, so a map beyond the end of the MAPS list still gets its blocked cells, only
  // without a picture.
  if (levelData.map != 0) {
    fixedCells = GetFixedCells(levelData.map);
    TemplatePool* pool = TemplatePool::Instance();
    if (levelData.map > 0 && static_cast<size_t>(levelData.map) < pool->ListSize(TemplatePool::MAPS)) {
      objMap = pool->InstantiateAt(TemplatePool::MAPS, static_cast<size_t>(levelData.map), mapParent);
    }
  }
  // 2. The 25 cells, rows from the bottom, columns from the left, where the stage board has them.
  for (int y = 0; y < kGrid; ++y) {
    for (int x = 0; x < kGrid; ++x) {
      eng::Node* made = TemplatePool::Instance()->Instantiate(TemplatePool::EDITOR_CELL, cellParent);
      auto* cell = made ? dynamic_cast<EditorCell*>(made) : nullptr;
      if (!cell) {
        if (made) made->Destroy();
        eng::LogError("LevelEditorPopup: the EDITOR_CELL template is missing");
        cells.clear();
        return;
      }
      // Example: x = 3, y = 2 gives index 13 at (130, -155). The cells are added in this order, so
      // the index is also the position in `cells`, and that list must be empty when the method
      // starts.
      cell->index = x + kGrid * y;
      cell->SetName("EditorCell" + std::to_string(cell->index));
      cell->position = {130.0f * x - 260, 130.0f * y - 415};
      if (std::find(fixedCells.begin(), fixedCells.end(), cell->index) != fixedCells.end()) cell->SetType(CellType::Fixed);
      cells.push_back(cell);
    }
  }
  // 3. The record's cells (blocked cells always come from the map).
  int dropped = 0;
  for (const CellModel& c : levelData.cells) {
    if (c.x < 0 || c.x >= kGrid || c.y < 0 || c.y >= kGrid) {
      ++dropped;
      continue;
    }
    EditorCell* cell = cells[static_cast<size_t>(c.x + kGrid * c.y)];
    if (cell->cellType == CellType::Fixed) {
      // A Fixed entry on a blocked cell is what BuildLevel itself writes, and a plain empty entry
      // loses nothing, so neither counts as dropped. A block or target marker there does.
      if (c.cellType != CellType::Fixed && (c.blockNumber > 0 || c.cellType != CellType::None)) ++dropped;
      continue;
    }
    cell->SetBlock(c.blockNumber);
    // Only the two target types are taken over. A Fixed entry on a cell the map leaves open does
    // not block it, since blocking is up to the map.
    if (c.cellType == CellType::TargetCell || c.cellType == CellType::TargetBlock) cell->SetType(c.cellType);
  }
  if (dropped > 0) {
    eng::LogError("LevelEditorPopup: level " + std::to_string(level) + " has " + std::to_string(dropped) +
                  " cells the editor cannot show (off the grid or on a blocked cell); they are left out");
    txtStatus->SetText(std::to_string(dropped) + " cells off the grid or on blocked cells were left out");
  }
  // 4. The block range.
  for (size_t j = 0; j < rangeToggles.size(); ++j) {
    // A range number without a toggle is not shown, and BuildLevel rebuilds the range from the
    // toggles alone.
    const int number = BlockOf(static_cast<int>(j) + 1);
    const bool on = std::find(levelData.blockRange.begin(), levelData.blockRange.end(), number) != levelData.blockRange.end();
    rangeToggles[j]->SetIsOn(on, false);
  }
  // 5. The mission.
  const int m = static_cast<int>(levelData.mission);
  // Silent, so OnClickMissionSelect does not run and the numbers of the loaded record are not
  // reset.
  for (Toggle* t : missionToggles) t->SetIsOn(false, false);
  if (m >= 1 && m <= static_cast<int>(missionToggles.size())) missionToggles[static_cast<size_t>(m - 1)]->SetIsOn(true, false);
  ShowMissionPanels(levelData.mission);
  switch (levelData.mission) {
    case MissionType::Score:
      // The same fields BuildLevel reads back: for Score, 5000 and 60 mean 5000 points in 60
      // seconds. RemoveTarget has nothing to show, because its count comes from the painted cells.
      inputMissionValue->SetTextWithoutNotify(std::to_string(levelData.targetNumber));
      inputMissionTime->SetTextWithoutNotify(std::to_string(levelData.targetCount));
      break;
    case MissionType::MakeNumber:
    case MissionType::KeepNumber:
      missionBlockNumber = levelData.targetNumber;
      inputMissionValue->SetTextWithoutNotify(std::to_string(levelData.targetCount));
      break;
    case MissionType::FillCell:
      missionBlockNumber = levelData.targetNumber;
      break;
    case MissionType::RemoveTarget:
    case MissionType::Undefined:
      break;
  }
  ShowMissionNumber();
  // 6. The difficulty (its handler tints the header).
  if (levelData.hard >= 0 && levelData.hard < static_cast<int>(hardToggles.size())) {
    // All are cleared first, so turning the right one on is a real change and its handler runs.
    // For a tier outside the toggles none stays on, and BuildLevel then keeps the record's own
    // value.
    SetExclusive(hardToggles, -1, false);
    hardToggles[static_cast<size_t>(levelData.hard)]->SetIsOn(true, true);
  } else {
    SetExclusive(hardToggles, -1, false);
  }
  inputLevel->SetTextWithoutNotify(std::to_string(level));
  RefreshMapText();
  RefreshMissionText();
}

// Writes into levelData and returns a copy of it. Fields without a control here, such as map and
// nextNumbers, keep what was loaded, which is why the record is updated in place and not built
// anew.
LevelModel LevelEditorPopup::BuildLevel() {
  // 1. The block range, in increasing order.
  levelData.blockRange.clear();
  for (size_t j = 0; j < rangeToggles.size(); ++j) {
    if (rangeToggles[j]->isOn) levelData.blockRange.push_back(BlockOf(static_cast<int>(j) + 1));
  }
  // 2. The cells that are not plain empty cells (blocked cells as Fixed entries).
  levelData.cells.clear();
  int targetBlocks = 0, targetCells = 0;
  for (const EditorCell* cell : cells) {
    if (cell->blockNumber <= 0 && cell->cellType == CellType::None) continue;
    CellModel c;
    // Reverses the index: 13 gives x = 3, y = 2.
    c.x = cell->index % kGrid;
    c.y = cell->index / kGrid;
    c.blockNumber = cell->blockNumber;
    c.cellType = cell->cellType;
    levelData.cells.push_back(c);
    // The comparison adds 1 or 0. These counts become the targets of RemoveTarget and FillCell, so
    // such a goal always matches what is painted.
    targetBlocks += cell->cellType == CellType::TargetBlock;
    targetCells += cell->cellType == CellType::TargetCell;
  }
  // 3. The mission's numbers.
  switch (levelData.mission) {
    case MissionType::Score:
      levelData.targetNumber = WholeNumber(inputMissionValue->GetText());
      levelData.targetCount = WholeNumber(inputMissionTime->GetText());
      break;
    case MissionType::MakeNumber:
    case MissionType::KeepNumber:
      // Stays 0 while no block has been picked; judging whether that can be played is left to the
      // check that follows a build.
      levelData.targetNumber = missionBlockNumber;
      levelData.targetCount = WholeNumber(inputMissionValue->GetText());
      break;
    case MissionType::RemoveTarget:
      levelData.targetCount = targetBlocks;
      break;
    case MissionType::FillCell:
      levelData.targetNumber = missionBlockNumber;
      levelData.targetCount = targetCells;
      break;
    case MissionType::Undefined:
      break;
  }
  // 4. The difficulty.
  if (const int hard = FirstOn(hardToggles); hard >= 0) levelData.hard = hard;
  // 5. The level is stored under the number being edited.
  levelData.level = level;
  return levelData;
}

// --- the console ---

nlohmann::ordered_json LevelEditorPopup::StateJson() {
  LevelEditorPopup* editor = Current();
  // A null pointer turns into JSON null, so the caller can tell "no editor" from an empty level.
  if (!editor) return nullptr;
  // What a save would store, without touching the editor's own record.
  const LevelModel kept = editor->levelData;
  const LevelModel built = editor->BuildLevel();
  // BuildLevel has just overwritten levelData, so the copy taken before it is put back. The three
  // steps must stay in this order.
  editor->levelData = kept;
  static const char* kBrushes[] = {"None", "Fixed", "TargetCell", "TargetBlock"};
  nlohmann::ordered_json j;
  j["visible"] = editor->ActiveInHierarchy();
  j["level"] = editor->level;
  j["map"] = built.map;
  j["hard"] = built.hard;
  j["mission"] = MissionTypeName(built.mission);
  j["targetNumber"] = built.targetNumber;
  j["targetCount"] = built.targetCount;
  j["range"] = built.blockRange;
  j["nextNumbers"] = built.nextNumbers;
  // The mask keeps the index inside the table of four names.
  j["brush"] = {{"type", kBrushes[static_cast<int>(editor->brushType) & 3]}, {"number", editor->brushNumber}};
  j["missionNumber"] = editor->missionBlockNumber;
  j["pickMode"] = editor->isMissionBlockSelectMode;
  j["mapSelector"] = editor->mapSelector->ActiveSelf();
  j["missionSelector"] = editor->missionSelector->ActiveSelf();
  j["status"] = editor->txtStatus->GetText();
  // Created as an array, so a level without painted cells is reported as [] and not as null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const CellModel& c : built.cells) {
    list.push_back({{"x", c.x}, {"y", c.y}, {"blockNumber", c.blockNumber}, {"cellType", CellTypeName(c.cellType)}});
  }
  j["cells"] = list;
  return j;
}
