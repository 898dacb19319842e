// The endless game's save, death, revive and popups played through the scene on the virtual
// clock: the death sequence with the top-score and revive popups, revive prices up to the result,
// saved games that must not be restored, the start and share popups, the board picture, and a
// game that survives its process being killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "endless_fixture.h"
#include "engine/animator.h"
#include "engine/renderer.h"
#include "play_field/FailPopup.h"
#include "play_field/GameConsole.h"
#include "play_field/PlayFieldScenes.h"
#include "play_field/PlayModel.h"
#include "play_field/SharePopup.h"
#include "play_field/SoloGameScene.h"
#include "play_field/TopScorePopup.h"
#include "services/ConfigManager.h"
#include "tests/support/BoardSetup.h"

namespace {

using endless_test::EndlessFixture;

using Rows = std::vector<std::vector<int>>;  // bottom row first

class EndlessFlowTest : public EndlessFixture {
 protected:
  void SetUp() override {
    EndlessFixture::SetUp();
    ConfigManager::UseFile("");
    RegisterPlayFieldTemplates();
    RegisterPlayFieldScenes();
  }

  SoloGameScene* Current() { return dynamic_cast<SoloGameScene*>(BaseGameScene::Current()); }
  // Loads "Game" and waits for the start popup or the restored game behind tap-to-play.
  SoloGameScene* OpenGame() {
    EXPECT_TRUE(eng::Engine::Get().LoadSceneNow(Define::SCENE_GAME));
    scene = Current();
    Seconds(1.6);
    return scene;
  }
  // Through the start popup into play.
  SoloGameScene* StartNewGame() {
    OpenGame();
    if (!Click(Find("StartPopup"), "btnStart")) ADD_FAILURE() << "no start popup";
    for (int i = 0; i < 600 && scene->GetGameState() != GameState::Playing; ++i) Frames(1);
    Seconds(0.3);
    EXPECT_EQ(scene->GetGameState(), GameState::Playing);
    return scene;
  }
  void Setup(const std::vector<Put>& puts) { PlaceBlocks(scene, puts); }
  // Drops the falling block (as `number`) into a lane and waits for the chain to end.
  void Drop(int lane, int number) {
    ASSERT_NE(scene->newBlock, nullptr);
    scene->newBlock->SetNumber(number);
    ASSERT_TRUE(LaneEvent(lane, "release"));
    Frames(1);
    for (int i = 0; i < 600 && scene->IsFiring(); ++i) Frames(1);
    Seconds(0.3);
  }
  // Fills lane 0 up to row 4 without merges and drops one more block on it: the game is lost.
  void LoseGame() {
    std::vector<Put> column;
    for (int y = 0; y < 5; ++y) column.push_back({0, y, y % 2 ? 4 : 2});
    Setup(column);
    Drop(0, 8);
    ASSERT_EQ(scene->GetGameState(), GameState::Die);
    Frames(3);  // the board picture is taken, then the popups open
  }
  static Rows Board() {
    Rows rows;
    const nlohmann::ordered_json state = GameStateJson();
    if (state.is_object()) {
      for (const auto& row : state["board"]) rows.push_back(row.get<std::vector<int>>());
    }
    if (rows.size() != 6) ADD_FAILURE() << "no game board: " << state.dump();
    rows.resize(6, std::vector<int>(5, -1));
    return rows;
  }
  static std::optional<PlayModel> Saved() {
    const std::string text = eng::Prefs().GetString(Define::GAME_STATUS);
    if (text.empty()) return std::nullopt;
    return PlayModel::Parse(text);
  }
  template <class T>
  T* Popup(const char* name) {
    return dynamic_cast<T*>(Find(name));
  }

  SoloGameScene* scene = nullptr;
};

TEST_F(EndlessFlowTest, ANewBestScoreIsRewardedOncePerVisitAndRevivesContinue) {
  SetCoin(1000);
  StartNewGame();
  scene->score = 500;
  LoseGame();
  EXPECT_EQ(GameData::Instance()->TopScore(), 500);
  std::optional<PlayModel> saved = Saved();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->isLive) << "the death sequence saves the game as over";
  EXPECT_TRUE(scene->gameOver->ActiveSelf());

