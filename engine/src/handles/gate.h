// The gate of a data file: what keeps the map of the file and its database
// handles still while requests read through them.
//
// Every request that reads through the map holds the gate shared; it is held
// exclusively while the map is resized (LMDB needs every snapshot of the
// process reset), while a database handle is closed, and while a new
// definition is adopted. Exclusive holds are rare; shared holds come with
// every request, from every thread, so taking the gate shared must not make
// threads that read one file wait for each other.
//
// A shared hold therefore writes only memory of its own: each handle has a
// seat at its file's gate (on a cache line of its own) and a hold is a count
// on that seat, checked against the gate's closed flag (Dekker's pairing of a
// store and a load, both sequentially consistent: either the reader sees the
// flag or the exclusive holder sees the reader's count). Holds without a
// handle (writes, opens, a transaction's snapshots) count on one shared seat
// of the gate; they are not on the hot path.
//
// Exclusive holders win: once one has closed the gate, a new shared hold
// waits (on a futex, not spinning) until it opens again, and the exclusive
// holder waits until every seat is empty. A thread that already holds the
// gate (through any seat) takes it again at once, so nested holds never wait
// for an exclusive holder that waits for them. What still deadlocks, as with
// any lock: taking the gate exclusively while holding it shared, or waiting
// while holding it for another thread that needs to take it.
#ifndef CORVANE_ENGINE_GATE_H
#define CORVANE_ENGINE_GATE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace corvane::engine {

class Gate {
 public:
  // A reader's place at the gate: the depth of its holds.
  struct alignas(64) Seat {
    std::atomic<uint32_t> depth{0};
    bool joined = false;  // guarded by the gate's seats mutex
  };

  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Registers a seat (a handle's, when it opens the file) and takes it away
  // again (before the seat's memory goes). Neither waits for shared holders;
  // both wait while an exclusive holder drains the seats. A seat leaves
  // empty (no hold taken through it).
  void Join(Seat& seat);
  void Leave(Seat& seat);

  // Shared holds through a seat: the hot path, one store and one load of
  // memory no other reader writes.
  void EnterShared(Seat& seat);
  void ExitShared(Seat& seat);

  // Shared holds without a seat, and exclusive holds, in the forms
  // std::shared_lock and std::unique_lock use.
  void lock_shared() { EnterShared(loose_); }
  void unlock_shared() { ExitShared(loose_); }
  void lock();
  void unlock();

  // Whether an exclusive holder has closed the gate (it may still wait for
  // shared holders to leave).
  bool Closed() const { return closed_.load(std::memory_order_acquire) != 0; }

 private:
  bool HeldByThisThread() const;

  std::mutex exclusive_;  // one exclusive holder at a time
  std::atomic<uint32_t> closed_{0};
  std::mutex seatsMutex_;  // guards seats_, held by an exclusive holder while it drains them
  std::vector<Seat*> seats_;
  Seat loose_;  // the holds without a seat of their own; always drained
};

// A shared hold through a seat for a scope (or until Release).
class SharedGate {
 public:
  SharedGate() = default;
  SharedGate(Gate& gate, Gate::Seat& seat) : gate_(&gate), seat_(&seat) { gate.EnterShared(seat); }
  ~SharedGate() { Release(); }
  SharedGate(const SharedGate&) = delete;
  SharedGate& operator=(const SharedGate&) = delete;
  SharedGate& operator=(SharedGate&& other) noexcept {
    if (this != &other) {
      Release();
      gate_ = other.gate_;
      seat_ = other.seat_;
      other.gate_ = nullptr;
    }
    return *this;
  }
  bool held() const { return gate_ != nullptr; }
  void Release() {
    if (gate_ != nullptr) gate_->ExitShared(*seat_);
    gate_ = nullptr;
  }

 private:
  Gate* gate_ = nullptr;
  Gate::Seat* seat_ = nullptr;
};

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_GATE_H
