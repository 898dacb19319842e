#pragma once
// What the lobby offers for a tournament record, kept free of the screen so it tests without a
// window: which bonus rounds, whether the retry, the countdown text, and the level bar.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/TournamentModel.h"

class TournamentLobbyRules {
 public:
  static constexpr int kRounds = 4;
  // The retry is offered only while at least this much of the tournament is left.
  static constexpr std::chrono::seconds kRetryCutoff{5 * 60};

  // The bonus-round buttons to show, in round order (all off until the four rounds are played).
  // MinScore offers the first of the equal lowest rounds, MinScore and AllRound only while the
  // allowance lasts, Unlimited always.
  static std::array<bool, kRounds> BonusOffer(const proto::TournamentModel& data);
  // Four rounds played and at least kRetryCutoff left at `now`.
  static bool RetryOffered(const proto::TournamentModel& data, std::chrono::microseconds now);
  // "HH : MM : SS" of the time left at `now` (hours may exceed 24); "00 : 00 : 00" once past.
  static std::string TimeLeftText(std::chrono::sys_seconds endTime, std::chrono::microseconds now);
  // Whether the time left at `now` is negative (the countdown stops).
  static bool Ended(std::chrono::sys_seconds endTime, std::chrono::microseconds now);

  // The level bar's fill for a point total: progress within the level, 0 ... 1.
  static float LevelFraction(int exp);
  // The index into a list of `markCount` level marks for level L: min(L, count) - 1, never below 0.
  static int LevelMarkIndex(int level, int markCount);
};
