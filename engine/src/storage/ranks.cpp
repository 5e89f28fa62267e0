// The counted trees over each ordering of a file (ranks.h).
#include "storage/ranks.h"

#include <algorithm>
#include <cstring>

#include "entry/request.h"
#include "handles/cursors.h"
#include "protocol/byte_order.h"
#include "protocol/statuses.h"
#include "storage/environment.h"

namespace corvane::engine {

namespace {

// Buckets are cut to kBucketTarget entries; one that grows past kBucketMax
// is cut again, one that falls below kBucketMin joins a neighbour when the
// two together hold at most kBucketMax.
constexpr uint32_t kBucketTarget = 32;
// A cut bucket comes out well above the minimum: 65 entries make three pieces of 22, 22 and 21, so
// a cut is not undone by the merge that follows it.
constexpr uint32_t kBucketMax = 64;
constexpr uint32_t kBucketMin = 16;
// Nodes hold up to about a kilobyte of children, 16 to 64 of them; they are
// cut to half that and join a neighbour below a quarter.
constexpr size_t kNodeBytes = 1024;
constexpr uint8_t kRootLevel = 0;  // the key byte naming the root

// The entry width decides how many children fit in a node: 12-byte entries give 1024 / 16 = 64,
// 28-byte ones 32, and wide ones stop at 16. Entries of 4 bytes would give 128 and are held to 64.
size_t MaxChildren(size_t entryWidth) { return std::clamp<size_t>(kNodeBytes / (entryWidth + 4), 16, 64); }

// The bytes of the children of a node value (after the root's height byte):
// the number of children, or 0 when the size is not one of a node.
size_t ChildCount(size_t bytes, size_t width) {
  // The first child takes 4 bytes, its count alone, and each later one a boundary and a count.
  // With 8-byte entries, 28 bytes are 1 + 24 / 12 = 3 children. An empty or misaligned value gives
  // 0, which callers treat as a damaged node.
  if (bytes < 4 || (bytes - 4) % (width + 4) != 0) return 0;
  return 1 + (bytes - 4) / (width + 4);
}
// The count follows the boundary within a child. For child 2 with 8-byte entries the offset is 4 +
// 12 + 8 = 24.
uint32_t CountAt(const uint8_t* children, size_t i, size_t width) {
  return LoadU32(children, i == 0 ? 0 : 4 + (i - 1) * (width + 4) + width);
}
// Valid from child 1 on. Child 0 has no stored boundary, because it begins where its node begins
// and the node's key already says where that is.
const uint8_t* BoundaryAt(const uint8_t* children, size_t i, size_t width) {
  return children + 4 + (i - 1) * (width + 4);
}

// A node's key: [ordering][level][boundary], or [ordering][0] for the root.
size_t NodeKey(uint8_t ordering, uint8_t level, const void* boundary, size_t length, uint8_t* out) {
  out[0] = ordering;
  out[1] = level;
  // The root comes here with a null boundary and length 0, and memcpy must not be given a null
  // pointer.
  if (length != 0) std::memcpy(out + 2, boundary, length);
  return 2 + length;
}
// Ordering byte, level byte, then the longest entry: a full key and its 4-byte address. Buffers
// handed to NodeKey for nodes below the root need this size.
constexpr size_t kLongestNodeKey = 2 + limits::kKeyBytes + 4;

// A cursor of an ordering's sub-database seen as a sequence of entries in
// their RankEntry form.
class Walk {
 public:
  // Keeps a reference to the ordering and borrows the cursor: both must outlive the walk, and
  // whoever opened the cursor closes it.
  Walk(const Ordering& ordering, MDB_cursor* cursor) : ordering_(ordering), cursor_(cursor) {}

  // The first entry at or after `boundary` (empty: the first entry).
  bool Seek(const void* boundary, size_t length) {
    if (length == 0) return Get(MDB_FIRST);
    // Without a key width the ordering is by address: the boundary is then the 4-byte database key
    // itself, not a key followed by an address.
    if (ordering_.keyWidth == 0) {
      key_ = MDB_val{4, const_cast<void*>(boundary)};
      return Get(MDB_SET_RANGE);
    }
    const MDB_val key{ordering_.keyWidth, const_cast<void*>(boundary)};
    // Entries of a duplicate index can share a key, so the key alone does not say where a bucket
    // starts. The address behind it in the boundary picks the place among the duplicates.
    const uint32_t address = LoadAddress(static_cast<const uint8_t*>(boundary) + ordering_.keyWidth);
    valid_ = SeekAtOrAfter(cursor_, ordering_.duplicates, key, address, key_, value_) && WellFormed();
    return valid_;
  }
  bool Next() { return Get(MDB_NEXT); }

