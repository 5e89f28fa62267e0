// corvane_bench: times corvaneC on the embedded engine against LMDB and
// SQLite doing the same work.
//
// For each file size it inserts 100-byte records with two indexes (a unique
// 4-byte integer at offset 0 and a duplicate 16-byte string at offset 4),
// looks up random keys by the unique index, scans in key order one record per
// call and by bulk retrieve (with and without a filter), and loads a second
// file by bulk create. The same work runs directly on LMDB (one environment, a
// records database and two index databases) and on SQLite (a table with the
// same two indexes, prepared statements). Every figure is checked: a lookup
// must return the record asked for and a scan every record in key order, or
// the figure is reported as failed instead of timed.
//
// Each run works in a fresh temporary directory and removes it afterwards.
// This is a plain timed program; no test runs it.
#include <lmdb.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "concurrent_reads.h"
#include "corvaneC.h"
#include "enginelink.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "raw_lmdb.h"
#include "sqlite_database.h"
#include "storage/record_envelope.h"
#include "transaction_bench.h"

namespace {

using corvane::StoreU16;
using corvane::StoreU32;
using namespace corvane::bench;

// ===========================================================================
// Options

struct Options {
  std::vector<uint32_t> sizes{100000, 1000000};
  uint32_t lookups = 100000;
  uint32_t batch = 1000;
  std::string parent;  // where the temporary directory is made
  bool transactionsOnly = false;
  bool withoutTransactions = false;
  double transactionSeconds = 1.0;  // per round of the transaction workload
  uint32_t transactionRounds = 3;
};

void PrintUsage(const char* program) {
  std::printf(
      "usage: %s [--records N] [--lookups N] [--batch N] [--seconds S] [--transactions]\n"
      "       [--no-transactions] [--dir DIR] [--quick]\n"
      "  --records N     run one file size of N records (default: 100000 and 1000000)\n"
      "  --lookups N     random lookups per file size (default 100000)\n"
      "  --batch N       records per insert transaction (default 1000)\n"
      "  --seconds S     seconds per round of the transaction workload (default 1; 3 rounds)\n"
      "  --transactions  run only the transaction workload\n"
      "  --no-transactions  leave the transaction workload out\n"
      "  --dir DIR       make the temporary directory in DIR (default $TMPDIR or /tmp)\n"
      "  --quick         small counts (2000 and 20000 records, 5000 lookups, one round of\n"
      "                  0.25 s per transaction figure) for a smoke test\n",
      program);
}

bool ParseCount(const char* text, uint32_t minimum, uint32_t maximum, uint32_t* value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(text, &end, 10);
  if (*end != '\0' || parsed < minimum || parsed > maximum) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

bool ParseSeconds(const char* text, double* value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (*end != '\0' || !(parsed >= 0.01 && parsed <= 600)) return false;
  *value = parsed;
  return true;
}

// Returns false (after printing why) when the command line cannot be used.
bool ParseOptions(int argc, char** argv, Options* options) {
  std::vector<uint32_t> sizes;
  bool quick = false;
  std::optional<uint32_t> lookups;
  std::optional<double> seconds;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    uint32_t number = 0;
    double figure = 0;
    if (argument == "--quick") {
      quick = true;
      continue;
    }
    if (argument == "--transactions") {
      options->transactionsOnly = true;
      continue;
    }
    if (argument == "--no-transactions") {
      options->withoutTransactions = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      PrintUsage(argv[0]);
      return false;
    }
    if (argument == "--dir" && value != nullptr) {
      options->parent = value;
    } else if (argument == "--records" && ParseCount(value, 1, 100000000, &number)) {
      sizes.push_back(number);
    } else if (argument == "--lookups" && ParseCount(value, 1, 100000000, &number)) {
      lookups = number;
    } else if (argument == "--batch" && ParseCount(value, 1, 10000000, &number)) {
      options->batch = number;
    } else if (argument == "--seconds" && ParseSeconds(value, &figure)) {
      seconds = figure;
    } else {
      std::fprintf(stderr, "%s: bad argument '%s'\n", argv[0], argument.c_str());
      PrintUsage(argv[0]);
      return false;
    }
    ++i;
  }
  if (quick) {
    options->sizes = {2000, 20000};
    options->lookups = 5000;
    options->transactionSeconds = 0.25;
    options->transactionRounds = 1;
  }
  if (!sizes.empty()) options->sizes = sizes;
  if (lookups) options->lookups = *lookups;
  if (seconds) options->transactionSeconds = *seconds;
  std::sort(options->sizes.begin(), options->sizes.end());
  if (options->parent.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    options->parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  return true;
}

// As many whole records as one 61,440-byte reply or request holds.
constexpr uint32_t kBulkRetrieveCount = (corvane::kEngineBufferSize - corvane::extended_get::kReplyRecords) /
                                        (corvane::extended_get::kRecordHeaderSize + kRecordLength);
constexpr uint32_t kBulkCreateCount = (corvane::kEngineBufferSize - corvane::extended_insert::kRecords) /
                                      (corvane::extended_insert::kRecordHeaderSize + kRecordLength);

// ===========================================================================
// corvaneC on the embedded engine

// One corvaneC file with the benchmark's two indexes, through one client.
class CorvaneStore {
 public:
  static constexpr int32_t kServiceAgent = 1;
  static constexpr int32_t kClientId = 1;

  explicit CorvaneStore(std::string path) : path_(std::move(path)) {
    if (CorvaneClientAllocate(&client_, kServiceAgent, kClientId) != 0) client_ = nullptr;
  }
  ~CorvaneStore() {
    if (file_ != nullptr) CorvaneClientFileClose(client_, file_);
    CorvaneClientFree(client_);
  }
  CorvaneStore(const CorvaneStore&) = delete;
  CorvaneStore& operator=(const CorvaneStore&) = delete;

  // Creates the file (fixed record length, the unique index), opens it and
  // adds the duplicate index. Returns an empty figure on success.
  Figure Create() {
    if (client_ == nullptr) return Failed("client allocation failed");
    Figure created = CreateIndexedFile(client_, path_, &file_);
    served_ = created.kind != Figure::Kind::kNotServed;
    return created;
  }

  // Opens a file made before (by Create, or a copy of one). Returns an
  // empty figure on success.
  Figure OpenExisting() {
    if (client_ == nullptr) return Failed("client allocation failed");
    const CorvaneStatusCode status = CorvaneClientFileOpen(client_, &file_, path_.c_str(), nullptr,
                                                           CORVANE_OPEN_MODE_NORMAL, CORVANE_LOCATION_MODE_DEFAULT);
    return status == 0 ? Figure{} : Failed(StatusNote("file open", status));
  }

  // Inserts every record, `batch` records to a transaction.
  Figure Insert(const Workload& workload, uint32_t batch) {
    return InsertRecords(client_, file_, workload.records, batch,
                         [&](uint32_t i, uint8_t* record) { FillRecord(workload.insertOrder[i], record); });
  }

  Figure Lookup(const Workload& workload) {
    Stopwatch watch;
    const std::string failure = LookupEach(file_, workload.lookupKeys);
    if (!failure.empty()) return Failed(failure);
    return Rate(workload.lookupKeys.size(), watch.Seconds());
  }

  // The record at each of the workload's percentages along the unique
  // index: in key order the ids are the ranks, so the record of rank
  // round(p * (n - 1) / 10,000) is the one with that id.
  Figure RetrieveByPercentage(const Workload& workload) {
    uint8_t record[kRecordLength];
    const uint64_t last = workload.records - 1;
    Stopwatch watch;
    for (uint32_t percentage : workload.percentages) {
      const int32_t length = CorvaneFileRecordRetrieveByPercentage(file_, 0, static_cast<int32_t>(percentage), record,
                                                                   kRecordLength, CORVANE_LOCK_MODE_NONE);
      if (length != static_cast<int32_t>(kRecordLength)) {
        return Failed(StatusNote("retrieve by percentage", CorvaneFileGetLastStatusCode(file_)));
      }
      if (RecordId(record) != (percentage * last + 5000) / 10000) {
        return Failed("retrieve by percentage returned another record");
      }
    }
    return Rate(workload.percentages.size(), watch.Seconds());
  }

  // The percentage along the unique index of as many of the records the
  // workload looks up as it asks percentages, by their cursor positions
  // (found beforehand, untimed): the record of id k is at
  // round(k * 10,000 / (n - 1)).
  Figure FindPercentage(const Workload& workload) {
    if (positions_.size() != workload.percentages.size()) {
      positions_.clear();
      uint8_t record[kRecordLength];
      uint8_t key[kIdLength];
      for (size_t i = 0; i < workload.percentages.size(); ++i) {
        const uint32_t id = workload.lookupKeys[i];
        StoreU32(key, 0, id);
        if (CorvaneFileRecordRetrieve(file_, CORVANE_COMPARISON_EQUAL, 0, key, kIdLength, record, kRecordLength,
                                      CORVANE_LOCK_MODE_NONE) < 0) {
          return Failed(StatusNote("retrieve equal", CorvaneFileGetLastStatusCode(file_)));
        }
        positions_.push_back(CorvaneFileGetCursorPosition(file_));
      }
    }
    const uint64_t last = std::max<uint64_t>(1, workload.records - 1);
    Stopwatch watch;
    for (size_t i = 0; i < positions_.size(); ++i) {
      const int32_t percentage = CorvaneFileGetPercentage(file_, 0, nullptr, 0, positions_[i]);
      if (percentage < 0) return Failed(StatusNote("get percentage", CorvaneFileGetLastStatusCode(file_)));
      if (static_cast<uint64_t>(percentage) != (workload.lookupKeys[i] * uint64_t{10000} + last / 2) / last) {
        return Failed("get percentage gave another value");
      }
    }
    return Rate(positions_.size(), watch.Seconds());
  }

  // Every record along the unique index, one retrieval per record.
  Figure Scan(const Workload& workload) {
    uint8_t record[kRecordLength];
    uint32_t expected = 0;
    Stopwatch watch;
    int32_t length = CorvaneFileRecordRetrieveFirst(file_, 0, record, kRecordLength, CORVANE_LOCK_MODE_NONE);
    while (length >= 0) {
      if (RecordId(record) != expected) return Failed("scan out of key order");
      ++expected;
      length = CorvaneFileRecordRetrieveNext(file_, record, kRecordLength, CORVANE_LOCK_MODE_NONE);
    }
    const double seconds = watch.Seconds();
    CorvaneStatusCode status = CorvaneFileGetLastStatusCode(file_);
    if (status != CORVANE_STATUS_END_OF_FILE) return Failed(StatusNote("retrieve next", status));
    if (expected != workload.records) return Failed("scan missed records");
    return Rate(expected, seconds);
  }

  // Every record along the unique index by bulk retrieve, each reply filled
  // with whole records. With `filtered`, only records whose name sorts below
  // the workload's filter name come back; the rate counts records examined.
  // With `copyOut`, every returned record is copied out of the result, as an
  // application reading them would.
  Figure BulkScan(const Workload& workload, bool filtered, bool copyOut) {
    BulkRetrieve bulk;
    CorvaneStatusCode status = bulk.Prepare(filtered ? workload.filterName : nullptr);
    if (status != 0) return Failed(StatusNote("bulk-retrieve attributes", status));
    const uint32_t wanted = filtered ? workload.passingFilter : workload.records;

    uint8_t record[kRecordLength];
    uint32_t found = 0;
    int64_t lastId = -1;
    Stopwatch watch;
    int32_t length = CorvaneFileRecordRetrieveFirst(file_, 0, record, kRecordLength, CORVANE_LOCK_MODE_NONE);
    if (length < 0) {
      return Failed(StatusNote("retrieve first", CorvaneFileGetLastStatusCode(file_)));
    }
    if (!filtered || workload.PassesFilter(record)) {
      lastId = RecordId(record);
      ++found;
    }
    // Each request moves on by at least one record, so more requests than
    // records means the engine is not moving.
    for (uint32_t requests = 0;; ++requests) {
      if (requests > workload.records) return Failed("bulk retrieve makes no progress");
      status = CorvaneFileBulkRetrieveNext(file_, bulk.attributes, bulk.result, CORVANE_LOCK_MODE_NONE);
      if (status == CORVANE_STATUS_INVALID_FUNCTION) return NotServed();
      if (status != 0 && status != CORVANE_STATUS_END_OF_FILE && status != kRejectLimitStatus) {
        return Failed(StatusNote("bulk retrieve next", status));
      }
      const int32_t count = CorvaneBulkRetrieveResultGetRecordCount(bulk.result);
      int64_t firstId = -1;
      for (int32_t k = 1; k <= count; ++k) {
        // Without copyOut only the first and last record of a reply are read,
        // enough to see that replies follow one another in key order.
        if (!copyOut && k != 1 && k != count) continue;
        if (CorvaneBulkRetrieveResultGetRecord(bulk.result, k, record, kRecordLength) !=
            static_cast<int32_t>(kRecordLength)) {
          return Failed("bulk retrieve returned a short record");
        }
        const int64_t id = RecordId(record);
        if (filtered) {
          if (id <= lastId || !workload.PassesFilter(record)) {
            return Failed("bulk retrieve out of key order or past the filter");
          }
        } else {
          // Unfiltered, the ids of a key-order scan are consecutive.
          const int64_t expected = (k == 1 || copyOut) ? lastId + 1 : firstId + count - 1;
          if (id != expected) return Failed("bulk retrieve skipped or repeated records");
        }
        if (k == 1) firstId = id;
        lastId = id;
      }
      found += static_cast<uint32_t>(count);
      if (status == CORVANE_STATUS_END_OF_FILE) break;
      if (status == 0 && count == 0) return Failed("bulk retrieve returned nothing before the end");
    }
    const double seconds = watch.Seconds();
    if (found != wanted) {
      return Failed("bulk retrieve found " + std::to_string(found) + " of " + std::to_string(wanted) + " records");
    }
    return Rate(workload.records, seconds);
  }

  // Loads every record by bulk create, each request filled with whole records.
  Figure BulkLoad(const Workload& workload) {
    CorvaneBulkCreateResult* result = nullptr;
    if (CorvaneBulkCreateResultAllocate(&result) != 0) return Failed("result allocation failed");
    std::unique_ptr<CorvaneBulkCreateResult, decltype(&CorvaneBulkCreateResultFree)> owned(
        result, &CorvaneBulkCreateResultFree);
    uint8_t record[kRecordLength];
    Stopwatch watch;
    for (uint32_t done = 0; done < workload.records;) {
      CorvaneBulkCreatePayload* payload = nullptr;
      if (CorvaneBulkCreatePayloadAllocate(&payload) != 0) {
        return Failed("payload allocation failed");
      }
      const uint32_t end = std::min(workload.records, done + kBulkCreateCount);
      const int32_t count = static_cast<int32_t>(end - done);
      CorvaneStatusCode status = 0;
      for (; done < end && status == 0; ++done) {
        FillRecord(workload.insertOrder[done], record);
        status = CorvaneBulkCreatePayloadAddRecord(payload, record, kRecordLength);
      }
      if (status == 0) status = CorvaneFileBulkCreate(file_, payload, result);
      CorvaneBulkCreatePayloadFree(payload);
      if (status == CORVANE_STATUS_INVALID_FUNCTION) return NotServed();
      if (status != 0) return Failed(StatusNote("bulk create", status));
      if (CorvaneBulkCreateResultGetRecordCount(result) != count) {
        return Failed("bulk create inserted fewer records than sent");
      }
    }
    return Rate(workload.records, watch.Seconds());
  }

  // Closes the file and deletes it (for the bulk-create file).
  void Delete() {
    if (file_ != nullptr && CorvaneClientFileClose(client_, file_) == 0) file_ = nullptr;
    if (served_) CorvaneClientFileDelete(client_, path_.c_str());
  }

  // Times the library's lookup against the same request sent to EngineEntry
  // directly, on a second open of the file with its own position block.
  // Returns the nanoseconds per lookup of each, best of a few rounds.
  struct Share {
    double libraryNs = 0;
    double directNs = 0;
    std::string failure;
  };
  Share LibraryShare(const Workload& workload) {
    Share share;
    uint8_t clientBlock[corvane::client_block::kSize] = {};
    StoreU16(clientBlock, corvane::client_block::kServiceAgentIdentifier, kServiceAgent);
    StoreU16(clientBlock, corvane::client_block::kClientIdentifier, kClientId);
    uint8_t positionBlock[corvane::kPositionBlockSize] = {};
    uint8_t keyBuffer[corvane::kKeyBufferSize] = {};
    std::snprintf(reinterpret_cast<char*>(keyBuffer), sizeof keyBuffer, "%s", path_.c_str());
    uint32_t dataLength = 0;
    int32_t status = EngineEntry(corvane::op::kOpen, positionBlock, nullptr, &dataLength, keyBuffer,
                                 corvane::kKeyLength, 0, clientBlock) &
                     0xFFFF;
    if (status != 0) {
      share.failure = StatusNote("direct open", status);
      return share;
    }
    uint8_t record[kRecordLength];
    auto directRound = [&]() -> double {
      Stopwatch watch;
      for (uint32_t id : workload.lookupKeys) {
        StoreU32(keyBuffer, 0, id);
        uint32_t length = kRecordLength;
        int32_t answer = EngineEntry(corvane::op::kGetEqual, positionBlock, record, &length, keyBuffer,
                                     corvane::kKeyLength, 0, clientBlock) &
                         0xFFFF;
        if (answer != 0 || RecordId(record) != id) {
          share.failure = StatusNote("direct retrieve equal", answer);
          return 0;
        }
      }
      return watch.Seconds();
    };
    auto libraryRound = [&]() -> double {
      Figure library = Lookup(workload);
      if (!library.HasRate()) share.failure = library.note;
      return library.HasRate() ? static_cast<double>(workload.lookupKeys.size()) / library.perSecond : 0;
    };
    // The difference is a few percent, below the noise of a single round:
    // take the best of several rounds of each, alternating which runs first.
    double best[2] = {1e300, 1e300};
    for (int round = 0; round < kShareRounds && share.failure.empty(); ++round) {
      if (round % 2 == 0) {
        best[0] = std::min(best[0], directRound());
        best[1] = std::min(best[1], libraryRound());
      } else {
        best[1] = std::min(best[1], libraryRound());
        best[0] = std::min(best[0], directRound());
      }
    }
    dataLength = 0;
    EngineEntry(corvane::op::kClose, positionBlock, nullptr, &dataLength, nullptr, corvane::kKeyLength, 0, clientBlock);
    const double lookups = static_cast<double>(workload.lookupKeys.size());
    share.directNs = best[0] * 1e9 / lookups;
    share.libraryNs = best[1] * 1e9 / lookups;
    return share;
  }

 private:
  static constexpr int kShareRounds = 8;
  // Reject limit reached: the records found so far come back with it.
  static constexpr CorvaneStatusCode kRejectLimitStatus = 60;

  // The attributes and result of a bulk scan: skip the current record, fill
  // the reply, return whole records, optionally keep names below a constant.
  struct BulkRetrieve {
    CorvaneBulkRetrieveAttributes* attributes = nullptr;
    CorvaneBulkRetrieveResult* result = nullptr;
    CorvaneFilter* filter = nullptr;

    ~BulkRetrieve() {
      CorvaneFilterFree(filter);
      CorvaneBulkRetrieveAttributesFree(attributes);
      CorvaneBulkRetrieveResultFree(result);
    }
    CorvaneStatusCode Prepare(const uint8_t* belowName) {
      CorvaneStatusCode status = CorvaneBulkRetrieveAttributesAllocate(&attributes);
      if (status == 0) status = CorvaneBulkRetrieveResultAllocate(&result);
      if (status == 0) status = CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes, 1);
      if (status == 0) {
        status = CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes, kBulkRetrieveCount);
      }
      if (status == 0) {
        status = CorvaneBulkRetrieveAttributesSetMaximumRejectCount(attributes, 65535);
      }
      if (status == 0) status = CorvaneBulkRetrieveAttributesAddField(attributes, 0, kRecordLength);
      if (status != 0 || belowName == nullptr) return status;
      status = CorvaneFilterAllocate(&filter);
      if (status == 0) {
        status = CorvaneFilterSetField(filter, kNameOffset, kNameLength, CORVANE_DATA_TYPE_CHAR);
      }
      if (status == 0) status = CorvaneFilterSetComparison(filter, CORVANE_COMPARISON_LESS);
      if (status == 0) status = CorvaneFilterSetComparisonConstant(filter, belowName, kNameLength);
      if (status == 0) status = CorvaneFilterSetConnector(filter, CORVANE_CONNECTOR_LAST);
      if (status == 0) status = CorvaneBulkRetrieveAttributesAddFilter(attributes, filter);
      return status;
    }
  };

