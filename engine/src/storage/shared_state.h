// The state that every process using a data file shares in memory: the next
// record address and the autoincrement values given out but not yet
// committed, and the marker of a commit in progress.
//
// It lives in the first page of the record-lock file (`<data file>-locks`),
// mapped shared by every process; the byte-range locks of that file lie far
// above the page and never touch its bytes. The page is a cache: every value
// in it is also derived from the data file (the committed next address and
// autoincrement state are kept in its metadata), so a page that is lost,
// stale or zero only makes the engine look in the file again. Values are
// given out by atomic operations on the mapped words, so two processes never
// give the same address or autoincrement value.
//
// The commit marker: a committer sets it (to a token naming itself) while it
// holds the file's LMDB writer lock and clears it after the commit. While it
// is set the committer also holds a byte-range lock on kCommitByte, so
// another process that finds the marker set can tell a live committer from a
// dead one with one probe. A dead committer's marker is the sign that the
// file may hold a commit that nobody published or a multi-file transaction
// left in doubt; the next request that sees it recovers the file first.
#ifndef CORVANE_ENGINE_SHARED_STATE_H
#define CORVANE_ENGINE_SHARED_STATE_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace corvane::engine {

class SharedFileState {
 public:
  // Bytes of the record-lock file far above every record address and below
  // the key-lock range: the commit byte (held by a committer), the snapshot
  // latch (held shared while a transaction takes its snapshots, exclusive
  // while a multi-file commit makes its changes visible), the initialisation
  // byte and the presence byte (held shared by every process that maps the
  // page).
  static constexpr off_t kCommitByte = (off_t{1} << 32) + 16;
  static constexpr off_t kSnapshotLatchByte = (off_t{1} << 32) + 17;
  static constexpr off_t kInitialisationByte = (off_t{1} << 32) + 18;
  static constexpr off_t kPresenceByte = (off_t{1} << 32) + 19;

  ~SharedFileState();
  SharedFileState(const SharedFileState&) = delete;
  SharedFileState& operator=(const SharedFileState&) = delete;

  // Maps the page of `lockFilePath` (created with `mode` when missing, never
  // through a link: companion_files.h). A
  // process that finds no other process using the file clears the page, so
  // that nothing a crashed process left there survives. Null when the file
  // cannot be opened for writing (a read-only file): such a process gives
  // out no addresses and recovers nothing.
  static std::unique_ptr<SharedFileState> Open(const std::string& lockFilePath, mode_t mode);

  // The next address to give out, at least `committedNext` (the file's
  // committed next address); 0xFFFFFFFF when addresses have run out.
  uint32_t ReserveAddress(uint32_t committedNext);
  // The same without the file's committed next address, once the page
  // knows one: 0 when it does not yet.
  uint32_t TryReserveAddress();
  // The next value of the autoincrement field at `position`: one above the
  // highest value given out, committed (`committedHighest`) or written.
  // false when no value above it fits (`largest`).
  bool NextAutoincrement(uint16_t position, int64_t committedHighest, int64_t largest, int64_t& value);
  // Raises the field's highest value to `value` (a value written by a caller).
  void RaiseAutoincrement(uint16_t position, int64_t value);
  // Gives back `value`, given out by NextAutoincrement for a record that was
  // refused, when no higher value has been given since.
  void ReturnAutoincrement(uint16_t position, int64_t value);

  // The commit marker: 0 when no commit is in progress.
  uint64_t Marker() const;
  void SetMarker(uint64_t token);
  void ClearMarker(uint64_t token);
  // The latest commit that changed the file's definition or owner, so that
  // a reader whose new snapshot is no newer than a snapshot it checked knows
  // with one load that neither changed. A writer publishes the id of its
  // write transaction before that transaction commits; a reader loads it
  // after its snapshot was taken. So a snapshot that holds such a commit
  // always finds its id here (or a later one): a reader that checked
  // snapshot C and finds an id at most C sees the metadata C had. Zero when
  // no process using the file changed them since the page was cleared
  // (readers check their first snapshot in full).
  uint64_t MetadataCommit() const;
  void PublishMetadataCommit(uint64_t transaction);

  // Whether the holder of the commit byte (the committer that set the
  // marker) is alive: some process holds the byte.
  bool CommitterAlive() const;

  // The commit byte, taken (waiting) and given back by a committer or a
  // recovery. Committers of one process are kept apart by the file's writer
  // lock, the byte keeps processes apart.
  bool LockCommitByte();
  void UnlockCommitByte();

  // The snapshot latch. A transaction takes its snapshots of several files
  // with the latch of each held shared; a multi-file commit holds the latch
  // of each of its files exclusively while its changes become visible, so
  // that no transaction's snapshots see it in one file and not in another.
  // Held across processes by byte-range locks and within the process by a
  // mutex; take the latches of several files in the order of their
  // identities.
  void LatchShared();
  void UnlatchShared();
  void LatchExclusive();
  void UnlatchExclusive();

  struct Page;

 private:
  SharedFileState() = default;
  int64_t* SlotOf(uint16_t position);
  Page* page_ = nullptr;
  int descriptor_ = -1;        // commit byte, exclusive latch, presence
  int readerDescriptor_ = -1;  // shared latch (another open file description)
  std::shared_mutex latch_;
  std::mutex readersMutex_;
  size_t readers_ = 0;  // holders of the shared latch in this process
};

// A token naming this process's committers (random, fixed for the process).
uint64_t ProcessCommitToken();

// The process's id, known without a system call (a child after fork learns
// its own at once).
pid_t CurrentProcess();

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_SHARED_STATE_H