  // The current entry against `entry` (EntryWidth bytes).
  int Compare(const uint8_t* entry) const {
    const size_t width = ordering_.keyWidth;
    if (width == 0) return std::memcmp(key_.mv_data, entry, 4);
    const int order = std::memcmp(key_.mv_data, entry, width);
    return order != 0 ? order : std::memcmp(value_.mv_data, entry + width, 4);
  }
  // Copies the bytes out, since the cursor's key and value point into LMDB's memory and change
  // with the next move.
  void Entry(std::string& out) const {
    const size_t width = ordering_.keyWidth;
    out.assign(static_cast<const char*>(key_.mv_data), width == 0 ? 4 : width);
    if (width != 0) out.append(static_cast<const char*>(value_.mv_data), 4);
  }

 private:
  // The end of the database, an LMDB error and a malformed entry all come back as false. Callers
  // notice a walk that ended early by comparing it with the counts.
  bool Get(MDB_cursor_op op) {
    valid_ = mdb_cursor_get(cursor_, &key_, &value_, op) == 0 && WellFormed();
    return valid_;
  }
  // An entry of another width than the ordering's is not one the trees
  // count: the walk ends there, and the caller finds the counts wrong.
  bool WellFormed() const {
    return ordering_.keyWidth == 0 ? key_.mv_size == 4 : key_.mv_size == ordering_.keyWidth && value_.mv_size == 4;
  }

