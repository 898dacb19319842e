#pragma once
// The tournament lobby: the player's card (name, avatar, level and its bar, coins), the countdown
// to the end, the own record (rank, top score, total and the four rounds), the join, retry and
// bonus-round controls, the ranking and the first-visit popups. The record lives on the server
// and is fetched at every entry; a previous tournament's result waiting for collection opens
// the prize popup (and the level-up), after which the reward flies into the card.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/node.h"
#include "engine/task.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class ScrollListAdapter;

class TournamentScene : public eng::Node {
 public:
  static constexpr int kRounds = 4;

  TournamentScene();
  ~TournamentScene() override;

  // Builds the lobby under `root` and returns its component.
  static TournamentScene* Build(eng::Node* root);
  // The lobby on screen, or null.
  static TournamentScene* Current();

  eng::Node* uiPopup = nullptr;
  ScrollListAdapter* scroll = nullptr;
  eng::ui::Text* txtName = nullptr;
  eng::ui::Image* imgAvatar = nullptr;
  eng::ui::Text* txtLevel = nullptr;
  eng::ui::Image* imgLevel = nullptr;
  eng::ui::Image* imgExp = nullptr;  // the level bar, a fill amount
  eng::Node* trophyInfo = nullptr;
  eng::ui::Text* txtCoin = nullptr;
  eng::Node* iconCoin = nullptr;
  eng::ui::Text* txtTime = nullptr;
  eng::ui::Text* txtMyRank = nullptr;
  eng::ui::Text* txtMyTopScore = nullptr;
  eng::ui::Text* txtMyTotalScore = nullptr;
  std::array<eng::ui::Text*, kRounds> txtRounds{};
  std::array<eng::ui::Text*, kRounds> txtMyScores{};
  // The localisation term each score cell shows; "-" once it shows a plain score.
  std::array<std::string, kRounds> locMyScores{};
  eng::ui::Button* btnJoin = nullptr;
  eng::ui::Button* btnRetry = nullptr;
  eng::ui::Text* txtRetryFree = nullptr;
  eng::ui::Text* txtRetryDesc = nullptr;
  eng::ui::Text* txtCalculating = nullptr;
  std::array<eng::ui::Button*, kRounds> btnBonusRounds{};
  eng::ui::Text* txtRankingEmpty = nullptr;  // shown when the ranking has no rows
  bool isTimerRunning = false;

  // The record shown (from the last load in this lobby) and whether one came.
  bool HasRecord() const { return hasRecord_; }

  void OnClickBack();
  void OnClickProfile();
  void OnClickTrophyInfo();
  void OnClickCloseTrophyInfo();
  void OnClickShop();
  void OnClickJoin();
  void OnClickRetry();
  void OnClickTournamentInfo();
  void OnClickBonusRound(int round);

  void OnTournamentDataLoaded();
  void OnTournamentDataLoadFailed();

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update(float dt) override;
  void OnApplicationPause(bool paused) override;

 private:
  void Setup();
  void ShowProfile();
  void ShowLevel(int level, float fraction);
  void ShowRecord();
  void OpenFirstVisitPopups();
  void OpenPrizePopup();
  void StartCountdown();
  void CountdownTick();
  eng::Task coCountdown();
  void RunRewardAnimation();
  eng::Task coLevelBar(bool levelUp, int newLevel, float fraction);
  void FlyPoints(int count);
  // Opens the popup of `slot` in uiPopup; null (logged) when it is not there.
  class LumPopup* OpenPopup(const std::string& slot);
  void FadeTo(const char* scene);

  eng::Event::Id loadedSubscription_ = 0;
  eng::Event::Id failedSubscription_ = 0;
  bool subscribed_ = false;
  bool hasRecord_ = false;
  bool popupsOpened_ = false;  // the result or the first-visit popups of this visit
  eng::TaskHandle countdownTask_ = 0;
  // The coins, points and level as they were before a prize was collected.
  int rememberedCoin_ = 0;
  int rememberedExp_ = 0;
  int rememberedLevel_ = 1;
};
