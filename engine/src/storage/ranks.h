// Ranks: how many entries of an ordering come before a place in it, kept in
// the file (format 4) so that a percentage or a fraction costs a few
// look-ups at any size instead of a walk of the ordering.
//
// An ordering is one index (entries (key, address) in key order, then
// address order) or the records in address order. Its entries are cut into
// buckets, runs of consecutive entries named by the first entry of each run
// (its boundary; the first bucket's boundary is empty and stands before
// every entry). A counted tree over the buckets keeps, for every bucket and
// every node, how many entries lie in its range. The tree is stored in the
// `ranks` sub-database, one LMDB value per node:
//
//   key                               value
//   [ordering][0]                     the root: u8 height, then its children
//   [ordering][level][boundary]       a node of that level below the root
//
// `ordering` is the index number, or 0xFF for address order; a boundary is
// the entry's key bytes (the encoded index key, a fixed width per index;
// none in address order) followed by its 4-byte big-endian address, so
// boundaries of one ordering compare with memcmp. A node's children: a u32
// count (little-endian) for the first child, whose boundary is the node's
// own, then for each further child its boundary and its u32 count. The
// children of a node of level 1 are buckets; those of a node of level L > 1
// are the nodes of level L - 1 named by the children's boundaries. The root
// has level `height` and the empty boundary.
//
// Every write keeps the trees in step (RankWriter, used by the commit, the
// undo of multi-file transactions, index creation and removal, and a file
// written afresh): each entry added or removed changes the counts on its
// path, and before the write transaction commits, buckets and nodes that
// grew too large are split (a bucket by a walk of its entries) and those
// that shrank are merged with a neighbour. Reads never change the trees.
//
// Cost. A rank look-up reads the root and one node per level (height is
// about log64 of the entries over 32: 3 at a million) and then steps through
// at most one bucket (64 entries, 16 to 32 steps on average). A write adds
// one node read and one node write per level per ordering it changes, shared
// by every change of its commit that passes through the same nodes.
//
// A tree whose counts disagree with what it counts (found by a walk that runs
// out of entries, or a count that would go below zero) is never trusted: a
// reader falls back to walking the ordering, and the next write that meets
// it builds the tree again from the ordering.
#ifndef CORVANE_ENGINE_RANKS_H
#define CORVANE_ENGINE_RANKS_H

#include <lmdb.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage/file_definition.h"

namespace corvane::engine {

struct Environment;

inline constexpr uint8_t kAddressOrdering = 0xFF;
inline constexpr char kRanksDatabase[] = "ranks";

// One ordering of a file's records.
struct Ordering {
  uint8_t id = kAddressOrdering;  // the index number, or kAddressOrdering
  MDB_dbi dbi = 0;                // the index's sub-database, or the records'
  bool duplicates = false;
  size_t keyWidth = 0;  // encoded key bytes (0 in address order)
  size_t EntryWidth() const { return keyWidth + 4; }
};

Ordering IndexOrdering(const IndexDefinition& index);
Ordering AddressOrdering(MDB_dbi records);

// An entry of an ordering as the trees name it: the key bytes, then the
// big-endian address.
std::string RankEntry(const void* key, size_t keyLength, uint32_t address);

// Reads of one ordering's tree in a snapshot, with a cursor of the
// ordering's sub-database in the same snapshot (moved by the calls).
class RankReader {
 public:
  RankReader(MDB_txn* txn, MDB_dbi ranks, const Ordering& ordering, MDB_cursor* cursor)
      : txn_(txn), ranks_(ranks), ordering_(ordering), cursor_(cursor) {}

  // Puts the cursor on the entry of rank `rank` (0-based) among the
  // snapshot's `count` entries: true, or false when the file keeps no tree
  // for the ordering or the tree does not agree with the ordering (the
  // caller then walks).
  bool Seek(uint32_t rank, uint32_t count);
  // The number of the snapshot's entries before `entry` (RankEntry form),
  // and whether `entry` itself is one of them (`present`). false as for Seek.
  bool CountBefore(const std::string& entry, uint32_t count, uint32_t& before, bool& present);

 private:
  bool Root(MDB_val& node, uint8_t& height);
  bool Node(uint8_t level, const void* boundary, size_t length, MDB_val& node);

  MDB_txn* txn_;
  MDB_dbi ranks_;
  Ordering ordering_;
  MDB_cursor* cursor_;
};

// The changes one write transaction makes to the trees of a file: counts
// changed as entries come and go, and the trees split, merged and written
// by Flush before the transaction commits. Nothing happens for a file that
// keeps no ranks (below format 4, or opened without its `ranks` database).
// Statuses: 0, an LMDB status, or kMapFullRetry (environment.h).
class RankWriter {
 public:
  RankWriter(MDB_txn* txn, MDB_dbi ranks) : txn_(txn), ranks_(ranks) {}
  RankWriter(MDB_txn* txn, const Environment& environment);
  RankWriter(const RankWriter&) = delete;
  RankWriter& operator=(const RankWriter&) = delete;

  bool active() const { return ranks_ != 0; }
  // An entry (key bytes, address) came into or went out of the ordering.
  int32_t Added(const Ordering& ordering, const void* key, size_t keyLength, uint32_t address);
  int32_t Removed(const Ordering& ordering, const void* key, size_t keyLength, uint32_t address);
  int32_t Flush();

  // The tree of an ordering built afresh from a walk of its entries (a new
  // index, a new file, a file written afresh that kept none), and every key
  // of an ordering's tree removed (an index dropped).
  int32_t Build(const Ordering& ordering);
  int32_t Drop(uint8_t ordering);

 private:
  struct Child {
    std::string boundary;
    uint32_t count = 0;
  };
  struct CachedNode {
    std::vector<Child> children;  // children[0].boundary: the node's own
    std::string storedKey;        // where it was read from (empty: new)
    bool dirty = false;
    bool gone = false;
    bool settled = false;  // restructured by this flush
  };
  struct Tree {
    Ordering ordering;
    bool present = false;
    bool broken = false;  // to be built again
    uint8_t height = 0;
    uint8_t storedHeight = 0;
    // By level (one byte) and boundary.
    std::map<std::string, CachedNode> nodes;
  };

  int32_t Change(const Ordering& ordering, const void* key, size_t keyLength, uint32_t address, int delta);
  int32_t Open(const Ordering& ordering, Tree*& tree);
  int32_t Load(Tree& tree, uint8_t level, const std::string& boundary, CachedNode*& node);
  int32_t ParentOf(Tree& tree, uint8_t level, const std::string& boundary, CachedNode*& parent, size_t& at);
  int32_t Settle(Tree& tree, uint8_t level, const std::string& boundary);
  int32_t SplitBuckets(Tree& tree, CachedNode& node);
  void MergeBuckets(CachedNode& node);
  int32_t SplitNode(Tree& tree, uint8_t level, const std::string& boundary);
  int32_t MergeNode(Tree& tree, uint8_t level, const std::string& boundary);
  int32_t Collapse(Tree& tree);
  int32_t Write(Tree& tree);
  int32_t FlushTree(Tree& tree);
  int32_t BuildKeys(const Ordering& ordering);  // Build and Drop, the writer's cache left alone
  int32_t DropKeys(uint8_t ordering);
  std::string StorageKey(const Tree& tree, uint8_t level, const std::string& boundary) const;

  MDB_txn* txn_;
  MDB_dbi ranks_;
  std::map<uint8_t, Tree> trees_;
  std::string cacheKey_, entry_;  // reused for every change
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_RANKS_H