  const Ordering& ordering_;
  MDB_cursor* cursor_;
  MDB_val key_{}, value_{};
  bool valid_ = false;
};

// Status of a tree that does not hold together: built again by Flush.
constexpr int32_t kBroken = -200;

}  // namespace

Ordering IndexOrdering(const IndexDefinition& index) {
  Ordering ordering;
  ordering.id = index.number;
  ordering.dbi = index.dbi;
  ordering.duplicates = index.duplicates;
  // The sum is the fixed width of the index's keys. Walk and Change hold keys to it, and the
  // boundaries in the nodes are this wide plus the 4 address bytes.
  for (const SegmentSpec& segment : index.segments) ordering.keyWidth += EncodedSegmentWidth(segment);
  return ordering;
}

Ordering AddressOrdering(MDB_dbi records) {
  Ordering ordering;
  ordering.dbi = records;
  return ordering;
}

// The address is appended in big-endian form, so a plain memcmp of two entries orders them by key
// first and by address among equal keys.
std::string RankEntry(const void* key, size_t keyLength, uint32_t address) {
  std::string entry(static_cast<const char*>(key), keyLength);
  uint8_t bytes[4];
  StoreAddress(bytes, address);
  entry.append(reinterpret_cast<const char*>(bytes), 4);
  return entry;
}

// ---------------------------------------------------------------------------
// Reading

bool RankReader::Root(MDB_val& node, uint8_t& height) {
  uint8_t key[2];
  MDB_val k{NodeKey(ordering_.id, kRootLevel, nullptr, 0, key), key}, value;
  // Handle 0 means that the file has no ranks database, and it would name LMDB's main database, so
  // it is turned away before the look-up.
  if (ranks_ == 0 || mdb_get(txn_, ranks_, &k, &value) != 0 || value.mv_size < 1) return false;
  height = *static_cast<const uint8_t*>(value.mv_data);
  // The height byte is stepped over, so that the root's children can be read with the same helpers
  // as those of other nodes. The result points into the transaction's memory and is not a copy.
  node = MDB_val{value.mv_size - 1, static_cast<uint8_t*>(value.mv_data) + 1};
  return height >= 1 && ChildCount(node.mv_size, ordering_.EntryWidth()) != 0;
}

// For nodes below the root. The root is stored under level byte 0 with its height in front, so it
// has to be read through Root.
bool RankReader::Node(uint8_t level, const void* boundary, size_t length, MDB_val& node) {
  uint8_t key[kLongestNodeKey];
  MDB_val k{NodeKey(ordering_.id, level, boundary, length, key), key};
  return mdb_get(txn_, ranks_, &k, &node) == 0 && ChildCount(node.mv_size, ordering_.EntryWidth()) != 0;
}

// Places the cursor on the entry with this zero-based rank. With buckets of 30, 40 and 20 entries,
// rank 50 skips the first bucket, leaves 20, and ends 20 steps into the second. `count` is the
// number of entries the caller expects; a tree with another total is not used.
bool RankReader::Seek(uint32_t rank, uint32_t count) {
  MDB_val node;
  uint8_t height = 0;
  if (!Root(node, height)) return false;
  const size_t width = ordering_.EntryWidth();
  const void* boundary = nullptr;  // of the node being read
  size_t length = 0;
  // Summed in 64 bits, so that damaged counts cannot wrap around to the expected total.
  uint64_t total = 0;
  const auto* children = static_cast<const uint8_t*>(node.mv_data);
  for (size_t i = 0, n = ChildCount(node.mv_size, width); i < n; ++i) total += CountAt(children, i, width);
  if (total != count || rank >= count) return false;  // the tree counts another file
  uint32_t left = rank;
  // Down to level 1, whose children are the buckets. `left` becomes the rank within the chosen
  // child at each level.
  for (uint8_t level = height;; --level) {
    children = static_cast<const uint8_t*>(node.mv_data);
    const size_t n = ChildCount(node.mv_size, width);
    size_t i = 0;
    for (; i < n; ++i) {
      const uint32_t inChild = CountAt(children, i, width);
      if (left < inChild) break;
      left -= inChild;
    }
    // The children of this node add up to less than the parent's count for it, so the tree does
    // not hold together.
    if (i == n) return false;
    // For the first child the boundary found so far stays in force, because a first child begins
    // where its node begins.
    if (i > 0) {
      boundary = BoundaryAt(children, i, width);
      length = width;
    }
    if (level == 1) break;
    if (!Node(level - 1, boundary, length, node)) return false;
  }
  // The entry a boundary names may have been removed since, as Change leaves boundaries alone. The
  // walk therefore starts at the first entry at or after it, and that entry has rank 0 within the
  // bucket.
  Walk walk(ordering_, cursor_);
  if (!walk.Seek(boundary, length)) return false;
  for (; left > 0; --left) {
    if (!walk.Next()) return false;
  }
  return true;
}

// The reverse of Seek: how many entries stand before `entry`, whether or not it exists itself. If
// it falls in the second of buckets 30, 40 and 20 with 5 entries ahead of it there, the answer is
// 35. `before` is set only when the result is true.
bool RankReader::CountBefore(const std::string& entry, uint32_t count, uint32_t& before, bool& present) {
  MDB_val node;
  uint8_t height = 0;
  if (entry.size() != ordering_.EntryWidth() || !Root(node, height)) return false;
  const size_t width = ordering_.EntryWidth();
  const auto* wanted = reinterpret_cast<const uint8_t*>(entry.data());
  const void* boundary = nullptr;
  size_t length = 0;
  uint64_t counted = 0, total = 0;
  uint32_t inBucket = 0;
  for (uint8_t level = height;; --level) {
    const auto* children = static_cast<const uint8_t*>(node.mv_data);
    const size_t n = ChildCount(node.mv_size, width);
    // The last child whose boundary is at or before the entry.
    size_t low = 0, high = n;
    // Child 0 is not compared, having no stored boundary; it is what remains when the entry stands
    // before the boundary of child 1.
    while (high - low > 1) {
      const size_t middle = (low + high) / 2;
      if (std::memcmp(BoundaryAt(children, middle, width), wanted, width) <= 0) {
        low = middle;
      } else {
        high = middle;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const uint32_t inChild = CountAt(children, i, width);
      // The total is taken at the root alone, since the levels below count the same entries again.
      if (level == height) total += inChild;
      if (i < low) counted += inChild;
    }
    // Overwritten on the way down, so that after level 1 it holds the count of the bucket itself.
    inBucket = CountAt(children, low, width);
    if (low > 0) {
      boundary = BoundaryAt(children, low, width);
      length = width;
    }
    if (level == 1) break;
    if (!Node(level - 1, boundary, length, node)) return false;
  }
  if (total != count) return false;
  // Within the bucket: the entries before the wanted one.
  Walk walk(ordering_, cursor_);
  uint32_t walked = 0;
  present = false;
  // An entry that is not there ends the walk at the first greater one, possibly the first of the
  // next bucket. Running off the end of the database is no failure either: what was walked still
  // stands before the entry.
  for (bool at = walk.Seek(boundary, length); at; at = walk.Next()) {
    const int order = walk.Compare(wanted);
    if (order >= 0) {
      present = order == 0;
      break;
    }
    // More entries before the wanted one than the bucket is said to hold: the count is wrong, and
    // so is the rank built on it. This also bounds the walk.
    if (++walked > inBucket) return false;
  }
  if (counted + walked > count) return false;
  before = static_cast<uint32_t>(counted + walked);
  return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// A full map gets a status of its own, apart from the other LMDB errors, for writes to the ranks
// database.
int32_t PutStatus(int rc) { return rc == MDB_MAP_FULL ? kMapFullRetry : StatusFromLmdb(rc); }

// A node's value: for the root its height first, then the children.
std::string NodeValue(bool root, uint8_t height, const std::vector<std::string>& boundaries,
                      const std::vector<uint32_t>& counts) {
  // Writes what ChildCount, CountAt and BoundaryAt read. The first boundary is left out because
  // the node's key holds it, so three children of 8-byte entries take 28 bytes, or 29 in the root.
  std::string out;
  if (root) out.push_back(static_cast<char>(height));
  for (size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) out += boundaries[i];
    uint8_t bytes[4];
    StoreU32(bytes, 0, counts[i]);
    out.append(reinterpret_cast<const char*>(bytes), 4);
  }
  return out;
}

// The level comes first so that the nodes of one level lie together in the ordered cache, which
// FlushTree relies on. The root is cached under its real level and an empty boundary, not under
// level 0 as in the file.
std::string CacheKey(uint8_t level, const std::string& boundary) {
  std::string key(1, static_cast<char>(level));
  return key + boundary;
}

// An empty boundary stands before every entry.
bool AtOrBefore(const std::string& boundary, const std::string& entry) {
  return boundary.empty() || std::memcmp(boundary.data(), entry.data(), entry.size()) <= 0;
}

}  // namespace

RankWriter::RankWriter(MDB_txn* txn, const Environment& environment) : txn_(txn), ranks_(environment.ranks) {}

// The key depends on the tree's present height: the same cached node moves between the root's key
// and a level key when the tree grows or shrinks. Write compares it with storedKey to find out.
std::string RankWriter::StorageKey(const Tree& tree, uint8_t level, const std::string& boundary) const {
  uint8_t key[kLongestNodeKey];
  const bool root = level == tree.height && boundary.empty();
  const size_t length = NodeKey(tree.ordering.id, root ? kRootLevel : level, boundary.data(), boundary.size(), key);
  return std::string(reinterpret_cast<const char*>(key), length);
}

namespace {

// The child of `children` whose range holds `entry`.
template <typename Children>
size_t ChildFor(const Children& children, const std::string& entry) {
  size_t low = 0, high = children.size();
  while (high - low > 1) {
    const size_t middle = (low + high) / 2;
    if (AtOrBefore(children[middle].boundary, entry)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

// Reads the root once and keeps the tree in trees_ until a Flush succeeds or Drop or Build
// discards it. An ordering without a tree is remembered too, so that later changes to it need no
// look-up.
int32_t RankWriter::Open(const Ordering& ordering, Tree*& tree) {
  auto [found, fresh] = trees_.try_emplace(ordering.id);
  tree = &found->second;
  if (!fresh) return 0;
  tree->ordering = ordering;
  uint8_t key[2];
  MDB_val k{NodeKey(ordering.id, kRootLevel, nullptr, 0, key), key}, value;
  const int rc = mdb_get(txn_, ranks_, &k, &value);
  if (rc == MDB_NOTFOUND) return 0;  // the ordering has no tree
  if (rc != 0) return StatusFromLmdb(rc);
  tree->present = true;
  const auto* bytes = static_cast<const uint8_t*>(value.mv_data);
  const size_t width = ordering.EntryWidth();
  const size_t n = value.mv_size >= 1 ? ChildCount(value.mv_size - 1, width) : 0;
  // A root that cannot be read is not an error for the caller. The tree is marked, changes to it
  // are skipped, and Flush builds it again from the entries.
  if (n == 0 || bytes[0] == 0) {
    tree->broken = true;
    return 0;
  }
  // The two heights part once a split or a collapse changes the tree in memory; storedHeight goes
  // on telling which levels the file has.
  tree->height = tree->storedHeight = bytes[0];
  CachedNode& root = tree->nodes[CacheKey(tree->height, std::string())];
  root.storedKey.assign(reinterpret_cast<const char*>(key), 2);
  root.children.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) root.children[i].boundary.assign(reinterpret_cast<const char*>(BoundaryAt(bytes + 1, i, width)), width);
    root.children[i].count = CountAt(bytes + 1, i, width);
  }
  return 0;
}

// Finds a node in the cache or brings it in from the file. Callers hold pointers to nodes and to
// boundaries inside them across further loads, so the cache must not move its nodes when another
// is added.
int32_t RankWriter::Load(Tree& tree, uint8_t level, const std::string& boundary, CachedNode*& node) {
  cacheKey_.assign(1, static_cast<char>(level));  // reused: no allocation per look-up
  cacheKey_ += boundary;
  auto found = tree.nodes.find(cacheKey_);
  if (found != tree.nodes.end()) {
    node = &found->second;
    // A merged node stays in the cache, marked as gone. A path that still leads to it contradicts
    // its parent.
    return node->gone ? kBroken : 0;
  }
  // Below the root as the file keeps it.
  if (level == 0 || level >= tree.storedHeight) return kBroken;
  uint8_t key[kLongestNodeKey];
  MDB_val k{NodeKey(tree.ordering.id, level, boundary.data(), boundary.size(), key), key}, value;
  const int rc = mdb_get(txn_, ranks_, &k, &value);
  if (rc == MDB_NOTFOUND) return kBroken;
  if (rc != 0) return StatusFromLmdb(rc);
  const size_t width = tree.ordering.EntryWidth();
  const size_t n = ChildCount(value.mv_size, width);
  if (n == 0) return kBroken;
  // Added to the cache after the value has been checked, so a damaged node leaves no empty entry
  // behind.
  CachedNode& made = tree.nodes[cacheKey_];
  made.storedKey.assign(reinterpret_cast<const char*>(key), k.mv_size);
  made.children.resize(n);
  const auto* bytes = static_cast<const uint8_t*>(value.mv_data);
  // The file omits this boundary, but memory needs it: Change follows it down, and a merge turns
  // it into an inner boundary of the left node.
  made.children[0].boundary = boundary;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) made.children[i].boundary.assign(reinterpret_cast<const char*>(BoundaryAt(bytes, i, width)), width);
    made.children[i].count = CountAt(bytes, i, width);
  }
  node = &made;
  return 0;
}

// Adds delta, 1 or -1, to the counts on the path from the root to the entry's bucket. Nothing is
// written before Flush, which may walk the database for splits and rebuilds, so by then the
// entries themselves must have been changed as well.
int32_t RankWriter::Change(const Ordering& ordering, const void* key, size_t keyLength, uint32_t address, int delta) {
  if (ranks_ == 0) return 0;
  Tree* tree = nullptr;
  int32_t result = Open(ordering, tree);
  if (result != 0 || !tree->present || tree->broken) return result;
  // A key of another width cannot be placed among the boundaries, so the tree is left to be
  // rebuilt.
  if (keyLength != ordering.keyWidth) {
    tree->broken = true;
    return 0;
  }
  std::string& entry = entry_;
  entry.assign(static_cast<const char*>(key), keyLength);
  uint8_t addressBytes[4];
  StoreAddress(addressBytes, address);
  entry.append(reinterpret_cast<const char*>(addressBytes), 4);
  // The boundaries on the path stay where they are: a change of counts
  // moves no child.
  static const std::string kRootBoundary;
  const std::string* boundary = &kRootBoundary;
  for (uint8_t level = tree->height; level >= 1; --level) {
    CachedNode* node = nullptr;
    result = Load(*tree, level, *boundary, node);
    if (result == kBroken) {
      // Counts higher up may have been changed already. That does no harm, because the rebuild
      // takes its counts from the entries and not from these nodes.
      tree->broken = true;
      return 0;
    }
    if (result != 0) return result;
    Child& child = node->children[ChildFor(node->children, entry)];
    // The counts are unsigned: taking one from 0 would wrap to about four billion.
    if (delta < 0 && child.count == 0) {
      tree->broken = true;
      return 0;
    }
    child.count += delta;
    node->dirty = true;
    // Points into the cached parent, which stays in place while the next node is loaded.
    boundary = &child.boundary;
  }
  return 0;
}

int32_t RankWriter::Added(const Ordering& ordering, const void* key, size_t keyLength, uint32_t address) {
  return Change(ordering, key, keyLength, address, 1);
}

int32_t RankWriter::Removed(const Ordering& ordering, const void* key, size_t keyLength, uint32_t address) {
  return Change(ordering, key, keyLength, address, -1);
}

int32_t RankWriter::ParentOf(Tree& tree, uint8_t level, const std::string& boundary, CachedNode*& parent, size_t& at) {
  std::string above;  // the boundary of the node on the path
  for (uint8_t l = tree.height; l > level; --l) {
    const int32_t result = Load(tree, l, above, parent);
    if (result != 0) return result;
    at = ChildFor(parent->children, boundary);
    above = parent->children[at].boundary;
  }
  return above == boundary ? 0 : kBroken;
}

// Cuts oversized buckets using the entries now in the database. The new list is made aside and
// replaces the old one on success, so a failure leaves the node as it was.
int32_t RankWriter::SplitBuckets(Tree& tree, CachedNode& node) {
  bool large = false;
  for (const Child& child : node.children) large = large || child.count > kBucketMax;
  if (!large) return 0;
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn_, tree.ordering.dbi, &cursor) != 0) return status::kInputOutput;
  Walk walk(tree.ordering, cursor);
  std::vector<Child> cut;
  int32_t result = 0;
  for (size_t i = 0; i < node.children.size() && result == 0; ++i) {
    const Child& child = node.children[i];
    if (child.count <= kBucketMax) {
      cut.push_back(child);
      continue;
    }
    // Pieces of about kBucketTarget entries each, cut by a walk of the
    // bucket's own entries.
    const uint32_t pieces = (child.count + kBucketTarget - 1) / kBucketTarget;
    // The remainder is spread over the first pieces: 100 entries make four of 25, and 70 make 24,
    // 23 and 23.
    const uint32_t size = child.count / pieces, larger = child.count % pieces;
    bool at = walk.Seek(child.boundary.data(), child.boundary.size());
    for (uint32_t piece = 0; piece < pieces && result == 0; ++piece) {
      const uint32_t entries = size + (piece < larger ? 1 : 0);
      Child part;
      part.count = entries;
      if (piece == 0) {
        // The first piece keeps the old boundary, even if that entry is gone, because the level
        // above and the node's own key refer to it.
        part.boundary = child.boundary;
      } else if (at) {
        walk.Entry(part.boundary);
      }
      // The entries ran out before this piece began: the bucket holds fewer than its count says.
      if (!at) result = kBroken;
      for (uint32_t step = 0; step < entries && at; ++step) at = walk.Next();
      cut.push_back(std::move(part));
    }
    // The bucket ends where the next begins.
    if (result == 0 && i + 1 < node.children.size() && at) {
      std::string after;
      walk.Entry(after);
      if (after != node.children[i + 1].boundary) result = kBroken;
    }
  }
  mdb_cursor_close(cursor);
  if (result == 0) node.children = std::move(cut);
  return result;
}

