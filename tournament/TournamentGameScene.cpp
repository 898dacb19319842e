/*
 * Runs a timed tournament round on top of SoloGameScene. BeginPlay sets the clock and opens the
 * countdown, whose close action allows touch and switches to Playing; from then on Update runs
 * tournamentTimeLeft down while OnMerged collects the merged numbers in scoreStack. Running out of
 * time and leaving through the pause popup both lead to DieGame, which roundEnded_ lets through
 * once. It starts coShowResult, which waits for running merges before it hands the round's data to
 * the result popup.
 */
#include "tournament/TournamentGameScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/wall_clock.h"
#include "play_field/BottomUI.h"
#include "play_field/PausePopup.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/Saturating.h"
#include "shell/LumPopup.h"
#include "shell/SFXManager.h"
#include "shell/TemplatePool.h"
#include "shell/TutorialPopup.h"
#include "tournament/TournamentCountDown.h"
#include "tournament/TournamentResultPopup.h"

namespace {
constexpr float kClockLimit = 181.0f;  // a clock above this has gone wrong: the round ends
constexpr float kMergeCheck = 0.1f;
constexpr float kLastSeconds = 10.0f;
constexpr eng::Color kClockColor = eng::Color::White();
constexpr eng::Color kClockWarning = eng::Color::Hex(0xff6b81);
constexpr eng::Color kBarColor = eng::Color::White();
constexpr eng::Color kBarWarning{255, 90, 110, 255};
}  // namespace

TournamentGameScene::TournamentGameScene() { SetName("TournamentGameScene"); }

// --- lifecycle ---

void TournamentGameScene::OnCreated() {
  SoloGameScene::OnCreated();
  for (eng::Node* area : {rankParent, speedLevelParent, topScoreParent}) {
    if (area) area->SetActive(false);
  }
  // The score stands alone across the top bar.
  if (rtScoreParent) rtScoreParent->size.x = 668;
  if (txtScore) {
    txtScore->position = {0, 0};
    txtScore->size.y = 90;
  }
  if (tournamentTimer) tournamentTimer->SetActive(false);
  // A round cannot be left for a stage.
  if (BottomUI* bar = Bar(); bar && bar->btnStageList) bar->btnStageList->SetActive(false);
}

void TournamentGameScene::OnEnable() {
  SoloGameScene::OnEnable();
  // The callback captures this, so OnDisable has to drop the subscription; exitId_ is kept for
  // that.
  exitId_ = PausePopup::onTournamentExit.Subscribe([this] { OnTournamentExit(); });
}

void TournamentGameScene::OnDisable() {
  PausePopup::onTournamentExit.Unsubscribe(exitId_);
  exitId_ = 0;
  SoloGameScene::OnDisable();
}

void TournamentGameScene::Update(float dt) {
  SoloGameScene::Update(dt);
  // Read after the base update, so a state change made there counts in this frame. The clock
  // stands still in every state but Playing.
  if (GetGameState() != GameState::Playing || roundEnded_) return;
  tournamentTimeLeft -= dt;
  if (tournamentTimeLeft <= 0 || tournamentTimeLeft > kClockLimit) {
    tournamentTimeLeft = 0;
    ShowClock();
    DieGame();
    return;
  }
  ShowClock();
}

// --- the clock ---

std::string TournamentGameScene::ClockText(float secondsLeft) {
  // NaN and infinity become 0 before the casts to int. 125.5 s gives 02:05 and 50 hundredths.
  const float t = std::clamp(std::isfinite(secondsLeft) ? secondsLeft : 0.0f, 0.0f, kClockLimit);
  const int whole = static_cast<int>(t);
  const int hundredths = static_cast<int>(t * 100.0f) % 100;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d .<Size=20>%02d</Size>", whole / 60, whole % 60, hundredths);
  return buf;
}

void TournamentGameScene::ShowClock() {
  if (txtTournamentTime) {
    txtTournamentTime->SetText(ClockText(tournamentTimeLeft));
    txtTournamentTime->color = tournamentTimeLeft < kLastSeconds ? kClockWarning : kClockColor;
  }
  if (imgTournamentTimeProgress) {
    imgTournamentTimeProgress->fillAmount = std::clamp(tournamentTimeLeft / kRoundTime, 0.0f, 1.0f);
    imgTournamentTimeProgress->color = tournamentTimeLeft < kLastSeconds ? kBarWarning : kBarColor;
  }
}

// Wall-clock seconds since BeginPlay, so the countdown and any pause count too, unlike in
// tournamentTimeLeft. It is 0 before the start or when the clock was set back past it, and at most
// a day.
int TournamentGameScene::PlayTime() const {
  const int64_t micros = eng::WallClock::NowUnixMicros() - tournamentTimestamp;
  if (tournamentTimestamp == 0 || micros <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(micros / 1000000, 24 * 3600));
}

