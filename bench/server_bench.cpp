// corvane_server_bench: times corvaneC with its files on a PostgreSQL server
// against the same work in plain SQL through libpq on the same server, side
// by side in one run.
//
// corvaneC's files go to the server through the CORVANE_SERVER setting (set
// in this program's own environment before the first client), so the
// corvaneC side is the program that used local files, unchanged. The plain
// SQL side keeps the same records in a table with the same two indexes (a
// unique one on the 4-byte id, one on the 16-byte name) and runs prepared
// statements with binary parameters and results, one connection per client:
//
//   lookup        SELECT body FROM t WHERE id = $1
//   keyset scan   SELECT id, body FROM t WHERE id > $1 ORDER BY id LIMIT n
//                 (n = 512 against the one-record-per-call scan, whose read-ahead
//                 grows to 512 rows; n = a bulk reply's record count against
//                 bulk retrieve)
//   transactions  BEGIN; two SELECT ... FOR UPDATE; two UPDATE; one INSERT;
//                 COMMIT (the two-file transfer of the transaction workload)
//
// Every figure is checked (the record asked for, every record in key order,
// balances conserved and one transfer per commit) or reported as failed.
// Each figure is the best of its rounds, the two sides taking turns. This is
// a plain timed program; no test runs it.
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "corvaneC.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"

namespace {

using corvane::LoadU64;
using corvane::LoadU64BigEndian;
using corvane::StoreU32;
using corvane::StoreU32BigEndian;
using corvane::StoreU64;
using corvane::StoreU64BigEndian;
using namespace corvane::bench;

constexpr int kScanBatch = 512;  // the largest read-ahead batch of a server scan
// Integer division rounds down, so this is the number of whole records that fit behind the reply's
// own header. BulkScan asks for at most this many per call and the plain keyset scan uses it as
// its LIMIT, which keeps the batch size the same on both sides.
constexpr uint32_t kBulkCount = (corvane::kEngineBufferSize - corvane::extended_get::kReplyRecords) /
                                (corvane::extended_get::kRecordHeaderSize + kRecordLength);

// The transfer workload's accounts and record fields (as the transaction
// workload of corvane_bench lays them out).
constexpr uint32_t kAccounts = 10000;
// With 2 files of 10000 accounts each, the balances sum to 2 * 10000 * 1000 = 20000000 at the
// start and after any number of transfers. Check relies on that total.
constexpr int64_t kOpeningBalance = 1000;
// The balance takes the 8 bytes right behind the name and the moved amount the 8 after it.
// FillAccount writes both fields over what FillRecord put there.
constexpr uint32_t kBalanceOffset = kNameOffset + kNameLength;
constexpr uint32_t kMovedOffset = kBalanceOffset + 8;
// Client 0 numbers its transfers from 100000000, client 1 from 200000000 and so on, so clients
// never insert the same id as long as each stays below 100000000 commits. All these ids lie above
// kAccounts, which is how the final checks tell a transfer from an account.
constexpr uint32_t kTransferIdStride = 100000000;
constexpr uint32_t kClientCounts[] = {1, 4};

// Defaults of a full run; `seconds` is the length of one transaction round, not of the read
// figures. The server stays empty until ParseOptions fills it, and an empty one is refused there.
struct Options {
  std::string server;
  uint32_t records = 100000;
  uint32_t lookups = 20000;
  double seconds = 2.0;
  uint32_t rounds = 3;
};

// ===========================================================================
// Plain SQL through libpq

class PlainSql {
 public:
  explicit PlainSql(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) throw StoreError(std::string("connect: ") + PQerrorMessage(conn_));
    // A wait for a row lock ends after one second with SQLSTATE 55P03, which
    // PlainTransfers::Abandon turns into a retry. Without the setting a blocked statement could
    // hold a worker far past the end of its round.
    Exec("SET lock_timeout = '1s'");
  }
  ~PlainSql() { PQfinish(conn_); }
  PlainSql(const PlainSql&) = delete;
  PlainSql& operator=(const PlainSql&) = delete;

