#pragma once
// The endless game (scene "Game", GameMode::Solo): a block is made above the lane last used and
// sinks; the player moves it and drops it; equal neighbours merge (x2, x4, x8) and chains run
// until no two equal blocks touch; every merge scores its number; each new block speeds the fall
// up and chains slow it down again; a block left in the top row loses the game.
//
// The game is saved under "GAME_STATUS" after every new block and restored at the next start; a
// lost game records the top score, saves the board picture and offers revives (DiePopup) before
// the result (FailPopup). The start, top-score and share popups open from here; the pause panel
// belongs to the bottom bar.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "play_field/BaseGameScene.h"
#include "play_field/PlayModel.h"

class SoloGameScene : public BaseGameScene {
 public:
  SoloGameScene();

  // Timings and limits of the endless game.
  static constexpr float kFallTick = 0.03f;
  static constexpr int kStartSpeed = 10;
  static constexpr float kLandingTolerance = 10.0f;  // fired when at most this far above
  static constexpr float kOvershootLimit = 5.0f;     // lost when further below than this
  static constexpr float kNewBlockDelay = 0.25f;
  static constexpr float k512Hold = 4.0f / 3.0f;
  static constexpr float kDropMove = 0.2f;
  static constexpr float kPreviewHold = 2.1f;
  static constexpr float kStartDelay = 1.5f;
  static constexpr eng::Color kSpeedLit{255, 255, 255, 200};
  static constexpr eng::Color kSpeedDim{255, 255, 255, 30};

  // --- scene references ---
  eng::Node* screenshotArea = nullptr;
  std::vector<eng::ui::Image*> speedLevels;
  eng::ui::Text* txtRank = nullptr;
  eng::ui::Text* txtTopScore = nullptr;
  eng::ui::Text* txtScore = nullptr;
  eng::ui::Button* btnRewardCoin = nullptr;
  eng::Node* iconRewardCoin = nullptr;
  eng::Node* laneGuide = nullptr;  // lights the falling block's lane down to its landing cell
  // The top bar's areas: the rank, the speed bar, the best score, and the score (label and text).
  eng::Node* rankParent = nullptr;
  eng::Node* speedLevelParent = nullptr;
  eng::Node* topScoreParent = nullptr;
  eng::Node* rtScoreParent = nullptr;

  // --- state ---
  int maxNumber = 2;
  bool isStart512Enabled = false;
  bool isTopScoreRewarded = false;
  bool isStatusLoaded = false;

  // --- the game ---
  // The number of the block after the next one (2 … 32, up to 128 once 1024 and 2048 stand).
  virtual void MakeNextNumber();
  // Paints the bar at multiples of ten (the rising speed lights one segment every ten).
  void RefreshSpeedLevel();
  // Every segment i lit when i < speed / 10, whatever the speed.
  void PaintSpeedLevel();
  eng::Task coStartGame();
  eng::Task coMakeNewBlock(bool isLoadStatus);
  eng::Task coFalldownBlock();
  eng::Task coFireBlock();

  void FireBlock() override;
  eng::Task coPerformHammer(Cell* cell) override;
  eng::Task coPerformRocketH(Cell* cell) override;
  eng::Task coPerformRocketV(Cell* cell) override;
  void ShowTapToPlay() override;

  // --- buttons and notifications ---
  void OnClickResume();
  void OnClickRewardCoin();
  void OnClickRank();
  void OnClickRecord();
  // Shows tap-to-play when `popup` closes (at once when there is none).
  void PauseBehind(LumPopup* popup);
  void OnRankChanged();
  // The start popup's result: the 512 option and the preview option.
  void OnStartOptions(bool start512, bool preview);

  // --- what a round with other rules changes (the endless game's answers) ---
  // The first block stands ready: touch opens and the game plays.
  virtual void BeginPlay();
  // A new block may carry the piggy coin.
  virtual bool PlacesPiggyCoins() const { return true; }
  // The freeze item holds the falling block.
  virtual bool FreezeHoldsFall() const { return true; }
  // A fired block came to rest in its landing cell; its merges follow.
  virtual void OnBlockLanded() {}

  // --- save, death, revive and the endless popups ---
  // Stores the game under "GAME_STATUS" (not live once the state is Die).
  virtual void SaveStatus();
  // The stored game, or none when absent, empty or unreadable.
  virtual std::optional<PlayModel> LoadStatus();
  virtual void DeleteStatus();
  // The game is lost.
  virtual void DieGame();
  // The revive offer, or the result when no revive is left.
  virtual void ShowRevivePopup();
  // The player continued: clears the three top rows and plays on.
  virtual void OnRevive();
  // Saves the picture of `screenshotArea` as the "screenshot" image at the end of the frame, then
  // runs the continuation once a frame later (also when there is nothing to capture).
  eng::Task coTakeScreenshot(std::function<void()> continuation);
  // Opens the start popup of a new game; its result goes to OnStartOptions and its closing
  // calls OnStartPopupClosed.
  virtual void OpenStartPopup();
  // The start popup closed: starts coStartGame.
  virtual void OnStartPopupClosed();
  // A new highest number of 1024 or more: the share popup, or null when none opened (the
  // caller then resumes at once).
  virtual LumPopup* OpenSharePopup(int number);

  // The record the game would be saved as now.
  PlayModel MakeStatus() const;
  // Puts a stored game on the board (numbers, coins, counters) and shows it.
  void RestoreStatus(const PlayModel& model);
  // A block from GAME_BLOCK under the block layer at a local position.
  Block* CreateBlock(eng::Vec2 local);
  // Removes a block from the board at once: destroy effect, coin check, cell emptied, destroyed.
  void RemoveBlock(Cell* cell);
  // The landing row of the highest lane now decides the dead-line warning.
  void RefreshDeadLine();

  bool IsFiring() const { return firing_; }

 protected:
  void OnCreated() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update(float dt) override;

  // The merge step's hooks: the score counter, and the highest number with its share popup.
  void OnScoreChanged() override;
  void OnMerged(Cell* cell, int number) override;

  eng::Task coSceneStart();
  eng::Task coRevive();
  // Removes every live block of the listed cells (items and revive).
  void RemoveBlocks(const std::vector<Cell*>& list);
  eng::Task coAfterItem(Cell* cell, ItemType type);
  // Ends an item mode whose stock ran out while a popup was open, once no popup is open.
  eng::Task coEndEmptyItemMode(GameState mode, ItemType type);
  // Leaves an active item mode cleanly (hint panel and button highlight hidden); the caller sets
  // the next state.
  void EndItemMode();
  void AnimateScore();
  // After the death picture: the top-score popup (when the score is a new best), then the revive
  // decision.
  void ShowDeathPopups(bool newTopScore);
  void SetTopScoreText(int value);

 private:
  eng::TaskHandle fallTask_ = 0;
  uint64_t reviveId_ = 0;
  uint64_t rankId_ = 0;
  bool firing_ = false;
};