// --- the start ---

void TournamentGameScene::BeginPlay() {
  tournamentTimeLeft = kRoundTime;
  tournamentTimestamp = eng::WallClock::NowUnixMicros();
  SFXManager* sfx = SFXManager::Instance();
  // The delays match the marks of TournamentCountDown, one second apart; change both together.
  sfx->PlayEffect("Count");
  sfx->PlayEffect("Count", 1.0f);
  sfx->PlayEffect("Count", 2.0f);
  sfx->PlayEffect("Count End", 3.0f);
  eng::NodeRef<TournamentGameScene> self(this);
  auto play = [self] {
    TournamentGameScene* s = self.Get();
    // The scene may be gone, or the round already over, by the time the countdown closes.
    if (!s || s->roundEnded_) return;
    s->ShowClock();
    if (s->tournamentTimer) s->tournamentTimer->SetActive(true);
    s->touchEnable = true;
    s->SetGameState(GameState::Playing);
  };
  auto* countdown = LumPopup::Create<TournamentCountDown>(TemplatePool::POPUP_TOURNAMENT_COUNTDOWN, uiPopup);
  if (countdown) {
    countdown->onClose = play;
  } else {
    // Without a popup nothing would call play, so the round starts at once.
    play();
  }
}

void TournamentGameScene::OnStartPopupClosed() {
  // With a play count of 0 the tutorial comes first, and the base step waits for it to close. The
  // qualified call there avoids coming back into this override.
  if (GameData::Instance()->PlayCount() != 0) {
    SoloGameScene::OnStartPopupClosed();
    return;
  }
  auto* tutorial = LumPopup::Create<TutorialPopup>(TemplatePool::POPUP_TUTORIAL, uiPopup);
  if (!tutorial) {
    SoloGameScene::OnStartPopupClosed();
    return;
  }
  eng::NodeRef<TournamentGameScene> self(this);
  tutorial->onClose = [self] {
    if (TournamentGameScene* s = self.Get()) s->SoloGameScene::OnStartPopupClosed();
  };
}

void TournamentGameScene::SaveStatus() { eng::Prefs().Flush(); }

// A power of two: an exponent of 3 gives 8.
void TournamentGameScene::MakeNextNumber() { nextBlockNumber = 1 << eng::Rng().Range(1, 8); }

// --- merges and items ---

void TournamentGameScene::OnMerged(Cell*, int number) {
  // A new high number plays on: no pause, no share popup.
  maxNumber = std::max(maxNumber, number);
  scoreStack.push_back(number);
}

eng::Task TournamentGameScene::coPerformHammer(Cell* cell) {
  GameData* data = GameData::Instance();
  data->SetHammer(Saturating::Add(data->Hammer(), -1));
  data->SetConsumeHammer(Saturating::Add(data->ConsumeHammer(), 1));
  hammerUsed = Saturating::Add(hammerUsed, 1);
  // Set before the wait below, so that coShowResult holds back the result; hammerUsed is raised
  // before it too and is therefore counted.
  isMerging = true;
  RefreshItemCount();
  RemoveBlock(cell);
  SFXManager::Instance()->PlayEffect("Destroy Block");
  SFXManager::Instance()->Vibrate();
  co_await coAfterItem(cell, ItemType::Hammer);
}

// The rockets have no effect in a round: the block stays, the stock stays, nothing is reported.
eng::Task TournamentGameScene::coPerformRocketH(Cell*) { co_return; }
eng::Task TournamentGameScene::coPerformRocketV(Cell*) { co_return; }

// --- the end ---

void TournamentGameScene::OnTournamentExit() {
  if (roundEnded_) return;
  DieGame();
}

void TournamentGameScene::DieGame() {
  if (roundEnded_) return;
  // Set before anything else, so a second call returns at once and a countdown still open cannot
  // start play.
  roundEnded_ = true;
  EndItemMode();
  SetGameState(GameState::Die);
  touchEnable = false;
  isBlockFalldown = false;
  if (tapToPlay) tapToPlay->SetActive(false);
  eng::LogInfo("Tournament round over: " + std::to_string(scoreStack.size()) + " merges, score " + std::to_string(score));
  StartTask(coShowResult());
}

eng::Task TournamentGameScene::coShowResult() {
  // The result holds every merge of the round: a block in flight or a chain still running
  // finishes first.
  while (isMerging || IsFiring()) co_await eng::Wait(kMergeCheck);
  auto* result = LumPopup::Create<TournamentResultPopup>(TemplatePool::POPUP_TOURNAMENT_RESULT, uiPopup);
  if (!result) {
    eng::LogError("TournamentGameScene: no result popup; the round is not posted");
    co_return;
  }
  // Read only now, so merges that ended during the wait are included; PlayTime counts that wait
  // too.
  result->SetData(scoreStack, PlayTime(), hammerUsed);
}
