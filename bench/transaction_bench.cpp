// The transaction workload: N clients, each a thread of its own, run short
// business transactions in timed rounds, corvaneC and SQLite taking turns
// with the same picks.
//
// Every file (a table in SQLite) starts with 10,000 account records of the
// benchmark's layout (the unique id and the duplicate name indexed), each
// with a balance. A transaction picks one account at random in each of the
// first files it reads, reads them with a wait lock, moves an amount from
// the first account to the second (two updates) and inserts a transfer
// record, holding the amount and no balance, into each of its insert files:
//
//   two files    read 2 (files 1, 2), update 2 (files 1, 2), insert 1 (file 2)
//   five files   read 3 (files 1-3), update 2 (files 1, 2), insert 3 (files 3-5)
//
// corvaneC runs each in a concurrent transaction (mode 1) whose reads take
// single wait locks, so that a read-lock-update cycle never loses another
// client's update; a transaction answered a lock or conflict status is
// aborted and run again with the same picks, and counted as a retry. SQLite
// runs the same work in BEGIN IMMEDIATE transactions (WAL, synchronous=FULL,
// a connection per thread, a busy timeout), retrying on SQLITE_BUSY.
//
// After each measurement every file is read back: the balances of all
// accounts must still sum to what they started with, and each insert file
// must hold one transfer per commit whose amounts sum to what the commits
// moved. A failed check is printed beside the figure.
#include "transaction_bench.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <optional>
#include <thread>

#include "sqlite_database.h"

