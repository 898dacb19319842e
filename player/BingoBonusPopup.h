#pragma once
// The bingo board: nine block-making missions over the bingo block counters, six lines that each
// pay once, and the perfect board that pays coins, clears the board and moves to the next level.
// Everything lasting is in the player data; the popup reads it when it opens.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/fill_bar.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/Inventory.h"
#include "player/BingoMissions.h"
#include "shell/LumPopup.h"

class BingoBonusPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup - Bingo Mission Close";

  static std::vector<int32_t> GetMissionNumbers(int level) { return BingoMissions::GetMissionNumbers(level); }
  static std::vector<int32_t> GetMissionCounts(int level) { return BingoMissions::GetMissionCounts(level); }
  static std::vector<RewardModel> GetMissionRewards(int level) { return BingoMissions::GetMissionRewards(level); }
  // The red dot: some complete line of the stored board is not collected yet.
  static bool IsCollectable();
  // "BINGO_LINE_{0}" of a line is 1.
  static bool IsLineCollected(int line);
  // Damaged bingo records (a level below 1, a line mark other than 0 or 1, a negative or
  // non-number counter) are logged and reset, so the board always reads.
  static void RepairStore();

  BingoBonusPopup();
  static std::unique_ptr<BingoBonusPopup> BuildTemplate();

  std::vector<int32_t> numbers;
  std::vector<int32_t> missionCounts;
  std::vector<RewardModel> rewards;
  std::vector<int> completeMissions;
  std::vector<int> completeLines;
  bool isPerfect = false;

  Inventory* inventory = nullptr;
  std::vector<eng::ui::Image*> imgBlocks;
  std::vector<eng::ui::Text*> txtValues;
  std::vector<eng::ui::FillBar*> progresses;
  std::vector<eng::Node*> missionClear;
  std::vector<eng::ui::Image*> imgRewards;
  std::vector<eng::ui::Text*> txtRewards;
  std::vector<eng::Node*> lines;
  std::vector<eng::ui::Button*> btnCollects;
  std::vector<eng::Node*> completeOutlines;
  std::vector<eng::Node*> checks;
  eng::ui::Button* btnComplete = nullptr;
  eng::ui::Button* btnClose = nullptr;
  eng::Node* clearAction = nullptr;
  eng::ui::Text* txtBingoLevel = nullptr;
  eng::ui::Text* txtPerfectRewardCoin = nullptr;
  eng::Node* animator = nullptr;

  void OnClickCollectLine(int line);
  void OnClickCollectPerfect();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }
  void Close() override;

 protected:
  void OnCreated() override;

 private:
  bool AllLinesCollected() const;
  void ShowPerfectReady();
  void OpenPerfectPopup();
  bool perfectTaken_ = false;
};
