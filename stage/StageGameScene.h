#pragma once
// The stage game (scene "Stage", GameMode::Stage): one numbered level on its own map, with fixed
// cells, target cells and target blocks, a scripted number queue and a block range, and one
// mission (score in time, make a number, remove the targets, keep a number, fill the target
// cells). The fire, fall and merge cycle is the endless game's, with the mission hooks inside the
// merge; a block in the top row or a clock run out loses, a fulfilled mission wins with the
// tumbling-blocks ceremony and one coin per block left. Levels 1, 5, 9, 11, 13 and 17 carry
// built-in tutorials.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "play_field/BaseGameScene.h"
#include "protocol/LevelModel.h"

class LumPopup;
class TumbleWorld;

class StageGameScene : public BaseGameScene {
 public:
  StageGameScene();
  ~StageGameScene() override;

  static constexpr float kFallTick = 0.03f;
  static constexpr int kStartSpeed = 10;
  static constexpr float kLandingTolerance = 10.0f;
  static constexpr float kOvershootLimit = 5.0f;
  static constexpr float kNewBlockDelay = 0.25f;
  static constexpr float kDropMove = 0.2f;
  static constexpr float kPreviewHold = 2.1f;
  static constexpr float kStartDelay = 1.5f;
  static constexpr float kReviveTime = 60.0f;
  static constexpr int kPreviewPrice = 100;

  // The level to play when the scene is created; false (and the reason logged) when it is missing
  // or unreadable. Tests and the editor may hand a record over before the scene starts.
  bool LoadLevel(int level);
  void SetLevelData(LevelModel model) { levelData = std::move(model); hasLevel_ = true; }
  bool HasLevel() const { return hasLevel_; }

  // --- scene references (set by the layout) ---
  eng::Node* boardParent = nullptr;     // the board node the map artwork goes into
  eng::ui::Text* txtStage = nullptr;
  eng::ui::Image* imgStageBack = nullptr;
  eng::Node* blockRangeParent = nullptr;
  eng::Node* missionOutline = nullptr;
  eng::Node* topNeon = nullptr;
  eng::ui::Text* txtPreviewPrice = nullptr;
  eng::ui::Button* btnEditor = nullptr;
  // Builds the artwork of a map the MAPS list does not hold (a plain board with its neon rim).
  std::function<std::unique_ptr<eng::Node>()> fallbackMap;
  eng::Node* missionScore = nullptr;
  eng::Node* missionMakeNumber = nullptr;
  eng::Node* missionRemoveTarget = nullptr;
  eng::Node* missionKeepNumber = nullptr;
  eng::Node* missionFillCell = nullptr;
  eng::ui::Text* txtScore = nullptr;
  eng::ui::Text* txtMissionTimer = nullptr;
  eng::Node* animMissionTimer = nullptr;  // "Clock Action 1", "Clock Action 2", "Clock Action 3"
  eng::ui::Text* txtMissionScoreDesc = nullptr;
  // The description, counter and number picture of each counted mission (MakeNumber …
  // FillCell, index = mission - 2).
  eng::ui::Text* txtMissionDesc[4] = {};
  eng::ui::Text* txtMissionCount[4] = {};
  eng::ui::Image* imgMissionNumber[4] = {};

  // --- state ---
  LevelModel levelData;
  eng::Node* objMap = nullptr;
  eng::Node* animMap = nullptr;  // "Stage Neon Open", "Stage Neon Warning", "Stage Neon Ceremony"
  std::vector<Cell*> targetCells;
  std::vector<eng::NodeRef<Block>> targetBlocks;
  std::vector<eng::NodeRef<Block>> keepCompletedBlocks;
  int makeNumberCount = 0;
  float missionTimeLeft = 0;
  int missionTimerLevel = 0;
  bool isTutorial = false;
  int tutorialStep = 0;
  eng::NodeRef<LumPopup> tutorialPopup;
  eng::NodeRef<LumPopup> levelEditor;

