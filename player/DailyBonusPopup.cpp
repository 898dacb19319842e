/*
 * Runs a daily set of three reward videos with a countdown to local midnight. OnCreated rolls the
 * stored day over and fills the display, and Start launches the countdown, which locks the watch
 * button when the day ends. OnClickWatch requests a video; its success callback pays through
 * OnReward while the popup exists and directly into the player data otherwise. The stored day and
 * count are the shared state, and the count also selects the next reward.
 */
#include "player/DailyBonusPopup.h"

#include <cstdio>
#include <string>

#include "engine/localization.h"
#include "engine/tween.h"
#include "player/GameData.h"
#include "player/RewardPayout.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

namespace {
constexpr eng::Vec2 kPanelSize{660, 900};

std::string WatchCountText(int watched) {
  // Shows the videos left, not those watched: after one video the text is "2/3".
  return std::to_string(DailyBonusPopup::kVideosPerDay - watched) + "/" +
         std::to_string(DailyBonusPopup::kVideosPerDay);
}

// One card of the schedule: the video's number and what it pays.
void AddRewardCard(eng::Node* panel, int n, float x) {
  using namespace PopupKit;
  const DailyBonusPopup::Reward r = DailyBonusPopup::RewardOf(n);
  auto* card = AddIcon(panel, "imgReward" + std::to_string(n), "Sprites/UI/panel_dark", {x, 130}, {190, 230});
  card->preserveAspect = false;
  AddIcon(card, "imgVideo", "Sprites/Icons/video", {-26, 86}, {36, 36});
  AddLabel(card, "txtVideo", std::to_string(n), 30, {14, 86}, {60, 40}, kTextGold);
  struct Line {
    const char* icon;
    int amount;
  };
  const Line lines[] = {{"coin", r.coin}, {"hammer", r.hammer}, {"rocket_h", r.rocketH}, {"rocket_v", r.rocketV}};
  int shown = 0;
  for (const Line& line : lines) {
    // Skipped amounts take no row, because y depends on the rows shown and not on the index. Card
    // 1 has just its hammer, at y = 38; card 3 fills four rows at 38, -2, -42 and -82.
    if (line.amount <= 0) continue;
    const float y = 38 - shown * 40.0f;
    AddIcon(card, std::string("img_") + line.icon, std::string("Sprites/Icons/") + line.icon, {-38, y}, {36, 36});
    auto* t = AddLabel(card, std::string("txt_") + line.icon, "x" + std::to_string(line.amount), 26, {42, y},
                       {96, 36}, kTextLight);
    t->alignment = eng::ui::HAlign::Left;
    ++shown;
  }
}
}  // namespace

// `n` counts from 1, so callers pass the stored count plus one. A number outside 1 to 3 gives an
// empty reward.
DailyBonusPopup::Reward DailyBonusPopup::RewardOf(int n) {
  switch (n) {
    case 1: return {0, 1, 0, 0};
    case 2: return {50, 1, 0, 0};
    case 3: return {100, 1, 1, 1};
    default: return {};
  }
}

void DailyBonusPopup::RollOverDay() {
  GameData* data = GameData::Instance();
  const int64_t today = Ticks::TodayLocalMidnight();
  // Only an earlier stored day resets the count. If the clock has been set back and the stored day
  // lies ahead, the count is kept.
  if (data->DailyBonusDay() < today) {
    data->SetDailyBonusDay(today);
    data->SetDailyBonusCount(0);
  }
}

bool DailyBonusPopup::IsCollectable() {
  GameData* data = GameData::Instance();
  // Answers for a new day without writing anything: a count of 3 left from yesterday still means
  // that videos are available, since RollOverDay will clear it when the popup opens.
  if (data->DailyBonusDay() < Ticks::TodayLocalMidnight()) return true;
  return data->DailyBonusCount() < kVideosPerDay;
}

DailyBonusPopup::DailyBonusPopup() : LumPopup("DailyBonusPopup") { FillParent(); }