  // Runs one text statement and drops any rows it returns. The error text belongs to the result,
  // so it is copied into a string before PQclear frees it.
  void Exec(const std::string& sql) {
    PGresult* result = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw StoreError(sql + ": " + message);
  }
  // Passing no parameter types lets the server infer them from the statement. The binary values
  // given to Run must then have exactly the inferred width, 4 bytes for an integer and 8 for a
  // bigint.
  void Prepare(const char* name, const std::string& sql) {
    PGresult* result = PQprepare(conn_, name, sql.c_str(), 0, nullptr);
    const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    if (!done) throw StoreError(sql + ": " + message);
  }
  // Runs a prepared statement with binary parameters and results. The
  // caller clears the result.
  PGresult* Run(const char* name, int count, const char* const* values, const int* lengths) {
    // One format flag per parameter, where 1 means binary, so a statement run through here can
    // take at most 8 parameters. The final 1 of the call asks for binary results as well, which is
    // why callers decode big-endian integers rather than digits.
    static const int kBinary[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    return PQexecPrepared(conn_, name, count, values, lengths, kBinary, 1);
  }

 private:
  PGconn* conn_;
};

// The binary form of a PostgreSQL integer is big-endian: 258 becomes the bytes 00 00 01 02. The
// value arrays only point at `bytes`, so the object has to stay alive until Run has returned.
struct Int4 {
  explicit Int4(uint32_t value) { StoreU32BigEndian(bytes, 0, value); }
  char bytes[4];
};
// The bigint counterpart of Int4. The cast to unsigned keeps the two's complement pattern, so a
// negative balance arrives as the same negative number; -1 is sent as eight FF bytes.
struct Int8 {
  explicit Int8(int64_t value) { StoreU64BigEndian(bytes, 0, static_cast<uint64_t>(value)); }
  char bytes[8];
};

// True only for a result that carries rows, possibly zero of them; callers that need a row also
// check PQntuples.
bool RowsOk(PGresult* result) { return PQresultStatus(result) == PGRES_TUPLES_OK; }

// The records table of the read figures, loaded with the same records.
void LoadPlainRecords(PlainSql& sql, uint32_t records) {
  // Dropping the table first lets a run start cleanly when an earlier one ended before its own
  // DROP.
  sql.Exec("DROP TABLE IF EXISTS bench_records");
  sql.Exec("CREATE TABLE bench_records (id integer PRIMARY KEY, name bytea NOT NULL, body bytea NOT NULL)");
  sql.Exec("CREATE INDEX bench_records_name ON bench_records (name)");
  sql.Prepare("insert", "INSERT INTO bench_records VALUES ($1, $2, $3)");
  uint8_t record[kRecordLength];
  // The outer loop has no increment because the inner loop advances `done`. Rows are committed in
  // groups of 1000: 2500 records give commits after 1000, 2000 and 2500.
  for (uint32_t done = 0; done < records;) {
    sql.Exec("BEGIN");
    for (const uint32_t end = std::min(records, done + 1000); done < end; ++done) {
      FillRecord(done, record);
      const Int4 id(done);
      // The body column holds the whole record, name included. The separate name column repeats
      // those bytes so that the second index has something to be built on.
      const char* values[3] = {id.bytes, reinterpret_cast<const char*>(record + kNameOffset),
                               reinterpret_cast<const char*>(record)};
      const int lengths[3] = {4, static_cast<int>(kNameLength), static_cast<int>(kRecordLength)};
      PGresult* result = sql.Run("insert", 3, values, lengths);
      const bool done_ = PQresultStatus(result) == PGRES_COMMAND_OK;
      PQclear(result);
      if (!done_) throw StoreError("plain insert failed");
    }
    sql.Exec("COMMIT");
  }
  // Refreshes the planner's statistics after the bulk load, before any statement is timed.
  sql.Exec("ANALYZE bench_records");
  sql.Prepare("lookup", "SELECT body FROM bench_records WHERE id = $1");
  // The cast on LIMIT matters: without it the server would infer a bigint parameter and reject the
  // 4-byte value that Int4 supplies.
  sql.Prepare("keyset", "SELECT id, body FROM bench_records WHERE id > $1 ORDER BY id LIMIT $2::integer");
}

// One round trip per key, with the check inside the timed part just as in CorvaneSide::Lookup. The
// first wrong or missing record ends the measurement as failed, so a rate stands for every key
// having been found.
Figure PlainLookup(PlainSql& sql, const std::vector<uint32_t>& keys) {
  Stopwatch watch;
  for (uint32_t key : keys) {
    const Int4 id(key);
    const char* values[1] = {id.bytes};
    const int lengths[1] = {4};
    PGresult* result = sql.Run("lookup", 1, values, lengths);
    // The tests run left to right: the row count and the length must be right before RecordId
    // reads the bytes, so an empty or short result is never read as a record.
    const bool found = RowsOk(result) && PQntuples(result) == 1 &&
                       PQgetlength(result, 0, 0) == static_cast<int>(kRecordLength) &&
                       RecordId(reinterpret_cast<const uint8_t*>(PQgetvalue(result, 0, 0))) == key;
    PQclear(result);
    if (!found) return Failed("plain lookup returned another record");
  }
  return Rate(keys.size(), watch.Seconds());
}

// Every record in key order, `batch` rows per keyset query, each copied out.
Figure PlainScan(PlainSql& sql, uint32_t records, uint32_t batch) {
  uint8_t record[kRecordLength];
  // Starting at -1 makes the first page include id 0. The cast below turns it into 0xFFFFFFFF,
  // which the server reads as the integer -1, so the first query asks for id > -1.
  int64_t last = -1;
  uint32_t seen = 0;
  const Int4 limit(batch);
  Stopwatch watch;
  for (;;) {
    const Int4 after(static_cast<uint32_t>(last));
    const char* values[2] = {after.bytes, limit.bytes};
    const int lengths[2] = {4, 4};
    PGresult* result = sql.Run("keyset", 2, values, lengths);
    if (!RowsOk(result)) {
      PQclear(result);
      return Failed("plain keyset scan failed");
    }
    const int rows = PQntuples(result);
    for (int row = 0; row < rows; ++row) {
      // Each row is copied into a local buffer so that this side also pays for a copy per record,
      // as the corvaneC calls do when they fill the caller's buffer.
      std::memcpy(record, PQgetvalue(result, row, 1), kRecordLength);
      // The ids run from 0 without gaps, so the next one has to be exactly last + 1. A skipped,
      // repeated or misplaced row fails here, and `last` then serves as the lower bound of the
      // next page.
      if (RecordId(record) != static_cast<uint32_t>(last + 1)) {
        PQclear(result);
        return Failed("plain keyset scan out of key order");
      }
      last = RecordId(record);
      ++seen;
    }
    PQclear(result);
    // A page shorter than the batch is the last one. With 100000 records and a batch of 512, 195
    // full pages are followed by one of 160 rows; when the count divides evenly, one extra empty
    // page ends the scan.
    if (rows < static_cast<int>(batch)) break;
  }
  if (seen != records) return Failed("plain keyset scan missed records");
  return Rate(seen, watch.Seconds());
}

// ===========================================================================
// corvaneC on the server

class CorvaneSide {
 public:
  // Only allocates the client. `file_` stays null until Load has created the file, and the read
  // methods need Load to have succeeded.
  CorvaneSide(std::string name, int32_t clientId) : name_(std::move(name)) {
    if (CorvaneClientAllocate(&client_, 1, clientId) != 0) throw StoreError("client allocate");
  }
  // The order matters: the file is closed before it is deleted, and the client goes last because
  // both calls use it. The null test covers a Load that failed before there was a file; the
  // results are ignored because a destructor has nobody to report to.
  ~CorvaneSide() {
    if (file_ != nullptr) CorvaneClientFileClose(client_, file_);
    CorvaneClientFileDelete(client_, name_.c_str());
    CorvaneClientFree(client_);
  }
  CorvaneSide(const CorvaneSide&) = delete;
  CorvaneSide& operator=(const CorvaneSide&) = delete;

  void Load(uint32_t records) {
    // CreateIndexedFile measures nothing, so success is a figure of kind kNone and any other kind
    // carries the reason in its note. InsertRecords is the opposite: success means it has a rate.
    Figure created = CreateIndexedFile(client_, name_, &file_);
    if (created.kind != Figure::Kind::kNone) throw StoreError("create: " + created.note);
    Figure inserted =
        InsertRecords(client_, file_, records, 1000, [](uint32_t i, uint8_t* record) { FillRecord(i, record); });
    if (!inserted.HasRate()) throw StoreError("insert: " + inserted.note);
  }

