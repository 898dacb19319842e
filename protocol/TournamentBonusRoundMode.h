#pragma once
// Which bonus rounds are offered once the four regular rounds are played (integer value).
namespace proto {

enum class TournamentBonusRoundMode { Disabled = 0, MinScore = 1, AllRound = 2, Unlimited = 3 };

}  // namespace proto