namespace corvane::bench {
namespace {

constexpr uint32_t kAccounts = 10000;  // account records in every file
constexpr int64_t kOpeningBalance = 1000;
constexpr uint32_t kLargestAmount = 100;  // amounts moved are 1 .. kLargestAmount
constexpr uint32_t kMostClients = 16;
constexpr uint32_t kClientCounts[] = {1, 4, kMostClients};

// The record beyond its two keys: an 8-byte signed balance, then the 8-byte
// amount a transfer record moved (0 in an account).
constexpr uint32_t kBalanceOffset = kNameOffset + kNameLength;
constexpr uint32_t kMovedOffset = kBalanceOffset + 8;
constexpr uint32_t kFillerOffset = kMovedOffset + 8;
constexpr uint32_t kFillerLength = kRecordLength - kFillerOffset;

// Client c's k-th committed transfer has the id kTransferIdStride * (c + 1) + k:
// no two clients insert one key, and no transfer meets an account's id. The
// ids stay below 2^31, the largest positive 4-byte integer key.
constexpr uint32_t kTransferIdStride = 100000000;
static_assert(kAccounts < kTransferIdStride);
static_assert(uint64_t{kTransferIdStride} * (kMostClients + 1) < (uint64_t{1} << 31));

// The client that creates and checks corvaneC's files; the workers take the
// identifiers after it (clients with one identifier are one client).
constexpr int32_t kServiceAgent = 1;
constexpr int32_t kSetupClient = 1;

// "Dead lock": a lock wait that would close a cycle of clients.
constexpr CorvaneStatusCode kDeadlockStatus = 78;

// SQLite's wait for the write lock before it answers SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

struct Shape {
  const char* name;
  uint32_t files;
  uint32_t reads;        // files 0 .. reads - 1 are read; files 0 and 1 are updated
  uint32_t firstInsert;  // files firstInsert .. files - 1 each get a transfer record
};
constexpr Shape kShapes[] = {{"two files", 2, 2, 1}, {"five files", 5, 3, 2}};
constexpr uint32_t kMostFiles = 5;
constexpr uint32_t kMostReads = 3;

// Every shape reads and updates the first two files, and inserts into a file
// it has.
constexpr bool ShapesFit() {
  for (const Shape& shape : kShapes) {
    if (shape.files > kMostFiles || shape.reads > kMostReads || shape.reads < 2 || shape.firstInsert >= shape.files) {
      return false;
    }
  }
  return true;
}
static_assert(ShapesFit());

int64_t LoadBalance(const uint8_t* record) { return static_cast<int64_t>(LoadU64(record, kBalanceOffset)); }
int64_t LoadMoved(const uint8_t* record) { return static_cast<int64_t>(LoadU64(record, kMovedOffset)); }
void StoreBalance(uint8_t* record, int64_t balance) {
  StoreU64(record, kBalanceOffset, static_cast<uint64_t>(balance));
}

// A record of the workload: an account (id below kAccounts) with its opening
// balance, or a transfer with no balance and the amount it moved.
void FillWorkloadRecord(uint32_t id, int64_t balance, int64_t moved, uint8_t* record) {
  FillRecord(id, record);
  StoreBalance(record, balance);
  StoreU64(record, kMovedOffset, static_cast<uint64_t>(moved));
}

// One business transaction: the account read in each read file, the amount
// moved from the first to the second, and the id of its transfer records.
struct Transfer {
  uint32_t accounts[kMostReads] = {};
  int64_t amount = 0;
  uint32_t transferId = 0;
};

// What one client did in a measurement.
struct Tally {
  uint64_t committed = 0;  // all its commits, those after a window closed too
  uint64_t retries = 0;
  int64_t moved = 0;  // the amounts of committed transfers
  std::map<int32_t, uint64_t> retriesBy;
  std::string failure;
};

// What a file holds after a measurement.
struct FileTotals {
  uint64_t accounts = 0;
  int64_t balance = 0;
  uint64_t transfers = 0;
  int64_t moved = 0;
};

// Empty when the files hold what the commits left; otherwise what differs.
std::string CheckTotals(const Shape& shape, const std::vector<FileTotals>& totals, uint64_t committed, int64_t moved) {
  std::string problems;
  auto note = [&](const std::string& text) {
    if (!problems.empty()) problems += "; ";
    problems += text;
  };
  int64_t balance = 0;
  for (uint32_t f = 0; f < shape.files; ++f) {
    const FileTotals& file = totals[f];
    const std::string name = "file " + std::to_string(f + 1);
    balance += file.balance;
    if (file.accounts != kAccounts) {
      note(name + " holds " + std::to_string(file.accounts) + " accounts");
    }
    const uint64_t transfers = f >= shape.firstInsert ? committed : 0;
    if (file.transfers != transfers) {
      note(name + " holds " + std::to_string(file.transfers) + " transfers, " + std::to_string(transfers) +
           " committed");
    }
    if (f >= shape.firstInsert && file.moved != moved) {
      note(name + "'s transfers move " + std::to_string(file.moved) + ", the commits " + std::to_string(moved));
    }
  }
  const int64_t opening = int64_t{shape.files} * kAccounts * kOpeningBalance;
  if (balance != opening) {
    note("balances sum to " + std::to_string(balance) + ", not " + std::to_string(opening));
  }
  return problems;
}

// ===========================================================================
// corvaneC

// A lock or conflict: the transaction is aborted and run again.
bool IsConflict(CorvaneStatusCode status) {
  return status == CORVANE_STATUS_RECORD_IN_USE || status == CORVANE_STATUS_FILE_IN_USE || status == kDeadlockStatus;
}

// A client of its own with its own handle on every file of the shape.
class CorvaneWorker {
 public:
  CorvaneWorker(const Shape& shape, const std::vector<std::string>& paths, int32_t clientId) : shape_(shape) {
    CorvaneStatusCode status = CorvaneClientAllocate(&client_, kServiceAgent, clientId);
    if (status != 0) throw StoreError(StatusNote("client allocate", status));
    for (const std::string& path : paths) {
      CorvaneFile* file = nullptr;
      status = CorvaneClientFileOpen(client_, &file, path.c_str(), nullptr, CORVANE_OPEN_MODE_NORMAL,
                                     CORVANE_LOCATION_MODE_DEFAULT);
      if (status != 0) {
        Close();
        throw StoreError(StatusNote("file open", status));
      }
      files_.push_back(file);
    }
  }
  ~CorvaneWorker() { Close(); }
  CorvaneWorker(const CorvaneWorker&) = delete;
  CorvaneWorker& operator=(const CorvaneWorker&) = delete;

