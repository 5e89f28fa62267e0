// Reads while other threads work (concurrent_reads.h).
#include "concurrent_reads.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace corvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kServiceAgent = 1;
// Thread t takes id 200 + t, so up to 100 threads stay below the writer's 300. CorvaneStore's
// client 1 uses the same service agent.
constexpr int32_t kFirstThreadClient = 200;
constexpr int32_t kWriterClient = 300;
constexpr auto kWriterPeriod = std::chrono::milliseconds(1);

// A client of its own with its own open of the file, closed and freed when
// it goes.
class OwnClient {
 public:
  // Nothing is thrown for a failed allocation or open: the reason is kept as text, and a caller
  // must find failure() empty before using file().
  OwnClient(const std::string& path, int32_t clientId) {
    if (CorvaneClientAllocate(&client_, kServiceAgent, clientId) != 0) {
      client_ = nullptr;
      failure_ = "client allocation failed";
      return;
    }
    const CorvaneStatusCode status = CorvaneClientFileOpen(client_, &file_, path.c_str(), nullptr,
                                                           CORVANE_OPEN_MODE_NORMAL, CORVANE_LOCATION_MODE_DEFAULT);
    if (status != 0) {
      file_ = nullptr;
      failure_ = StatusNote("file open", status);
    }
  }
  ~OwnClient() {
    // The close needs the client, so it comes before the client is freed.
    if (file_ != nullptr) CorvaneClientFileClose(client_, file_);
    CorvaneClientFree(client_);
  }
  // A copy would close and free the same handles a second time.
  OwnClient(const OwnClient&) = delete;
  OwnClient& operator=(const OwnClient&) = delete;

  CorvaneFile* file() const { return file_; }
  const std::string& failure() const { return failure_; }

 private:
  CorvaneClient* client_ = nullptr;
  CorvaneFile* file_ = nullptr;
  std::string failure_;
};

// How long the threads of one figure look up, after their warm-up.
constexpr auto kThreadsRunFor = std::chrono::milliseconds(600);

// Runs `prepare(t)` (untimed) on each of `threads` threads, then from a
// common start `step(t, i)` for i = 0, 1, ... on every thread until
// kThreadsRunFor has passed: the steps per second over all threads, or the
// first failure (a non-empty text from either).
template <typename Prepare, typename Step>
Figure FromThreads(unsigned threads, Prepare&& prepare, Step&& step) {
  // The extra count is the calling thread's: with 8 threads the latch waits for 9 arrivals, so the
  // clock cannot start before the last prepare is done.
  std::latch ready(threads + 1);
  std::atomic<bool> stop{false};
  // Sized before the first thread starts; each thread writes only its own element and the caller
  // reads after the joins, so no lock is needed.
  std::vector<std::string> failures(threads);
  std::vector<uint64_t> counts(threads, 0);
  std::vector<std::thread> running;
  for (unsigned t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      failures[t] = prepare(t);
      // A thread whose prepare failed must arrive too, or the others and the caller would wait
      // forever.
      ready.arrive_and_wait();
      uint64_t done = 0;
      while (failures[t].empty() && !stop.load(std::memory_order_relaxed)) failures[t] = step(t, done++);
      counts[t] = done;
    });
  }
  ready.arrive_and_wait();
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(kThreadsRunFor);
  stop.store(true);
  // The sleep may overrun, so the elapsed time is measured rather than assumed. For example,
  // 480,000 steps in 0.6 s give 800,000 per second.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (std::thread& thread : running) thread.join();
  uint64_t total = 0;
  for (unsigned t = 0; t < threads; ++t) {
    // One failed thread fails the whole figure; with several, the lowest-numbered one's text is
    // reported.
    if (!failures[t].empty()) return Failed(failures[t]);
    total += counts[t];
  }
  return Rate(total, seconds);
}

// Lookups from thread `t` start at its own place among the keys.
size_t StartOf(const Workload& workload, unsigned t, unsigned threads) {
  // Multiplying first keeps the places evenly spread: with 100,000 keys and 8 threads, thread 3
  // starts at 300,000 / 8 = 37,500.
  return workload.lookupKeys.size() * t / threads;
}

std::string RawLookupOne(RawLmdbFile::Reader& reader, uint32_t id) {
  uint8_t record[kRecordLength];
  reader.Lookup(id, record);
  return RecordId(record) == id ? std::string() : "lookup returned another record";
}

std::string RawLookups(RawLmdbFile::Reader& reader, const Workload& workload, size_t start) {
  const std::vector<uint32_t>& keys = workload.lookupKeys;
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string failure = RawLookupOne(reader, keys[(start + i) % keys.size()]);
    if (!failure.empty()) return failure;
  }
  return std::string();
}

// Thread `t`'s `i`-th key.
uint32_t KeyOf(const Workload& workload, unsigned t, unsigned threads, uint64_t i) {
  // The index i grows for as long as the run lasts, so it wraps: thread 3 of 8 with 100,000 keys
  // and i = 70,000 reads key 107,500 % 100,000 = 7,500. The key list must not be empty.
  return workload.lookupKeys[(StartOf(workload, t, threads) + i) % workload.lookupKeys.size()];
}