std::unique_ptr<DailyBonusPopup> DailyBonusPopup::BuildTemplate() {
  using namespace PopupKit;
  auto popup = std::make_unique<DailyBonusPopup>();
  DailyBonusPopup* self = popup.get();
  AddBackdrop(self);
  eng::Node* panel = AddPanel(self, kPanelSize);
  AddTitle(panel, eng::Loc().Get("DailyBonus_Title"));

  self->inventory = panel->Add<Inventory>();
  self->inventory->position = {0, 355};
  self->inventory->scale = {0.95f, 0.95f};
  AddLabel(panel, "txtDesc", eng::Loc().Get("DailyBonus_Desc"), 30, {0, 275}, {580, 50}, kTextMuted);

  // Places the three cards at x = -205, 0 and 205.
  for (int n = 1; n <= kVideosPerDay; ++n) AddRewardCard(panel, n, (n - 2) * 205.0f);

  AddLabel(panel, "lblWatchCount", eng::Loc().Get("DailyBonus_Left"), 30, {-60, -35}, {380, 44}, kTextDark)
      ->alignment = eng::ui::HAlign::Right;
  self->txtWatchCount = AddLabel(panel, "txtWatchCount", "3/3", 44, {200, -34}, {120, 56}, kTextGold);
  self->txtWatchCount->alignment = eng::ui::HAlign::Left;

  auto* bar = panel->Add<eng::ui::FillBar>("imgProgress");
  bar->size = {540, 34};
  bar->position = {0, -100};
  bar->padding = {4, 4};
  bar->SetSprites(eng::LoadSprite("Sprites/UI/bar_bg"), eng::LoadSprite("Sprites/UI/bar_fill"));
  bar->SetValue(0);
  self->imgProgress = bar;

  auto* timerRow = panel->Add<eng::Node>("timerRow");
  timerRow->position = {0, -165};
  timerRow->size = {400, 56};
  AddIcon(timerRow, "imgClock", "Sprites/Icons/clock", {-110, 0}, {48, 48});
  self->txtTimer = AddLabel(timerRow, "txtTimer", "00:00:00", 40, {30, 0}, {220, 56}, kTextDark);

  auto* glow = AddIcon(panel, "outline", "Sprites/Icons/glow", {0, -300}, {560, 240});
  glow->preserveAspect = false;
  glow->color = eng::Color::Hex(0xffd54a, 200);
  self->outline = glow;
  self->btnWatch = AddButton(panel, "btnWatch", eng::Loc().Get("DailyBonus_Watch"), ButtonStyle::Secondary,
                             {0, -300}, {400, 116}, ButtonExtras{"Sprites/Icons/video", "", 42});
  self->btnWatch->AddListener([self] { self->OnClickWatch(); });

  AddCloseButton(panel)->AddListener([self] { self->OnClickClose(); });
  SetupAnimations(self, "");
  return popup;
}

void DailyBonusPopup::OnCreated() {
  // Has to come before the count is read, or yesterday's three videos would lock the button today.
  RollOverDay();
  GameData* data = GameData::Instance();
  const int watched = data->DailyBonusCount();
  if (txtWatchCount) txtWatchCount->SetText(WatchCountText(watched));
  if (imgProgress) imgProgress->SetValue(static_cast<float>(watched) / kVideosPerDay);
  // The coming local midnight. ShowTimer measures against it, so it must be set before the call
  // below.
  endTime = Ticks::TodayLocalMidnight() + Ticks::kPerDay;
  if (watched > kVideosPerDay - 1) DisableWatch();
  // Fills in the time now, so the template's "00:00:00" is not left standing until the countdown
  // starts.
  ShowTimer();
}

void DailyBonusPopup::Start() {
  LumPopup::Start();
  StartTask(coCountdown());
}

// Updates the text once a second and ends by itself when ShowTimer returns false at the end of the
// day.
eng::Task DailyBonusPopup::coCountdown() {
  // Real seconds: the countdown is a clock, not part of the game's pace.
  while (ShowTimer()) co_await eng::WaitRealtime(1.0);
}

bool DailyBonusPopup::ShowTimer() {
  // Once the day is over it stays over for this popup, even if the clock is set back; the next
  // day's videos need a newly opened popup.
  if (dayOver_) return false;
  const int64_t left = endTime - Ticks::LocalNow();
  // Exactly zero still counts as running and shows 00:00:00; the following call then ends the day.
  if (left < 0) {
    dayOver_ = true;
    if (txtTimer) txtTimer->SetText("00:00:00");
    DisableWatch();
    return false;
  }
  const int64_t seconds = left / Ticks::kPerSecond;
  char text[32];
  // 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, shown as "01:02:05".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  if (txtTimer) txtTimer->SetText(text);
  return true;
}

