// The transaction workload of corvane_bench: clients in threads of this
// process run short business transactions on several files at once, on
// corvaneC (concurrent transactions, locking reads) and on SQLite (WAL,
// synchronous=FULL, BEGIN IMMEDIATE), side by side in one run.
#ifndef CORVANE_BENCH_TRANSACTION_BENCH_H
#define CORVANE_BENCH_TRANSACTION_BENCH_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace corvane::bench {

// One measurement of one system: a shape of transaction at a number of
// clients, over every round.
struct TransactionFigure {
  Figure commits;                         // commits per second in the best round, or why there is none
  uint64_t committed = 0;                 // over all rounds, also those that ended after a window closed
  int64_t moved = 0;                      // the amounts the committed transfers moved
  uint64_t retries = 0;                   // attempts aborted on a conflict, over all rounds
  std::map<int32_t, uint64_t> retriesBy;  // by the status (or SQLite result) that caused them
  bool checked = false;                   // the final check ran
  std::string check;                      // empty when the conserved quantities held
};

struct TransactionRow {
  const char* shape = "";
  uint32_t clients = 0;
  TransactionFigure corvane, sqlite;
};

struct TransactionResult {
  double seconds = 0;  // the window of one round
  uint32_t rounds = 0;
  std::vector<TransactionRow> rows;
};

// Runs every shape at 1, 4 and 16 clients, each system on fresh files in
// `directory`: `rounds` rounds of `seconds` each, corvaneC and SQLite taking
// turns (the one that goes first changes every round); a figure is the best
// round's, since a shared machine only ever slows a round down. Progress goes
// to stderr.
TransactionResult RunTransactions(const TemporaryDirectory& directory, double seconds, uint32_t rounds);

// The table of commits per second, retries, ratios and the checks.
void PrintTransactions(const TransactionResult& result);

// Each target of the workload, met or missed.
void PrintTransactionTargets(const TransactionResult& result);

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_TRANSACTION_BENCH_H
