#pragma once
// Every row of every table of a server's database as text, to show that a request stored nothing,
// and single queries for tests that check what was stored. `store` is an SQLite file or a
// "postgresql://" URL; the text of a row is its values joined with '|' ("NULL" for a null).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using StoreRows = std::vector<std::string>;

// The rows of `sql` (a fixed statement of the test), or one row "error: …" when it fails.
inline StoreRows QueryStore(const std::string& store, const std::string& sql) {
  StoreRows rows;
  if (store.rfind("postgresql://", 0) == 0) {
    PGconn* c = PQconnectdb(store.c_str());
    PGresult* r = PQstatus(c) == CONNECTION_OK ? PQexec(c, sql.c_str()) : nullptr;
    if (r && PQresultStatus(r) == PGRES_TUPLES_OK) {
      for (int i = 0; i < PQntuples(r); ++i) {
        std::string row;
        for (int j = 0; j < PQnfields(r); ++j) row += (PQgetisnull(r, i, j) ? "NULL" : PQgetvalue(r, i, j)) + std::string("|");
        rows.push_back(row);
      }
    } else {
      rows.push_back(std::string("error: ") + (r ? PQresultErrorMessage(r) : PQerrorMessage(c)));
    }
    PQclear(r);
    PQfinish(c);
    return rows;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"error: cannot open"};
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
  } else {
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        row += t ? reinterpret_cast<const char*>(t) : "NULL";
        row += '|';
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

inline std::string ServerSnapshot(const std::string& store) {
  std::string out;
  for (const char* table : {"players", "entries", "results", "finalized", "stages", "play_log"}) {
    out += std::string("[") + table + "]\n";
    for (const auto& row : QueryStore(store, std::string("SELECT * FROM ") + table + " ORDER BY 1, 2")) out += row + "\n";
  }
  return out;
}