  std::string path_;
  CorvaneClient* client_ = nullptr;
  CorvaneFile* file_ = nullptr;
  bool served_ = false;
  std::vector<int64_t> positions_;  // of the workload's lookup keys

 public:
  CorvaneFile* file() const { return file_; }
  const std::string& path() const { return path_; }
};

// ===========================================================================
// LMDB writing directly: one environment, a records database keyed by a
// 4-byte address, a unique index from the order-preserving id to the address
// and a duplicate index from the name to the addresses. It gives the write
// references; reads are measured on a byte copy of the corvaneC file
// (raw_lmdb.h), the same pages the library reads.

class LmdbStore {
 public:
  explicit LmdbStore(const std::string& path) {
    Check(mdb_env_create(&env_), "mdb_env_create");
    Check(mdb_env_set_maxdbs(env_, 3), "mdb_env_set_maxdbs");
    Check(mdb_env_set_mapsize(env_, size_t{1} << 34), "mdb_env_set_mapsize");
    Check(mdb_env_open(env_, path.c_str(), MDB_NOSUBDIR, 0644), "mdb_env_open");
    MDB_txn* txn = nullptr;
    Check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
    Check(mdb_dbi_open(txn, "records", MDB_CREATE | MDB_INTEGERKEY, &records_), "mdb_dbi_open");
    Check(mdb_dbi_open(txn, "by_id", MDB_CREATE, &byId_), "mdb_dbi_open");
    Check(mdb_dbi_open(txn, "by_name", MDB_CREATE | MDB_DUPSORT | MDB_DUPFIXED, &byName_), "mdb_dbi_open");
    Check(mdb_txn_commit(txn), "mdb_txn_commit");
  }
  ~LmdbStore() {
    if (env_ != nullptr) mdb_env_close(env_);
  }
  LmdbStore(const LmdbStore&) = delete;
  LmdbStore& operator=(const LmdbStore&) = delete;

