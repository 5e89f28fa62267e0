// One SQLite connection with the calls every SQLite workload of the
// benchmark makes. Faults throw StoreError with SQLite's message.
#ifndef CORVANE_BENCH_SQLITE_DATABASE_H
#define CORVANE_BENCH_SQLITE_DATABASE_H

#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench_support.h"

namespace corvane::bench {

class SqliteDatabase {
 public:
  // Opens the database at `path` for reading and writing, creating it when
  // it does not exist.
  explicit SqliteDatabase(const std::string& path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = std::string("sqlite3_open_v2: ") + sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw StoreError(message);
    }
  }
  // Finalizes every statement prepared on the connection, then closes it.
  ~SqliteDatabase() {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  sqlite3* handle() const { return db_; }

  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = std::string(sql) + ": " + (message != nullptr ? message : "error");
      sqlite3_free(message);
      throw StoreError(text);
    }
  }
  void Exec(const std::string& sql) { Exec(sql.c_str()); }

  // A prepared statement that lives as long as the connection.
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      Fail(sql.c_str());
    }
    statements_.push_back(statement);
    return statement;
  }

  [[noreturn]] void Fail(const char* what) const { throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db_)); }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_SQLITE_DATABASE_H