  // The corvaneC half of the lookup figure, given the same key list in the same order as
  // PlainLookup. A negative length means the retrieve failed, and the reason has to be fetched
  // from the file's last status.
  Figure Lookup(const std::vector<uint32_t>& keys) {
    uint8_t record[kRecordLength];
    uint8_t key[kIdLength];
    Stopwatch watch;
    for (uint32_t id : keys) {
      StoreU32(key, 0, id);
      const int32_t length = CorvaneFileRecordRetrieve(file_, CORVANE_COMPARISON_EQUAL, 0, key, kIdLength, record,
                                                       kRecordLength, CORVANE_LOCK_MODE_NONE);
      if (length < 0) return Failed(StatusNote("retrieve equal", CorvaneFileGetLastStatusCode(file_)));
      if (RecordId(record) != id) return Failed("retrieve equal returned another record");
    }
    return Rate(keys.size(), watch.Seconds());
  }

  // Walks the unique index one record per call and compares each id with a running count, which
  // works because the loaded ids are 0, 1, 2 and so on.
  Figure Scan(uint32_t records) {
    uint8_t record[kRecordLength];
    uint32_t expected = 0;
    Stopwatch watch;
    for (int32_t length = CorvaneFileRecordRetrieveFirst(file_, 0, record, kRecordLength, 0); length >= 0;
         length = CorvaneFileRecordRetrieveNext(file_, record, kRecordLength, 0)) {
      if (RecordId(record) != expected) return Failed("scan out of key order");
      ++expected;
    }
    // The clock is read before the status checks. Any negative length ends the loop, so the last
    // status decides whether that was the regular end of the file or an error, and the count then
    // shows whether the end came too early.
    const double seconds = watch.Seconds();
    const CorvaneStatusCode status = CorvaneFileGetLastStatusCode(file_);
    if (status != CORVANE_STATUS_END_OF_FILE) return Failed(StatusNote("retrieve next", status));
    if (expected != records) return Failed("scan missed records");
    return Rate(expected, seconds);
  }

  // Every record by bulk retrieve along the unique index, each copied out.
  Figure BulkScan(uint32_t records) {
    CorvaneBulkRetrieveAttributes* attributes = nullptr;
    CorvaneBulkRetrieveResult* result = nullptr;
    CorvaneStatusCode status = CorvaneBulkRetrieveAttributesAllocate(&attributes);
    if (status == 0) status = CorvaneBulkRetrieveResultAllocate(&result);
    // With the current record skipped, each bulk call continues behind the file's position. The
    // first position comes from RetrieveFirst below, which is why record 0 is read singly and
    // `seen` starts at 1.
    if (status == 0) status = CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes, 1);
    if (status == 0) status = CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes, kBulkCount);
    if (status == 0) status = CorvaneBulkRetrieveAttributesAddField(attributes, 0, kRecordLength);
    // Ownership is taken before the status is tested, so the early return also frees whatever was
    // allocated when a later setup step failed. A unique_ptr holding null does not call its
    // deleter.
    std::unique_ptr<CorvaneBulkRetrieveAttributes, decltype(&CorvaneBulkRetrieveAttributesFree)> ownedAttributes(
        attributes, &CorvaneBulkRetrieveAttributesFree);
    std::unique_ptr<CorvaneBulkRetrieveResult, decltype(&CorvaneBulkRetrieveResultFree)> ownedResult(
        result, &CorvaneBulkRetrieveResultFree);
    if (status != 0) return Failed(StatusNote("bulk attributes", status));
    uint8_t record[kRecordLength];
    Stopwatch watch;
    if (CorvaneFileRecordRetrieveFirst(file_, 0, record, kRecordLength, 0) < 0 || RecordId(record) != 0) {
      return Failed("retrieve first");
    }
    uint32_t seen = 1;
    for (;;) {
      status = CorvaneFileBulkRetrieveNext(file_, attributes, result, CORVANE_LOCK_MODE_NONE);
      // The end of the file is not an error here: that reply may still carry records, so they are
      // counted first and the loop is left only afterwards.
      if (status != 0 && status != CORVANE_STATUS_END_OF_FILE) return Failed(StatusNote("bulk retrieve", status));
      const int32_t count = CorvaneBulkRetrieveResultGetRecordCount(result);
      // Records in a reply are numbered from 1 to `count`. Each is copied out and must have the
      // full length and the next id, so a gap or repeat between two replies is caught as well as
      // one inside a reply.
      for (int32_t k = 1; k <= count; ++k) {
        if (CorvaneBulkRetrieveResultGetRecord(result, k, record, kRecordLength) !=
                static_cast<int32_t>(kRecordLength) ||
            RecordId(record) != seen) {
          return Failed("bulk retrieve skipped or repeated records");
        }
        ++seen;
      }
      if (status == CORVANE_STATUS_END_OF_FILE) break;
      // A successful reply without records would make no progress and the loop would never end, so
      // it is reported as a failure.
      if (count == 0) return Failed("bulk retrieve returned nothing before the end");
    }
    const double seconds = watch.Seconds();
    if (seen != records) return Failed("bulk retrieve missed records");
    return Rate(seen, seconds);
  }

 private:
  std::string name_;
  CorvaneClient* client_ = nullptr;
  CorvaneFile* file_ = nullptr;
};

// ===========================================================================
// Transactions: the two-file transfer. Each reads one account in each file
// under a wait lock, moves an amount from the first to the second (two
// updates) and inserts a transfer record into the second file.

struct Transfer {
  // `from` is an account of the first file and `to` one of the second, so equal numbers still name
  // two different records. `id` becomes the key of the transfer record.
  uint32_t from = 0, to = 0;
  int64_t amount = 0;
  uint32_t id = 0;
};

// The members of a braced list are evaluated left to right, so the draws happen in a fixed order
// and equal seeds give equal transfers. Client 2 with sequence 5 gets the id 100000000 * 3 + 5 =
// 300000005.
Transfer NextTransfer(Random& random, uint32_t client, uint32_t sequence) {
  return Transfer{random.Below(kAccounts), random.Below(kAccounts), 1 + random.Below(100),
                  kTransferIdStride * (client + 1) + sequence};
}

