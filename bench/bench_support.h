// What the parts of corvane_bench share: the record layout and the records
// themselves, the generator that picks keys, the figure a measurement gives
// and how figures are printed, and the corvaneC file every workload uses (the
// benchmark's two indexes, created and filled through one client).
#ifndef CORVANE_BENCH_BENCH_SUPPORT_H
#define CORVANE_BENCH_BENCH_SUPPORT_H

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corvaneC.h"
#include "protocol/byte_order.h"

namespace corvane::bench {

// ===========================================================================
// Records: 100 bytes, a unique 4-byte integer id at 0 (index 0) and a
// duplicate 16-byte name at 4 (index 1); filler bytes after them.

constexpr uint32_t kRecordLength = 100;
constexpr uint32_t kIdOffset = 0;  // unique 4-byte integer
constexpr uint32_t kIdLength = 4;
constexpr uint32_t kNameOffset = 4;  // duplicate 16-byte string
constexpr uint32_t kNameLength = 16;
constexpr uint32_t kDistinctNames = 1000;

// splitmix64: a small fixed-seed generator, so every store gets the same
// insertion order and the same keys.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }

 private:
  uint64_t state_;
};

// The name field: "name-NNNN" padded with blanks to 16 bytes.
inline void FillName(uint32_t value, uint8_t* name) {
  char text[kNameLength + 1];
  std::memset(name, ' ', kNameLength);
  int written = std::snprintf(text, sizeof text, "name-%04" PRIu32, value);
  std::memcpy(name, text, static_cast<size_t>(written));
}

inline uint32_t NameValueOf(uint32_t id) { return (id * 7919u) % kDistinctNames; }

// Record `id`: the id (little-endian, as the engine's Integer type wants),
// its name, and filler bytes that differ from record to record.
inline void FillRecord(uint32_t id, uint8_t* record) {
  StoreU32(record, kIdOffset, id);
  FillName(NameValueOf(id), record + kNameOffset);
  for (uint32_t i = kNameOffset + kNameLength; i < kRecordLength; ++i) {
    record[i] = static_cast<uint8_t>(id * 31u + i);
  }
}

inline uint32_t RecordId(const uint8_t* record) { return LoadU32(record, kIdOffset); }

// ===========================================================================
// Workload: the records, the order they are inserted in, the keys looked up,
// the percentages asked for.

// Names below this one pass the scan filter: exactly half of the 1,000 values.
constexpr uint32_t kFilterNameValue = 500;
// Percentages asked for, whatever the lookups: an engine that walks to a
// rank takes up to half the file per request.
constexpr uint32_t kPercentages = 20000;

struct Workload {
  uint32_t records = 0;
  std::vector<uint32_t> insertOrder;  // a permutation of 0 .. records - 1
  std::vector<uint32_t> lookupKeys;   // uniformly drawn ids
  std::vector<uint32_t> percentages;  // uniformly drawn, 0 .. 10,000 (at most kPercentages)
  uint8_t filterName[kNameLength];
  uint32_t passingFilter = 0;  // records whose name sorts below filterName

  bool PassesFilter(const uint8_t* record) const {
    return std::memcmp(record + kNameOffset, filterName, kNameLength) < 0;
  }
};

inline Workload MakeWorkload(uint32_t records, uint32_t lookups) {
  Workload workload;
  workload.records = records;
  workload.insertOrder.resize(records);
  for (uint32_t i = 0; i < records; ++i) workload.insertOrder[i] = i;
  Random random(0xC0A7A5E5ull + records);
  for (uint32_t i = records; i > 1; --i) {
    std::swap(workload.insertOrder[i - 1], workload.insertOrder[random.Below(i)]);
  }
  workload.lookupKeys.resize(lookups);
  for (uint32_t& key : workload.lookupKeys) key = random.Below(records);
  workload.percentages.resize(std::min(lookups, kPercentages));
  for (uint32_t& percentage : workload.percentages) percentage = random.Below(10001);
  FillName(kFilterNameValue, workload.filterName);
  for (uint32_t id = 0; id < records; ++id) {
    if (NameValueOf(id) < kFilterNameValue) ++workload.passingFilter;
  }
  return workload;
}

// ===========================================================================
// Figures and timing

