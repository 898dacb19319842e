/*
 * Runs a timed coin offer, shown as a bubble above a pig button. OnDiscoverPiggyCoin draws the
 * amount and shows the bubble; after a short delay StartTimer arms the offer, and from then on
 * Update counts it down and a click raises onShowAds. OnRewarded, StopTimer and Update at zero all
 * close an offer through EndOffer, which sets the wait before the next. On the first offer the
 * delay leads to onShowTutorial instead, and the clock waits for BeginTutorialOffer. A nonzero
 * startTask_ means a delayed call is pending.
 */
#include "player/PiggyBank.h"

#include <algorithm>
#include <cmath>

#include "engine/kv_store.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "services/Analytics.h"
#include "shell/PopupKit.h"

eng::Event PiggyBank::onShowAds;
eng::Event PiggyBank::onShowTutorial;
eng::Event PiggyBank::onSaveCoin;

namespace {
constexpr eng::Vec2 kPigSize{116, 116};

eng::AnimationClip PigCoinInClip() {
  eng::AnimationClip clip;
  clip.name = PiggyBank::kPigCoinIn;
  clip.length = 0.45f;
  clip.Track("", eng::AnimProperty::Scale, {{0, 1}, {0.12f, 1.25f}, {0.25f, 0.9f}, {0.35f, 1.05f}, {0.45f, 1}});
  return clip;
}

// The bubble is a child of the animated holder, so its Active key runs while it is hidden.
eng::AnimationClip CoinActionStartClip() {
  eng::AnimationClip clip;
  clip.name = PiggyBank::kCoinActionStart;
  clip.length = 0.35f;
  clip.Track("PiggyAds", eng::AnimProperty::Active, {{0, 1}});
  clip.Track("PiggyAds", eng::AnimProperty::Scale, {{0, 0.2f}, {0.22f, 1.12f}, {0.35f, 1}});
  return clip;
}

eng::AnimationClip CoinActionEndClip() {
  eng::AnimationClip clip;
  clip.name = PiggyBank::kCoinActionEnd;
  clip.length = 0.25f;
  clip.Track("PiggyAds", eng::AnimProperty::Scale, {{0, 1}, {0.08f, 1.1f}, {0.25f, 0.1f}});
  // The key at 0.249 keeps the bubble shown while it shrinks; only the last key switches it off.
  clip.Track("PiggyAds", eng::AnimProperty::Active, {{0, 1}, {0.249f, 1}, {0.25f, 0}});
  return clip;
}
}  // namespace

PiggyBank::PiggyBank() : eng::Node("PiggyBank") {
  size = kPigSize;

  btnPiggyBank = Add<eng::ui::Button>("btnPiggyBank");
  btnPiggyBank->SetSprite("Sprites/Icons/piggy");
  btnPiggyBank->preserveAspect = true;
  btnPiggyBank->size = kPigSize;
  btnPiggyBank->AddListener([this] { OnClickPiggyBank(); });
  animPiggyBank = btnPiggyBank->EnsureAnimator();
  animPiggyBank->AddState(PigCoinInClip());

  // The offer bubble above the pig: coins, the video mark and the seconds left. It leans to the
  // right so that it stays on screen at the bar's left edge.
  auto* holder = Add<eng::Node>("PiggyAdsHolder");
  holder->size = {0, 0};
  holder->position = {48, 118};
  animPiggyAds = holder->EnsureAnimator();
  animPiggyAds->AddState(CoinActionStartClip());
  animPiggyAds->AddState(CoinActionEndClip());

  // The name must match the clips, which address this child as PiggyAds from the holder's
  // animator. It starts hidden, and the start clip's Active key shows it.
  auto* bubble = holder->Add<eng::ui::Button>("PiggyAds");
  bubble->SetSprite("Sprites/UI/panel");
  bubble->size = {212, 112};
  bubble->AddListener([this] { OnClickPiggyBank(); });
  objPiggyAds = bubble;
  PopupKit::AddIcon(bubble, "imgCoin", "Sprites/Icons/coin", {-66, 18}, {46, 46});
  txtPiggyAdsCoin = PopupKit::AddLabel(bubble, "txtPiggyAdsCoin", "0", 36, {14, 18}, {110, 46}, PopupKit::kTextGold);
  txtPiggyAdsCoin->alignment = eng::ui::HAlign::Left;
  txtPiggyAdsCoin->position.x = 22;
  piggyAdsIcon = PopupKit::AddIcon(bubble, "piggyAdsIcon", "Sprites/Icons/video", {-66, -26}, {40, 40});
  PopupKit::AddIcon(bubble, "imgClock", "Sprites/Icons/clock", {-14, -26}, {30, 30});
  txtPiggyAdsTimer = PopupKit::AddLabel(bubble, "txtPiggyAdsTimer", "30.0", 28, {42, -26}, {90, 40},
                                        PopupKit::kTextDark);
  txtPiggyAdsTimer->alignment = eng::ui::HAlign::Left;
  bubble->SetActive(false);

  piggyAdsFinger = PopupKit::AddIcon(this, "piggyAdsFinger", "Sprites/Icons/finger", {46, -30}, {84, 84});
  piggyAdsFinger->SetActive(false);
}

