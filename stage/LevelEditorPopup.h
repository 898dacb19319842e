#pragma once
// The level editor (template POPUP_EDITOR), opened by the stage scene when GameData::isEditing is
// set. It edits one stage level on a 5 × 5 grid of editor cells over the map artwork: the map
// (the blocked cells come from MapShapes), the difficulty tier, the block range, the mission and
// its number and counts, the starting blocks and the target cells and blocks. It saves the level
// on the game server under its number, loads it back, pulls every stored level into the level
// folder, and plays it at once as a test round of the stage scene (from a copy, so the record
// keeps its whole queue). Records are checked with the stage mode's level checks before they are
// sent or played. The back key does nothing here; leaving the editor means leaving the scene.
//
// Input: a press paints the cell under the pointer, dragging paints every cell it enters; the
// number keys pick the number brush (0 the eraser, 1 … 9 the blocks 2 … 512).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event_of.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "protocol/LevelModel.h"
#include "shell/LumPopup.h"

class EditorCell;

class LevelEditorPopup : public LumPopup {
 public:
  LevelEditorPopup();
  ~LevelEditorPopup() override;

  // A test round of the record it carries (the stage scene plays it).
  static eng::EventOf<const LevelModel&> OnStartTest;

  static constexpr int kRangeToggles = 12;    // 2 … 4096
  static constexpr int kNumberButtons = 14;   // the eraser and 2 … 8192
  static constexpr float kMessageSeconds = 3;

  // --- state ---
  int level = 1;
  LevelModel levelData;
  std::vector<EditorCell*> cells;  // index x + 5·y
  std::vector<int> fixedCells;
  CellType brushType = CellType::None;
  int brushNumber = 2;
  int missionBlockNumber = 0;
  bool isMissionBlockSelectMode = false;
  eng::Node* objMap = nullptr;

  // --- layout ---
  eng::Node* cellParent = nullptr;
  eng::Node* mapParent = nullptr;
  eng::Node* mapSelector = nullptr;
  std::vector<eng::ui::Toggle*> brushToggles;
  eng::ui::Image* imgSelectedNumber = nullptr;
  std::vector<eng::ui::Toggle*> rangeToggles;
  std::vector<eng::ui::Toggle*> hardToggles;
  eng::Node* missionSelector = nullptr;
  std::vector<eng::ui::Toggle*> missionToggles;
  eng::Node* missionScore = nullptr;
  eng::Node* missionMakeNumber = nullptr;
  eng::Node* missionRemoveTarget = nullptr;
  eng::Node* missionKeepNumber = nullptr;
  eng::Node* missionFillCell = nullptr;
  eng::ui::Button* imgMissionBlock = nullptr;
  eng::ui::InputField* inputMissionValue = nullptr;
  eng::ui::InputField* inputMissionTime = nullptr;
  eng::Node* objBlockSelectMode = nullptr;
  eng::ui::InputField* inputLevel = nullptr;
  eng::ui::Text* txtMap = nullptr;
  eng::ui::Text* txtMission = nullptr;
  eng::ui::Text* txtStatus = nullptr;
  eng::ui::Text* txtNoMission = nullptr;  // shown while the mission is Undefined
  eng::ui::Image* imgHeader = nullptr;

  // --- actions (each bound to a control) ---
  void OnClickLoad();
  void OnClickNew();
  void OnClickMap(int map);
  void OnClickShowMapSelector();
  void OnClickCloseMapSelector();
  void OnClickShowMissionSelector();
  void OnClickCloseMissionSelector();
  void OnClickMissionSelect();
  void OnClickMissionBlock();
  void OnSelectBrush();
  void OnSelectHard();
  // `number` is an exponent: 1 is the block 2, 2 is 4 …; 0 is no block.
  void OnClickNumber(int number);
  void OnClickCell(int index);
  void OnDragCell(int index);
  void OnEnterLevel(const std::string& text);
  void OnClickSave();
  void OnClickTest();
  void OnClickFetch();
  void OnBackButtonPressed() override {}

  // --- record and grid ---
  void BuildEditor();
  LevelModel BuildLevel();
  void ClearLevelEditor();
  static std::vector<int> GetFixedCells(int map);

  // The editor of the running stage scene, shown or hidden, or null.
  static LevelEditorPopup* Current();
  // A digit key (0 … 9) typed while the editor shows: picks the number brush (or the mission
  // number in pick mode). False when no editor is shown or the key is not a digit.
  static bool HandleDigitKey(int digit);
  // The console's "editor" object: {"visible","level","map","hard","mission","targetNumber",
  // "targetCount","range","brush":{"type","number"},"missionNumber","pickMode","mapSelector",
  // "missionSelector","status","cells":[{"x","y","blockNumber","cellType"},...]}, the grid as
  // BuildLevel would store it; null when no editor is open.
  static nlohmann::ordered_json StateJson();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  void ShowMissionPanels(MissionType mission);
  void HideMissionPanels();
  void RefreshMapText();
  void RefreshMissionText();
  void SetPickMode(bool on);
  // The mission's number picture, or a question mark while none is chosen.
  void ShowMissionNumber();
  void ShowResult(const std::string& message, const std::string& status);
  void SetBusy(bool busy);
  // The record BuildLevel makes, checked by the stage mode's level checks; false (and why) when
  // a round could not be played from it.
  bool CheckedLevel(LevelModel& out, std::string& why);

  eng::EventOf<int>::Id clickId_ = 0, dragId_ = 0;
  bool busy_ = false;
  bool registered_ = false;  // joined the popup stack at its first frame
};