// The outcome of one measurement: a rate, or why there is none.
struct Figure {
  enum class Kind { kNone, kRate, kNotServed, kFailed };
  Kind kind = Kind::kNone;
  double perSecond = 0;
  std::string note;

  bool HasRate() const { return kind == Kind::kRate; }
};

inline Figure Rate(uint64_t count, double seconds) {
  Figure figure;
  figure.kind = Figure::Kind::kRate;
  figure.perSecond = seconds > 0 ? static_cast<double>(count) / seconds : 0;
  return figure;
}

inline Figure NotServed() {
  Figure figure;
  figure.kind = Figure::Kind::kNotServed;
  return figure;
}

inline Figure Failed(std::string note) {
  Figure figure;
  figure.kind = Figure::Kind::kFailed;
  figure.note = std::move(note);
  return figure;
}

// A fault of a store or a workload; turned into a failed figure.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::chrono::steady_clock::time_point start_;
};

// The text of a figure without a rate.
inline std::string NoRateText(const Figure& figure) {
  switch (figure.kind) {
    case Figure::Kind::kNotServed:
      return "not served";
    case Figure::Kind::kFailed:
      return "failed";
    case Figure::Kind::kNone:
    case Figure::Kind::kRate:
      break;
  }
  return "-";
}

// corvaneC's time for the same work as a multiple of the other's time.
inline std::optional<double> TimeRatio(const Figure& corvane, const Figure& other) {
  if (!corvane.HasRate() || !other.HasRate() || corvane.perSecond <= 0) return std::nullopt;
  return other.perSecond / corvane.perSecond;
}

inline std::string FormatRatio(std::optional<double> ratio) {
  if (!ratio) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", *ratio);
  return text;
}

// One target line: the measured value, and whether it meets the target.
inline void PrintTarget(const char* text, std::optional<double> value, bool higherIsBetter, double limit,
                        const char* unit) {
  if (!value) {
    std::printf("  %-52s %10s\n", text, "-");
    return;
  }
  const bool met = higherIsBetter ? *value >= limit : *value < limit;
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.2f%s", *value, unit);
  std::printf("  %-52s %10s  %s\n", text, figure, met ? "met" : "missed");
}

// ===========================================================================
// Files of a run

// The temporary directory of a run, removed when the run ends.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& parent) {
    std::string pattern = parent + "/corvane_bench.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~TemporaryDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  bool made() const { return !path_.empty(); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes a store's file with the files beside it (LMDB's lock file, the
// engine's lock table, SQLite's write-ahead log and its index).
inline void RemoveStoreFiles(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-lock", "-locks", "-wal", "-shm"}) {
    std::filesystem::remove(path + suffix, ignored);
  }
}

// ===========================================================================
// corvaneC files with the benchmark's indexes

inline std::string StatusNote(const char* what, CorvaneStatusCode status) {
  return std::string(what) + ": status " + std::to_string(status) + " \"" + CorvaneStatusCodeToString(status) + "\"";
}

// The index attributes of one single-segment index.
class IndexDefinition {
 public:
  IndexDefinition(uint32_t offset, uint32_t length, CorvaneDataType type, CorvaneDuplicateMode duplicates) {
    CorvaneKeySegment* segment = nullptr;
    status_ = CorvaneKeySegmentAllocate(&segment);
    if (status_ == 0) status_ = CorvaneKeySegmentSetField(segment, offset, length, type);
    if (status_ == 0) status_ = CorvaneIndexAttributesAllocate(&attributes_);
    if (status_ == 0) status_ = CorvaneIndexAttributesAddKeySegment(attributes_, segment);
    if (status_ == 0) status_ = CorvaneIndexAttributesSetDuplicateMode(attributes_, duplicates);
    CorvaneKeySegmentFree(segment);
  }
  ~IndexDefinition() { CorvaneIndexAttributesFree(attributes_); }
  IndexDefinition(const IndexDefinition&) = delete;
  IndexDefinition& operator=(const IndexDefinition&) = delete;

  CorvaneStatusCode status() const { return status_; }
  CorvaneIndexAttributes* attributes() const { return attributes_; }

 private:
  CorvaneIndexAttributes* attributes_ = nullptr;
  CorvaneStatusCode status_ = 0;
};

