/*
 * Pure calculations behind the lobby's buttons, countdown and level bar. The current time is
 * passed in and nothing is stored, so equal arguments give equal answers.
 */
#include "tournament/TournamentLobbyRules.h"

#include <algorithm>
#include <cstdio>

#include "protocol/UserLevel.h"

using proto::TournamentBonusRoundMode;

std::array<bool, TournamentLobbyRules::kRounds> TournamentLobbyRules::BonusOffer(const proto::TournamentModel& data) {
  std::array<bool, kRounds> offer{};
  if (data.record.size() != static_cast<size_t>(kRounds)) return offer;
  switch (data.bonusRoundMode) {
    case TournamentBonusRoundMode::MinScore: {
      if (data.bonusRound <= 0) break;
      // For the record 40, 10, 10, 30 the index moves to 1 and stays there, so only the second
      // round is offered.
      size_t lowest = 0;
      for (size_t i = 1; i < data.record.size(); ++i) {
        if (data.record[i] < data.record[lowest]) lowest = i;  // a tie keeps the earlier round
      }
      offer[lowest] = true;
      break;
    }
    case TournamentBonusRoundMode::AllRound:
      if (data.bonusRound > 0) offer.fill(true);
      break;
    case TournamentBonusRoundMode::Unlimited:
      offer.fill(true);
      break;
    case TournamentBonusRoundMode::Disabled:
      break;
  }
  return offer;
}

bool TournamentLobbyRules::RetryOffered(const proto::TournamentModel& data, std::chrono::microseconds now) {
  if (data.record.size() != static_cast<size_t>(kRounds)) return false;
  // Compared in microseconds: exactly five minutes left still offers the retry, one microsecond
  // less does not.
  return std::chrono::microseconds(data.endTime.time_since_epoch()) - now >= kRetryCutoff;
}

bool TournamentLobbyRules::Ended(std::chrono::sys_seconds endTime, std::chrono::microseconds now) {
  // At the exact end time this is still false, though TimeLeftText already shows zeros.
  return std::chrono::microseconds(endTime.time_since_epoch()) - now < std::chrono::microseconds::zero();
}

std::string TournamentLobbyRules::TimeLeftText(std::chrono::sys_seconds endTime, std::chrono::microseconds now) {
  using namespace std::chrono;
  const microseconds left = microseconds(endTime.time_since_epoch()) - now;
  // Part seconds are dropped, so the text reads zero during the last second.
  long long seconds = left < microseconds::zero() ? 0 : duration_cast<std::chrono::seconds>(left).count();
  // Hours are not wrapped into days: 90061 seconds give "25 : 01 : 01".
  const long long hours = seconds / 3600;
  const long long minutes = seconds / 60 % 60;
  seconds %= 60;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld : %02lld : %02lld", hours, minutes, seconds);
  return text;
}

float TournamentLobbyRules::LevelFraction(int exp) {
  exp = std::max(exp, 0);
  const long long level = proto::GetUserLevel(exp);
  // Level L starts at 50 * L * (L - 1) points and is 100 * L points wide. At level 2 with 150
  // points, the start is 100 and the width 200, so the bar is a quarter full.
  const long long start = 50 * level * (level - 1);
  const double fraction = static_cast<double>(exp - start) / static_cast<double>(100 * level);
  return static_cast<float>(std::clamp(fraction, 0.0, 1.0));
}

int TournamentLobbyRules::LevelMarkIndex(int level, int markCount) {
  if (markCount <= 0) return 0;
  // With 5 marks, level 7 gives index 4; level 0 would give -1 and is raised to 0.
  return std::max(std::min(level, markCount) - 1, 0);
}