// Cuts to tenths without rounding: 12.38 gives 12 and 3, shown as 12.3 with a smaller last digit.
// The cap at 9 keeps a float error from producing a two-digit 10.
std::string PiggyBank::FormatTimer(float seconds) {
  if (seconds < 0) seconds = 0;
  const int whole = static_cast<int>(seconds);
  int tenths = static_cast<int>((seconds - whole) * 10.0f);
  if (tenths > 9) tenths = 9;
  return std::to_string(whole) + ".<size=18>" + std::to_string(tenths) + "</size>";
}

void PiggyBank::OnDiscoverPiggyCoin() {
  piggyBankIntervalLeft = 0;
  // The upper bound is exclusive, so the draw is 5 to 20 and the offer 50 to 200 coins in steps of
  // ten.
  piggyAdsCoin = 10 * eng::Rng().Range(5, 21);
  txtPiggyAdsCoin->SetText(Define::FormatNumber(piggyAdsCoin));
  animPiggyAds->Play(kCoinActionStart);
  txtPiggyAdsTimer->SetText("30.0");
  piggyTimer = kOfferSeconds;

  if (startTask_) StopTask(startTask_);
  tutorialPending_ = false;
  if (eng::Prefs().HasKey(Define::PIGGY_BANK_TUTORIAL)) {
    startTask_ = Invoke(kStartDelay, [this] { StartTimer(); });
  } else {
    // The key is written when the tutorial is scheduled, before it is shown; tutorialPending_
    // marks that gap so that StopTimer can delete the key again.
    eng::Prefs().SetInt(Define::PIGGY_BANK_TUTORIAL, 1);
    tutorialPending_ = true;
    startTask_ = Invoke(kStartDelay, [this] {
      startTask_ = 0;
      tutorialPending_ = false;
      onShowTutorial.Raise();
    });
  }
}

void PiggyBank::BeginTutorialOffer() {
  isPiggyAdsTutorial = true;
  piggyAdsIcon->SetActive(false);
  if (startTask_) StopTask(startTask_);
  startTask_ = Invoke(kStartDelay, [this] { StartTimer(); });
}

void PiggyBank::OnClickPiggyBank() {
  if (isPiggyTimerActive) onShowAds.Raise();
}

void PiggyBank::OnRewarded() {
  if (!isPiggyAdsTutorial) Analytics::LogEvent("Reward_PiggyBank");
  // The tutorial check above and this copy come before EndOffer, which clears isPiggyAdsTutorial
  // and raises onSaveCoin, whose listeners run before the coins are added.
  const int coins = piggyAdsCoin;
  isPiggyTimerActive = false;
  EndOffer();
  GameData* data = GameData::Instance();
  data->AddCoin(coins);
}

void PiggyBank::StartTimer() {
  // The delayed call has run, so its id is dropped; otherwise StopTimer would take the running
  // offer for a pending one.
  startTask_ = 0;
  isPiggyTimerActive = true;
}

void PiggyBank::StopTimer() {
  if (startTask_) {
    // An announced offer whose clock (or tutorial popup) is still one second away lapses with the
    // game: the delayed call must not open the tutorial over the popups of a lost game.
    StopTask(startTask_);
    startTask_ = 0;
    if (tutorialPending_) eng::Prefs().DeleteKey(Define::PIGGY_BANK_TUTORIAL);  // shown next time
    tutorialPending_ = false;
    EndOffer();
  } else if (isPiggyTimerActive) {
    isPiggyTimerActive = false;
    EndOffer();
  }
  piggyTimer = 0;
}

void PiggyBank::SetFingerVisible(bool visible) { piggyAdsFinger->SetActive(visible); }

void PiggyBank::EndOffer() {
  // Raised for lapsed offers too, so it marks the end of an offer and not a payment; only
  // OnRewarded adds coins.
  onSaveCoin.Raise();
  animPiggyBank->Play(kPigCoinIn);
  animPiggyAds->Play(kCoinActionEnd);
  piggyBankIntervalLeft = static_cast<float>(Define::PIGGY_BANK_COIN_INTERVAL);
  if (isPiggyAdsTutorial) {
    isPiggyAdsTutorial = false;
    piggyAdsFinger->SetActive(false);
    piggyAdsIcon->SetActive(true);
  }
}

void PiggyBank::Update(float dt) {
  // Comes before the early return because the wait passes while no offer is active. It can end
  // slightly below zero, so test it with <= 0 and not == 0.
  if (piggyBankIntervalLeft > 0) piggyBankIntervalLeft -= dt;
  if (!isPiggyTimerActive) return;
  // Tested before the countdown, so the frame that uses up the time still leaves the offer open
  // and the next Update ends it, even when paused.
  if (piggyTimer <= 0) {
    isPiggyTimerActive = false;
    EndOffer();
    return;
  }
  if (!isTimerPaused) {
    // The same tenth as last frame shows the same text (unless something else wrote the label).
    long tenths = -1;  // out of range: always made afresh
    if (const float shown = std::max(0.0f, piggyTimer); shown < 1e6f) {
      const int whole = static_cast<int>(shown);
      tenths = 10L * whole + std::min(9, static_cast<int>((shown - whole) * 10.0f));
    }
    // The label is compared as well because OnDiscoverPiggyCoin writes a plain 30.0, which would
    // stay if the new offer began on the tenth last shown.
    if (tenths < 0 || tenths != timerTenths_ || txtPiggyAdsTimer->GetText() != timerText_) {
      timerText_ = FormatTimer(piggyTimer);
      timerTenths_ = tenths;
      txtPiggyAdsTimer->SetText(timerText_);
    }
    piggyTimer -= dt;
  }
}
