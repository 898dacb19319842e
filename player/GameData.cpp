/*
 * Gives typed access to the player's stored values and converts between dates and tick counts.
 * Getters supply a default for a missing key without storing it, except NickName, Avatar and
 * DailyBonusDay, which store theirs so that later reads agree. Setters write to the key-value
 * store, and those for music, effects and coins then tell their hook or event. The Ticks functions
 * build local values from the calendar reading and UTC values from the Unix clock, so the two
 * kinds must not be mixed in one comparison.
 */
#include "player/GameData.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <ctime>
#include <optional>

#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/wall_clock.h"
#include "player/Saturating.h"

eng::Event GameData::OnCoinValueChanged;

namespace {
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86'400;
// 1970-01-01 00:00 counted from 0001-01-01 00:00.
constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

// Only a stored 1 reads as true; another stored number is false, and absent counts only when the
// key is missing.
bool ReadBool(const char* key, bool absent) { return eng::Prefs().GetInt(key, absent ? 1 : 0) == 1; }
void WriteBool(const char* key, bool v) { eng::Prefs().SetInt(key, v ? 1 : 0); }
int ReadInt(const char* key, int absent) { return eng::Prefs().GetInt(key, absent); }
void WriteInt(const char* key, int v) { eng::Prefs().SetInt(key, v); }
// Counters raised along a move are saved with the move's own save (the store holds them until
// its next write): one transaction per block instead of one per counter.
void WriteCounter(const std::string& key, int v) { eng::Prefs().SetIntHeld(key, v); }

std::string CountKey(const char* prefix, int num) { return std::string(prefix) + std::to_string(num); }

// Every merge raises two counters: their keys are made once for each power of two a block can
// show instead of twice a merge.
struct BlockCountKeys {
  std::string block, bingo;
};
// Returns ready-made keys for a power of two and null for other numbers, whose keys the caller
// must build. The index is the exponent: 8 has three trailing zero bits and finds keys[3], made
// from 1 << 3. The array is static, so the pointer stays valid.
const BlockCountKeys* KnownBlockCountKeys(int num) {
  static const std::array<BlockCountKeys, 31> keys = [] {
    std::array<BlockCountKeys, 31> made;
    for (int bit = 0; bit < 31; ++bit) {
      made[bit] = {CountKey("BLOCK_COUNT_", 1 << bit), CountKey("BINGO_COUNT_", 1 << bit)};
    }
    return made;
  }();
  // The sign test must come first: as unsigned, the lowest int has only bit 31 set and would index
  // past the 31 entries, which end at 1 << 30.
  if (num <= 0 || !std::has_single_bit(static_cast<unsigned>(num))) return nullptr;
  return &keys[std::countr_zero(static_cast<unsigned>(num))];
}

void ApplyVolume(std::function<void(float)>& hook, bool on) {
  if (hook) hook(on ? 1.0f : 0.0f);
}
}  // namespace

std::function<void(float)>& GameData::OnMusicVolume() {
  static std::function<void(float)> hook;
  return hook;
}

std::function<void(float)>& GameData::OnEffectVolume() {
  static std::function<void(float)> hook;
  return hook;
}

std::function<std::string()>& GameData::GamesServiceUserName() {
  static std::function<std::string()> source;
  return source;
}

bool GameData::IsMusicOn() const { return ReadBool(Define::IS_MUSIC_ON, true); }
void GameData::SetIsMusicOn(bool on) {
  WriteBool(Define::IS_MUSIC_ON, on);
  ApplyVolume(OnMusicVolume(), on);
}
bool GameData::IsSoundFxOn() const { return ReadBool(Define::IS_SOUND_FX_ON, true); }
void GameData::SetIsSoundFxOn(bool on) {
  WriteBool(Define::IS_SOUND_FX_ON, on);
  ApplyVolume(OnEffectVolume(), on);
}
bool GameData::IsVibrationOn() const { return ReadBool(Define::IS_VIBRATION_ON, true); }
void GameData::SetIsVibrationOn(bool on) { WriteBool(Define::IS_VIBRATION_ON, on); }
bool GameData::IsSB() const { return ReadBool(Define::IS_SB, false); }
void GameData::SetIsSB(bool v) { WriteBool(Define::IS_SB, v); }

