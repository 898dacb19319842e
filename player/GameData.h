#pragma once
// The player's persisted progress and settings, and the values one scene hands to the next.
// Nothing persisted is cached: every read goes to the key-value store and every write straight to
// it, so a value written by one screen is seen at once by every other.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/event.h"
#include "player/Define.h"
#include "shell/LumSingleton.h"

namespace proto {
struct TournamentModel;
}

class GameData : public LumSingleton<GameData> {
 public:
  // Raised after every write of Coin (also when the value did not change).
  static eng::Event OnCoinValueChanged;

  bool IsMusicOn() const;
  void SetIsMusicOn(bool on);        // also sets the music volume at once
  bool IsSoundFxOn() const;
  void SetIsSoundFxOn(bool on);      // also sets the effect volume at once
  bool IsVibrationOn() const;
  void SetIsVibrationOn(bool on);
  bool IsSB() const;
  void SetIsSB(bool v);
  int Stage() const;
  void SetStage(int v);
  int Coin() const;
  void SetCoin(int v);               // stores max(v, 0), then raises OnCoinValueChanged
  void AddCoin(int delta);           // the same with Coin() + delta, stopping at the int limit
  int Exp() const;
  void SetExp(int v);
  std::string NickName();            // "GUEST" (stored) when absent and no games-service user
  void SetNickName(const std::string& v);
  int Avatar();                      // drawn in 0..29 and stored when absent
  void SetAvatar(int v);
  int Hammer() const;
  void SetHammer(int v);             // stores max(v, 0)
  int RocketH() const;
  void SetRocketH(int v);
  int RocketV() const;
  void SetRocketV(int v);
  int Freeze() const;
  void SetFreeze(int v);
  int TopScore() const;
  void SetTopScore(int v);
  int Rank() const;
  void SetRank(int v);
  int PlayCount() const;
  void SetPlayCount(int v);
  int ConsumeHammer() const;
  void SetConsumeHammer(int v);
  int ConsumePreview() const;
  void SetConsumePreview(int v);
  int Consume512() const;
  void SetConsume512(int v);
  int BingoLevel() const;
  void SetBingoLevel(int v);
  // Dates are tick counts: 100 ns units since 0001-01-01 00:00 (local midnight for this one).
  int64_t DailyBonusDay();           // today's local midnight stored first when absent
  void SetDailyBonusDay(int64_t ticks);
  int DailyBonusCount() const;
  void SetDailyBonusCount(int v);
  std::string Platform() const { return "Google"; }

  int GetBlockCount(int num) const;
  void IncreaseBlockCount(int num);  // BLOCK_COUNT and BINGO_COUNT of num, +1 each
  int GetBingoBlockCount(int num) const;
  void DeleteBingoBlockCounts();     // BINGO_COUNT of 2 .. 4096 only

  // Who is signed in to the games service (empty: nobody); NickName uses it on first read.
  static std::function<std::string()>& GamesServiceUserName();
  // Installed by the music and effect players: the switches hand them 1 (on) or 0 (off) at once.
  // Hooks keep this store free of the audio code.
  static std::function<void(float)>& OnMusicVolume();
  static std::function<void(float)>& OnEffectVolume();

  // Transient fields (never persisted).
  GameMode gameMode = GameMode::Solo;
  bool isRestart = false;
  bool isEditing = false;
  int playingLevel = 0;
  std::shared_ptr<proto::TournamentModel> tournamentData;
  int tournamentBonusRound = 0;
};

// Tick helpers shared by every date stored in the player data.
namespace Ticks {
int64_t FromUnixSeconds(int64_t unixSeconds);
int64_t ToUnixSeconds(int64_t ticks);
int64_t FromLocalDate(int year, int month, int day);  // midnight of that calendar date
int64_t TodayLocalMidnight();   // today's date in local time, cut to midnight, as ticks
int64_t LocalNow();             // the local wall-clock reading (date and time of day) as ticks
inline constexpr int64_t kPerSecond = 10'000'000;
inline constexpr int64_t kPerDay = kPerSecond * 86'400;
int64_t UtcNow();
int64_t UtcToday();
}  // namespace Ticks
