// The stores' schema migrations: several servers starting together on one new database apply each
// step exactly once, a database newer than the server is refused with a reason, and a bad or
// unreachable PostgreSQL address fails with a message that never shows the password.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "gameserver/PgStorage.h"
#include "gameserver/SqliteStorage.h"
#include "tests/gameserver/ServerSnapshot.h"
#include "tests/gameserver/StoreBackend.h"
#include "tests/support/TempFolder.h"

namespace {

class Migrations : public StoreTest {
 protected:
  std::string File() const { return folder_.path() + "/server.db"; }
  int Latest() const { return IsPostgres() ? gs::PgStorage::LatestSchemaVersion() : gs::SqliteStorage::LatestSchemaVersion(); }
  int VersionOf(gs::Storage& s) const {
    return IsPostgres() ? static_cast<gs::PgStorage&>(s).SchemaVersion() : static_cast<gs::SqliteStorage&>(s).SchemaVersion();
  }
  StoreRows Recorded() const {
    return IsPostgres() ? QueryStore(PgUrl(), "SELECT version FROM schema_version ORDER BY version")
                        : QueryStore(File(), "PRAGMA user_version");
  }

  TempFolder folder_{"voltara_migrate"};
};

TEST_P(Migrations, ServersStartingTogetherApplyEachStepOnce) {
  constexpr int kServers = 6;
  std::vector<std::unique_ptr<gs::Storage>> stores(kServers);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kServers; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      stores[static_cast<std::size_t>(i)] = OpenStore(File(), 1);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (auto& s : stores) {
    ASSERT_TRUE(s);
    EXPECT_EQ(VersionOf(*s), Latest());
  }
  StoreRows expected;
  if (IsPostgres()) {
    for (int v = 1; v <= Latest(); ++v) expected.push_back(std::to_string(v) + "|");
  } else {
    expected.push_back(std::to_string(Latest()) + "|");
  }
  EXPECT_EQ(Recorded(), expected);

  // Every store works on the one schema, and a later start keeps what was stored.
  ASSERT_TRUE(stores[0]->CreatePlayer("k"));
  std::int64_t best = 0;
  ASSERT_TRUE(stores[kServers - 1]->PostBestScore("k", 42, 1, best));
  stores.clear();
  auto again = OpenStore(File());
  ASSERT_TRUE(again);
  std::optional<gs::PlayerRow> row;
  ASSERT_TRUE(again->FindPlayer("k", row));
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->bestScore, 42);
  EXPECT_EQ(Recorded(), expected);
}

TEST_P(Migrations, ADatabaseNewerThanTheServerIsRefused) {
  ASSERT_TRUE(OpenStore(File()));
  const int newer = Latest() + 1;
  if (IsPostgres()) {
    ASSERT_TRUE(PgCluster::Shared().Command(PgUrl().substr(PgUrl().rfind('/') + 1),
                                            "INSERT INTO schema_version (version) VALUES (" + std::to_string(newer) + ")"));
    gs::PgStorage store(PgUrl());
    EXPECT_FALSE(store.IsOpen());
    EXPECT_NE(store.Error().find("schema version " + std::to_string(newer) + " is newer"), std::string::npos) << store.Error();
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(newer)).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    gs::SqliteStorage store(File());
    EXPECT_FALSE(store.IsOpen());
    EXPECT_NE(store.Error().find("schema version " + std::to_string(newer) + " is newer"), std::string::npos) << store.Error();
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, Migrations, StoreBackends(), StoreBackendName);

TEST(PgStorageStart, ABadOrUnreachableAddressFailsWithoutShowingThePassword) {
  const struct {
    const char* connection;
    const char* reason;
  } cases[] = {
      {"postgresql://voltara:s3cretpw@127.0.0.1:1/game?connect_timeout=2", "127.0.0.1"},
      {"postgresql://voltara:s3cretpw@127.0.0.1:1/game?sslmode=bogus", "sslmode"},
      {"host=127.0.0.1 password=s3cretpw dbname='unterminated", "not valid"},
  };
  for (const auto& c : cases) {
    gs::PgStorage store(c.connection, 2);
    EXPECT_FALSE(store.IsOpen()) << c.connection;
    EXPECT_NE(store.Error().find(c.reason), std::string::npos) << store.Error();
    EXPECT_EQ(store.Error().find("s3cretpw"), std::string::npos) << store.Error();
    EXPECT_EQ(store.Describe().find("s3cretpw"), std::string::npos) << store.Describe();
    std::optional<gs::PlayerRow> row;
    EXPECT_FALSE(store.FindPlayer("k", row));  // every call fails, none crashes
  }
}

}  // namespace