// Serves accounts (opening balance, nothing moved) and transfer records (balance 0, the amount as
// moved). FillRecord has to come first, because it would overwrite the two fields if it ran after
// them.
void FillAccount(uint32_t id, int64_t balance, int64_t moved, uint8_t* record) {
  FillRecord(id, record);
  StoreU64(record, kBalanceOffset, static_cast<uint64_t>(balance));
  StoreU64(record, kMovedOffset, static_cast<uint64_t>(moved));
}

// The field is stored unsigned and cast back, so a balance that withdrawals have driven below zero
// is read as negative. Nothing in the workload refuses such a withdrawal.
int64_t Balance(const uint8_t* record) { return static_cast<int64_t>(LoadU64(record, kBalanceOffset)); }

// What the files (tables) hold after a measurement against what the
// commits did: empty when it agrees.
std::string Check(int64_t balances, uint64_t transfers, int64_t moved, uint64_t committed, int64_t committedMoved) {
  std::string problems;
  // A transfer takes from one file what it adds to the other, so only the sum over both is
  // constant. The callers leave transfer records out of `balances` and count them separately.
  if (balances != 2 * int64_t{kAccounts} * kOpeningBalance) problems += "balances not conserved; ";
  if (transfers != committed)
    problems += "transfers " + std::to_string(transfers) + " of " + std::to_string(committed) + "; ";
  if (moved != committedMoved) problems += "amounts moved differ; ";
  return problems;
}

// One worker's client with both files open, made once per round and reused for every attempt.
// `files_` keeps the order of the names: index 0 is debited, index 1 is credited and receives the
// transfer record.
class CorvaneTransfers {
 public:
  explicit CorvaneTransfers(const std::vector<std::string>& names, int32_t clientId) {
    if (CorvaneClientAllocate(&client_, 1, clientId) != 0) throw StoreError("client allocate");
    for (const std::string& name : names) {
      CorvaneFile* file = nullptr;
      const CorvaneStatusCode status = CorvaneClientFileOpen(client_, &file, name.c_str(), nullptr, 0, 0);
      if (status != 0) throw StoreError(StatusNote("open", status));
      files_.push_back(file);
    }
  }
  ~CorvaneTransfers() {
    // The files go first because closing them needs the client, which is reset and freed last.
    for (CorvaneFile* file : files_) CorvaneClientFileClose(client_, file);
    CorvaneClientReset(client_);
    CorvaneClientFree(client_);
  }
  CorvaneTransfers(const CorvaneTransfers&) = delete;
  CorvaneTransfers& operator=(const CorvaneTransfers&) = delete;

  // 0 when it committed; a conflict (78, 84, 85) aborts it for a retry.
  int32_t Attempt(const Transfer& transfer) {
    CorvaneStatusCode status =
        CorvaneClientTransactionBegin(client_, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT, 0);
    if (status != 0) return Abandon(status, "begin");
    uint8_t records[2][kRecordLength];
    const uint32_t accounts[2] = {transfer.from, transfer.to};
    uint8_t key[kIdLength];
    for (int f = 0; f < 2; ++f) {
      StoreU32(key, 0, accounts[f]);
      // The locked read does two jobs: it keeps other transactions from changing the balance
      // before this one ends, and it selects the record for the update below, which is given no
      // key. The first file is read before the second in every attempt.
      if (CorvaneFileRecordRetrieve(files_[f], CORVANE_COMPARISON_EQUAL, 0, key, kIdLength, records[f], kRecordLength,
                                    CORVANE_LOCK_MODE_SINGLE_WAIT) < 0) {
        return Abandon(CorvaneFileGetLastStatusCode(files_[f]), "locked read");
      }
    }
    // The new balances are worked out in the two buffers only after both records are locked, so
    // neither is based on a value that another transaction can still change.
    StoreU64(records[0], kBalanceOffset, static_cast<uint64_t>(Balance(records[0]) - transfer.amount));
    StoreU64(records[1], kBalanceOffset, static_cast<uint64_t>(Balance(records[1]) + transfer.amount));
    for (int f = 0; f < 2; ++f) {
      status = CorvaneFileRecordUpdate(files_[f], records[f], kRecordLength);
      if (status != 0) return Abandon(status, "update");
    }
    uint8_t record[kRecordLength];
    FillAccount(transfer.id, 0, transfer.amount, record);
    status = CorvaneFileRecordCreate(files_[1], record, kRecordLength);
    if (status != 0) return Abandon(status, "insert");
    status = CorvaneClientTransactionEnd(client_);
    // A failed end is treated like any other failed step, so a conflict reported only at commit is
    // retried too.
    return status == 0 ? 0 : Abandon(status, "end");
  }

 private:
  // Callers pass the status as an argument, so it is read before the abort and cannot be replaced
  // by the abort's own status. The three conflict codes go back to RunRound as nonzero, which
  // repeats the transfer; any other status ends the worker by exception.
  int32_t Abandon(CorvaneStatusCode status, const char* what) {
    CorvaneClientTransactionAbort(client_);
    if (status == 78 || status == 84 || status == 85) return status;
    throw StoreError(StatusNote(what, status));
  }
  CorvaneClient* client_ = nullptr;
  std::vector<CorvaneFile*> files_;
};

// The plain counterpart of CorvaneTransfers, with a connection of its own per worker. Everything
// is prepared in the constructor, before the timed window opens, including BEGIN and COMMIT.
class PlainTransfers {
 public:
  explicit PlainTransfers(const std::string& conninfo) : sql_(conninfo) {
    for (int f = 0; f < 2; ++f) {
      const std::string table = "bench_accounts" + std::to_string(f + 1);
      // The statement suffix counts from 0 and the table suffix from 1, so read0 works on
      // bench_accounts1. FOR UPDATE holds the row until commit or rollback, so the balance
      // computed from it in the program is still current when it is written back.
      sql_.Prepare(("read" + std::to_string(f)).c_str(), "SELECT balance FROM " + table + " WHERE id = $1 FOR UPDATE");
      sql_.Prepare(("update" + std::to_string(f)).c_str(), "UPDATE " + table + " SET balance = $2 WHERE id = $1");
    }
    sql_.Prepare("insert", "INSERT INTO bench_accounts2 VALUES ($1, $2, $3, $4, $5)");
    sql_.Prepare("begin", "BEGIN");
    sql_.Prepare("commit", "COMMIT");
  }

