#pragma once
// What the automation console shows of the ranking and profile screens and of the games service.
#include <string>

#include <nlohmann/json.hpp>

// {"ranking":{"page","myRank","myName","myScore","rows":[{"rank","name","score"}...],
//  "tournament":{"rows":[{"rank","name","score"}...],"loading"}} while the rank popup is open,
//  "profile":{"name","avatar"} while the profile popup is open,
//  "playGames":{"signedIn","account","screen","reports":[scores]}} — members only for what exists.
nlohmann::ordered_json ServerScreensJson();

// The games service's operations as the layout's buttons would call them: "leaderboard",
// "achievements", "report" (with `score`) and "close" (the screen on show). False, with `error`
// set, for anything else.
bool PlayGamesCommand(const std::string& action, long long score, std::string& error);