  // Runs the transfer as one transaction: 0 when it committed, the status of
  // a conflict that aborted it; any other fault throws.
  CorvaneStatusCode Attempt(const Transfer& transfer) {
    CorvaneStatusCode status =
        CorvaneClientTransactionBegin(client_, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT, CORVANE_LOCK_MODE_NONE);
    if (status != 0) {
      if (IsConflict(status)) return status;
      throw StoreError(StatusNote("transaction begin", status));
    }
    uint8_t records[kMostReads][kRecordLength];
    uint8_t key[kIdLength];
    for (uint32_t f = 0; f < shape_.reads; ++f) {
      StoreU32(key, 0, transfer.accounts[f]);
      const int32_t length = CorvaneFileRecordRetrieve(files_[f], CORVANE_COMPARISON_EQUAL, 0, key, kIdLength,
                                                       records[f], kRecordLength, CORVANE_LOCK_MODE_SINGLE_WAIT);
      if (length < 0) return Abandon(CorvaneFileGetLastStatusCode(files_[f]), "locked read");
      if (length != static_cast<int32_t>(kRecordLength) || RecordId(records[f]) != transfer.accounts[f]) {
        CorvaneClientTransactionAbort(client_);
        throw StoreError("locked read returned another record");
      }
    }
    StoreBalance(records[0], LoadBalance(records[0]) - transfer.amount);
    StoreBalance(records[1], LoadBalance(records[1]) + transfer.amount);
    for (uint32_t f = 0; f < 2; ++f) {
      status = CorvaneFileRecordUpdate(files_[f], records[f], kRecordLength);
      if (status != 0) return Abandon(status, "update");
    }
    uint8_t record[kRecordLength];
    FillWorkloadRecord(transfer.transferId, 0, transfer.amount, record);
    for (uint32_t f = shape_.firstInsert; f < shape_.files; ++f) {
      status = CorvaneFileRecordCreate(files_[f], record, kRecordLength);
      if (status != 0) return Abandon(status, "insert");
    }
    status = CorvaneClientTransactionEnd(client_);
    if (status != 0) return Abandon(status, "transaction end");
    return 0;
  }

 private:
  // Aborts the transaction after `status`: a conflict is returned for a
  // retry, anything else throws. (After a failed end there may be no
  // transaction left to abort; the abort's own status does not matter.)
  CorvaneStatusCode Abandon(CorvaneStatusCode status, const char* what) {
    CorvaneClientTransactionAbort(client_);
    if (IsConflict(status)) return status;
    throw StoreError(StatusNote(what, status));
  }
  void Close() {
    for (CorvaneFile* file : files_) CorvaneClientFileClose(client_, file);
    files_.clear();
    CorvaneClientFree(client_);
    client_ = nullptr;
  }

  const Shape& shape_;
  CorvaneClient* client_ = nullptr;
  std::vector<CorvaneFile*> files_;
};

// The setup client: creates and fills the files, and reads them back.
class CorvaneFiles {
 public:
  explicit CorvaneFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {
    CorvaneStatusCode status = CorvaneClientAllocate(&client_, kServiceAgent, kSetupClient);
    if (status != 0) throw StoreError(StatusNote("client allocate", status));
  }
  ~CorvaneFiles() {
    for (const std::string& path : paths_) CorvaneClientFileDelete(client_, path.c_str());
    CorvaneClientFree(client_);
  }
  CorvaneFiles(const CorvaneFiles&) = delete;
  CorvaneFiles& operator=(const CorvaneFiles&) = delete;

  // Creates every file with the benchmark's indexes and its accounts.
  void Create() {
    for (const std::string& path : paths_) {
      CorvaneFile* file = nullptr;
      Figure created = CreateIndexedFile(client_, path, &file);
      if (created.kind == Figure::Kind::kNone) {
        created = InsertRecords(client_, file, kAccounts, kAccounts, [](uint32_t id, uint8_t* record) {
          FillWorkloadRecord(id, kOpeningBalance, 0, record);
        });
      }
      if (file != nullptr) CorvaneClientFileClose(client_, file);
      if (created.kind == Figure::Kind::kNotServed) throw StoreError("file create not served");
      if (created.kind == Figure::Kind::kFailed) throw StoreError(created.note);
    }
  }