// Works on the counts alone. The merged bucket keeps the boundary of the left one, so the node's
// first boundary, and with it the node's key, does not change.
void RankWriter::MergeBuckets(CachedNode& node) {
  std::vector<Child>& children = node.children;
  // A bucket below the minimum joins its left neighbour, else its right one,
  // when the two fit in one; otherwise it stays as it is.
  for (size_t i = 0; i < children.size() && children.size() > 1;) {
    const bool small = children[i].count < kBucketMin;
    if (small && i > 0 && children[i - 1].count + children[i].count <= kBucketMax) {
      children[i - 1].count += children[i].count;
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (small && i + 1 < children.size() && children[i].count + children[i + 1].count <= kBucketMax) {
      // The index stays, so the grown bucket is looked at again: 3, 5, 40 becomes 8, 40 and then
      // 48. A bucket of 15 beside one of 60 stays, as 75 is over the maximum.
      children[i].count += children[i + 1].count;
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(i + 1));
    } else {
      ++i;
    }
  }
}

// Cuts a node into pieces of about half the maximum and hands them to the level above. With a
// maximum of 64, 65 children make pieces of 22, 22 and 21. The first piece keeps the node's
// boundary and cache entry, and thus its storedKey.
int32_t RankWriter::SplitNode(Tree& tree, uint8_t level, const std::string& boundary) {
  std::vector<Child> children = std::move(tree.nodes[CacheKey(level, boundary)].children);
  const size_t target = MaxChildren(tree.ordering.EntryWidth()) / 2;
  const size_t pieces = (children.size() + target - 1) / target;
  std::vector<Child> summary;  // the pieces as children of the level above
  for (size_t piece = 0, from = 0; piece < pieces; ++piece) {
    const size_t take = children.size() / pieces + (piece < children.size() % pieces ? 1 : 0);
    Child part;
    // Copied before the children are moved out below, which would leave the boundary of the piece
    // empty.
    part.boundary = piece == 0 ? boundary : children[from].boundary;
    CachedNode& node = tree.nodes[CacheKey(level, part.boundary)];
    node.children.assign(std::make_move_iterator(children.begin() + static_cast<std::ptrdiff_t>(from)),
                         std::make_move_iterator(children.begin() + static_cast<std::ptrdiff_t>(from + take)));
    node.dirty = true;
    // A node merged away earlier in this flush may have had the same boundary. Its cache entry is
    // then used again, and its stored key overwritten instead of deleted.
    node.gone = false;
    node.settled = true;
    for (const Child& child : node.children) part.count += child.count;
    summary.push_back(std::move(part));
    from += take;
  }
  if (level == tree.height) {
    // The root splits: a new root above the pieces.
    tree.height = static_cast<uint8_t>(level + 1);
    CachedNode& root = tree.nodes[CacheKey(tree.height, std::string())];
    root.children = std::move(summary);
    root.dirty = true;
    return 0;
  }
  CachedNode* parent = nullptr;
  size_t at = 0;
  const int32_t result = ParentOf(tree, level, boundary, parent, at);
  if (result != 0) return result;
  // The old child now stands for the first piece, and the others go in right behind it, which
  // keeps the children in order and their sum as it was.
  parent->children[at].count = summary[0].count;
  parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at + 1),
                          std::make_move_iterator(summary.begin() + 1), std::make_move_iterator(summary.end()));
  parent->dirty = true;
  return 0;
}