  Figure Insert(const Workload& workload, uint32_t batch) {
    uint8_t record[kRecordLength];
    uint8_t idKey[kIdLength];
    uint8_t addressBytes[4];
    Stopwatch watch;
    for (uint32_t done = 0; done < workload.records;) {
      MDB_txn* txn = nullptr;
      Check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
      const uint32_t end = std::min(workload.records, done + batch);
      for (; done < end; ++done) {
        const uint32_t id = workload.insertOrder[done];
        FillRecord(id, record);
        uint32_t address = ++lastAddress_;
        RawLmdbFile::EncodeId(id, idKey);
        EncodeAddress(address, addressBytes);
        MDB_val addressKey{sizeof address, &address};
        MDB_val recordValue{kRecordLength, record};
        MDB_val idVal{kIdLength, idKey};
        MDB_val nameVal{kNameLength, record + kNameOffset};
        MDB_val addressVal{sizeof addressBytes, addressBytes};
        Put(txn, records_, &addressKey, &recordValue, MDB_APPEND);
        Put(txn, byId_, &idVal, &addressVal, MDB_NOOVERWRITE);
        Put(txn, byName_, &nameVal, &addressVal, 0);
      }
      Check(mdb_txn_commit(txn), "mdb_txn_commit");
    }
    return Rate(workload.records, watch.Seconds());
  }

