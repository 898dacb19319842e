/*
 * Checks that player data is written under fixed keys with the right defaults and limits, that
 * date ticks convert correctly, and that deployment settings survive bad input. GameData reads its
 * numbers and switches from the key store on every call, so the tests compare its getters with
 * eng::Prefs() directly and also change keys behind its back. Most of the tests run on an
 * in-memory store; those that need real files make a temporary folder and remove it afterwards.
 * The hooks, the coin event and the settings are static, so the fixtures reset them before and
 * after each test.
 */
#include "player/GameData.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/random.h"
#include "player/Define.h"

namespace fs = std::filesystem;

namespace {

// The hooks and the coin event are static and may hold callbacks that refer to a test's local
// variables, so they are emptied on both sides of a test.
class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    // An in-memory store starts empty and keeps the tests away from a real save.
    eng::Prefs().OpenInMemory();
    GameData::GamesServiceUserName() = nullptr;
    GameData::OnMusicVolume() = nullptr;
    GameData::OnEffectVolume() = nullptr;
    GameData::OnCoinValueChanged.Clear();
    // Fetched last, after the engine has been reset, so the pointer belongs to the new engine and
    // not to one already torn down.
    data = GameData::Instance();
  }
  void TearDown() override {
    GameData::GamesServiceUserName() = nullptr;
    GameData::OnMusicVolume() = nullptr;
    GameData::OnEffectVolume() = nullptr;
    GameData::OnCoinValueChanged.Clear();
    // The engine goes last, when no callback of the finished test is left that its shutdown could
    // reach.
    eng::Engine::Shutdown();
  }
  GameData* data = nullptr;
};

TEST_F(GameDataTest, FreshInstallReadsTheDefaults) {
  EXPECT_EQ(data->Coin(), 500);
  EXPECT_EQ(data->Hammer(), 3);
  EXPECT_EQ(data->RocketH(), 3);
  EXPECT_EQ(data->RocketV(), 3);
  EXPECT_EQ(data->Freeze(), 3);
  EXPECT_EQ(data->Stage(), 1);
  EXPECT_EQ(data->BingoLevel(), 1);
  EXPECT_TRUE(data->IsMusicOn());
  EXPECT_TRUE(data->IsSoundFxOn());
  EXPECT_TRUE(data->IsVibrationOn());
  EXPECT_FALSE(data->IsSB());
  EXPECT_EQ(data->TopScore(), 0);
  EXPECT_EQ(data->DailyBonusCount(), 0);
  EXPECT_EQ(data->Platform(), "Google");
  EXPECT_EQ(data->gameMode, GameMode::Solo);
  EXPECT_FALSE(data->isRestart);
  EXPECT_EQ(data->playingLevel, 0);
  // Reading defaults stores nothing (except the lazily created values, read separately).
  EXPECT_TRUE(eng::Prefs().Keys().empty());
}