  // Follows the steps of CorvaneTransfers::Attempt in the same order, one statement per step: both
  // reads, both updates, the insert, the commit. The return value means the same: 0 for a commit,
  // nonzero for a conflict to retry.
  int32_t Attempt(const Transfer& transfer) {
    if (!Command("begin", 0, nullptr, nullptr)) return Abandon();
    const uint32_t accounts[2] = {transfer.from, transfer.to};
    int64_t balances[2];
    for (int f = 0; f < 2; ++f) {
      const Int4 id(accounts[f]);
      const char* values[1] = {id.bytes};
      const int lengths[1] = {4};
      PGresult* result = sql_.Run(f == 0 ? "read0" : "read1", 1, values, lengths);
      const bool read = RowsOk(result) && PQntuples(result) == 1;
      if (read) balances[f] = static_cast<int64_t>(LoadU64BigEndian(PQgetvalue(result, 0, 0), 0));
      // The SQLSTATE has to be copied before PQclear, because the field points into the result. A
      // read that succeeds but finds no row has none, so `state_` becomes empty and Abandon throws
      // instead of retrying.
      if (!read)
        state_ = PQresultErrorField(result, PG_DIAG_SQLSTATE) ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : "";
      PQclear(result);
      if (!read) return Abandon();
    }
    const int64_t changed[2] = {balances[0] - transfer.amount, balances[1] + transfer.amount};
    for (int f = 0; f < 2; ++f) {
      const Int4 id(accounts[f]);
      const Int8 balance(changed[f]);
      const char* values[2] = {id.bytes, balance.bytes};
      const int lengths[2] = {4, 8};
      if (!Command(f == 0 ? "update0" : "update1", 2, values, lengths)) return Abandon();
    }
    uint8_t record[kRecordLength];
    FillAccount(transfer.id, 0, transfer.amount, record);
    const Int4 id(transfer.id);
    const Int8 zero(0), moved(transfer.amount);
    // The record is split into columns: the filler is what remains behind the moved field, so it
    // starts at kMovedOffset + 8 and is 8 bytes shorter than the rest counted from kMovedOffset.
    const char* values[5] = {id.bytes, reinterpret_cast<const char*>(record + kNameOffset), zero.bytes, moved.bytes,
                             reinterpret_cast<const char*>(record + kMovedOffset + 8)};
    const int lengths[5] = {4, static_cast<int>(kNameLength), 8, 8, static_cast<int>(kRecordLength - kMovedOffset - 8)};
    if (!Command("insert", 5, values, lengths)) return Abandon();
    // Each failed statement above has already returned. That matters because PostgreSQL answers
    // COMMIT in a failed transaction with a rollback that is still reported as a completed
    // command, which would be counted here as a commit.
    if (!Command("commit", 0, nullptr, nullptr)) return Abandon();
    return 0;
  }

 private:
  // For statements that return no rows. On failure it leaves the SQLSTATE in `state_`, where
  // Abandon looks for it, so Abandon must be called before another command runs.
  bool Command(const char* name, int count, const char* const* values, const int* lengths) {
    PGresult* result = sql_.Run(name, count, values, lengths);
    const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!done)
      state_ = PQresultErrorField(result, PG_DIAG_SQLSTATE) ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : "";
    PQclear(result);
    return done;
  }
  // A deadlock the server broke or a lock wait that ran out: rolled back for
  // a retry (1); anything else throws.
  int32_t Abandon() {
    // After an error the server refuses further statements in the transaction until it is rolled
    // back, and the same connection is used for the retry.
    sql_.Exec("ROLLBACK");
    // 40P01 is a detected deadlock and 55P03 a lock that was not available in time, here through
    // the lock_timeout set by PlainSql.
    if (state_ == "40P01" || state_ == "55P03") return 1;
    throw StoreError("plain transfer: SQLSTATE " + state_);
  }
  PlainSql sql_;
  std::string state_;
};

// One client's totals on one side, added up over all rounds. `committed` also supplies the
// sequence number of the next transfer id, so resetting it between rounds would produce ids that
// are already stored.
struct Tally {
  uint64_t committed = 0, retries = 0;
  int64_t moved = 0;
  std::string failure;
};

