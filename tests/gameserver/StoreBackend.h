#pragma once
// The game server's two stores as a test parameter: the same test runs on an SQLite file and on
// a fresh database of the shared private PostgreSQL cluster (PgCluster.h).
//
//   class MyTest : public StoreTest {};
//   TEST_P(MyTest, Works) { auto store = OpenStore(); ... ServerProcess s("{}", ServerArgs()); }
//   INSTANTIATE_TEST_SUITE_P(Stores, MyTest, StoreBackends(), StoreBackendName);
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gameserver/PgStorage.h"
#include "gameserver/SqliteStorage.h"
#include "tests/support/PgCluster.h"

enum class StoreBackend { Sqlite, Postgres };

// Names the store in test listings instead of its bytes.
inline void PrintTo(StoreBackend b, std::ostream* os) { *os << (b == StoreBackend::Sqlite ? "SQLite" : "PostgreSQL"); }

inline auto StoreBackends() { return ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres); }

inline std::string StoreBackendName(const ::testing::TestParamInfo<StoreBackend>& info) {
  return info.param == StoreBackend::Sqlite ? "Sqlite" : "Postgres";
}

class StoreTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override {
    if (!IsPostgres()) return;
    PgCluster& pg = PgCluster::Shared();
    ASSERT_TRUE(pg.ok()) << pg.error();
    url_ = pg.CreateDatabase();
    ASSERT_FALSE(url_.empty()) << pg.error();
  }

  bool IsPostgres() const { return GetParam() == StoreBackend::Postgres; }
  // This test's PostgreSQL database (empty on SQLite).
  const std::string& PgUrl() const { return url_; }

  // Arguments that put a voltara-server on this test's store: for SQLite `sqliteFile` (or the
  // server's own fresh file when empty), for PostgreSQL the test's database.
  std::vector<std::string> ServerArgs(const std::string& sqliteFile = {}) const {
    if (IsPostgres()) return {"--postgres", url_};
    if (sqliteFile.empty()) return {};
    return {"--db", sqliteFile};
  }

  // An in-process store on this test's database (`sqlitePath` on SQLite, ":memory:" allowed);
  // null with a test failure when it cannot open.
  std::unique_ptr<gs::Storage> OpenStore(const std::string& sqlitePath, int pool = 8) const {
    if (IsPostgres()) {
      auto pg = std::make_unique<gs::PgStorage>(url_, pool);
      if (!pg->IsOpen()) {
        ADD_FAILURE() << "cannot open " << pg->Describe() << ": " << pg->Error();
        return nullptr;
      }
      return pg;
    }
    auto lite = std::make_unique<gs::SqliteStorage>(sqlitePath);
    if (!lite->IsOpen()) {
      ADD_FAILURE() << "cannot open " << sqlitePath << ": " << lite->Error();
      return nullptr;
    }
    return lite;
  }

 private:
  std::string url_;
};