  // Every record of every file, along the unique index.
  std::vector<FileTotals> Totals() {
    std::vector<FileTotals> totals;
    for (const std::string& path : paths_) {
      CorvaneFile* file = nullptr;
      CorvaneStatusCode status = CorvaneClientFileOpen(client_, &file, path.c_str(), nullptr, CORVANE_OPEN_MODE_NORMAL,
                                                       CORVANE_LOCATION_MODE_DEFAULT);
      if (status != 0) throw StoreError(StatusNote("file open", status));
      FileTotals sums;
      uint8_t record[kRecordLength];
      int32_t length = CorvaneFileRecordRetrieveFirst(file, 0, record, kRecordLength, CORVANE_LOCK_MODE_NONE);
      for (; length == static_cast<int32_t>(kRecordLength);
           length = CorvaneFileRecordRetrieveNext(file, record, kRecordLength, CORVANE_LOCK_MODE_NONE)) {
        if (RecordId(record) < kAccounts) {
          ++sums.accounts;
          sums.balance += LoadBalance(record);
        } else {
          ++sums.transfers;
          sums.moved += LoadMoved(record);
        }
      }
      status = CorvaneFileGetLastStatusCode(file);
      CorvaneClientFileClose(client_, file);
      if (length >= 0) throw StoreError("a record of another length");
      if (status != CORVANE_STATUS_END_OF_FILE) throw StoreError(StatusNote("read back", status));
      totals.push_back(sums);
    }
    return totals;
  }

 private:
  std::vector<std::string> paths_;
  CorvaneClient* client_ = nullptr;
};

// ===========================================================================
// SQLite: one database, a table per file

std::string TableName(uint32_t file) { return "file" + std::to_string(file + 1); }

// Creates the database with a table per file, each holding its accounts.
void CreateSqliteTables(const std::string& path, const Shape& shape) {
  SqliteDatabase db(path);
  db.Exec("PRAGMA journal_mode=WAL");
  db.Exec("PRAGMA synchronous=FULL");
  db.Exec("BEGIN");
  uint8_t record[kRecordLength];
  for (uint32_t f = 0; f < shape.files; ++f) {
    const std::string table = TableName(f);
    db.Exec("CREATE TABLE " + table +
            "(id INTEGER PRIMARY KEY, name BLOB NOT NULL, balance INTEGER NOT NULL, "
            "moved INTEGER NOT NULL, filler BLOB NOT NULL)");
    db.Exec(std::string("CREATE INDEX ").append(table).append("_name ON ").append(table).append("(name)"));
    sqlite3_stmt* insert = db.Prepare("INSERT INTO " + table + " VALUES(?1, ?2, ?3, ?4, ?5)");
    for (uint32_t id = 0; id < kAccounts; ++id) {
      FillWorkloadRecord(id, kOpeningBalance, 0, record);
      sqlite3_bind_int64(insert, 1, id);
      sqlite3_bind_blob(insert, 2, record + kNameOffset, kNameLength, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 3, kOpeningBalance);
      sqlite3_bind_int64(insert, 4, 0);
      sqlite3_bind_blob(insert, 5, record + kFillerOffset, kFillerLength, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) db.Fail("insert");
      sqlite3_reset(insert);
    }
  }
  db.Exec("COMMIT");
}

std::vector<FileTotals> SqliteTotals(const std::string& path, const Shape& shape) {
  SqliteDatabase db(path);
  std::vector<FileTotals> totals;
  for (uint32_t f = 0; f < shape.files; ++f) {
    const std::string table = TableName(f);
    sqlite3_stmt* query =
        db.Prepare("SELECT id < ?1, COUNT(*), SUM(balance), SUM(moved) FROM " + table + " GROUP BY 1");
    sqlite3_bind_int64(query, 1, kAccounts);
    FileTotals sums;
    int rc = sqlite3_step(query);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(query)) {
      const uint64_t count = static_cast<uint64_t>(sqlite3_column_int64(query, 1));
      if (sqlite3_column_int(query, 0) != 0) {
        sums.accounts = count;
        sums.balance = sqlite3_column_int64(query, 2);
      } else {
        sums.transfers = count;
        sums.moved = sqlite3_column_int64(query, 3);
      }
    }
    if (rc != SQLITE_DONE) db.Fail("read back");
    totals.push_back(sums);
  }
  return totals;
}

// A connection of its own with the shape's statements prepared.
class SqliteWorker {
 public:
  SqliteWorker(const Shape& shape, const std::string& path) : shape_(shape), db_(path) {
    sqlite3_busy_timeout(db_.handle(), kBusyTimeoutMs);
    db_.Exec("PRAGMA synchronous=FULL");
    begin_ = db_.Prepare("BEGIN IMMEDIATE");
    commit_ = db_.Prepare("COMMIT");
    for (uint32_t f = 0; f < shape.files; ++f) {
      const std::string table = TableName(f);
      if (f < shape.reads) {
        read_[f] = db_.Prepare("SELECT balance FROM " + table + " WHERE id = ?1");
      }
      if (f < 2) update_[f] = db_.Prepare("UPDATE " + table + " SET balance = ?2 WHERE id = ?1");
      if (f >= shape.firstInsert) {
        insert_[f] = db_.Prepare("INSERT INTO " + table + " VALUES(?1, ?2, ?3, ?4, ?5)");
      }
    }
  }

