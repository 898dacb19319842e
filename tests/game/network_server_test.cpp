// The client against the real voltara-server, started as a child process on a free loopback
// port, over real HTTP: sign-in and sign-up, the stored id on a second start, scores and ranks,
// the world leaderboard, a whole short tournament cycle and the editor calls.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "network_fixture.h"
#include "protocol/LevelModel.h"
#include "protocol/TournamentModel.h"
#include "shell/Indicator.h"
#include "tests/support/LogLines.h"
#include "tests/support/ServerProcess.h"

namespace network_test {
namespace {

using proto::TournamentServerStatus;

class NetworkServer : public NetworkFixture {
 protected:
  void Boot(ServerProcess& server) {
    ASSERT_TRUE(server.ok()) << server.error();
    StartApp(server.url());
    ASSERT_TRUE(PumpIdle());
  }
  // A new install on the same server: the stored id and registration are gone.
  void NewPlayer() {
    eng::Prefs().DeleteKey(Define::RANK_USER_ID);
    eng::Prefs().DeleteKey(Define::IS_SIGNED_UP);
    eng::Prefs().DeleteKey(Define::SERVER_TOP_SCORE);
    Restart();
    ASSERT_TRUE(PumpIdle());
  }
};

TEST_F(NetworkServer, FreshInstallSignsUpAndASecondStartKeepsTheStoredId) {
  ServerProcess server;
  Boot(server);
  EXPECT_TRUE(net->isInitialized);
  EXPECT_TRUE(net->isLoggedIn);
  const std::string id = net->userId;
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(eng::Prefs().GetString(Define::RANK_USER_ID), id);
  EXPECT_EQ(eng::Prefs().FindInt(Define::IS_SIGNED_UP), 1);
  EXPECT_FALSE(LogHas(id));  // the credential never reaches the log

  // A best score, then a second start: the stored id is used (the server knows it: the rank
  // request is answered), and the rank is asked for because the local top score is above 0.
  net->PostBestScore(1200);
  ASSERT_TRUE(PumpIdle());
  EXPECT_EQ(eng::Prefs().FindInt(Define::SERVER_TOP_SCORE), 1200);
  EXPECT_EQ(GameData::Instance()->Rank(), 1);
  GameData::Instance()->SetTopScore(1200);
  GameData::Instance()->SetRank(0);
  Restart();
  int rankEvents = 0;
  const auto sub = NetworkManager::OnRankChanged.Subscribe([&] { ++rankEvents; });
  ASSERT_TRUE(PumpIdle());
  NetworkManager::OnRankChanged.Unsubscribe(sub);
  EXPECT_EQ(net->userId, id);
  EXPECT_TRUE(net->isLoggedIn);
  EXPECT_EQ(rankEvents, 1);
  EXPECT_EQ(GameData::Instance()->Rank(), 1);
  EXPECT_EQ(server.LogText().find("path=/User/signUp", server.LogText().find("getUserRank")), std::string::npos)
      << "no second sign-up";

  // Without a local top score the second start asks for nothing.
  GameData::Instance()->SetTopScore(0);
  Restart();
  const auto quiet = NetworkManager::OnRankChanged.Subscribe([&] { ++rankEvents; });
  ASSERT_TRUE(PumpIdle());
  NetworkManager::OnRankChanged.Unsubscribe(quiet);
  EXPECT_EQ(rankEvents, 1);
  EXPECT_EQ(net->userId, id);
}

TEST_F(NetworkServer, ScoresRanksLeaderboardAndProfile) {
  ServerProcess server;
  Boot(server);
  bool named = false;
  net->SetUserName("Alpha", [&](bool ok) { named = ok; });
  net->PostBestScore(0);  // nothing to post
  ASSERT_TRUE(PumpIdle());
  EXPECT_TRUE(named);
  EXPECT_FALSE(eng::Prefs().HasKey(Define::SERVER_TOP_SCORE));
  net->PostBestScore(500);
  ASSERT_TRUE(PumpIdle());
  EXPECT_EQ(GameData::Instance()->Rank(), 1);

  // A second player beats the first; a rename travels with the score.
  NewPlayer();
  ASSERT_TRUE(net->isLoggedIn);
  bool renamed = false, unchanged = true;
  net->SetUserName("Bravo", [&](bool ok) { renamed = ok; });
  ASSERT_TRUE(PumpIdle());
  EXPECT_TRUE(renamed);
  EXPECT_EQ(GameData::Instance()->NickName(), "Bravo");
  net->SetUserName("Bravo", [&](bool ok) { unchanged = ok; });  // same name: refused at once
  EXPECT_FALSE(unchanged);
  bool avatar = false;
  net->SetUserAvatar((GameData::Instance()->Avatar() + 1) % 30, [&](bool ok) { avatar = ok; });
  net->PostBestScore(900);
  ASSERT_TRUE(PumpIdle());
  EXPECT_TRUE(avatar);
  EXPECT_EQ(GameData::Instance()->Rank(), 1);
  EXPECT_EQ(eng::Prefs().FindInt(Define::SERVER_TOP_SCORE), 900);

  std::optional<std::vector<proto::LeaderboardModel>> rows;
  int calls = 0;
  net->GetLeaderboard([&](auto list) {
    ++calls;
    rows = std::move(list);
  });
  ASSERT_TRUE(PumpIdle());
  ASSERT_EQ(calls, 1);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (proto::LeaderboardModel{1, 900, "Bravo"}));
  EXPECT_EQ((*rows)[1].rank, 2);
  EXPECT_EQ((*rows)[1].score, 500);
  EXPECT_EQ((*rows)[1].name, "Alpha");
}

TEST_F(NetworkServer, ThePlayLogReachesTheLogEndpoint) {
  ServerProcess server;
  Boot(server);
  EXPECT_EQ(NetworkManager::LogServerUrl(), server.url() + "/Analytics/logPlay");
  net->SendPlayLog(12, 1, true);
  ASSERT_TRUE(PumpIdle());
  EXPECT_NE(server.LogText().find("path=/Analytics/logPlay status=200 result=0"), std::string::npos) << server.LogText();
}

// Asks for the tournament record until its status is `status` (and, for Active, at least
// `activeLeft` seconds remain), or `seconds` pass.
bool WaitForTournament(NetworkManager* net, TournamentServerStatus status, double seconds, int activeLeft = 0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    bool answered = false;
    const auto a = NetworkManager::OnTournamentDataLoaded.Subscribe([&] { answered = true; });
    const auto b = NetworkManager::OnTournamentDataLoadFailed.Subscribe([&] { answered = true; });
    net->GetTournamentData();
    PumpUntil([&] { return answered; }, 5.0);
    NetworkManager::OnTournamentDataLoaded.Unsubscribe(a);
    NetworkManager::OnTournamentDataLoadFailed.Unsubscribe(b);
    const auto& t = GameData::Instance()->tournamentData;
    if (t && t->status == status) {
      const auto left = t->endTime - std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      if (status != TournamentServerStatus::Active || left.count() >= activeLeft) return true;
    }
    PumpUntil([] { return false; }, 0.2);
  }
  return false;
}