  // The top-score popup comes first, with its reward, and leads to the revive offer.
  auto* top = Popup<TopScorePopup>("TopScorePopup");
  ASSERT_NE(top, nullptr);
  EXPECT_FALSE(top->isNonReward);
  EXPECT_EQ(top->iconCoin.Get(), scene->iconCoin);
  EXPECT_EQ(Find("DiePopup"), nullptr);
  Seconds(1.05);
  ASSERT_TRUE(Click(top, "btnClaim"));
  EXPECT_EQ(Coin(), 1050);
  Seconds(1.05);
  auto* revive = Popup<DiePopup>("DiePopup");
  ASSERT_NE(revive, nullptr);
  EXPECT_EQ(revive->txtScore->GetText(), "500");
  EXPECT_EQ(revive->continuePrice, 100);

  // Continue for 100 coins: the top rows go, the game waits behind tap-to-play.
  ASSERT_TRUE(Click(revive, "btnContinueWithCoin"));
  EXPECT_EQ(Coin(), 950);
  Seconds(1.5);
  EXPECT_EQ(scene->continueCount, 1);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_FALSE(scene->gameOver->ActiveSelf());
  EXPECT_EQ(Board()[3], std::vector<int>(5, 0));
  saved = Saved();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->isLive) << "the next new block saves the game as live again";
  EXPECT_EQ(saved->continueCount, 1);
  scene->OnClickResume();
  ASSERT_EQ(scene->GetGameState(), GameState::Playing);

  // A better score after the revive: the popup again, but without a reward this time.
  for (int y = 0; y < 6; ++y) {
    if (Cell* c = scene->GetCell(0, y); c->block) scene->RemoveBlock(c);
  }
  Frames(1);
  scene->score = 900;
  LoseGame();
  top = Popup<TopScorePopup>("TopScorePopup");
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->isNonReward);
  Seconds(1.05);
  EXPECT_FALSE(top->btnClaim->ActiveSelf());
  ASSERT_TRUE(Click(top, "btnClose"));
  Seconds(1.05);
  EXPECT_EQ(Coin(), 950);
  revive = Popup<DiePopup>("DiePopup");
  ASSERT_NE(revive, nullptr);
  EXPECT_EQ(revive->continuePrice, 200);

  // Giving up: the saved game goes and the result popup shows the score as the new best.
  ASSERT_TRUE(Click(revive, "btnClose"));
  Frames(1);
  EXPECT_FALSE(eng::Prefs().HasKey(Define::GAME_STATUS));
  auto* fail = Popup<FailPopup>("FailPopup");
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->txtScore->GetText(), "900");
  EXPECT_TRUE(fail->bestScore->ActiveSelf());
}

TEST_F(EndlessFlowTest, RevivesRiseToALastContinueThenTheResultComesAtOnce) {
  GameData::Instance()->SetTopScore(100000);  // no top-score popup in the way
  struct Case {
    int continueCount;
    bool revive;  // the revive popup (else the result popup)
    int price;
    bool video;
  };
  const Case cases[] = {{2, true, 500, true}, {3, true, 1000, false}, {4, false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.continueCount);
    StartNewGame();
    scene->continueCount = c.continueCount;
    LoseGame();
    auto* revive = Popup<DiePopup>("DiePopup");
    EXPECT_EQ(revive != nullptr, c.revive);
    EXPECT_EQ(Popup<FailPopup>("FailPopup") != nullptr, !c.revive);
    if (revive) {
      EXPECT_EQ(revive->continuePrice, c.price);
      EXPECT_EQ(revive->btnRewardAds->ActiveSelf(), c.video);
    }
    eng::Engine::Get().LoadSceneNow(Define::SCENE_GAME);  // leave this game
    Frames(1);
  }
}

TEST_F(EndlessFlowTest, ARevivePaidByVideoContinuesTheGame) {
  GameData::Instance()->SetTopScore(100000);
  AdsReady("reward");
  SetCoin(0);
  StartNewGame();
  LoseGame();
  auto* revive = Popup<DiePopup>("DiePopup");
  ASSERT_NE(revive, nullptr);
  ASSERT_TRUE(Click(revive, "btnRewardAds"));
  AfterVideo();
  EXPECT_EQ(scene->continueCount, 1);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_EQ(EventCount("Reward_Endless_Continue"), 1);
  EXPECT_EQ(Coin(), 0);
}