int32_t RankWriter::MergeNode(Tree& tree, uint8_t level, const std::string& boundary) {
  CachedNode* parent = nullptr;
  size_t at = 0;
  int32_t result = ParentOf(tree, level, boundary, parent, at);
  if (result != 0 || parent->children.size() < 2) return result;
  // Prefers the left neighbour; a first child takes its right one. In both cases the right node of
  // the pair is emptied into the left, whose boundary remains valid.
  const size_t leftAt = at > 0 ? at - 1 : at;
  CachedNode* left = nullptr;
  CachedNode* right = nullptr;
  result = Load(tree, level, parent->children[leftAt].boundary, left);
  if (result == 0) result = Load(tree, level, parent->children[leftAt + 1].boundary, right);
  if (result != 0) return result;
  // With a maximum of 64, a node of 15 children joins a neighbour of 49 but not one of 50, and
  // then stays small.
  if (left->children.size() + right->children.size() > MaxChildren(tree.ordering.EntryWidth())) return 0;
  left->children.insert(left->children.end(), std::make_move_iterator(right->children.begin()),
                        std::make_move_iterator(right->children.end()));
  right->children.clear();
  left->dirty = true;
  // Marked and not erased: FlushTree may be standing on this entry, and Write still needs its
  // storedKey to delete it from the file.
  right->gone = true;
  right->dirty = true;
  parent->children[leftAt].count += parent->children[leftAt + 1].count;
  parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(leftAt + 1));
  parent->dirty = true;
  return 0;
}