// Posts one round and returns the callback's value.
bool Round(NetworkManager* net, bool bonus, std::vector<int> score, int round) {
  std::optional<bool> result;
  if (bonus) {
    net->FinishTournamentBonusRound(score, round, 170, 1, [&](bool ok) { result = ok; });
  } else {
    net->FinishTournament(score, round, 180, 0, [&](bool ok) { result = ok; });
  }
  PumpUntil([&] { return result.has_value(); }, 5.0);
  return result.value_or(false);
}

TEST_F(NetworkServer, AWholeShortTournamentCycle) {
  // Four-second tournaments: three seconds Active, one Pending; one bonus round for the lowest.
  ServerProcess server(R"({"tournament":{"cycleSeconds":4,"pendingSeconds":1,"bonusRoundMode":1,"bonusRounds":1,
                            "prizeTable":[{"from":1,"to":1,"coin":500,"tp":30},{"from":2,"to":10,"coin":100,"tp":10}]}})");
  Boot(server);
  ASSERT_TRUE(WaitForTournament(net, TournamentServerStatus::Active, 10.0, 2));
  const int id = GameData::Instance()->tournamentData->id;
  EXPECT_EQ(GameData::Instance()->tournamentData->prizeTable.size(), 2u);

  EXPECT_TRUE(Round(net, false, {4, 8}, 1));
  EXPECT_FALSE(Round(net, false, {4}, 3)) << "out of order";
  EXPECT_TRUE(Round(net, false, {16}, 2));
  EXPECT_TRUE(Round(net, false, {4}, 3));
  EXPECT_TRUE(Round(net, false, {32, 32}, 4));
  EXPECT_FALSE(Round(net, false, {8}, 5)) << "a fifth regular round";
  EXPECT_TRUE(Round(net, true, {64}, 3)) << "the bonus round replays the lowest round";
  EXPECT_FALSE(Round(net, true, {64}, 3)) << "the allowance is used up";

  std::optional<std::vector<proto::TournamentRankModel>> rows;
  net->GetTournamentRank(0, [&](auto list) { rows = std::move(list); });
  ASSERT_TRUE(PumpIdle());
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].score, 12 + 16 + 64 + 64);
  EXPECT_EQ(net->tournamentRankMax, 1);

  // The retry clears the record; the rounds start over.
  bool retried = false;
  net->TournamentPlayAgain([&](bool ok) { retried = ok; });
  ASSERT_TRUE(PumpIdle());
  EXPECT_TRUE(retried);
  ASSERT_TRUE(WaitForTournament(net, TournamentServerStatus::Active, 1.0));
  EXPECT_TRUE(GameData::Instance()->tournamentData->record.empty());
  EXPECT_EQ(GameData::Instance()->tournamentData->retryCount, 1);
  EXPECT_TRUE(Round(net, false, {8}, 1));

  // Pending: no rounds any more.
  ASSERT_TRUE(WaitForTournament(net, TournamentServerStatus::Pending, 6.0));
  EXPECT_EQ(GameData::Instance()->tournamentData->id, id);
  EXPECT_FALSE(Round(net, false, {8}, 2));

  // The next tournament carries the result until it is collected, once.
  ASSERT_TRUE(WaitForTournament(net, TournamentServerStatus::Active, 6.0));
  const auto& next = GameData::Instance()->tournamentData;
  EXPECT_GT(next->id, id);
  ASSERT_TRUE(next->tournamentResult.has_value());
  EXPECT_EQ(next->tournamentResult->id, id);
  EXPECT_EQ(next->tournamentResult->rank, 1);
  std::vector<bool> collected;
  net->CollectTournamentPrize(30, [&](bool ok) { collected.push_back(ok); });
  ASSERT_TRUE(PumpIdle());
  net->CollectTournamentPrize(60, [&](bool ok) { collected.push_back(ok); });
  ASSERT_TRUE(PumpIdle());
  EXPECT_EQ(collected, (std::vector<bool>{true, false}));
  ASSERT_TRUE(WaitForTournament(net, TournamentServerStatus::Active, 1.0));
  EXPECT_FALSE(GameData::Instance()->tournamentData->tournamentResult.has_value());
}