// Creates `path` (fixed-length records, the unique index), opens it through
// `client` into *file and adds the duplicate index. Returns an empty figure
// on success, NotServed when the engine creates no files, and a failed figure
// otherwise (*file is then left open if the open succeeded).
inline Figure CreateIndexedFile(CorvaneClient* client, const std::string& path, CorvaneFile** file) {
  IndexDefinition byId(kIdOffset, kIdLength, CORVANE_DATA_TYPE_INTEGER, CORVANE_DUPLICATE_MODE_NOT_ALLOWED);
  IndexDefinition byName(kNameOffset, kNameLength, CORVANE_DATA_TYPE_CHAR, CORVANE_DUPLICATE_MODE_ALLOWED_NONREPEATING);
  if (byId.status() != 0) return Failed(StatusNote("index attributes", byId.status()));
  if (byName.status() != 0) return Failed(StatusNote("index attributes", byName.status()));
  CorvaneFileAttributes* attributes = nullptr;
  CorvaneStatusCode status = CorvaneFileAttributesAllocate(&attributes);
  if (status == 0) status = CorvaneFileAttributesSetFixedRecordLength(attributes, kRecordLength);
  if (status == 0) {
    status = CorvaneClientFileCreate(client, attributes, byId.attributes(), path.c_str(), CORVANE_CREATE_MODE_OVERWRITE,
                                     CORVANE_LOCATION_MODE_DEFAULT);
  }
  CorvaneFileAttributesFree(attributes);
  if (status == CORVANE_STATUS_INVALID_FUNCTION) return NotServed();
  if (status != 0) return Failed(StatusNote("file create", status));
  status = CorvaneClientFileOpen(client, file, path.c_str(), nullptr, CORVANE_OPEN_MODE_NORMAL,
                                 CORVANE_LOCATION_MODE_DEFAULT);
  if (status != 0) return Failed(StatusNote("file open", status));
  status = CorvaneFileIndexCreate(*file, byName.attributes());
  if (status != 0) return Failed(StatusNote("index create", status));
  return Figure{};
}

// Looks up `id` by the unique index, the record checked: an empty text, or
// what went wrong.
inline std::string LookupOne(CorvaneFile* file, uint32_t id) {
  uint8_t record[kRecordLength];
  uint8_t key[kIdLength];
  StoreU32(key, 0, id);
  const int32_t length = CorvaneFileRecordRetrieve(file, CORVANE_COMPARISON_EQUAL, 0, key, kIdLength, record,
                                                   kRecordLength, CORVANE_LOCK_MODE_NONE);
  if (length < 0) return StatusNote("retrieve equal", CorvaneFileGetLastStatusCode(file));
  if (length != static_cast<int32_t>(kRecordLength) || RecordId(record) != id) {
    return "retrieve equal returned another record";
  }
  return std::string();
}

// Looks up every key of `keys`, starting at `start` and wrapping around.
inline std::string LookupEach(CorvaneFile* file, const std::vector<uint32_t>& keys, size_t start = 0) {
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string failure = LookupOne(file, keys[(start + i) % keys.size()]);
    if (!failure.empty()) return failure;
  }
  return std::string();
}

// Inserts `count` records, `batch` to an exclusive transaction; fill(i,
// record) writes the i-th. Returns records per second or the failure.
template <class Fill>
Figure InsertRecords(CorvaneClient* client, CorvaneFile* file, uint32_t count, uint32_t batch, Fill&& fill) {
  uint8_t record[kRecordLength];
  Stopwatch watch;
  for (uint32_t done = 0; done < count;) {
    CorvaneStatusCode status =
        CorvaneClientTransactionBegin(client, CORVANE_TRANSACTION_MODE_EXCLUSIVE, CORVANE_LOCK_MODE_NONE);
    if (status != 0) return Failed(StatusNote("transaction begin", status));
    const uint32_t end = std::min(count, done + batch);
    for (; done < end; ++done) {
      fill(done, record);
      status = CorvaneFileRecordCreate(file, record, kRecordLength);
      if (status != 0) {
        CorvaneClientTransactionAbort(client);
        return Failed(StatusNote("record create", status));
      }
    }
    status = CorvaneClientTransactionEnd(client);
    if (status != 0) return Failed(StatusNote("transaction end", status));
  }
  return Rate(count, watch.Seconds());
}

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_BENCH_SUPPORT_H