 private:
  static void Check(int rc, const char* what) {
    if (rc != 0) throw StoreError(std::string(what) + ": " + mdb_strerror(rc));
  }
  static void Put(MDB_txn* txn, MDB_dbi dbi, MDB_val* key, MDB_val* value, unsigned flags) {
    Check(mdb_put(txn, dbi, key, value, flags), "mdb_put");
  }
  // Big-endian, so that duplicates sort in insertion order.
  static void EncodeAddress(uint32_t address, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(address >> (24 - 8 * i));
  }

  MDB_env* env_ = nullptr;
  MDB_dbi records_ = 0;
  MDB_dbi byId_ = 0;
  MDB_dbi byName_ = 0;
  uint32_t lastAddress_ = 0;
};

// ===========================================================================
// SQLite directly: one table holding the record with its two key columns,
// the unique id as its INTEGER PRIMARY KEY (the table's own key, as a SQLite
// user declares a unique integer key) and an index on the name; prepared
// statements; write-ahead log with a sync on every commit.

class SqliteStore {
 public:
  explicit SqliteStore(const std::string& path) : db_(path) {
    db_.Exec("PRAGMA journal_mode=WAL");
    db_.Exec("PRAGMA synchronous=FULL");
    db_.Exec("CREATE TABLE records(id INTEGER PRIMARY KEY, name BLOB NOT NULL, body BLOB NOT NULL)");
    db_.Exec("CREATE INDEX records_name ON records(name)");
    insert_ = db_.Prepare("INSERT INTO records(id, name, body) VALUES(?1, ?2, ?3)");
    lookup_ = db_.Prepare("SELECT body FROM records WHERE id = ?1");
    scan_ = db_.Prepare("SELECT body FROM records ORDER BY id");
    filteredScan_ = db_.Prepare("SELECT body FROM records WHERE name < ?1 ORDER BY id");
  }
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  Figure Insert(const Workload& workload, uint32_t batch) {
    uint8_t record[kRecordLength];
    Stopwatch watch;
    for (uint32_t done = 0; done < workload.records;) {
      db_.Exec("BEGIN");
      const uint32_t end = std::min(workload.records, done + batch);
      for (; done < end; ++done) {
        const uint32_t id = workload.insertOrder[done];
        FillRecord(id, record);
        sqlite3_bind_int64(insert_, 1, id);
        sqlite3_bind_blob(insert_, 2, record + kNameOffset, kNameLength, SQLITE_STATIC);
        sqlite3_bind_blob(insert_, 3, record, kRecordLength, SQLITE_STATIC);
        if (sqlite3_step(insert_) != SQLITE_DONE) db_.Fail("insert");
        sqlite3_reset(insert_);
      }
      db_.Exec("COMMIT");
    }
    return Rate(workload.records, watch.Seconds());
  }

  Figure Lookup(const Workload& workload) {
    uint8_t record[kRecordLength];
    Stopwatch watch;
    for (uint32_t id : workload.lookupKeys) {
      sqlite3_bind_int64(lookup_, 1, id);
      if (sqlite3_step(lookup_) != SQLITE_ROW) db_.Fail("lookup");
      CopyBody(lookup_, record);
      sqlite3_reset(lookup_);
      if (RecordId(record) != id) throw StoreError("lookup returned another record");
    }
    return Rate(workload.lookupKeys.size(), watch.Seconds());
  }

  // SELECT ... ORDER BY id, the filter (when asked) in the WHERE clause.
  Figure Scan(const Workload& workload, bool filtered) {
    sqlite3_stmt* statement = filtered ? filteredScan_ : scan_;
    if (filtered) {
      sqlite3_bind_blob(statement, 1, workload.filterName, kNameLength, SQLITE_STATIC);
    }
    uint8_t record[kRecordLength];
    uint32_t found = 0;
    int64_t lastId = -1;
    Stopwatch watch;
    int rc = sqlite3_step(statement);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
      CopyBody(statement, record);
      if (static_cast<int64_t>(RecordId(record)) <= lastId) {
        throw StoreError("scan out of key order");
      }
      lastId = RecordId(record);
      ++found;
    }
    sqlite3_reset(statement);
    const double seconds = watch.Seconds();
    if (rc != SQLITE_DONE) db_.Fail("scan");
    if (found != (filtered ? workload.passingFilter : workload.records)) {
      throw StoreError("scan missed records");
    }
    return Rate(workload.records, seconds);
  }

 private:
  void CopyBody(sqlite3_stmt* statement, uint8_t* record) {
    if (sqlite3_column_bytes(statement, 0) != static_cast<int>(kRecordLength)) db_.Fail("body length");
    std::memcpy(record, sqlite3_column_blob(statement, 0), kRecordLength);
  }

  SqliteDatabase db_;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* lookup_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  sqlite3_stmt* filteredScan_ = nullptr;
};