TEST_F(NetworkServer, EditorCallsNeedAnAdministrator) {
  TempFolder db("voltara_editor_db");
  const std::string dbPath = db.path() + "/server.db";
  std::string id;
  {
    ServerProcess first("{}", {"--db", dbPath});
    Boot(first);
    id = net->userId;
    bool admin = true;
    net->IsAdmin([&](bool ok) { admin = ok; });
    ASSERT_TRUE(PumpIdle());
    EXPECT_FALSE(admin);
  }
  // The same players, now with this one named an administrator.
  ServerProcess second(R"({"admins":[")" + id + R"("]})", {"--db", dbPath});
  ASSERT_TRUE(second.ok()) << second.error();
  DeploymentSettings settings;
  settings.serverBaseUrl = second.url();
  Define::SetSettings(settings);
  Restart();
  ASSERT_TRUE(PumpIdle());
  ASSERT_EQ(net->userId, id);
  bool admin = false;
  net->IsAdmin([&](bool ok) { admin = ok; });
  ASSERT_TRUE(PumpIdle());
  EXPECT_TRUE(admin);

  LevelModel level;
  level.level = 7;
  level.map = 3;
  level.mission = MissionType::MakeNumber;
  level.targetNumber = 64;
  level.targetCount = 2;
  level.blockRange = {2, 4, 8};
  level.nextNumbers = {2, 2, 4};
  level.cells = {CellModel{0, 0, 0, false, CellType::Fixed}, CellModel{1, 0, 16, false, CellType::None}};
  bool saved = false;
  net->SaveStage(7, level, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(PumpIdle());
  EXPECT_TRUE(saved);
  std::optional<LevelModel> loaded;
  bool loadOk = false;
  net->LoadStage(7, [&](bool ok, std::optional<LevelModel> model) {
    loadOk = ok;
    loaded = std::move(model);
  });
  ASSERT_TRUE(PumpIdle());
  EXPECT_TRUE(loadOk);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, level);

  // A level the server never stored, and a record the server refuses.
  bool missing = true;
  net->LoadStage(8, [&](bool ok, std::optional<LevelModel> model) { missing = ok || model.has_value(); });
  LevelModel bad = level;
  bad.level = 9;
  bad.cells = {CellModel{7, 0, 3, false, CellType::None}};
  bool badSaved = true;
  net->SaveStage(9, bad, [&](bool ok) { badSaved = ok; });
  ASSERT_TRUE(PumpIdle());
  EXPECT_FALSE(missing);
  EXPECT_FALSE(badSaved);
  EXPECT_TRUE(LogHas("/Editor/SaveStage: refused with status"));

  // The developer fetch writes every stored level into the level folder under the working folder.
  TempFolder work("voltara_levels");
  std::filesystem::create_directories(work.path() + "/assets/Resources/Levels");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work.path());
  net->FetchLocalLevels();
  const bool idle = PumpIdle();
  std::filesystem::current_path(before);
  ASSERT_TRUE(idle);
  std::ifstream file(work.path() + "/assets/Resources/Levels/level_7.txt");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(LevelModel::FromText(text.str()), level);
  EXPECT_EQ(Indicator::Instance()->Message(), "1 Levels Loaded!");
}

}  // namespace
}  // namespace network_test
