// Reads while other threads work: lookups from several threads at once (one
// corvaneC client, or one LMDB reader, each), and lookups while another
// thread commits a change every millisecond. The same work on corvaneC and on
// raw LMDB reading a byte copy of the same file (raw_lmdb.h).
#ifndef CORVANE_BENCH_CONCURRENT_READS_H
#define CORVANE_BENCH_CONCURRENT_READS_H

#include <string>

#include "bench_support.h"
#include "raw_lmdb.h"

namespace corvane::bench {

// Lookups of the workload's keys from `threads` threads, each its own
// client with its own open of `path`: lookups per second over all threads,
// for a fixed time from a common start after every thread has warmed up
// with one pass of the keys.
Figure CorvaneLookupsFromThreads(const std::string& path, const Workload& workload, unsigned threads);
Figure RawLookupsFromThreads(const RawLmdbFile& file, const Workload& workload, unsigned threads);

// Lookups on one thread while a writer thread commits an update of a random
// record every millisecond (durably, back to back when a commit takes
// longer): the lookup rate, and the writer's commits per second.
struct BesideWriter {
  Figure lookups;
  double commitsPerSecond = 0;
};
BesideWriter CorvaneLookupsBesideWriter(CorvaneFile* reader, const std::string& path, const Workload& workload);
BesideWriter RawLookupsBesideWriter(RawLmdbFile& file, const Workload& workload);

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_CONCURRENT_READS_H