int32_t RankWriter::Settle(Tree& tree, uint8_t level, const std::string& boundary) {
  CachedNode& node = tree.nodes[CacheKey(level, boundary)];
  node.settled = true;
  // The buckets are settled first, because cutting and joining them changes the number of children
  // that is tested next.
  if (level == 1) {
    const int32_t result = SplitBuckets(tree, node);
    if (result != 0) return result;
    MergeBuckets(node);
  }
  const size_t most = MaxChildren(tree.ordering.EntryWidth());
  if (node.children.size() > most) return SplitNode(tree, level, boundary);
  // The root may be small, as it has no neighbour to join; Collapse deals with a root left with a
  // single child.
  if (node.children.size() < most / 4 && level < tree.height) return MergeNode(tree, level, boundary);
  return 0;
}

// Takes off roots with one child, which add a level and tell nothing. The remaining child has an
// empty boundary like the root, so it can take the root's place once the height drops.
int32_t RankWriter::Collapse(Tree& tree) {
  while (tree.height > 1) {
    CachedNode* root = nullptr;
    int32_t result = Load(tree, tree.height, std::string(), root);
    if (result != 0) return result;
    if (root->children.size() != 1) break;
    CachedNode* child = nullptr;
    result = Load(tree, static_cast<uint8_t>(tree.height - 1), std::string(), child);
    if (result != 0) return result;
    root->gone = true;
    root->dirty = true;
    child->dirty = true;  // stored as the root from now on
    --tree.height;
  }
  return 0;
}