// Reached when the last video is used up and when the day ends. Both can happen in one popup,
// which does no harm, as a repeat sets the same state again.
void DailyBonusPopup::DisableWatch() {
  if (btnWatch) {
    btnWatch->interactable = false;
    if (SpritePool::HasInstance() && SpritePool::Instance()->buttonGray) {
      btnWatch->sprite = SpritePool::Instance()->buttonGray;
    } else {
      btnWatch->SetSprite("Sprites/UI/button_gray");
    }
  }
  if (outline) outline->SetActive(false);
}

void DailyBonusPopup::OnClickWatch() {
  // Tests the stored state itself instead of relying on the button having been disabled.
  if (dayOver_ || GameData::Instance()->DailyBonusCount() >= kVideosPerDay) return;
  Indicator* indicator = Indicator::Instance();
  indicator->Show(true);
  // Hides the indicator after a second even if neither video callback has come by then. The timer
  // runs on the indicator, so closing this popup does not affect it.
  indicator->Invoke(1.0f, [] { Indicator::Instance()->Hide(); });
  eng::NodeRef<DailyBonusPopup> self(this);
  AdsManager::Instance()->ShowRewardVideo(
      [self] {
        if (DailyBonusPopup* me = self.Get()) {
          me->OnReward();
          return;
        }
        // The popup went meanwhile: the video was still watched, so it still pays.
        GameData* data = GameData::Instance();
        // Read when the video ends, not at the click, so it continues from the count stored at
        // that moment. A count of 1 makes this video 2, which pays 50 coins and a hammer.
        const int n = data->DailyBonusCount() + 1;
        if (n > kVideosPerDay) return;
        data->SetDailyBonusCount(n);
        const Reward r = RewardOf(n);
        RewardPayout::Add(RewardType::Coin, r.coin);
        RewardPayout::Add(RewardType::Hammer, r.hammer);
        RewardPayout::Add(RewardType::RocketH, r.rocketH);
        RewardPayout::Add(RewardType::RocketV, r.rocketV);
        Analytics::LogEvent("Reward_DailyBonus");
      },
      [] { Indicator::Instance()->Hide(); }, kPlacement);
}

// Pays one watched video and updates the open popup. The new count is stored before the rewards
// are added, and all rewards are added before the first one is shown, so the display works on
// final amounts.
void DailyBonusPopup::OnReward() {
  GameData* data = GameData::Instance();
  const int n = data->DailyBonusCount() + 1;
  if (n > kVideosPerDay) return;  // never more than three a day
  data->SetDailyBonusCount(n);
  if (txtWatchCount) txtWatchCount->SetText(WatchCountText(n));
  if (n > kVideosPerDay - 1) DisableWatch();
  if (imgProgress) {
    eng::ui::FillBar* bar = imgProgress;
    // Slides the bar from its current value, for example from 1/3 to 2/3 for the second video.
    // OutBack overshoots the target slightly before settling on it.
    eng::tween::Value(bar->Value(), static_cast<float>(n) / kVideosPerDay, 0.3f, [bar](float v) { bar->SetValue(v); },
                      bar)
        ->SetEase(eng::Ease::OutBack);
  }
  const Reward r = RewardOf(n);
  RewardPayout::Add(RewardType::Coin, r.coin);
  RewardPayout::Add(RewardType::Hammer, r.hammer);
  RewardPayout::Add(RewardType::RocketH, r.rocketH);
  RewardPayout::Add(RewardType::RocketV, r.rocketV);
  // The sound once for the coins, once for the hammer and once for both rockets.
  if (r.coin > 0) {
    RewardPayout::Show(this, inventory, RewardType::Coin);
    RewardPayout::PlayManyCoinsLater(this);
  }
  if (r.hammer > 0) {
    RewardPayout::Show(this, inventory, RewardType::Hammer);
    RewardPayout::PlayManyCoinsLater(this);
  }
  if (r.rocketH > 0) RewardPayout::Show(this, inventory, RewardType::RocketH);
  if (r.rocketV > 0) RewardPayout::Show(this, inventory, RewardType::RocketV);
  if (r.rocketH > 0 || r.rocketV > 0) RewardPayout::PlayManyCoinsLater(this);
  Analytics::LogEvent("Reward_DailyBonus");
}

void DailyBonusPopup::OnClickClose() { Close(); }