// Every persisted int property: its key, and whether writes clamp at zero.
TEST_F(GameDataTest, IntPropertiesWriteTheirKeys) {
  // The setters and getters are plain function pointers; lambdas without captures convert to them,
  // so one table can cover every property.
  struct Case {
    const char* key;
    void (*set)(GameData&, int);
    int (*get)(const GameData&);
    bool clamps;
  };
// Builds both accessor names from one word: Coin gives SetCoin for writing and Coin for reading.
#define PROP(key, name, clamps) \
  {key, [](GameData& d, int v) { d.Set##name(v); }, [](const GameData& d) { return d.name(); }, clamps}
  // Only the coins and the four items stop at zero. The other numbers are stored as given, even
  // when negative.
  const Case cases[] = {
      PROP("COIN", Coin, true),
      PROP("HAMMER", Hammer, true),
      PROP("ROCKET_H", RocketH, true),
      PROP("ROCKET_V", RocketV, true),
      PROP("FREEZE", Freeze, true),
      PROP("STAGE", Stage, false),
      PROP("EXP", Exp, false),
      PROP("TOP_SCORE", TopScore, false),
      PROP("RANK", Rank, false),
      PROP("PLAY_COUNT", PlayCount, false),
      PROP("CONSUME_HAMMER", ConsumeHammer, false),
      PROP("CONSUME_PREVIEW", ConsumePreview, false),
      PROP("CONSUME_512", Consume512, false),
      PROP("BINGO_LEVEL", BingoLevel, false),
      PROP("DAILY_BONUS_COUNT", DailyBonusCount, false),
  };
#undef PROP
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    c.set(*data, 42);
    // The default of -1 tells a missing key from a stored value, so a misspelled key cannot pass.
    EXPECT_EQ(eng::Prefs().GetInt(c.key, -1), 42);
    EXPECT_EQ(c.get(*data), 42);
    // A value written behind the store's back is seen at once: nothing is cached.
    eng::Prefs().SetInt(c.key, 7);
    EXPECT_EQ(c.get(*data), 7);
    // A write of -30 reads back as 0 for the clamped properties and as -30 for the rest.
    c.set(*data, -30);
    EXPECT_EQ(c.get(*data), c.clamps ? 0 : -30);
  }
}

TEST_F(GameDataTest, BoolsAreOneOrZeroAndOnlyOneIsTrue) {
  struct Case {
    const char* key;
    void (*set)(GameData&, bool);
    bool (*get)(const GameData&);
  };
#define PROP(key, name) {key, [](GameData& d, bool v) { d.Set##name(v); }, [](const GameData& d) { return d.name(); }}
  const Case cases[] = {
      PROP("IsMusicOn", IsMusicOn),
      PROP("IsSoundFxOn", IsSoundFxOn),
      PROP("IsVibrationOn", IsVibrationOn),
      PROP("issb", IsSB),
  };
#undef PROP
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    c.set(*data, true);
    // The raw number is checked as well, since the getter alone would not show how true is stored.
    EXPECT_EQ(eng::Prefs().GetInt(c.key, -1), 1);
    EXPECT_TRUE(c.get(*data));
    c.set(*data, false);
    EXPECT_EQ(eng::Prefs().GetInt(c.key, -1), 0);
    EXPECT_FALSE(c.get(*data));
    eng::Prefs().SetInt(c.key, 2);  // anything but 1 reads as false
    EXPECT_FALSE(c.get(*data));
  }
}

TEST_F(GameDataTest, CoinWriteClampsAndAlwaysRaisesTheEvent) {
  int raised = 0;
  int seen = -1;
  // The event carries no value, so a listener reads the balance itself and depends on the new one
  // being stored first.
  GameData::OnCoinValueChanged.Subscribe([&] {
    ++raised;
    seen = GameData::Instance()->Coin();  // the new value is stored before the event
  });
  data->SetCoin(-30);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(eng::Prefs().GetInt("COIN", -1), 0);
  data->SetCoin(0);  // no change still raises
  EXPECT_EQ(raised, 2);
  data->SetHammer(-1);  // item writes raise nothing
  EXPECT_EQ(raised, 2);
}