// One round of `seconds` with a worker per client thread; the commits that
// ended inside the window.
template <class Make>
uint64_t RunRound(uint32_t clients, uint32_t round, double seconds, Make&& make, std::vector<Tally>& tallies) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint64_t> inWindow(clients, 0);
  // `ready` keeps the window from opening until each worker has its connection or has failed, so
  // setup time is not measured. `go` then releases them together.
  std::latch ready(clients);
  std::latch go(1);
  // Written by the main thread before it opens `go` and read by the workers only after waiting on
  // it. That order makes the plain variable visible to them without a lock.
  Clock::time_point close;
  std::vector<std::thread> threads;
  for (uint32_t c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Tally& tally = tallies[c];
      // Records whether this thread has counted down `ready`. If make throws, the handler must
      // still do it or the main thread would wait forever; if the failure comes later, a second
      // count would break the latch.
      bool counted = false;
      try {
        auto worker = make(c);
        ready.count_down();
        counted = true;
        go.wait();
        // The seed depends on the client count, the round and the client but not on the side, so
        // both sides draw the same transfers. For 4 clients, round 1 and client 2 it is
        // 0x45E7F0002.
        Random random(0x5E7E0000ull + (uint64_t{clients} << 32) + (uint64_t{round} << 16) + c);
        while (Clock::now() < close) {
          // Numbering by commits means that a transfer given up at the end of a round leaves no
          // gap: its id was never stored and is used by the next one.
          const Transfer transfer = NextTransfer(random, c, static_cast<uint32_t>(tally.committed));
          for (;;) {
            const int32_t conflict = worker->Attempt(transfer);
            const bool open = Clock::now() < close;
            if (conflict == 0) {
              // A commit that ends after the window still changed the data, so it belongs in the
              // tally that Check compares with the stored records. Only those seen before `close`
              // count toward the rate.
              ++tally.committed;
              tally.moved += transfer.amount;
              if (open) ++inWindow[c];
              break;
            }
            ++tally.retries;
            // A conflict is retried with the same transfer while the window is open. Once it has
            // closed the transfer is dropped, and the outer loop ends as well.
            if (!open) break;
          }
        }
      } catch (const std::exception& error) {
        tally.failure = error.what();
        if (!counted) ready.count_down();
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

// One side's result at one client count. An empty `check` means that the stored data agreed with
// the commits.
struct TransferFigure {
  Figure commits;
  uint64_t retries = 0;
  std::string check;
};

// The sums over every round, the best round's rate, and the check.
TransferFigure Finish(const std::vector<Tally>& tallies, uint64_t best, double seconds,
                      const std::function<std::string(uint64_t, int64_t)>& check) {
  TransferFigure figure;
  uint64_t committed = 0;
  int64_t moved = 0;
  std::string failure;
  for (const Tally& tally : tallies) {
    committed += tally.committed;
    moved += tally.moved;
    figure.retries += tally.retries;
    if (failure.empty()) failure = tally.failure;
  }
  // One failed worker makes the whole figure failed, with the first message found. Otherwise the
  // best round's commits are divided by the nominal window: 1200 commits in 2.0 seconds give 600
  // per second.
  figure.commits = failure.empty() ? Rate(best, seconds) : Failed(failure);
  // The check runs even if a worker failed. An exception while reading back becomes the check's
  // text, so the rate and retries are still reported.
  try {
    figure.check = check(committed, moved);
  } catch (const std::exception& error) {
    figure.check = std::string("read back failed: ") + error.what();
  }
  return figure;
}

struct TransferRow {
  uint32_t clients = 0;
  TransferFigure corvane, plain;
};

// Builds fresh accounts on both sides, runs the alternating rounds, compares the stored data with
// the tallies and deletes the files. The setup client stays allocated throughout because it also
// reads the files back at the end.
TransferRow MeasureTransfers(const Options& options, const std::string& stem, uint32_t clients) {
  TransferRow row;
  row.clients = clients;
  const std::vector<std::string> names = {stem + "-accounts1", stem + "-accounts2"};
  CorvaneClient* setup = nullptr;
  if (CorvaneClientAllocate(&setup, 1, 1) != 0) throw StoreError("client allocate");
  for (const std::string& name : names) {
    CorvaneFile* file = nullptr;
    Figure created = CreateIndexedFile(setup, name, &file);
    // Accounts are inserted only if the file was created. The HasRate test below then covers both
    // steps, since a failed create has no rate either, and it comes after the close so that the
    // file is not left open when it throws.
    if (created.kind == Figure::Kind::kNone) {
      created = InsertRecords(setup, file, kAccounts, kAccounts,
                              [](uint32_t id, uint8_t* record) { FillAccount(id, kOpeningBalance, 0, record); });
    }
    if (file != nullptr) CorvaneClientFileClose(setup, file);
    if (!created.HasRate()) throw StoreError("accounts: " + created.note);
  }
  {
    PlainSql sql(options.server);
    for (int f = 1; f <= 2; ++f) {
      const std::string table = "bench_accounts" + std::to_string(f);
      sql.Exec("DROP TABLE IF EXISTS " + table);
      sql.Exec("CREATE TABLE " + table +
               " (id integer PRIMARY KEY, name bytea NOT NULL, balance bigint NOT NULL, moved bigint NOT NULL, "
               "filler bytea NOT NULL)");
      sql.Exec(std::string("CREATE INDEX ").append(table).append("_name ON ").append(table).append(" (name)"));
      // generate_series includes its upper bound, so the last id is kAccounts - 1 and the accounts
      // are 0 to 9999, as in the files.
      sql.Exec("INSERT INTO " + table + " SELECT i, '\\x00'::bytea, " + std::to_string(kOpeningBalance) +
               ", 0, '\\x00'::bytea FROM generate_series(0, " + std::to_string(kAccounts - 1) + ") i");
      sql.Exec("ANALYZE " + table);
    }
  }
  // Kept outside the rounds because Check looks at the data once, after the last round, and needs
  // the commits of all of them.
  std::vector<Tally> corvaneTallies(clients), plainTallies(clients);
  uint64_t corvaneBest = 0, plainBest = 0;
  auto corvaneRound = [&](uint32_t round) {
    // RunRound builds the workers through the callback, one per thread. Their client ids start at
    // 2 because the setup client, still allocated, has 1.
    corvaneBest =
        std::max(corvaneBest,
                 RunRound(
                     clients, round, options.seconds,
                     [&](uint32_t c) { return std::make_unique<CorvaneTransfers>(names, static_cast<int32_t>(c + 2)); },
                     corvaneTallies));
  };
  auto plainRound = [&](uint32_t round) {
    plainBest = std::max(plainBest,
                         RunRound(
                             clients, round, options.seconds,
                             [&](uint32_t) { return std::make_unique<PlainTransfers>(options.server); }, plainTallies));
  };
  for (uint32_t round = 0; round < options.rounds; ++round) {
    std::fprintf(stderr, "transactions, %" PRIu32 " clients, round %" PRIu32 "\n", clients, round + 1);
    // The side that goes first changes each round, so neither always gets the server in the state
    // the other left behind.
    if (round % 2 == 0) {
      corvaneRound(round);
      plainRound(round);
    } else {
      plainRound(round);
      corvaneRound(round);
    }
  }
  // Runs after all workers have been joined, so nothing changes while the setup client walks both
  // files along the unique index.
  row.corvane = Finish(corvaneTallies, corvaneBest, options.seconds, [&](uint64_t committed, int64_t moved) {
    int64_t balances = 0, transferred = 0;
    uint64_t transfers = 0;
    for (const std::string& name : names) {
      CorvaneFile* file = nullptr;
      const CorvaneStatusCode status = CorvaneClientFileOpen(setup, &file, name.c_str(), nullptr, 0, 0);
      if (status != 0) throw StoreError(StatusNote("open", status));
      uint8_t record[kRecordLength];
      for (int32_t n = CorvaneFileRecordRetrieveFirst(file, 0, record, kRecordLength, 0); n >= 0;
           n = CorvaneFileRecordRetrieveNext(file, record, kRecordLength, 0)) {
        // Ids below kAccounts are accounts and the others are transfers, since transfer ids start
        // at kTransferIdStride.
        if (RecordId(record) < kAccounts) {
          balances += Balance(record);
        } else {
          ++transfers;
          transferred += static_cast<int64_t>(LoadU64(record, kMovedOffset));
        }
      }
      CorvaneClientFileClose(setup, file);
    }
    return Check(balances, transfers, transferred, committed, moved);
  });
  row.plain = Finish(plainTallies, plainBest, options.seconds, [&](uint64_t committed, int64_t moved) {
    PlainSql sql(options.server);
    // The casts are needed because the sum of a bigint column is numeric, whose binary form is not
    // the 8-byte integer decoded below. The coalesce covers a run without commits, where the sum
    // would be null. The literal 10000 has to follow kAccounts if that changes.
    sql.Prepare("sums",
                "SELECT ((SELECT sum(balance) FROM bench_accounts1 WHERE id < 10000) + "
                "(SELECT sum(balance) FROM bench_accounts2 WHERE id < 10000))::bigint, "
                "(SELECT count(*) FROM bench_accounts2 WHERE id >= 10000)::bigint, "
                "(SELECT coalesce(sum(moved), 0) FROM bench_accounts2 WHERE id >= 10000)::bigint");
    PGresult* result = sql.Run("sums", 0, nullptr, nullptr);
    if (!RowsOk(result) || PQntuples(result) != 1) {
      PQclear(result);
      throw StoreError("sums");
    }
    int64_t totals[3];
    for (int column = 0; column < 3; ++column) {
      totals[column] = static_cast<int64_t>(LoadU64BigEndian(PQgetvalue(result, 0, column), 0));
    }
    PQclear(result);
    return Check(totals[0], static_cast<uint64_t>(totals[1]), totals[2], committed, moved);
  });
  // Only now, because the check above still opens the files by name.
  for (const std::string& name : names) CorvaneClientFileDelete(setup, name.c_str());
  CorvaneClientFree(setup);
  return row;
}

// ===========================================================================
// Report

std::string FormatRate(const Figure& figure) {
  // Rates from one million up are shown in millions and smaller ones in thousands: 1250000 becomes
  // 1.25M/s and 45300 becomes 45.3k/s.
  if (!figure.HasRate()) return NoRateText(figure);
  char text[32];
  std::snprintf(text, sizeof text, figure.perSecond >= 1e6 ? "%.2fM/s" : "%.1fk/s",
                figure.perSecond >= 1e6 ? figure.perSecond / 1e6 : figure.perSecond / 1e3);
  return text;
}

// One line of the read report. Both figures start without a rate, so the first round's result
// replaces them through Better.
struct ReadRow {
  const char* operation;
  Figure corvane, plain;
};

void PrintFailures(const char* what, const Figure& corvane, const Figure& plain) {
  if (corvane.kind == Figure::Kind::kFailed) std::printf("  failed: %s, corvaneC: %s\n", what, corvane.note.c_str());
  if (plain.kind == Figure::Kind::kFailed) std::printf("  failed: %s, plain SQL: %s\n", what, plain.note.c_str());
}

// The better of two figures (a failure wins, so that it is seen).
Figure Better(const Figure& a, const Figure& b) {
  // The running best is passed as `a`, so a failure in one round stays through all later ones. A
  // figure that merely has no rate yet gives way to the other.
  if (a.kind == Figure::Kind::kFailed) return a;
  if (b.kind == Figure::Kind::kFailed || !a.HasRate()) return b;
  if (!b.HasRate()) return a;
  return a.perSecond >= b.perSecond ? a : b;
}

// Throughput of corvaneC as a fraction of the plain SQL's.
std::optional<double> Throughput(const Figure& corvane, const Figure& plain) {
  // Higher is better here, unlike the time ratio in the tables: 9000 against 10000 per second
  // gives 0.9. There is no value when either side lacks a rate.
  if (!corvane.HasRate() || !plain.HasRate() || plain.perSecond <= 0) return std::nullopt;
  return corvane.perSecond / plain.perSecond;
}

// The environment supplies the server first and --server replaces it. Arguments are applied in
// order, so "--quick --records 20000" keeps 20000 records while the reverse order ends with 5000.
bool ParseOptions(int argc, char** argv, Options& options) {
  const char* setting = std::getenv("CORVANE_SERVER");
  options.server = setting != nullptr ? setting : "";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // Tested before the value check because it is the one option without a value, so it may also
    // come last on the command line.
    if (argument == "--quick") {
      options.records = 5000;
      options.lookups = 2000;
      options.seconds = 0.5;
      options.rounds = 1;
      continue;
    }
    if (value == nullptr) return false;
    if (argument == "--server") {
      options.server = value;
    } else if (argument == "--records") {
      // Text that is not a number gives 0 from atol and is raised to 1. At least one record is
      // needed because the lookup keys are drawn from the range of records.
      options.records = static_cast<uint32_t>(std::max(1L, std::atol(value)));
    } else if (argument == "--lookups") {
      options.lookups = static_cast<uint32_t>(std::max(1L, std::atol(value)));
    } else if (argument == "--seconds") {
      options.seconds = std::max(0.1, std::atof(value));
    } else if (argument == "--rounds") {
      options.rounds = static_cast<uint32_t>(std::max(1L, std::atol(value)));
    } else {
      return false;
    }
    // Steps over the value just used; --quick skips this through its continue.
    ++i;
  }
  return !options.server.empty();
}

}  // namespace