  // --- the round ---
  eng::Task coStartGame();
  void MakeNextNumber();
  eng::Task coMakeNewBlock();
  eng::Task coFalldownBlock();
  eng::Task coFireBlock();
  void FireBlock() override;
  eng::Task coPerformHammer(Cell* cell) override;
  eng::Task coPerformRocketH(Cell* cell) override;
  eng::Task coPerformRocketV(Cell* cell) override;
  void ShowTapToPlay() override;
  void OnClickResume();
  void OnLaneDrag(int lane) override;
  void OnClickBuyPreviewInGame() override;
  // A piggy coin found while a built-in tutorial runs is dropped: its popups would cover the guide.
  void OnDiscoverPiggyCoin() override;
  void OnClickHelp();
  void OnClickLevelEditor();
  void StartTestLevel(LevelModel model);

  // --- missions, win and loss ---
  bool CheckWin();
  void WinGame();
  void DieGame();
  void ShowRevivePopup();
  void OnRevive();
  void PlayLog(bool isWin);
  eng::Task coMissionTimer();
  // "00:45 .<Size=20>00</Size>".
  static std::string TimerText(float secondsLeft);
  // Mission progress as the console shows it: score, made count, targets removed, blocks kept or
  // cells filled.
  int MissionProgress() const;
  bool IsTargetBlock(const Block* block) const;

  // A block from GAME_BLOCK under the block layer at a local position.
  Block* CreateBlock(eng::Vec2 local);
  void RemoveBlock(Cell* cell);
  bool IsFixed(const Cell* cell) const;
  // How many coins the last victory paid (blocks left on the board).
  int WinCoins() const { return winCoins_; }
  // Blocks that got a body in the ceremony.
  int TumblingBlocks() const;

  // Where PlayLog sends the report (level, revives taken, won); unset, the game server client's
  // play log (NetworkManager::SendPlayLog). Tests put a recorder here.
  static std::function<void(int stage, int extraMove, bool isWin)> playLogSender;

 protected:
  void OnCreated() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update(float dt) override;
  // The merge step's hooks: the mission's targets, made numbers and score counter.
  void OnMergePartner(Cell* from, Block* partner) override;
  void OnMergeCentre(Cell* cell, Block* centre, int number) override;
  void OnScoreChanged() override;

 private:
  eng::Task coSceneStart();
  eng::Task coRevive();
  eng::Task coAfterItem(Cell* cell, ItemType type);
  eng::Task coWinCeremony(std::vector<eng::NodeRef<Block>> blocks, std::vector<eng::Vec2> from);
  void OpenStartPopup();
  void BuildBoard();
  void ClearBoard();
  void SetupMission();
  void RefreshCounter(int index, int count, bool punch);
  void RemoveTarget(Block* block, Cell* at, float effectLife);
  void StartTutorial();
  // Whether StartTutorial will start a guide on this level (the round's blocks are then guided).
  bool HasBuiltInTutorial() const;
  void OnTutorialLanding();
  void ShowTutorialOverlay(const std::string& list, size_t index, std::function<void()> onClose);
  void EndTutorial();
  void TintBackground();
  void RefreshStageTitle();
  void RefreshNeon();
  void ShowBlockedHammer(Cell* cell);
  // A template when the registry has it, else null (no log line: effects are optional).
  eng::Node* SpawnOptional(const std::string& slot, eng::Node* parent, eng::Vec2 local);

  bool hasLevel_ = false;
  eng::TaskHandle fallTask_ = 0;
  eng::TaskHandle timerTask_ = 0;
  uint64_t reviveId_ = 0, startCoinId_ = 0, testId_ = 0;
  int winCoins_ = 0;
  size_t topNeonIndex_ = 0;
  std::vector<eng::Node*> fixedMarks_;
  std::unique_ptr<TumbleWorld> tumble_;
};