int GameData::Stage() const { return ReadInt(Define::STAGE, 1); }
void GameData::SetStage(int v) { WriteInt(Define::STAGE, v); }
int GameData::Coin() const { return ReadInt(Define::COIN, 500); }
void GameData::SetCoin(int v) {
  WriteInt(Define::COIN, std::max(v, 0));
  // Raised after the write, so that a listener calling Coin() reads the new amount.
  OnCoinValueChanged.Raise();
}
// With no coins stored yet Coin() gives 500, so AddCoin(50) stores 550, while AddCoin(-600) comes
// to -100 and is stored as 0.
void GameData::AddCoin(int delta) { SetCoin(Saturating::Add(Coin(), delta)); }
int GameData::Exp() const { return ReadInt(Define::EXP, 0); }
void GameData::SetExp(int v) { WriteInt(Define::EXP, v); }

std::string GameData::NickName() {
  // A stored name is returned even when it is empty; the games service is asked only while the key
  // is missing. The choice is then stored, so a later sign-in does not rename a player already
  // saved as GUEST.
  if (std::optional<std::string> stored = eng::Prefs().FindString(Define::RANK_USER_NAME)) return *stored;
  std::string name;
  if (auto& source = GamesServiceUserName(); source) name = source();
  if (name.empty()) name = "GUEST";
  eng::Prefs().SetString(Define::RANK_USER_NAME, name);
  return name;
}
void GameData::SetNickName(const std::string& v) { eng::Prefs().SetString(Define::RANK_USER_NAME, v); }

int GameData::Avatar() {
  if (std::optional<int> stored = eng::Prefs().FindInt(Define::AVATAR)) return *stored;
  int drawn = eng::Rng().Range(0, 30);
  WriteInt(Define::AVATAR, drawn);
  return drawn;
}
void GameData::SetAvatar(int v) { WriteInt(Define::AVATAR, v); }

int GameData::Hammer() const { return ReadInt(Define::HAMMER, 3); }
void GameData::SetHammer(int v) { WriteInt(Define::HAMMER, std::max(v, 0)); }
int GameData::RocketH() const { return ReadInt(Define::ROCKET_H, 3); }
void GameData::SetRocketH(int v) { WriteInt(Define::ROCKET_H, std::max(v, 0)); }
int GameData::RocketV() const { return ReadInt(Define::ROCKET_V, 3); }
void GameData::SetRocketV(int v) { WriteInt(Define::ROCKET_V, std::max(v, 0)); }
int GameData::Freeze() const { return ReadInt(Define::FREEZE, 3); }
void GameData::SetFreeze(int v) { WriteInt(Define::FREEZE, std::max(v, 0)); }

int GameData::TopScore() const { return ReadInt(Define::TOP_SCORE, 0); }
void GameData::SetTopScore(int v) { WriteInt(Define::TOP_SCORE, v); }
int GameData::Rank() const { return ReadInt(Define::RANK, 0); }
void GameData::SetRank(int v) { WriteInt(Define::RANK, v); }
int GameData::PlayCount() const { return ReadInt(Define::PLAY_COUNT, 0); }
void GameData::SetPlayCount(int v) { WriteInt(Define::PLAY_COUNT, v); }
int GameData::ConsumeHammer() const { return ReadInt(Define::CONSUME_HAMMER, 0); }
void GameData::SetConsumeHammer(int v) { WriteCounter(Define::CONSUME_HAMMER, v); }
int GameData::ConsumePreview() const { return ReadInt(Define::CONSUME_PREVIEW, 0); }
void GameData::SetConsumePreview(int v) { WriteCounter(Define::CONSUME_PREVIEW, v); }
int GameData::Consume512() const { return ReadInt(Define::CONSUME_512, 0); }
void GameData::SetConsume512(int v) { WriteCounter(Define::CONSUME_512, v); }
int GameData::BingoLevel() const { return ReadInt(Define::BINGO_LEVEL, 1); }
void GameData::SetBingoLevel(int v) { WriteInt(Define::BINGO_LEVEL, v); }

