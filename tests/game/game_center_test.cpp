// The games service: the sign-in at start by its outcome and the stored failure flag, the name a
// "GUEST" adopts on the game server, the two service screens and score reports.
#include "services/GameCenterManager.h"

#include "network_fixture.h"
#include "platform/PlayGamesOverlay.h"
#include "protocol/LeaderboardModel.h"
#include "tests/support/LogLines.h"
#include "tests/support/ServerProcess.h"

namespace network_test {
namespace {

class GameCenterTest : public NetworkFixture {
 protected:
  // Creates the service with this account and outcome, and lets its sign-in answer.
  GameCenterManager* StartService(const std::string& account, const std::string& outcome) {
    DeploymentSettings settings = Define::Settings();
    settings.playGamesAccount = account;
    settings.playGamesSignIn = outcome;
    settings.leaderboardId = "CgkI_test_board";
    Define::SetSettings(settings);
    GameCenterManager* games = GameCenterManager::Instance();
    for (int i = 0; i < 5; ++i) eng::Engine::Get().Frame(kFrame);
    return games;
  }
  static int FailFlag() { return eng::Prefs().GetInt(Define::GAME_CENTER_FAIL, -1); }
};

TEST_F(GameCenterTest, SignInAtStartFollowsTheOutcomeAndTheStoredFailure) {
  struct Case {
    const char* outcome;
    int storedFlag;     // -1: never stored
    bool asks;          // a sign-in is attempted at start
    bool signedIn;
    int flagAfter;
  };
  const Case cases[] = {
      {"success", -1, true, true, 0},
      {"cancel", -1, true, false, 1},
      {"fail", 0, true, false, 1},
      {"success", 1, false, false, 1},  // the last attempt failed: no dialog at start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outcome) + " stored " + std::to_string(c.storedFlag));
    eng::Prefs().OpenInMemory();
    if (c.storedFlag >= 0) eng::Prefs().SetInt(Define::GAME_CENTER_FAIL, c.storedFlag);
    GameCenterManager* games = StartService("Nova", c.outcome);
    ASSERT_NE(games->StandIn(), nullptr);
    EXPECT_TRUE(games->StandIn()->IsActivated());
    EXPECT_EQ(games->StandIn()->SignInAttempts(), c.asks ? 1 : 0);
    EXPECT_EQ(games->IsSignedIn(), c.signedIn);
    EXPECT_EQ(games->UserName(), c.signedIn ? "Nova" : "");
    EXPECT_EQ(FailFlag(), c.flagAfter);
    games->Destroy();
    eng::Engine::Get().Frame(kFrame);
    LumSingletonSlots::ClearAll();
  }
}

TEST_F(GameCenterTest, ScreensSignInFirstAndTheLeaderboardListsReportedScores) {
  eng::Prefs().SetInt(Define::GAME_CENTER_FAIL, 1);
  GameCenterManager* games = StartService("Nova", "cancel");
  StandInPlayGamesSdk* standIn = games->StandIn();

  games->ReportLeaderboardScore(500);  // not signed in: nothing is reported
  games->ShowLeaderBoard();
  for (int i = 0; i < 3; ++i) eng::Engine::Get().Frame(kFrame);
  EXPECT_TRUE(LogHas("Social not authenticated"));
  EXPECT_TRUE(LogHas("Failed to authenticate"));
  EXPECT_EQ(standIn->ShownScreen(), "");
  EXPECT_EQ(FailFlag(), 1);

  standIn->SetOutcome(StandInPlayGamesSdk::Outcome::Success);
  games->ShowAchievement();
  for (int i = 0; i < 3; ++i) eng::Engine::Get().Frame(kFrame);
  EXPECT_EQ(standIn->ShownScreen(), "achievements");
  EXPECT_EQ(FailFlag(), 0) << "a manual sign-in clears the failure";

  games->ReportLeaderboardScore(1200);
  games->ReportLeaderboardScore(4800);
  ASSERT_EQ(standIn->Reports().size(), 2u);
  EXPECT_EQ(standIn->Reports()[0].leaderboardId, "CgkI_test_board");

  games->ShowLeaderBoard();  // signed in: at once, replacing the achievements
  eng::Engine::Get().Frame(kFrame);
  EXPECT_EQ(standIn->ShownScreen(), "leaderboard");
  auto* overlay = eng::Engine::Get().PersistentRoot()->FindComponent<PlayGamesOverlay>();
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->Rows().size(), 2u);
  EXPECT_EQ(overlay->Rows()[0].score, 4800);
  EXPECT_EQ(overlay->Rows()[0].name, "Nova");
  EXPECT_EQ(LogCount("Authenticated, checking achievements"), 0) << "the second screen needed no sign-in";

  overlay->OnClickClose();
  eng::Engine::Get().Frame(kFrame);
  EXPECT_EQ(standIn->ShownScreen(), "");
}

// Against the real server: a player still called "GUEST" takes the account's name there; one who
// chose a name keeps it.
TEST_F(GameCenterTest, AGuestTakesTheAccountNameOnTheServer) {
  ServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "chosen name" : "guest");
    eng::Prefs().OpenInMemory();
    Restart();
    if (chosen) GameData::Instance()->SetNickName("Pixel");
    eng::Device().uniqueId = chosen ? "0123456789abcdef0123456789abcdef" : "fedcba9876543210fedcba9876543210";
    StartApp(server.url());
    ASSERT_TRUE(PumpUntil([this] { return net->isLoggedIn; }));
    ASSERT_TRUE(PumpIdle());
    net->PostBestScore(2048);
    ASSERT_TRUE(PumpIdle());

    StartService("Nova Star", "success");
    ASSERT_TRUE(PumpIdle());
    EXPECT_EQ(GameData::Instance()->NickName(), chosen ? "Pixel" : "Nova Star");

    bool answered = false;
    std::optional<std::vector<proto::LeaderboardModel>> board;
    net->GetLeaderboard([&](std::optional<std::vector<proto::LeaderboardModel>> rows) {
      answered = true;
      board = std::move(rows);
    });
    ASSERT_TRUE(PumpUntil([&answered] { return answered; }));
    ASSERT_TRUE(board.has_value());
    bool found = false;
    for (const proto::LeaderboardModel& row : *board) found |= row.name == (chosen ? "Pixel" : "Nova Star");
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace network_test