// ===========================================================================
// Raw LMDB reads on a byte copy of the corvaneC file

// Lookups of the workload's keys through one reader.
Figure RawLookup(const RawLmdbFile& file, const Workload& workload) {
  RawLmdbFile::Reader reader(file);
  uint8_t record[kRecordLength];
  Stopwatch watch;
  for (uint32_t id : workload.lookupKeys) {
    reader.Lookup(id, record);
    if (RecordId(record) != id) throw StoreError("lookup returned another record");
  }
  return Rate(workload.lookupKeys.size(), watch.Seconds());
}

// The walk a key-order scan cannot do with less: every entry of the unique
// index, each record fetched by its address and copied out (when it passes
// the filter).
Figure RawScan(const RawLmdbFile& file, const Workload& workload, bool filtered) {
  RawLmdbFile::Reader reader(file);
  uint8_t record[kRecordLength];
  uint32_t expected = 0, found = 0;
  Stopwatch watch;
  reader.Refresh();
  MDB_cursor* cursor = nullptr;
  RawLmdbFile::Check(mdb_cursor_open(reader.txn(), file.byId(), &cursor), "mdb_cursor_open");
  MDB_val key, value;
  int rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST);
  for (; rc == 0; rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    MDB_val address{4, value.mv_data}, stored;
    RawLmdbFile::Check(mdb_get(reader.txn(), file.records(), &address, &stored), "mdb_get record");
    const uint8_t* bytes = RawLmdbFile::RecordBytes(stored);
    if (RecordId(bytes) != expected++) throw StoreError("scan out of key order");
    if (filtered && !workload.PassesFilter(bytes)) continue;
    std::memcpy(record, bytes, kRecordLength);
    ++found;
  }
  mdb_cursor_close(cursor);
  const double seconds = watch.Seconds();
  if (rc != MDB_NOTFOUND) RawLmdbFile::Check(rc, "mdb_cursor_get");
  if (found != (filtered ? workload.passingFilter : workload.records)) throw StoreError("scan missed records");
  return Rate(workload.records, seconds);
}

// Runs one measurement of a reference store, turning its faults into a
// failed figure.
template <class Measure>
Figure Guarded(Measure&& measure) {
  try {
    return measure();
  } catch (const std::exception& error) {
    return Failed(error.what());
  }
}

// Creates a reference store, inserts every record and runs `then` on it.
// A store that cannot be made fails every figure asked of it.
template <class Store, class Then>
Figure LoadReference(const std::string& path, const Workload& workload, uint32_t batch, Then&& then) {
  try {
    Store store(path);
    Figure insert = store.Insert(workload, batch);
    then(store);
    return insert;
  } catch (const std::exception& error) {
    return Failed(error.what());
  }
}

// ===========================================================================
// The cost of the record checksums

// The same lookups on the corvaneC file as written (every record in its
// checked envelope) and on a copy of it laid down as the format before
// envelopes keeps its records (bare: nothing to check), side by side in one
// run, best of several rounds of each, alternating which runs first.
struct ChecksumCost {
  double checkedNs = 0;
  double bareNs = 0;
  std::string failure;
  bool measured = false;
};

// Copies `from` to `to` (LMDB's compacting copy) and strips every record of
// its envelope there, marking the copy format 2. false with `failure` set
// when any step fails.
bool WriteBareCopy(const std::string& from, const std::string& to, std::string& failure) {
  auto fail = [&](const char* step, int rc) {
    failure = std::string(step) + ": " + mdb_strerror(rc);
    return false;
  };
  MDB_env* env = nullptr;
  int rc = mdb_env_create(&env);
  if (rc != 0) return fail("env create", rc);
  mdb_env_set_maxdbs(env, 128);
  rc = mdb_env_open(env, from.c_str(), MDB_NOSUBDIR | MDB_RDONLY | MDB_NOLOCK, 0644);
  if (rc == 0) rc = mdb_env_copy2(env, to.c_str(), MDB_CP_COMPACT);
  mdb_env_close(env);
  if (rc != 0) return fail("copy", rc);
  rc = mdb_env_create(&env);
  if (rc != 0) return fail("env create", rc);
  mdb_env_set_maxdbs(env, 128);
  mdb_env_set_mapsize(env, size_t{1} << 32);
  MDB_txn* txn = nullptr;
  MDB_dbi records = 0, meta = 0, versions = 0;
  rc = mdb_env_open(env, to.c_str(), MDB_NOSUBDIR | MDB_NOLOCK, 0644);
  if (rc == 0) rc = mdb_txn_begin(env, nullptr, 0, &txn);
  if (rc == 0) rc = mdb_dbi_open(txn, "records", 0, &records);
  if (rc == 0) rc = mdb_dbi_open(txn, "meta", 0, &meta);
  if (rc == 0) rc = mdb_dbi_open(txn, "versions", 0, &versions);
  // Read first, written after: a put that changes a value's size may move
  // a cursor that walks the same database.
  std::vector<std::pair<std::string, std::string>> stripped;
  MDB_cursor* cursor = nullptr;
  if (rc == 0) rc = mdb_cursor_open(txn, records, &cursor);
  MDB_val key, value;
  for (int step = rc == 0 ? mdb_cursor_get(cursor, &key, &value, MDB_FIRST) : rc; step == 0 && rc == 0;
       step = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
    if (value.mv_size < corvane::engine::envelope::kPlainRecord) rc = MDB_CORRUPTED;
    if (rc != 0) break;
    stripped.emplace_back(std::string(static_cast<const char*>(key.mv_data), key.mv_size),
                          std::string(static_cast<const char*>(value.mv_data) + corvane::engine::envelope::kPlainRecord,
                                      value.mv_size - corvane::engine::envelope::kPlainRecord));
  }
  if (cursor != nullptr) mdb_cursor_close(cursor);
  for (auto& [address, bare] : stripped) {
    MDB_val k{address.size(), address.data()}, v{bare.size(), bare.data()};
    if (rc == 0) rc = mdb_put(txn, records, &k, &v, 0);
  }
  uint8_t format[4];
  StoreU32(format, 0, 2);
  MDB_val formatKey{6, const_cast<char*>("format")}, formatValue{4, format};
  if (rc == 0) rc = mdb_put(txn, meta, &formatKey, &formatValue, 0);
  if (rc == 0) rc = mdb_drop(txn, versions, 1);
  if (rc == 0) {
    rc = mdb_txn_commit(txn);
  } else if (txn != nullptr) {
    mdb_txn_abort(txn);
  }
  mdb_env_close(env);
  return rc == 0 || fail("strip", rc);
}