// A thread that commits one change every period until stopped.
class Writer {
 public:
  // The thread uses this object and whatever commit refers to, so both must outlive it. Stop must
  // be called exactly once before destruction, because destroying a std::thread that is still
  // joinable ends the program.
  template <typename Commit>
  explicit Writer(Commit commit) : started_(Clock::now()) {
    thread_ = std::thread([this, commit]() mutable {
      // The fixed seed gives both stores the same sequence of records to update.
      Random random(0x5EED);
      Clock::time_point next = Clock::now();
      while (!stop_.load(std::memory_order_relaxed)) {
        const std::string failure = commit(random);
        if (!failure.empty()) {
          failure_ = failure;
          return;
        }
        ++commits_;
        next += kWriterPeriod;
        const Clock::time_point now = Clock::now();
        // A commit of 0.3 ms leaves about 0.7 ms to sleep. One of 2.5 ms has passed its due time,
        // so the schedule restarts from now and missed periods are dropped, not made up in a
        // burst.
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
      }
    });
  }
  // Stops the writer: its commits per second, or a failure.
  double Stop(std::string& failure) {
    stop_.store(true);
    // The join comes before commits_ and failure_ are read, since neither is atomic.
    thread_.join();
    failure = failure_;
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    return seconds > 0 ? static_cast<double>(commits_) / seconds : 0;
  }

 private:
  Clock::time_point started_;
  std::atomic<bool> stop_{false};
  uint64_t commits_ = 0;
  std::string failure_;
  std::thread thread_;
};

}  // namespace

Figure CorvaneLookupsFromThreads(const std::string& path, const Workload& workload, unsigned threads) {
  std::vector<std::unique_ptr<OwnClient>> clients(threads);
  return FromThreads(
      threads,
      [&](unsigned t) {
        // Opened in the untimed prepare step. The clients are closed when this function returns,
        // after FromThreads has joined its threads.
        clients[t] = std::make_unique<OwnClient>(path, kFirstThreadClient + static_cast<int32_t>(t));
        if (!clients[t]->failure().empty()) return clients[t]->failure();
        return LookupEach(clients[t]->file(), workload.lookupKeys, StartOf(workload, t, threads));  // warm-up
      },
      [&](unsigned t, uint64_t i) { return LookupOne(clients[t]->file(), KeyOf(workload, t, threads, i)); });
}

Figure RawLookupsFromThreads(const RawLmdbFile& file, const Workload& workload, unsigned threads) {
  std::vector<std::unique_ptr<RawLmdbFile::Reader>> readers(threads);
  // An exception leaving a thread's function would end the program, so it becomes the failure text
  // FromThreads expects.
  auto guarded = [](auto&& body) -> std::string {
    try {
      return body();
    } catch (const std::exception& error) {
      return error.what();
    }
  };
  return FromThreads(
      threads,
      [&](unsigned t) {
        return guarded([&] {
          readers[t] = std::make_unique<RawLmdbFile::Reader>(file);
          return RawLookups(*readers[t], workload, StartOf(workload, t, threads));  // warm-up
        });
      },
      [&](unsigned t, uint64_t i) {
        return guarded([&] { return RawLookupOne(*readers[t], KeyOf(workload, t, threads, i)); });
      });
}

BesideWriter CorvaneLookupsBesideWriter(CorvaneFile* reader, const std::string& path, const Workload& workload) {
  BesideWriter result;
  OwnClient writing(path, kWriterClient);
  if (!writing.failure().empty()) {
    result.lookups = Failed(writing.failure());
    return result;
  }
  // Started before the warm-up, so commits run beside both passes, and the commit rate covers both
  // while the lookup rate covers only the second.
  Writer writer([&](Random& random) -> std::string {
    uint8_t record[kRecordLength];
    uint8_t key[kIdLength];
    StoreU32(key, 0, random.Below(workload.records));
    // The update below takes no key, so this retrieve is what selects the record to change.
    if (CorvaneFileRecordRetrieve(writing.file(), CORVANE_COMPARISON_EQUAL, 0, key, kIdLength, record, kRecordLength,
                                  CORVANE_LOCK_MODE_NONE) != static_cast<int32_t>(kRecordLength)) {
      return StatusNote("writer's retrieve", CorvaneFileGetLastStatusCode(writing.file()));
    }
    // The last byte is filler, outside the id (bytes 0 to 3) and the name (4 to 19), so neither
    // index key changes and the reader's id check still holds. It wraps from 255 to 0.
    ++record[kRecordLength - 1];
    const CorvaneStatusCode status = CorvaneFileRecordUpdate(writing.file(), record, kRecordLength);
    return status == 0 ? std::string() : StatusNote("writer's update", status);
  });
  std::string failure = LookupEach(reader, workload.lookupKeys);  // warm-up
  Stopwatch watch;
  if (failure.empty()) failure = LookupEach(reader, workload.lookupKeys);
  const double seconds = watch.Seconds();
  std::string writerFailure;
  result.commitsPerSecond = writer.Stop(writerFailure);
  // The reader's own failure is reported first; a writer's failure also voids the rate, as the
  // lookups then ran partly without commits beside them.
  if (failure.empty()) failure = writerFailure;
  result.lookups = failure.empty() ? Rate(workload.lookupKeys.size(), seconds) : Failed(failure);
  return result;
}

BesideWriter RawLookupsBesideWriter(RawLmdbFile& file, const Workload& workload) {
  BesideWriter result;
  uint8_t stamp = 0;
  Writer writer([&](Random& random) -> std::string {
    try {
      file.UpdateOne(random.Below(workload.records), ++stamp);
      return std::string();
    } catch (const std::exception& error) {
      return error.what();
    }
  });
  std::string failure;
  double seconds = 0;
  // A fault while reading must not skip writer.Stop below, so it is caught here and kept as text.
  try {
    RawLmdbFile::Reader reader(file);
    failure = RawLookups(reader, workload, 0);  // warm-up
    Stopwatch watch;
    if (failure.empty()) failure = RawLookups(reader, workload, 0);
    seconds = watch.Seconds();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  std::string writerFailure;
  result.commitsPerSecond = writer.Stop(writerFailure);
  if (failure.empty()) failure = writerFailure;
  result.lookups = failure.empty() ? Rate(workload.lookupKeys.size(), seconds) : Failed(failure);
  return result;
}

}  // namespace corvane::bench
