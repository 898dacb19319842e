#pragma once
// The game of a tournament round (scene "Game", GameMode::Tournament): the endless round's board,
// falling, firing and merging with the round's own rules. A 180 s clock runs while the round
// plays (it stands still in a pause, while an item is aimed and behind popups); every merge's
// number is kept in `scoreStack`; next numbers are 2 … 128; blocks carry no coins; freeze does
// not hold the falling block; a new 1024 does not pause; the hammer is counted; the rockets do
// nothing. The round ends (DieGame) when time runs out, the board overflows or the pause menu's
// exit is pressed; once the merge chain has finished, the result popup posts the round.
//
// Nothing of a round is stored on the device: the endless game's saved round stays as it is.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "play_field/SoloGameScene.h"
#include "player/Define.h"

class TournamentGameScene : public SoloGameScene {
 public:
  TournamentGameScene();

  static constexpr float kRoundTime = Define::TOURNAMENT_TIME;

  // --- scene references ---
  eng::Node* tournamentTimer = nullptr;
  eng::ui::Text* txtTournamentTime = nullptr;
  eng::ui::Image* imgTournamentTimeProgress = nullptr;

  // --- state ---
  float tournamentTimeLeft = kRoundTime;
  int64_t tournamentTimestamp = 0;  // wall clock, Unix microseconds, when the countdown opened
  int hammerUsed = 0;
  std::vector<int> scoreStack;
  bool isMerging = false;

  // "02:59 .<Size=20>45</Size>": minutes, seconds and hundredths of the time left.
  static std::string ClockText(float secondsLeft);
  // Whole seconds since the countdown opened (truncated, never negative).
  int PlayTime() const;
  // The round ended and waits for its merges, or its result popup is open.
  bool RoundEnded() const { return roundEnded_; }
  std::optional<float> RoundTimeLeft() const override { return tournamentTimeLeft; }

  // --- the round's rules ---
  void MakeNextNumber() override;
  void BeginPlay() override;
  bool PlacesPiggyCoins() const override { return false; }
  bool FreezeHoldsFall() const override { return false; }
  void OnBlockLanded() override { isMerging = true; }
  eng::Task coPerformHammer(Cell* cell) override;
  eng::Task coPerformRocketH(Cell* cell) override;
  eng::Task coPerformRocketV(Cell* cell) override;

  // --- nothing of the round is saved; the block counters its merges raised are, once a block ---
  void SaveStatus() override;
  std::optional<PlayModel> LoadStatus() override { return std::nullopt; }
  void DeleteStatus() override {}

  // Ends the round: no save, no top score, no revive; the result popup once the merges are done.
  void DieGame() override;
  // The pause menu's exit: the round ends as if time had run out.
  void OnTournamentExit();
  // A player who has never played sees how to play first; the round starts when that closes.
  void OnStartPopupClosed() override;

 protected:
  void OnCreated() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update(float dt) override;

  bool FastMergeEnabled() const override { return true; }
  void OnMerged(Cell* cell, int number) override;
  void OnMergesDone() override { isMerging = false; }

 private:
  void ShowClock();
  eng::Task coShowResult();
  uint64_t exitId_ = 0;
  bool roundEnded_ = false;
};