// Stores the changed nodes after the shape is final. It can stop with some keys already deleted;
// when it stops with kBroken, FlushTree rebuilds, and that clears the ordering's keys first.
int32_t RankWriter::Write(Tree& tree) {
  const size_t width = tree.ordering.EntryWidth();
  std::vector<std::pair<std::string, std::string>> puts;
  for (auto& [cacheKey, node] : tree.nodes) {
    if (!node.dirty) continue;
    const uint8_t level = static_cast<uint8_t>(cacheKey[0]);
    const std::string boundary = cacheKey.substr(1);
    const std::string key = node.gone ? std::string() : StorageKey(tree, level, boundary);
    // The node was stored under a key it no longer has, either because it is gone or because it
    // became the root or ceased to be it.
    if (!node.storedKey.empty() && node.storedKey != key) {
      MDB_val k{node.storedKey.size(), node.storedKey.data()};
      const int rc = mdb_del(txn_, ranks_, &k, nullptr);
      if (rc != 0 && rc != MDB_NOTFOUND) return PutStatus(rc);
    }
    if (node.gone) continue;
    std::vector<std::string> boundaries;
    std::vector<uint32_t> counts;
    for (const Child& child : node.children) {
      // The first boundary is exempt: it may be empty and is not written into the value. Another
      // width elsewhere would shift the fields that readers compute by position.
      if (!boundaries.empty() && child.boundary.size() != width) return kBroken;
      boundaries.push_back(child.boundary);
      counts.push_back(child.count);
    }
    puts.emplace_back(key, NodeValue(level == tree.height && boundary.empty(), tree.height, boundaries, counts));
  }
  // Every key given up goes before any is written: the root's key passes
  // from a node to another when the tree grows or shrinks.
  for (auto& [key, value] : puts) {
    MDB_val k{key.size(), key.data()}, v{value.size(), value.data()};
    const int rc = mdb_put(txn_, ranks_, &k, &v, 0);
    if (rc != 0) return PutStatus(rc);
  }
  return 0;
}

int32_t RankWriter::FlushTree(Tree& tree) {
  int32_t result = 0;
  if (!tree.broken) {
    // Level by level from the buckets up, so that what settling a node does
    // to its parent is settled with the parent. Nodes a split makes are
    // settled already; a neighbour a merge changes stays within bounds.
    for (uint8_t level = 1; level <= tree.height && result == 0; ++level) {
      for (auto found = tree.nodes.lower_bound(CacheKey(level, std::string()));
           found != tree.nodes.end() && static_cast<uint8_t>(found->first[0]) == level && result == 0; ++found) {
        const CachedNode& node = found->second;
        // Nodes loaded but not changed need no settling.
        if (!node.dirty || node.gone || node.settled) continue;
        result = Settle(tree, level, found->first.substr(1));
      }
    }
    if (result == 0) result = Collapse(tree);
    if (result == 0) result = Write(tree);
  }
  // BuildKeys and not Build: Build would erase this tree from trees_ while Flush is iterating over
  // it.
  if (result == kBroken || tree.broken) return BuildKeys(tree.ordering);
  return result;
}