TEST_F(EndlessFlowTest, SavedGamesThatMustNotBeContinuedStartANewGame) {
  PlayModel live;
  live.cells = {{1, 0, 8, false, CellType::None}};
  live.nextBlock = 4;
  PlayModel over = live;
  over.isLive = false;
  struct Case {
    const char* what;
    std::string text;
    bool restart;
    const char* log;  // expected in the log, or empty
    const char* intro;
  };
  const Case cases[] = {
      {"over", over.ToJsonText(), false, "", "GAME UI Start"},
      {"restart", live.ToJsonText(), true, "", "GAME UI Restart"},
      {"not JSON", "{\"isLive\":true,", false, "not JSON", "GAME UI Start"},
      {"cell off the board", R"({"isLive":true,"cells":[{"x":7,"y":0,"blockNumber":8,"hasCoin":false,"cellType":"None"}],)"
                             R"("nextBlock":4,"score":0,"maxNumber":8,"speed":12,"selectedLane":2,"isPreviewEnabled":false,)"
                             R"("continueCount":0})",
       false, "off the board", "GAME UI Start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::logsink::Clear();
    eng::Prefs().SetString(Define::GAME_STATUS, c.text);
    GameData::Instance()->isRestart = c.restart;
    OpenGame();
    EXPECT_FALSE(scene->isStatusLoaded);
    EXPECT_FALSE(eng::Prefs().HasKey(Define::GAME_STATUS));
    EXPECT_NE(Find("StartPopup"), nullptr);
    EXPECT_EQ(Board(), Rows(6, std::vector<int>(5, 0)));
    EXPECT_FALSE(GameData::Instance()->isRestart);
    EXPECT_EQ(scene->animGameUI->GetAnimator()->CurrentState(), c.intro);
    if (*c.log) {
      EXPECT_TRUE(LogHas(c.log));
    }
  }
}

TEST_F(EndlessFlowTest, TheStartPopupStartsTheGameWithItsOptions) {
  GameData::Instance()->SetPlayCount(3);
  SetCoin(500);
  OpenGame();
  auto* start = Popup<StartPopup>("StartPopup");
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(Click(start, "coin512"));
  ASSERT_TRUE(Click(start, "coinPreview"));
  EXPECT_EQ(Coin(), 300);
  ASSERT_TRUE(Click(start, "btnStart"));
  Seconds(0.5);
  EXPECT_EQ(Find("StartPopup"), nullptr);
  EXPECT_TRUE(scene->isPreviewEnabled);
  Seconds(2);  // the 512 is held back while "512 Appear" plays
  ASSERT_NE(scene->newBlock, nullptr);
  EXPECT_EQ(scene->newBlock->Number(), 512);
  EXPECT_EQ(scene->GetGameState(), GameState::Playing);
  EXPECT_EQ(GameData::Instance()->PlayCount(), 4);
  EXPECT_EQ(scene->txtCoin->GetText(), "300");
}

TEST_F(EndlessFlowTest, ANewHighestNumberOpensTheSharePopupAt1024And2048) {
  SetCoin(0);
  StartNewGame();
  struct Step {
    std::vector<Put> setup;
    int lane, fired;
    int reward;  // 0: no popup
  };
  const Step steps[] = {
      {{{0, 0, 512}}, 0, 512, 10},   // the first 1024
      {{{3, 0, 512}}, 3, 512, 0},    // a second 1024 is no new maximum
      {{}, 3, 1024, 20},             // 2048
  };
  int coins = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.fired * 2);
    Setup(s.setup);
    Drop(s.lane, s.fired);
    auto* share = Popup<SharePopup>("SharePopup");
    EXPECT_EQ(share != nullptr, s.reward > 0);
    if (!share) continue;
    EXPECT_EQ(scene->GetGameState(), GameState::Pause);
    EXPECT_EQ(share->rewardCoin, s.reward);
    EXPECT_EQ(share->txtCoin.Get(), scene->txtCoin);
    ASSERT_TRUE(Click(share, "btnClaim"));
    coins += s.reward;
    Seconds(1.7);
    EXPECT_EQ(Find("SharePopup"), nullptr);
    EXPECT_TRUE(scene->tapToPlay->ActiveSelf()) << "closing it leaves the game behind tap-to-play";
    scene->OnClickResume();
    Seconds(2);
  }
  EXPECT_EQ(Coin(), coins);
  EXPECT_EQ(scene->maxNumber, 2048);
}