  // Runs the transfer as one transaction: 0 when it committed, SQLITE_BUSY
  // or SQLITE_LOCKED when it was rolled back for a retry; other faults throw.
  int32_t Attempt(const Transfer& transfer) {
    int rc = Step(begin_, SQLITE_DONE);
    if (rc != SQLITE_OK) return rc;  // no transaction began
    int64_t balances[kMostReads];
    for (uint32_t f = 0; f < shape_.reads; ++f) {
      sqlite3_bind_int64(read_[f], 1, transfer.accounts[f]);
      rc = Step(read_[f], SQLITE_ROW);
      if (rc != SQLITE_OK) return RollBack(rc);
      balances[f] = sqlite3_column_int64(read_[f], 0);
      sqlite3_reset(read_[f]);
    }
    const int64_t changed[2] = {balances[0] - transfer.amount, balances[1] + transfer.amount};
    for (uint32_t f = 0; f < 2; ++f) {
      sqlite3_bind_int64(update_[f], 1, transfer.accounts[f]);
      sqlite3_bind_int64(update_[f], 2, changed[f]);
      rc = Step(update_[f], SQLITE_DONE);
      if (rc != SQLITE_OK) return RollBack(rc);
    }
    uint8_t record[kRecordLength];
    FillWorkloadRecord(transfer.transferId, 0, transfer.amount, record);
    for (uint32_t f = shape_.firstInsert; f < shape_.files; ++f) {
      sqlite3_stmt* insert = insert_[f];
      sqlite3_bind_int64(insert, 1, transfer.transferId);
      sqlite3_bind_blob(insert, 2, record + kNameOffset, kNameLength, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 3, 0);
      sqlite3_bind_int64(insert, 4, transfer.amount);
      sqlite3_bind_blob(insert, 5, record + kFillerOffset, kFillerLength, SQLITE_STATIC);
      rc = Step(insert, SQLITE_DONE);
      if (rc != SQLITE_OK) return RollBack(rc);
    }
    rc = Step(commit_, SQLITE_DONE);
    if (rc != SQLITE_OK) return RollBack(rc);
    return 0;
  }

 private:
  // Steps a statement that should give `expected` and resets it when it did
  // not (a row is read, then reset, by the caller): SQLITE_OK, or the busy
  // or locked result; anything else throws.
  int Step(sqlite3_stmt* statement, int expected) {
    const int rc = sqlite3_step(statement);
    if (rc == expected) {
      if (expected == SQLITE_DONE) sqlite3_reset(statement);
      return SQLITE_OK;
    }
    sqlite3_reset(statement);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return rc;
    db_.Fail(sqlite3_sql(statement));
  }
  int RollBack(int rc) {
    if (!sqlite3_get_autocommit(db_.handle())) db_.Exec("ROLLBACK");
    return rc;
  }