int32_t RankWriter::Flush() {
  for (auto& [id, tree] : trees_) {
    if (!tree.present) continue;
    const int32_t result = FlushTree(tree);
    if (result != 0) return result;
  }
  // The next change reads the root from the database again, including that of a tree just rebuilt.
  trees_.clear();
  return 0;
}

int32_t RankWriter::Drop(uint8_t ordering) {
  // The cached tree goes too, or a later Flush would write its nodes back.
  trees_.erase(ordering);
  return DropKeys(ordering);
}

int32_t RankWriter::Build(const Ordering& ordering) {
  // Pending counts are discarded, since the walk counts the entries themselves. Unlike Change,
  // this also gives a tree to an ordering that had none.
  trees_.erase(ordering.id);
  return BuildKeys(ordering);
}

int32_t RankWriter::DropKeys(uint8_t ordering) {
  if (ranks_ == 0) return 0;
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn_, ranks_, &cursor) != 0) return status::kInputOutput;
  int rc = 0;
  for (;;) {
    // Set anew on each turn, because the look-up overwrites it. The single ordering byte sorts
    // before the longer keys that begin with it, so the search lands on the first key left, until
    // another ordering's key or the end is reached.
    MDB_val key{1, &ordering}, value;
    rc = mdb_cursor_get(cursor, &key, &value, MDB_SET_RANGE);
    if (rc != 0 || key.mv_size == 0 || *static_cast<const uint8_t*>(key.mv_data) != ordering) break;
    rc = mdb_cursor_del(cursor, 0);
    if (rc != 0) break;
  }
  mdb_cursor_close(cursor);
  return rc == 0 || rc == MDB_NOTFOUND ? 0 : PutStatus(rc);
}

int32_t RankWriter::BuildKeys(const Ordering& ordering) {
  int32_t result = DropKeys(ordering.id);
  if (result != 0 || ranks_ == 0) return result;
  const size_t width = ordering.EntryWidth();
  // The buckets, from a walk of every entry.
  std::vector<std::string> boundaries{std::string()};
  // One bucket exists from the start, so an ordering without entries still gets a root, with a
  // single child of count 0.
  std::vector<uint32_t> counts{0};
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn_, ordering.dbi, &cursor) != 0) return status::kInputOutput;
  Walk walk(ordering, cursor);
  for (bool at = walk.Seek(nullptr, 0); at; at = walk.Next()) {
    // A new bucket is opened when a further entry needs it, so none is left empty at the end: 70
    // entries make 32, 32 and 6.
    if (counts.back() == kBucketTarget) {
      boundaries.emplace_back();
      walk.Entry(boundaries.back());
      counts.push_back(0);
    }
    ++counts.back();
  }
  mdb_cursor_close(cursor);
  // Levels of nodes above them, up to a root.
  const size_t most = MaxChildren(width), target = most / 2;
  // With 8-byte entries, 3000 of them make 94 buckets. That is over 64, so they go into level 1
  // nodes of 32, 32 and 30, and the next turn writes a root of height 2 with three children.
  for (uint8_t height = 1;; ++height) {
    if (counts.size() <= most) {
      uint8_t key[2];
      MDB_val k{NodeKey(ordering.id, kRootLevel, nullptr, 0, key), key};
      const std::string value = NodeValue(true, height, boundaries, counts);
      MDB_val v{value.size(), const_cast<char*>(value.data())};
      return PutStatus(mdb_put(txn_, ranks_, &k, &v, 0));
    }
    std::vector<std::string> upperBoundaries;
    std::vector<uint32_t> upperCounts;
    for (size_t from = 0; from < counts.size(); from += target) {
      const size_t to = std::min(counts.size(), from + target);
      const std::vector<std::string> nodeBoundaries(boundaries.begin() + static_cast<std::ptrdiff_t>(from),
                                                    boundaries.begin() + static_cast<std::ptrdiff_t>(to));
      const std::vector<uint32_t> nodeCounts(counts.begin() + static_cast<std::ptrdiff_t>(from),
                                             counts.begin() + static_cast<std::ptrdiff_t>(to));
      uint8_t key[kLongestNodeKey];
      // The node takes the boundary of its first child as its key, which is why NodeValue can
      // leave that one out.
      MDB_val k{NodeKey(ordering.id, height, boundaries[from].data(), boundaries[from].size(), key), key};
      const std::string value = NodeValue(false, height, nodeBoundaries, nodeCounts);
      MDB_val v{value.size(), const_cast<char*>(value.data())};
      const int rc = mdb_put(txn_, ranks_, &k, &v, 0);
      if (rc != 0) return PutStatus(rc);
      upperBoundaries.push_back(boundaries[from]);
      uint32_t sum = 0;
      for (uint32_t count : nodeCounts) sum += count;
      // The sum becomes the node's count one level up, so a parent's count equals the total of its
      // child's counts, as Seek and CountBefore rely on.
      upperCounts.push_back(sum);
    }
    boundaries = std::move(upperBoundaries);
    counts = std::move(upperCounts);
  }
}

}  // namespace corvane::engine
