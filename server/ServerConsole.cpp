#include "server/ServerConsole.h"

#include "protocol/TournamentRankModel.h"
#include "server/RankElement.h"
#include "server/RankPopup.h"
#include "server/ScrollListAdapter.h"
#include "server/UserProfilePopup.h"
#include "services/GameCenterManager.h"
#include "shell/LumPopup.h"

using ojson = nlohmann::ordered_json;

namespace {
// Gives the first popup of type T that is not closed, or null. A closed popup still in the list
// counts as not open.
template <class T>
T* OpenPopup() {
  for (LumPopup* p : LumPopup::listPopup) {
    if (auto* t = dynamic_cast<T*>(p); t && !t->IsClosed()) return t;
  }
  return nullptr;
}

ojson Row(int rank, const std::string& name, long long score) {
  return {{"rank", rank}, {"name", name}, {"score", score}};
}
}  // namespace

ojson ServerScreensJson() {
  ojson out = ojson::object();
  if (RankPopup* rank = OpenPopup<RankPopup>()) {
    ojson rows = ojson::array();
    for (RankElement* row : rank->Rows()) {
      // World rows are read from their labels, so rank and score come out as the displayed text.
      rows.push_back({{"rank", row->txtRank->GetText()},
                      {"name", row->txtName->GetText()},
                      {"score", row->txtScore->GetText()}});
    }
    ojson tournament = ojson::array();
    // Taken from the item store instead of the drawn rows, so rows scrolled out of view are
    // included, and rank and score are numbers.
    for (const proto::TournamentRankModel& r : rank->tournamentList->Items()) tournament.push_back(Row(r.rank, r.name, r.score));
    out["ranking"] = {{"page", rank->CurrentPage() == RankPopup::Page::World ? "world" : "tournament"},
                      {"myRank", rank->txtMyRank->GetText()},
                      {"myName", rank->txtMyName->GetText()},
                      {"myScore", rank->txtMyScore->GetText()},
                      {"rows", rows},
                      {"tournament", {{"rows", tournament}, {"loading", rank->tournamentList->isLoading}}}};
  }
  if (UserProfilePopup* profile = OpenPopup<UserProfilePopup>()) {
    out["profile"] = {{"name", profile->inputName->GetText()}, {"avatar", profile->SelectedAvatar()}};
  }
  if (GameCenterManager::HasInstance()) {
    GameCenterManager* games = GameCenterManager::Instance();
    ojson reports = ojson::array();
    std::string screen;
    // When another SDK is in use, screen stays an empty string and reports an empty array, but
    // both members are still written.
    if (StandInPlayGamesSdk* standIn = games->StandIn()) {
      for (const StandInPlayGamesSdk::Report& r : standIn->Reports()) reports.push_back(r.score);
      screen = standIn->ShownScreen();
    }
    out["playGames"] = {{"signedIn", games->IsSignedIn()},
                        {"account", games->UserName()},
                        {"screen", screen},
                        {"reports", reports}};
  }
  return out;
}

bool PlayGamesCommand(const std::string& action, long long score, std::string& error) {
  GameCenterManager* games = GameCenterManager::Instance();
  if (action == "leaderboard") {
    games->ShowLeaderBoard();
  } else if (action == "achievements") {
    games->ShowAchievement();
  } else if (action == "report") {
    games->ReportLeaderboardScore(score);
  } else if (action == "close") {
    if (StandInPlayGamesSdk* standIn = games->StandIn()) standIn->CloseScreen();
  } else {
    error = "playGames needs \"action\": leaderboard, achievements, report or close";
    return false;
  }
  return true;
}