  const Shape& shape_;
  SqliteDatabase db_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* read_[kMostReads] = {};
  sqlite3_stmt* update_[2] = {};
  sqlite3_stmt* insert_[kMostFiles] = {};
};

// ===========================================================================
// Running the clients

// The same picks for both systems: client c of a round of a measurement
// draws from its own fixed seed.
uint64_t ClientSeed(uint32_t shapeIndex, uint32_t clients, uint32_t round, uint32_t client) {
  return 0x7A5C0000ull + (uint64_t{shapeIndex} << 48) + (uint64_t{clients} << 32) + (uint64_t{round} << 16) + client;
}

Transfer NextTransfer(const Shape& shape, Random& random, uint32_t client, uint32_t sequence) {
  Transfer transfer;
  for (uint32_t f = 0; f < shape.reads; ++f) transfer.accounts[f] = random.Below(kAccounts);
  transfer.amount = 1 + random.Below(kLargestAmount);
  transfer.transferId = kTransferIdStride * (client + 1) + sequence;
  return transfer;
}

std::string ClientsText(uint32_t clients) { return std::to_string(clients) + (clients == 1 ? " client" : " clients"); }

// Runs one round: a thread per tally, each with the worker make(c) built
// before the clock starts, for a window of `seconds`. A transaction that
// meets a conflict runs again until it commits or the window has closed.
// Returns the commits that ended inside the window: a client still waiting
// when it closes (for a lock, or in SQLite's busy handler) finishes its
// transaction afterwards, which the checks count but the rate does not, so
// the time the last waiters take to drain never enters the figure.
template <class Make>
uint64_t RunRound(uint32_t shapeIndex, uint32_t round, double seconds, Make&& make, std::vector<Tally>& tallies) {
  using Clock = std::chrono::steady_clock;
  const Shape& shape = kShapes[shapeIndex];
  const uint32_t clients = static_cast<uint32_t>(tallies.size());
  std::vector<uint64_t> inWindow(clients, 0);
  std::latch ready(clients);
  std::latch go(1);
  Clock::time_point close;  // written before `go` opens, read after
  std::vector<std::thread> threads;
  for (uint32_t c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Tally& tally = tallies[c];
      bool counted = false;
      try {
        auto worker = make(c);
        ready.count_down();
        counted = true;
        go.wait();
        Random random(ClientSeed(shapeIndex, clients, round, c));
        while (Clock::now() < close) {
          const Transfer transfer = NextTransfer(shape, random, c, static_cast<uint32_t>(tally.committed));
          for (;;) {
            const int32_t conflict = worker->Attempt(transfer);
            const bool open = Clock::now() < close;
            if (conflict == 0) {
              ++tally.committed;
              if (open) ++inWindow[c];
              tally.moved += transfer.amount;
              break;
            }
            ++tally.retries;
            ++tally.retriesBy[conflict];
            if (!open) break;
          }
        }
      } catch (const std::exception& error) {
        tally.failure = error.what();
        if (!counted) ready.count_down();  // failed before the start: the others still run
      }
    });
  }
  ready.wait();
  close = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  go.count_down();
  for (std::thread& thread : threads) thread.join();
  uint64_t total = 0;
  for (uint64_t count : inWindow) total += count;
  return total;
}

// One system's side of a measurement: what its clients did over every round,
// its best round, and the first failure (which ends its part).
class Side {
 public:
  explicit Side(uint32_t clients) : tallies_(clients) {}

  template <class Setup>
  void Prepare(Setup&& setup) {
    try {
      setup();
      prepared_ = true;
    } catch (const std::exception& error) {
      failure_ = error.what();
    }
  }

  template <class Make>
  void Run(uint32_t shapeIndex, uint32_t round, double seconds, Make&& make) {
    if (!failure_.empty()) return;
    best_ = std::max(best_, RunRound(shapeIndex, round, seconds, make, tallies_));
    for (const Tally& tally : tallies_) {
      if (failure_.empty()) failure_ = tally.failure;
    }
  }

  // The figure of the best round, the sums over all rounds, and the check of
  // what the files hold (run even after a failure: the commits counted are
  // still in the files).
  TransactionFigure Finish(const Shape& shape, double seconds,
                           const std::function<std::vector<FileTotals>()>& totals) const {
    TransactionFigure figure;
    for (const Tally& tally : tallies_) {
      figure.committed += tally.committed;
      figure.retries += tally.retries;
      for (const auto& [code, count] : tally.retriesBy) figure.retriesBy[code] += count;
      figure.moved += tally.moved;
    }
    figure.commits = failure_.empty() ? Rate(best_, seconds) : Failed(failure_);
    if (!prepared_) return figure;
    try {
      figure.check = CheckTotals(shape, totals(), figure.committed, figure.moved);
    } catch (const std::exception& error) {
      figure.check = std::string("read back failed: ") + error.what();
    }
    figure.checked = true;
    return figure;
  }

 private:
  std::vector<Tally> tallies_;
  uint64_t best_ = 0;  // commits inside the window of the best round
  bool prepared_ = false;
  std::string failure_;
};