ChecksumCost MeasureChecksumCost(const std::string& checkedPath, const std::string& barePath,
                                 const Workload& workload) {
  constexpr int kRounds = 8;
  ChecksumCost cost;
  cost.measured = true;
  if (!WriteBareCopy(checkedPath, barePath, cost.failure)) return cost;
  CorvaneStore checked(checkedPath), bare(barePath);
  for (CorvaneStore* store : {&checked, &bare}) {
    const Figure opened = store->OpenExisting();
    if (opened.kind != Figure::Kind::kNone) {
      cost.failure = opened.note;
      return cost;
    }
  }
  double best[2] = {1e300, 1e300};
  auto round = [&](CorvaneStore& store, double& into) {
    const Figure figure = store.Lookup(workload);
    if (!figure.HasRate()) {
      cost.failure = figure.note;
      return;
    }
    into = std::min(into, 1e9 / figure.perSecond);
  };
  for (int i = 0; i < kRounds && cost.failure.empty(); ++i) {
    if (i % 2 == 0) {
      round(checked, best[0]);
      round(bare, best[1]);
    } else {
      round(bare, best[1]);
      round(checked, best[0]);
    }
  }
  cost.checkedNs = best[0];
  cost.bareNs = best[1];
  return cost;
}

// ===========================================================================
// Report

struct Row {
  std::string operation;
  Figure corvane, lmdb, sqlite;
};

// Commits per second of the writers beside the lookups.
struct WriterRates {
  double corvane = 0, lmdb = 0;
};

struct SizeResult {
  uint32_t records = 0;
  std::vector<Row> rows;
  Figure lookupCorvane, lookupLmdb, lookupSqlite;
  CorvaneStore::Share share;
  bool shareMeasured = false;
  ChecksumCost checksum;
  WriterRates writers;
};

// The slowing of a lookup by the checksums, in percent.
std::optional<double> ChecksumPercent(const ChecksumCost& cost) {
  if (!cost.measured || !cost.failure.empty() || cost.bareNs <= 0) return std::nullopt;
  return 100.0 * (cost.checkedNs - cost.bareNs) / cost.bareNs;
}