int64_t GameData::DailyBonusDay() {
  std::optional<std::string> stored = eng::Prefs().FindString(Define::DAILY_BONUS_DAY);
  if (stored) {
    int64_t ticks = 0;
    const char* end = stored->data() + stored->size();
    auto [ptr, ec] = std::from_chars(stored->data(), end, ticks);
    // The number must fill the entire text: "123x" parses as 123 but leaves ptr short of the end
    // and is refused, as is a value too large for 64 bits.
    if (ec == std::errc() && ptr == end) return ticks;
    // A damaged value would otherwise stop the daily bonus for good: start again from today.
    eng::LogError("GameData: \"" + *stored + "\" under DAILY_BONUS_DAY is not a tick count; using today");
  }
  int64_t today = Ticks::TodayLocalMidnight();
  // Storing today also replaces a damaged text, so the error does not repeat at each read. The
  // day's video count is left as it was.
  SetDailyBonusDay(today);
  return today;
}
void GameData::SetDailyBonusDay(int64_t ticks) { eng::Prefs().SetString(Define::DAILY_BONUS_DAY, std::to_string(ticks)); }
int GameData::DailyBonusCount() const { return ReadInt(Define::DAILY_BONUS_COUNT, 0); }
void GameData::SetDailyBonusCount(int v) { WriteInt(Define::DAILY_BONUS_COUNT, v); }

int GameData::GetBlockCount(int num) const { return eng::Prefs().GetInt(CountKey("BLOCK_COUNT_", num), 0); }

// Both counters rise together, but DeleteBingoBlockCounts clears only the bingo one. For 2 to 4096
// the block count is thus the running total and the bingo count covers the time since the last
// deletion. Each stops at the int limit and does not wrap.
void GameData::IncreaseBlockCount(int num) {
  const auto raise = [](const std::string& key) { WriteCounter(key, Saturating::Add(eng::Prefs().GetInt(key, 0), 1)); };
  if (const BlockCountKeys* keys = KnownBlockCountKeys(num)) {
    raise(keys->block);
    raise(keys->bingo);
    return;
  }
  raise(CountKey("BLOCK_COUNT_", num));
  raise(CountKey("BINGO_COUNT_", num));
}

int GameData::GetBingoBlockCount(int num) const { return eng::Prefs().GetInt(CountKey("BINGO_COUNT_", num), 0); }

void GameData::DeleteBingoBlockCounts() {
  for (int num = 2; num <= 4096; num *= 2) eng::Prefs().DeleteKey(CountKey("BINGO_COUNT_", num));
}

namespace Ticks {

int64_t FromUnixSeconds(int64_t unixSeconds) { return kUnixEpochTicks + unixSeconds * kTicksPerSecond; }

int64_t ToUnixSeconds(int64_t ticks) {
  int64_t since = ticks - kUnixEpochTicks;
  // Division truncates toward zero, so 15,000,000 ticks before 1970 give -1 with a remainder of
  // -5,000,000; the correction below makes that -2, the second in which the instant lies.
  int64_t seconds = since / kTicksPerSecond;
  if (since % kTicksPerSecond < 0) --seconds;  // floor, also before 1970
  return seconds;
}

int64_t FromLocalDate(int year, int month, int day) {
  return kUnixEpochTicks + eng::WallClock::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kTicksPerDay;
}

int64_t TodayLocalMidnight() {
  // tm_year counts from 1900 and tm_mon from 0: January 2026 arrives as 126 and 0 and is passed on
  // as 2026 and 1.
  std::tm local = eng::WallClock::LocalNow();
  // The local calendar date as a wall-clock tick count (the clock reading, not an instant).
  return FromLocalDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int64_t LocalNow() {
  // The time of day is taken from the clock fields, so 01:30:05 adds 5,405 seconds to the date's
  // midnight. Differences between two readings follow the clock face and ignore a daylight-saving
  // change between them.
  std::tm local = eng::WallClock::LocalNow();
  return FromLocalDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * kTicksPerSecond;
}

int64_t UtcNow() {
  return kUnixEpochTicks + eng::WallClock::NowUnixMicros() * 10;
}

int64_t UtcToday() {
  int64_t now = UtcNow();
  // The remainder is the time since midnight because ticks count from a midnight and
  // kUnixEpochTicks is a whole number of days, 719,162.
  return now - now % kTicksPerDay;
}

}  // namespace Ticks