TEST_F(EndlessFlowTest, TheLostBoardIsSavedAsThePictureOfTheResult) {
  auto renderer = eng::Renderer::CreateOffscreen(750, 1334);
  eng::Engine::Get().SetRenderer(renderer.get());
  eng::Engine::Get().renderEveryFrame = false;  // drawn only for the capture
  GameData::Instance()->SetTopScore(100000);
  StartNewGame();
  LoseGame();
  const std::string path = LumNative::Instance()->ImagePath("screenshot");
  ASSERT_TRUE(std::filesystem::exists(path));
  SDL_Surface* picture = IMG_Load(path.c_str());
  ASSERT_NE(picture, nullptr);
  const eng::Vec2 area = scene->screenshotArea->RectSize();
  EXPECT_EQ(picture->w, static_cast<int>(area.x));
  EXPECT_EQ(picture->h, static_cast<int>(area.y));
  SDL_FreeSurface(picture);
  ASSERT_TRUE(Click(Find("DiePopup"), "btnClose"));
  Frames(2);
  auto* fail = Popup<FailPopup>("FailPopup");
  ASSERT_NE(fail, nullptr);
  ASSERT_NE(fail->imgScreenshot->sprite, nullptr);
  EXPECT_EQ(fail->imgScreenshot->sprite->Width(), static_cast<int>(area.x));
  eng::Engine::Get().SetRenderer(nullptr);
}

// A game played in a child process that is killed mid-fall resumes, in a fresh engine on the same
// data folder, from the last record the child saved.
TEST_F(EndlessFlowTest, AGameSurvivesItsProcessBeingKilled) {
  eng::Prefs().Close();
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFd[0]);
    // The child: the game on the shared folder, three new blocks and a merge, then it stands
    // mid-fall until it is killed. A child that cannot play exits, which the parent reports.
    if (!eng::Prefs().Open(data.path())) _exit(3);
    GameData::Instance()->SetPlayCount(5);
    StartNewGame();
    if (!scene || scene->GetGameState() != GameState::Playing) _exit(4);
    Setup({{1, 0, 8}, {3, 0, 2}});
    scene->GetCell(3, 0)->block->AddCoin();
    Drop(1, 8);   // 8 + 8 = 16 in lane 1
    Drop(3, 32);
    Drop(4, 64);
    Frames(60);   // the fourth block sinks for a second, far from landing
    eng::Prefs().WaitForBackgroundWrite();  // the writer thread's last commit is done
    const std::string record = eng::Prefs().GetString(Define::GAME_STATUS);
    const std::string message = record + "\n";
    if (write(pipeFd[1], message.data(), message.size()) != static_cast<ssize_t>(message.size())) _exit(2);
    for (;;) pause();
  }
  close(pipeFd[1]);
  std::string record;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) {
    record.append(buf, static_cast<size_t>(n));
    if (record.find('\n') != std::string::npos) break;
  }
  close(pipeFd[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own: " << status;
  ASSERT_FALSE(record.empty());
  record.pop_back();
  std::optional<PlayModel> expected = PlayModel::Parse(record);
  ASSERT_TRUE(expected) << record;
  EXPECT_TRUE(expected->isLive);
  EXPECT_EQ(expected->score, 16);

  // A fresh engine on the same folder finds exactly that record and plays on from it.
  eng::Engine::Reset();
  LumSingletonSlots::ClearAll();
  RegisterPlayFieldScenes();
  ASSERT_TRUE(eng::Prefs().Open(data.path()));
  EXPECT_EQ(eng::Prefs().GetString(Define::GAME_STATUS), record);
  // The merge's counters were saved with the block that followed it.
  EXPECT_EQ(GameData::Instance()->GetBlockCount(16), 1);
  EXPECT_EQ(GameData::Instance()->GetBingoBlockCount(16), 1);
  OpenGame();
  ASSERT_TRUE(scene->isStatusLoaded);
  Rows want(6, std::vector<int>(5, 0));
  for (const CellModel& c : expected->cells) want[static_cast<size_t>(c.y)][static_cast<size_t>(c.x)] = c.blockNumber;
  EXPECT_EQ(Board(), want);
  ASSERT_NE(scene->GetCell(3, 0)->block, nullptr);
  EXPECT_TRUE(scene->GetCell(3, 0)->block->HasCoin());
  EXPECT_TRUE(scene->hasPiggyCoinBlock);
  EXPECT_EQ(scene->score, expected->score);
  EXPECT_EQ(scene->selectedLane, expected->selectedLane);
  ASSERT_NE(scene->newBlock, nullptr);
  EXPECT_EQ(scene->newBlock->Number(), expected->nextBlock) << "the falling block starts again from the top";
  scene->OnClickResume();
  ASSERT_EQ(scene->GetGameState(), GameState::Playing);
  Drop(0, 4);
  EXPECT_EQ(Board()[0][0], 4);
  std::optional<PlayModel> after = Saved();
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->isLive);
  EXPECT_EQ(after->cells.size(), expected->cells.size() + 1);
}

}  // namespace