// One shape at one number of clients: corvaneC and SQLite on fresh files,
// round after round, the one that goes first changing every round.
TransactionRow Measure(const TemporaryDirectory& directory, uint32_t shapeIndex, uint32_t clients, double seconds,
                       uint32_t rounds) {
  const Shape& shape = kShapes[shapeIndex];
  const std::string name = "transactions_" + std::to_string(shapeIndex + 1) + "_" + std::to_string(clients);
  std::vector<std::string> paths;
  for (uint32_t f = 0; f < shape.files; ++f) {
    paths.push_back(directory.File(name + "_" + std::to_string(f + 1) + ".dat"));
  }
  const std::string database = directory.File(name + ".db");
  const std::string what = std::string("transactions, ") + shape.name + ", " + ClientsText(clients);

  std::optional<CorvaneFiles> files;
  Side corvane(clients);
  Side sqlite(clients);
  corvane.Prepare([&] {
    files.emplace(paths);
    files->Create();
  });
  sqlite.Prepare([&] { CreateSqliteTables(database, shape); });
  auto runCorvane = [&](uint32_t round) {
    std::fprintf(stderr, "%s, round %" PRIu32 ": corvaneC...\n", what.c_str(), round + 1);
    corvane.Run(shapeIndex, round, seconds, [&](uint32_t c) {
      return std::make_unique<CorvaneWorker>(shape, paths, kSetupClient + 1 + static_cast<int32_t>(c));
    });
  };
  auto runSqlite = [&](uint32_t round) {
    std::fprintf(stderr, "%s, round %" PRIu32 ": SQLite...\n", what.c_str(), round + 1);
    sqlite.Run(shapeIndex, round, seconds, [&](uint32_t) { return std::make_unique<SqliteWorker>(shape, database); });
  };
  for (uint32_t round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      runCorvane(round);
      runSqlite(round);
    } else {
      runSqlite(round);
      runCorvane(round);
    }
  }

  TransactionRow row;
  row.shape = shape.name;
  row.clients = clients;
  row.corvane = corvane.Finish(shape, seconds, [&] { return files->Totals(); });
  row.sqlite = sqlite.Finish(shape, seconds, [&] { return SqliteTotals(database, shape); });
  files.reset();
  for (const std::string& path : paths) RemoveStoreFiles(path);
  RemoveStoreFiles(database);
  return row;
}

// ===========================================================================
// Report

const TransactionRow* FindRow(const TransactionResult& result, const char* shape, uint32_t clients) {
  for (const TransactionRow& row : result.rows) {
    if (std::string(row.shape) == shape && row.clients == clients) return &row;
  }
  return nullptr;
}

std::string FormatCommits(const Figure& figure) {
  if (!figure.HasRate()) return NoRateText(figure);
  char text[32];
  std::snprintf(text, sizeof text, figure.perSecond < 100 ? "%.1f" : "%.0f", figure.perSecond);
  return text;
}

// Commits per second as a multiple of one client's.
std::optional<double> Scaling(const Figure& figure, const Figure& oneClient) {
  if (!figure.HasRate() || !oneClient.HasRate() || oneClient.perSecond <= 0) return std::nullopt;
  return figure.perSecond / oneClient.perSecond;
}

std::string RetryCauses(const std::map<int32_t, uint64_t>& retriesBy, bool sqlite) {
  std::string text;
  for (const auto& [code, count] : retriesBy) {
    if (!text.empty()) text += ", ";
    if (sqlite) {
      text += sqlite3_errstr(code);
    } else {
      text += std::to_string(code);
      text += " \"";
      text += CorvaneStatusCodeToString(code);
      text += "\"";
    }
    text += " ";
    text += std::to_string(count);
  }
  return text.empty() ? "none" : text;
}

std::string CheckText(const TransactionFigure& figure) {
  if (!figure.checked) return "not checked";
  return figure.check.empty() ? "held" : "broken: " + figure.check;
}

}  // namespace

TransactionResult RunTransactions(const TemporaryDirectory& directory, double seconds, uint32_t rounds) {
  TransactionResult result;
  result.seconds = seconds;
  result.rounds = rounds;
  for (uint32_t s = 0; s < std::size(kShapes); ++s) {
    for (uint32_t clients : kClientCounts) {
      result.rows.push_back(Measure(directory, s, clients, seconds, rounds));
    }
  }
  return result;
}