// Runs the read figures, then the transactions for each client count, then prints the ratios
// against the targets. A failed measurement is reported and the rest still runs, so the exit code
// is 0 even with failures or missed targets; 2 means bad arguments or no server.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--server CONNINFO] [--records N] [--lookups N] [--seconds S] [--rounds N] [--quick]\n"
                 "  --server   a libpq connection string or service (default: $CORVANE_SERVER); e.g.\n"
                 "             scripts/postgres.sh start DIR, then PGSERVICEFILE=DIR/pg_service.conf\n"
                 "             and --server service=corvane-test\n",
                 argv[0]);
    return 2;
  }
  // Every corvaneC file of this program goes to the server.
  setenv("CORVANE_SERVER", options.server.c_str(), 1);
  // The process id keeps the file names of separate runs apart.
  const std::string stem = "/corvane-server-bench/" + std::to_string(getpid());
  // The seed depends only on the record count, so runs with equal options look up the same keys.
  // The list is drawn once and shared by both sides and all rounds.
  Random random(0x5EB0ull + options.records);
  std::vector<uint32_t> keys(options.lookups);
  for (uint32_t& key : keys) key = random.Below(options.records);

  std::printf("corvane_server_bench: %" PRIu32 " records of %" PRIu32 " bytes on %s; %" PRIu32
              " lookups; best of %" PRIu32 " rounds, the two sides taking turns\n",
              options.records, kRecordLength, options.server.c_str(), options.lookups, options.rounds);
  std::printf(
      "plain SQL: the same records in a table (id integer PRIMARY KEY, an index on the name), prepared "
      "statements, binary parameters and results\n");
  ReadRow lookup{"lookup by unique key", {}, {}};
  ReadRow scan{"scan in key order, one record per call (keyset 512)", {}, {}};
  ReadRow bulk{"bulk retrieve in key order (keyset of a reply)", {}, {}};
  try {
    std::fprintf(stderr, "loading %" PRIu32 " records on both sides...\n", options.records);
    // Lives inside the try block, so its destructor closes and deletes the file and frees client 1
    // before MeasureTransfers allocates that id again.
    CorvaneSide corvane(stem + "-records", 1);
    corvane.Load(options.records);
    PlainSql sql(options.server);
    LoadPlainRecords(sql, options.records);
    for (uint32_t round = 0; round < options.rounds; ++round) {
      std::fprintf(stderr, "reads, round %" PRIu32 "\n", round + 1);
      const bool corvaneFirst = round % 2 == 0;
      for (int turn = 0; turn < 2; ++turn) {
        // True when it is corvaneC's turn: first in rounds 0, 2 and so on, second in the others.
        if ((turn == 0) == corvaneFirst) {
          lookup.corvane = Better(lookup.corvane, corvane.Lookup(keys));
          scan.corvane = Better(scan.corvane, corvane.Scan(options.records));
          bulk.corvane = Better(bulk.corvane, corvane.BulkScan(options.records));
        } else {
          lookup.plain = Better(lookup.plain, PlainLookup(sql, keys));
          scan.plain = Better(scan.plain, PlainScan(sql, options.records, kScanBatch));
          bulk.plain = Better(bulk.plain, PlainScan(sql, options.records, kBulkCount));
        }
      }
    }
    sql.Exec("DROP TABLE bench_records");
  } catch (const std::exception& error) {
    // Figures from rounds finished before the exception are kept and still printed in the table
    // below.
    std::printf("reads failed: %s\n", error.what());
  }
  std::printf("\n%-52s %11s %11s %12s\n", "records per second", "corvaneC", "plain SQL", "time ratio");
  for (const ReadRow* row : {&lookup, &scan, &bulk}) {
    std::printf("%-52s %11s %11s %12s\n", row->operation, FormatRate(row->corvane).c_str(),
                FormatRate(row->plain).c_str(), FormatRatio(TimeRatio(row->corvane, row->plain)).c_str());
  }
  for (const ReadRow* row : {&lookup, &scan, &bulk}) PrintFailures(row->operation, row->corvane, row->plain);

  std::vector<TransferRow> transfers;
  for (uint32_t clients : kClientCounts) {
    try {
      // The client count becomes part of the file names. If this throws, no row is added, so that
      // count is missing from both the table and the targets.
      transfers.push_back(MeasureTransfers(options, stem + "-" + std::to_string(clients), clients));
    } catch (const std::exception& error) {
      std::printf("transactions at %" PRIu32 " clients failed: %s\n", clients, error.what());
    }
  }
  std::printf("\ntransactions (two files: 2 reads with wait locks, 2 updates, 1 insert; %.2f s rounds)\n",
              options.seconds);
  std::printf("%-20s %11s %8s %11s %8s %12s\n", "commits per second", "corvaneC", "retries", "plain SQL", "retries",
              "time ratio");
  for (const TransferRow& row : transfers) {
    char clients[32];
    std::snprintf(clients, sizeof clients, "%" PRIu32 " client%s", row.clients, row.clients == 1 ? "" : "s");
    // Commits are printed as whole numbers rather than through FormatRate, whose thousands would
    // leave few digits at low rates.
    auto commits = [](const Figure& figure) -> std::string {
      if (!figure.HasRate()) return NoRateText(figure);
      char text[32];
      std::snprintf(text, sizeof text, "%.0f", figure.perSecond);
      return text;
    };
    std::printf("%-20s %11s %8" PRIu64 " %11s %8" PRIu64 " %12s\n", clients, commits(row.corvane.commits).c_str(),
                row.corvane.retries, commits(row.plain.commits).c_str(), row.plain.retries,
                FormatRatio(TimeRatio(row.corvane.commits, row.plain.commits)).c_str());
    PrintFailures(clients, row.corvane.commits, row.plain.commits);
    std::printf("  checks: corvaneC %s; plain SQL %s\n", row.corvane.check.empty() ? "held" : row.corvane.check.c_str(),
                row.plain.check.empty() ? "held" : row.plain.check.c_str());
  }

  std::printf("\ntargets:\n");
  // The lookup target is a time ratio, where smaller is better, so its flag is false; the others
  // are throughput fractions that must reach their limit and pass true.
  PrintTarget("lookup at most 1.3x the plain-SQL time", TimeRatio(lookup.corvane, lookup.plain), false, 1.3, "x");
  PrintTarget("scan at least 0.7x the plain keyset throughput", Throughput(scan.corvane, scan.plain), true, 0.7, "x");
  PrintTarget("bulk retrieve at least 0.7x the plain keyset", Throughput(bulk.corvane, bulk.plain), true, 0.7, "x");
  for (const TransferRow& row : transfers) {
    const std::string text = "transactions at least 0.8x plain SQL, " + std::to_string(row.clients) + " client" +
                             (row.clients == 1 ? "" : "s");
    PrintTarget(text.c_str(), Throughput(row.corvane.commits, row.plain.commits), true, 0.8, "x");
  }
  return 0;
}