std::string FormatRate(const Figure& figure) {
  if (!figure.HasRate()) return NoRateText(figure);
  char text[64];
  if (figure.perSecond >= 1e6) {
    std::snprintf(text, sizeof text, "%.2fM/s", figure.perSecond / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1fk/s", figure.perSecond / 1e3);
  }
  return text;
}

void PrintSize(const SizeResult& result, uint32_t lookups) {
  std::printf("\n== %" PRIu32 " records of %" PRIu32 " bytes, %" PRIu32 " random lookups ==\n", result.records,
              kRecordLength, lookups);
  std::printf("%-44s %11s %11s %11s %9s %9s\n", "records per second", "corvaneC", "LMDB", "SQLite", "vs LMDB",
              "vs SQLite");
  for (const Row& row : result.rows) {
    std::printf("%-44s %11s %11s %11s %9s %9s\n", row.operation.c_str(), FormatRate(row.corvane).c_str(),
                FormatRate(row.lmdb).c_str(), FormatRate(row.sqlite).c_str(),
                FormatRatio(TimeRatio(row.corvane, row.lmdb)).c_str(),
                FormatRatio(TimeRatio(row.corvane, row.sqlite)).c_str());
  }
  for (const Row& row : result.rows) {
    const std::pair<const char*, const Figure*> figures[] = {
        {"corvaneC", &row.corvane}, {"LMDB", &row.lmdb}, {"SQLite", &row.sqlite}};
    for (const auto& [store, figure] : figures) {
      if (figure->kind == Figure::Kind::kFailed) {
        std::printf("  failed: %s, %s: %s\n", row.operation.c_str(), store, figure->note.c_str());
      }
    }
  }
  std::printf("writers beside the lookups: corvaneC %.0f commits/s, LMDB %.0f commits/s\n", result.writers.corvane,
              result.writers.lmdb);
  if (result.shareMeasured) {
    if (!result.share.failure.empty()) {
      std::printf("library share of a lookup: failed: %s\n", result.share.failure.c_str());
    } else {
      const double libraryNs = result.share.libraryNs;
      const double percent = libraryNs > 0 ? 100.0 * (libraryNs - result.share.directNs) / libraryNs : 0.0;
      std::printf(
          "library share of a lookup: %.0f ns through corvaneC, %.0f ns to EngineEntry "
          "directly: %.1f %%%s\n",
          libraryNs, result.share.directNs, percent, percent < 0 ? " (below the measurement noise)" : "");
    }
  }
  if (result.checksum.measured) {
    if (!result.checksum.failure.empty()) {
      std::printf("record checksums' cost of a lookup: failed: %s\n", result.checksum.failure.c_str());
    } else {
      std::printf(
          "record checksums' cost of a lookup: %.0f ns checked (the file as written), %.0f ns bare (a format 2 "
          "copy): %+.1f %%\n",
          result.checksum.checkedNs, result.checksum.bareNs, *ChecksumPercent(result.checksum));
    }
  }
}

const Row* FindRow(const SizeResult& result, const std::string& prefix) {
  for (const Row& row : result.rows) {
    if (row.operation.rfind(prefix, 0) == 0) return &row;
  }
  return nullptr;
}

// Rate of `a` over rate of `b` (how many times as fast `a` is).
std::optional<double> SpeedRatio(const Figure& a, const Figure& b) {
  if (!a.HasRate() || !b.HasRate() || b.perSecond <= 0) return std::nullopt;
  return a.perSecond / b.perSecond;
}

void PrintTargets(const SizeResult& result) {
  const Row* lookup = FindRow(result, "lookup by unique key");
  const Row* beside = FindRow(result, "lookup beside a writer");
  const Row* eight = FindRow(result, "lookup from 8 threads");
  const Row* one = FindRow(result, "lookup from 1 thread");
  const Row* scan = FindRow(result, "scan in key order");
  const Row* bulkScan = FindRow(result, "bulk scan in key order, records copied out");
  const Row* byPercentage = FindRow(result, "retrieve by percentage");
  const Row* findPercentage = FindRow(result, "find a record's percentage");
  const Row* bulkCreate = FindRow(result, "bulk create");
  std::printf("targets at %" PRIu32 " records (corvaneC time as a multiple of the other's unless said):\n",
              result.records);
  PrintTarget("lookup within 1.15x of LMDB", TimeRatio(lookup->corvane, lookup->lmdb), false, 1.15, "x");
  PrintTarget("lookup beside a writer within 1.15x of LMDB", TimeRatio(beside->corvane, beside->lmdb), false, 1.15,
              "x");
  PrintTarget("8 threads: throughput at least 0.9x LMDB's (rate ratio)", SpeedRatio(eight->corvane, eight->lmdb), true,
              0.9, "x");
  PrintTarget("scan in key order within 1.3x of LMDB's walk", TimeRatio(scan->corvane, scan->lmdb), false, 1.3, "x");
  PrintTarget("bulk scan within 1.1x of LMDB's walk", TimeRatio(bulkScan->corvane, bulkScan->lmdb), false, 1.1, "x");
  PrintTarget("retrieve by percentage within 3x of a lookup", TimeRatio(byPercentage->corvane, lookup->corvane), false,
              3.0, "x");
  PrintTarget("find a record's percentage within 3x of a lookup", TimeRatio(findPercentage->corvane, lookup->corvane),
              false, 3.0, "x");
  std::optional<double> share;
  if (result.shareMeasured && result.share.failure.empty() && result.share.libraryNs > 0) {
    share = 100.0 * (result.share.libraryNs - result.share.directNs) / result.share.libraryNs;
  }
  PrintTarget("library share of a lookup under 5 %", share, false, 5.0, " %");
  PrintTarget("lookup faster than SQLite", TimeRatio(lookup->corvane, lookup->sqlite), false, 1.0, "x");
  PrintTarget("record checksums slow a lookup by at most 5 %", ChecksumPercent(result.checksum), false, 5.0, " %");
  PrintTarget("bulk create within 2x of LMDB", TimeRatio(bulkCreate->corvane, bulkCreate->lmdb), false, 2.0, "x");
  const auto scaling = [&](const Figure Row::*store) { return SpeedRatio(eight->*store, one->*store); };
  const std::optional<double> corvaneScaling = scaling(&Row::corvane), lmdbScaling = scaling(&Row::lmdb);
  std::printf("  lookups from 8 threads over 1 thread: corvaneC %s, LMDB %s\n", FormatRatio(corvaneScaling).c_str(),
              FormatRatio(lmdbScaling).c_str());
}

// Microseconds per lookup at each size, and the growth between the smallest
// and the largest beside the growth a logarithmic cost predicts.
void PrintLookupGrowth(const std::vector<SizeResult>& results) {
  if (results.size() < 2) return;
  auto micro = [](const Figure& figure) -> std::string {
    if (!figure.HasRate() || figure.perSecond <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 1e6 / figure.perSecond);
    return text;
  };
  std::printf("\nlookup cost by file size (microseconds per lookup)\n");
  std::printf("%12s %10s %10s %10s\n", "records", "corvaneC", "LMDB", "SQLite");
  for (const SizeResult& result : results) {
    std::printf("%12" PRIu32 " %10s %10s %10s\n", result.records, micro(result.lookupCorvane).c_str(),
                micro(result.lookupLmdb).c_str(), micro(result.lookupSqlite).c_str());
  }
  const SizeResult& small = results.front();
  const SizeResult& large = results.back();
  auto growth = [](const Figure& smaller, const Figure& larger) { return FormatRatio(TimeRatio(larger, smaller)); };
  std::printf("%12s %10s %10s %10s   (logarithmic growth predicts %.2fx)\n", "growth",
              growth(small.lookupCorvane, large.lookupCorvane).c_str(),
              growth(small.lookupLmdb, large.lookupLmdb).c_str(),
              growth(small.lookupSqlite, large.lookupSqlite).c_str(),
              std::log(static_cast<double>(large.records)) / std::log(static_cast<double>(small.records)));
}

// ===========================================================================
// One file size

// A measurement run once to warm up (untimed), then again for its figure.
template <class Measure>
Figure WarmedUp(Measure&& measure) {
  const Figure warmUp = Guarded(measure);
  return warmUp.HasRate() ? Guarded(measure) : warmUp;
}

// Two measurements of the same work taken in turns, `rounds` times each
// after one warm-up of each, the order swapped every round: the best rate of
// each, so that a busy moment of the machine spoils neither.
template <class First, class Second>
void SideBySide(int rounds, First&& first, Second&& second, Figure& firstFigure, Figure& secondFigure) {
  firstFigure = Guarded(first);
  secondFigure = Guarded(second);
  auto keepBest = [](Figure& best, const Figure& figure) {
    if (!figure.HasRate() || (best.HasRate() && best.perSecond >= figure.perSecond)) {
      if (!figure.HasRate()) best = figure;
      return;
    }
    best = figure;
  };
  for (int round = 0; round < rounds && firstFigure.HasRate() && secondFigure.HasRate(); ++round) {
    if (round % 2 == 0) {
      keepBest(firstFigure, Guarded(first));
      keepBest(secondFigure, Guarded(second));
    } else {
      keepBest(secondFigure, Guarded(second));
      keepBest(firstFigure, Guarded(first));
    }
  }
}

SizeResult RunSize(const Options& options, const TemporaryDirectory& directory, uint32_t records) {
  const Workload workload = MakeWorkload(records, options.lookups);
  const std::string batchText = std::to_string(options.batch);
  const std::string bulkText = std::to_string(kBulkCreateCount);
  SizeResult result;
  result.records = records;
  Row insert{"insert, " + batchText + " per transaction", {}, {}, {}};
  Row lookup{"lookup by unique key", {}, {}, {}};
  Row beside{"lookup beside a writer (a commit every ms)", {}, {}, {}};
  std::vector<Row> threaded;
  for (unsigned threads : {1u, 2u, 4u, 8u}) {
    threaded.push_back(
        Row{"lookup from " + std::to_string(threads) + (threads == 1 ? " thread" : " threads") + ", a client each",
            {},
            {},
            {}});
  }
  Row byPercentage{"retrieve by percentage", {}, {}, {}};
  Row findPercentage{"find a record's percentage", {}, {}, {}};
  Row scan{"scan in key order, one record per call", {}, {}, {}};
  Row bulkScan{"bulk scan in key order, records copied out", {}, {}, {}};
  Row bulkReplies{"bulk scan in key order, replies only", {}, {}, {}};
  Row bulkFiltered{"bulk scan with filter (records examined)", {}, {}, {}};
  Row bulkCreate{"bulk create, " + bulkText + " per request", {}, {}, {}};
  std::vector<Row*> reads{&lookup, &beside,   &byPercentage, &findPercentage,
                          &scan,   &bulkScan, &bulkReplies,  &bulkFiltered};
  for (Row& row : threaded) reads.push_back(&row);

  const std::string corvanePath = directory.File("corvane.dat");
  const std::string copyPath = directory.File("lmdb_copy.mdb");
  std::fprintf(stderr, "%" PRIu32 " records: corvaneC...\n", records);
  {
    CorvaneStore store(corvanePath);
    Figure created = store.Create();
    insert.corvane = created.kind != Figure::Kind::kNone ? created : store.Insert(workload, options.batch);
  }
  bool readable = insert.corvane.HasRate();
  if (!readable) {
    for (Row* row : reads) row->corvane = insert.corvane;
  } else {
    result.checksum = MeasureChecksumCost(corvanePath, directory.File("corvane_bare.dat"), workload);
    RemoveStoreFiles(directory.File("corvane_bare.dat"));
    // LMDB reads a byte copy of the file: the same pages, nobody else's.
    std::error_code copyFailure;
    std::filesystem::copy_file(corvanePath, copyPath, std::filesystem::copy_options::overwrite_existing, copyFailure);
    std::unique_ptr<RawLmdbFile> raw;
    Figure rawFailure;
    if (copyFailure) {
      rawFailure = Failed("copy: " + copyFailure.message());
    } else {
      try {
        raw = std::make_unique<RawLmdbFile>(copyPath);
      } catch (const std::exception& error) {
        rawFailure = Failed(error.what());
      }
    }
    CorvaneStore store(corvanePath);
    const Figure opened = store.OpenExisting();
    if (opened.kind != Figure::Kind::kNone) {
      for (Row* row : reads) row->corvane = opened;
    } else {
      std::fprintf(stderr, "%" PRIu32 " records: reads, corvaneC and LMDB side by side...\n", records);
      auto lmdb = [&](auto&& measure) { return raw ? Guarded(measure) : rawFailure; };
      SideBySide(
          3, [&] { return store.Lookup(workload); }, [&] { return lmdb([&] { return RawLookup(*raw, workload); }); },
          lookup.corvane, lookup.lmdb);
      SideBySide(
          1, [&] { return store.Scan(workload); }, [&] { return lmdb([&] { return RawScan(*raw, workload, false); }); },
          scan.corvane, scan.lmdb);
      // Each bulk scan in turns with LMDB's walk of the same path, as the
      // plain scan is: a reference taken at another moment of a busy machine
      // would tell its moment more than the scan.
      SideBySide(
          1, [&] { return store.BulkScan(workload, false, true); },
          [&] { return lmdb([&] { return RawScan(*raw, workload, false); }); }, bulkScan.corvane, bulkScan.lmdb);
      SideBySide(
          1, [&] { return store.BulkScan(workload, false, false); },
          [&] { return lmdb([&] { return RawScan(*raw, workload, false); }); }, bulkReplies.corvane, bulkReplies.lmdb);
      bulkFiltered.corvane = WarmedUp([&] { return store.BulkScan(workload, true, false); });
      bulkFiltered.lmdb = lmdb([&] { return WarmedUp([&] { return RawScan(*raw, workload, true); }); });
      byPercentage.corvane = WarmedUp([&] { return store.RetrieveByPercentage(workload); });
      findPercentage.corvane = WarmedUp([&] { return store.FindPercentage(workload); });
      result.share = store.LibraryShare(workload);
      result.shareMeasured = true;
      for (size_t i = 0; i < threaded.size(); ++i) {
        const unsigned threads = 1u << i;
        std::fprintf(stderr, "%" PRIu32 " records: lookups from %u threads...\n", records, threads);
        SideBySide(
            2, [&] { return CorvaneLookupsFromThreads(corvanePath, workload, threads); },
            [&] { return lmdb([&] { return RawLookupsFromThreads(*raw, workload, threads); }); }, threaded[i].corvane,
            threaded[i].lmdb);
      }
      std::fprintf(stderr, "%" PRIu32 " records: lookups beside a writer...\n", records);
      const BesideWriter corvaneBeside = CorvaneLookupsBesideWriter(store.file(), corvanePath, workload);
      beside.corvane = corvaneBeside.lookups;
      result.writers.corvane = corvaneBeside.commitsPerSecond;
      if (raw) {
        const BesideWriter rawBeside = RawLookupsBesideWriter(*raw, workload);
        beside.lmdb = rawBeside.lookups;
        result.writers.lmdb = rawBeside.commitsPerSecond;
      } else {
        beside.lmdb = rawFailure;
      }
    }
  }
  RemoveStoreFiles(copyPath);
  {
    CorvaneStore bulk(directory.File("corvane_bulk.dat"));
    Figure created = bulk.Create();
    bulkCreate.corvane = created.kind != Figure::Kind::kNone ? created : bulk.BulkLoad(workload);
    bulk.Delete();
  }
  RemoveStoreFiles(directory.File("corvane_bulk.dat"));

  std::fprintf(stderr, "%" PRIu32 " records: LMDB writes...\n", records);
  insert.lmdb = LoadReference<LmdbStore>(directory.File("lmdb.mdb"), workload, options.batch, [](LmdbStore&) {});
  bulkCreate.lmdb =
      LoadReference<LmdbStore>(directory.File("lmdb_bulk.mdb"), workload, kBulkCreateCount, [](LmdbStore&) {});
  RemoveStoreFiles(directory.File("lmdb_bulk.mdb"));

  std::fprintf(stderr, "%" PRIu32 " records: SQLite...\n", records);
  insert.sqlite =
      LoadReference<SqliteStore>(directory.File("sqlite.db"), workload, options.batch, [&](SqliteStore& store) {
        lookup.sqlite = WarmedUp([&] { return store.Lookup(workload); });
        scan.sqlite = WarmedUp([&] { return store.Scan(workload, false); });
        bulkFiltered.sqlite = WarmedUp([&] { return store.Scan(workload, true); });
      });
  bulkCreate.sqlite =
      LoadReference<SqliteStore>(directory.File("sqlite_bulk.db"), workload, kBulkCreateCount, [](SqliteStore&) {});
  RemoveStoreFiles(directory.File("sqlite_bulk.db"));

  // A bulk scan does the work of the plain scan: SQLite's reference is the
  // same (LMDB's was taken beside each bulk scan).
  for (Row* row : {&bulkScan, &bulkReplies}) row->sqlite = scan.sqlite;
  result.lookupCorvane = lookup.corvane;
  result.lookupLmdb = lookup.lmdb;
  result.lookupSqlite = lookup.sqlite;
  result.rows = {insert, lookup, beside};
  result.rows.insert(result.rows.end(), threaded.begin(), threaded.end());
  for (const Row& row : {byPercentage, findPercentage, scan, bulkScan, bulkReplies, bulkFiltered, bulkCreate}) {
    result.rows.push_back(row);
  }
  for (const char* name : {"corvane.dat", "lmdb.mdb", "sqlite.db"}) {
    RemoveStoreFiles(directory.File(name));
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  TemporaryDirectory directory(options.parent);
  if (!directory.made()) {
    std::fprintf(stderr, "%s: cannot make a temporary directory in %s\n", argv[0], options.parent.c_str());
    return 1;
  }
  std::printf("corvane_bench: records of %" PRIu32
              " bytes; indexes: unique 4-byte integer at 0, "
              "duplicate 16-byte string at 4 (%" PRIu32 " values)\n",
              kRecordLength, kDistinctNames);
  if (!options.transactionsOnly) {
    std::printf(
        "LMDB: reads on a byte copy of the corvaneC file (its unique index, then the record by its address), "
        "each reader keeping its snapshot and renewing it when the file has a newer commit, as corvaneC "
        "does; writes into an LMDB file of its own, durable commits\n"
        "SQLite: WAL, synchronous=FULL, the id its INTEGER PRIMARY KEY, each lookup its own statement\n"
        "every read figure after a warm-up; lookups (from 1 to 8 threads too), scans and bulk scans of corvaneC "
        "and LMDB taken in turns, best of rounds\n");
    std::printf("bulk retrieve: %" PRIu32 " records per reply; bulk create: %" PRIu32
                " records per request (references commit the same count per transaction)\n",
                kBulkRetrieveCount, kBulkCreateCount);
    std::printf(
        "ratios: corvaneC's time for the same work as a multiple of the other's "
        "(below 1.00 means corvaneC is faster)\n");
    std::vector<SizeResult> results;
    for (uint32_t records : options.sizes) {
      results.push_back(RunSize(options, directory, records));
      PrintSize(results.back(), options.lookups);
      std::fflush(stdout);
    }
    std::printf("\n");
    for (const SizeResult& result : results) PrintTargets(result);
    PrintLookupGrowth(results);
    std::fflush(stdout);
  }
  if (options.withoutTransactions) return 0;
  const TransactionResult transactions =
      RunTransactions(directory, options.transactionSeconds, options.transactionRounds);
  PrintTransactions(transactions);
  std::printf("\n");
  PrintTransactionTargets(transactions);
  return 0;
}