TEST_F(GameDataTest, SoundSwitchesSetTheVolumesAtOnce) {
  std::vector<float> music, effects;
  GameData::OnMusicVolume() = [&](float v) { music.push_back(v); };
  GameData::OnEffectVolume() = [&](float v) { effects.push_back(v); };
  data->SetIsMusicOn(false);
  data->SetIsSoundFxOn(false);
  data->SetIsMusicOn(true);
  data->SetIsVibrationOn(false);
  // Music got 0 and then 1, effects a single 0. The vibration switch reaches neither hook.
  EXPECT_EQ(music, (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(effects, (std::vector<float>{0.0f}));
  GameData::OnMusicVolume() = nullptr;
  data->SetIsMusicOn(false);  // without a player it only stores
  EXPECT_FALSE(data->IsMusicOn());
}

TEST_F(GameDataTest, AvatarIsDrawnOnceAndKept) {
  for (uint64_t seed : {1u, 2u, 3u, 99u}) {
    // A new store has no avatar yet, so the next read draws one with the new seed.
    eng::Prefs().OpenInMemory();
    eng::Rng().Seed(seed);
    int first = data->Avatar();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 29);
    // The first read also stores the draw; without that, the player's picture would change with
    // every read.
    EXPECT_EQ(eng::Prefs().GetInt("AVATAR", -1), first);
    EXPECT_EQ(data->Avatar(), first);
  }
  data->SetAvatar(12);
  EXPECT_EQ(data->Avatar(), 12);
}

TEST_F(GameDataTest, NickNameComesFromTheGamesServiceOrIsGuest) {
  EXPECT_EQ(data->NickName(), "GUEST");
  // Reading the name also stores it, so the fallback is kept just like a chosen name.
  EXPECT_EQ(eng::Prefs().GetString("RANK_USER_NAME"), "GUEST");

  // Emptying the store drops the saved name; otherwise the service would not be asked again.
  eng::Prefs().OpenInMemory();
  GameData::GamesServiceUserName() = [] { return std::string(); };  // signed in, no name
  EXPECT_EQ(data->NickName(), "GUEST");

  eng::Prefs().OpenInMemory();
  GameData::GamesServiceUserName() = [] { return std::string("Nova"); };
  EXPECT_EQ(data->NickName(), "Nova");
  GameData::GamesServiceUserName() = [] { return std::string("Other"); };
  EXPECT_EQ(data->NickName(), "Nova");  // stored on first read only
  data->SetNickName("Renamed");
  EXPECT_EQ(data->NickName(), "Renamed");
}

TEST_F(GameDataTest, DailyBonusDayStartsAtLocalMidnightAndRoundTrips) {
  int64_t first = data->DailyBonusDay();
  EXPECT_EQ(first, Ticks::TodayLocalMidnight());
  // One day is 86,400 seconds of 10,000,000 ticks. The remainder is 0 in any time zone because the
  // ticks count the local calendar date, not the moment in UTC.
  EXPECT_EQ(first % (864'000'000'000LL), 0);
  EXPECT_EQ(eng::Prefs().GetString("DAILY_BONUS_DAY"), std::to_string(first));

  // 2024-02-29 00:00 is 638447616000000000 ticks.
  const int64_t leapDay = Ticks::FromLocalDate(2024, 2, 29);
  // That is 738,944 whole days after 1 January of the year 1, times 864,000,000,000 ticks.
  EXPECT_EQ(leapDay, 638447616000000000LL);
  data->SetDailyBonusDay(leapDay);
  EXPECT_EQ(eng::Prefs().GetString("DAILY_BONUS_DAY"), "638447616000000000");
  EXPECT_EQ(data->DailyBonusDay(), leapDay);

  // Unreadable text falls back to today and leaves a log line. The log is cleared first, so the
  // line can only come from this read.
  eng::Prefs().SetString("DAILY_BONUS_DAY", "not a number");
  eng::logsink::Clear();
  EXPECT_EQ(data->DailyBonusDay(), Ticks::TodayLocalMidnight());
  EXPECT_FALSE(eng::logsink::All().empty());
}

TEST(TicksTest, ConversionsAgreeWithTheCalendar) {
  // The Unix epoch lies 719,162 days after tick 0.
  EXPECT_EQ(Ticks::FromUnixSeconds(0), 621355968000000000LL);
  EXPECT_EQ(Ticks::ToUnixSeconds(621355968000000000LL), 0);
  // One tick before the epoch belongs to second -1; plain integer division would round it up to 0.
  EXPECT_EQ(Ticks::ToUnixSeconds(621355968000000000LL - 1), -1);  // floors before 1970
  EXPECT_EQ(Ticks::FromLocalDate(1, 1, 1), 0);
  EXPECT_EQ(Ticks::FromLocalDate(1970, 1, 1), 621355968000000000LL);
  int64_t now = Ticks::UtcNow();
  EXPECT_LE(Ticks::UtcToday(), now);
  EXPECT_GT(Ticks::UtcToday() + 864'000'000'000LL, now);
  EXPECT_EQ(Ticks::UtcToday() % 864'000'000'000LL, 0);
  // The two clocks are read one after the other, so a few seconds of difference are allowed.
  EXPECT_NEAR(static_cast<double>(Ticks::ToUnixSeconds(now)), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST_F(GameDataTest, BlockCountersAndBingoReset) {
  // One call raises two counters: the all-time one and the bingo one, which can be cleared on its
  // own.
  data->IncreaseBlockCount(2048);
  data->IncreaseBlockCount(2048);
  EXPECT_EQ(eng::Prefs().GetInt("BLOCK_COUNT_2048"), 2);
  EXPECT_EQ(eng::Prefs().GetInt("BINGO_COUNT_2048"), 2);
  EXPECT_EQ(data->GetBlockCount(2048), 2);
  EXPECT_EQ(data->GetBingoBlockCount(2048), 2);
  EXPECT_EQ(data->GetBlockCount(1024), 0);

  // Adds blocks at both ends of the cleared range and two above it, so a reset that reaches too
  // far or not far enough shows.
  for (int n : {2, 4096, 8192, 16384}) data->IncreaseBlockCount(n);
  data->DeleteBingoBlockCounts();
  EXPECT_EQ(data->GetBingoBlockCount(2048), 0);
  EXPECT_EQ(data->GetBingoBlockCount(2), 0);
  EXPECT_EQ(data->GetBingoBlockCount(4096), 0);
  // The keys are removed and not just set to zero.
  EXPECT_FALSE(eng::Prefs().HasKey("BINGO_COUNT_2048"));
  // Only 2 ... 4096 are cleared; the all-time counters stay.
  EXPECT_EQ(data->GetBingoBlockCount(8192), 1);
  EXPECT_EQ(data->GetBingoBlockCount(16384), 1);
  EXPECT_EQ(data->GetBlockCount(2048), 2);
  EXPECT_EQ(data->GetBlockCount(2), 1);
}

TEST_F(GameDataTest, BlockCountersStopAtTheIntLimit) {
  eng::Prefs().SetInt("BLOCK_COUNT_1024", INT_MAX);
  // The first increase reaches the limit and the second has to stay there. Going past it would
  // overflow a signed int, which is undefined in C++.
  eng::Prefs().SetInt("BINGO_COUNT_1024", INT_MAX - 1);
  data->IncreaseBlockCount(1024);
  data->IncreaseBlockCount(1024);
  EXPECT_EQ(data->GetBlockCount(1024), INT_MAX);
  EXPECT_EQ(data->GetBingoBlockCount(1024), INT_MAX);
}

TEST_F(GameDataTest, ValuesSurviveARestartOfTheStore) {
  std::string pattern = (fs::temp_directory_path() / "voltara_gamedata_XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer,
  // and pattern then holds the real folder name.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  ASSERT_TRUE(eng::Prefs().Open(pattern));
  data->SetCoin(777);
  data->SetIsMusicOn(false);
  data->IncreaseBlockCount(64);
  eng::Prefs().Close();
  // Switching to memory in between drops the loaded values, so what is read next can only come
  // from the files.
  eng::Prefs().OpenInMemory();
  ASSERT_TRUE(eng::Prefs().Open(pattern));
  EXPECT_EQ(data->Coin(), 777);
  EXPECT_FALSE(data->IsMusicOn());
  EXPECT_EQ(data->GetBlockCount(64), 1);
  // The store leaves the folder before it is deleted and goes back to memory for the teardown.
  eng::Prefs().Close();
  eng::Prefs().OpenInMemory();
  fs::remove_all(pattern);
}

// Settings are global, so they return to the defaults before and after each test, and every test
// gets its own folder for the files it writes.
class DefineSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Define::SetSettings(DeploymentSettings{});
    std::string pattern = (fs::temp_directory_path() / "voltara_settings_XXXXXX").string();
    folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  void TearDown() override {
    Define::SetSettings(DeploymentSettings{});
    fs::remove_all(folder_);
  }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is returned. Each call overwrites the same file.
  std::string Write(const std::string& text) {
    std::string path = folder_ + "/settings.json";
    std::ofstream(path) << text;
    return path;
  }
  std::string folder_;
};

TEST_F(DefineSettingsTest, ReadsKnownMembersAndKeepsDefaultsOtherwise) {
  const DeploymentSettings defaults;
  // The load still succeeds with an unknown member and one of the wrong type; those are passed
  // over one by one and the rest is taken.
  ASSERT_TRUE(Define::LoadSettings(Write(
      R"({"serverBaseUrl":"https://game.test/","leaderboardId":42,"unknown":true,"adSdkKey":"k"})")));
  EXPECT_EQ(Define::Settings().serverBaseUrl, "https://game.test/");
  EXPECT_EQ(Define::Settings().adSdkKey, "k");
  EXPECT_EQ(Define::Settings().leaderboardId, defaults.leaderboardId);  // wrong type: kept
  EXPECT_EQ(Define::Settings().storePageLink, defaults.storePageLink);  // absent: kept

  // Empty text, a cut-off object, an array and a bare string: the file has to hold one complete
  // JSON object. A rejected file leaves the settings loaded before it in place.
  for (const char* bad : {"", "{", "[1,2]", "\"text\""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Define::LoadSettings(Write(bad)));
    EXPECT_EQ(Define::Settings().serverBaseUrl, "https://game.test/");  // nothing changed
  }
  EXPECT_FALSE(Define::LoadSettings(folder_ + "/missing.json"));
}

TEST(DefineTest, NumbersHaveNoGroupSeparator) {
  EXPECT_EQ(Define::FormatNumber(0), "0");
  // The digits are written without separators whatever the size, so 1234567 does not become
  // 1,234,567.
  EXPECT_EQ(Define::FormatNumber(1234567), "1234567");
  EXPECT_EQ(Define::FormatNumber(-9876), "-9876");
}

}  // namespace