void PrintTransactions(const TransactionResult& result) {
  const std::string rounds =
      result.rounds == 1 ? "one round" : "the best of " + std::to_string(result.rounds) + " rounds";
  std::printf("\n== transactions: %" PRIu32 " accounts per file; each figure %s of %.2f s ==\n", kAccounts,
              rounds.c_str(), result.seconds);
  for (const Shape& shape : kShapes) {
    std::printf("%s: each transaction reads %" PRIu32
                " records with wait locks, updates 2, "
                "inserts %" PRIu32 "\n",
                shape.name, shape.reads, shape.files - shape.firstInsert);
  }
  std::printf(
      "corvaneC: a client and its own file handles per thread; transaction mode 1, reads with "
      "lock mode 1; 78, 84 and 85 abort the transaction, which runs again\n");
  std::printf(
      "SQLite: one database, a table per file (id INTEGER PRIMARY KEY, an index on the name); "
      "WAL, synchronous=FULL, BEGIN IMMEDIATE, busy_timeout %d ms, a connection per thread\n",
      kBusyTimeoutMs);
  std::printf(
      "scaling: commits per second as a multiple of one client's; vs SQLite: corvaneC's time per "
      "commit as a multiple of SQLite's (below 1.00 means corvaneC is faster)\n");
  std::printf("%-20s %7s %10s %8s %8s %10s %8s %8s %10s\n", "commits per second", "clients", "corvaneC", "retries",
              "scaling", "SQLite", "retries", "scaling", "vs SQLite");
  for (const TransactionRow& row : result.rows) {
    const TransactionRow* one = FindRow(result, row.shape, 1);
    std::printf("%-20s %7" PRIu32 " %10s %8" PRIu64 " %8s %10s %8" PRIu64 " %8s %10s\n", row.shape, row.clients,
                FormatCommits(row.corvane.commits).c_str(), row.corvane.retries,
                FormatRatio(Scaling(row.corvane.commits, one->corvane.commits)).c_str(),
                FormatCommits(row.sqlite.commits).c_str(), row.sqlite.retries,
                FormatRatio(Scaling(row.sqlite.commits, one->sqlite.commits)).c_str(),
                FormatRatio(TimeRatio(row.corvane.commits, row.sqlite.commits)).c_str());
  }
  for (const TransactionRow& row : result.rows) {
    for (const auto& [store, figure] : {std::pair{"corvaneC", &row.corvane}, {"SQLite", &row.sqlite}}) {
      if (figure->commits.kind == Figure::Kind::kFailed) {
        std::printf("  failed: %s, %s, %s: %s\n", row.shape, ClientsText(row.clients).c_str(), store,
                    figure->commits.note.c_str());
      }
    }
  }
  std::printf("checks (balances conserved, one transfer record per commit, amounts moved):\n");
  for (const TransactionRow& row : result.rows) {
    std::printf("  %s, %s: corvaneC %s; SQLite %s\n", row.shape, ClientsText(row.clients).c_str(),
                CheckText(row.corvane).c_str(), CheckText(row.sqlite).c_str());
  }
  std::printf("retries by cause:\n");
  bool anyRetries = false;
  for (const TransactionRow& row : result.rows) {
    if (row.corvane.retries == 0 && row.sqlite.retries == 0) continue;
    anyRetries = true;
    std::printf("  %s, %s: corvaneC %s; SQLite %s\n", row.shape, ClientsText(row.clients).c_str(),
                RetryCauses(row.corvane.retriesBy, false).c_str(), RetryCauses(row.sqlite.retriesBy, true).c_str());
  }
  if (!anyRetries) std::printf("  none\n");
}

void PrintTransactionTargets(const TransactionResult& result) {
  std::printf(
      "transaction targets (corvaneC; against SQLite: corvaneC's time per commit as a multiple "
      "of SQLite's):\n");
  const uint32_t most = kClientCounts[std::size(kClientCounts) - 1];
  for (const Shape& shape : kShapes) {
    const TransactionRow* one = FindRow(result, shape.name, 1);
    const TransactionRow* many = FindRow(result, shape.name, most);
    const std::string name = shape.name;
    PrintTarget((name + ": " + std::to_string(most) + " clients at least 3x the commits of 1").c_str(),
                Scaling(many->corvane.commits, one->corvane.commits), true, 3.0, "x");
    for (const TransactionRow* row : {one, many}) {
      PrintTarget((name + ": more commits/s than SQLite at " + ClientsText(row->clients)).c_str(),
                  TimeRatio(row->corvane.commits, row->sqlite.commits), false, 1.0, "x");
    }
  }
  const TransactionRow* two = FindRow(result, kShapes[0].name, 1);
  const TransactionRow* five = FindRow(result, kShapes[1].name, 1);
  PrintTarget("five-file commit within 1.5x of two-file, 1 client",
              TimeRatio(five->corvane.commits, two->corvane.commits), false, 1.5, "x");
}

}  // namespace corvane::bench
