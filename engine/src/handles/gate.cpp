// The gate of a data file (gate.h).
#include "handles/gate.h"

#include <algorithm>

namespace corvane::engine {

namespace {

// The gates this thread holds shared, once per hold. A request holds one or
// two; holds beyond kHeldPlaces at once go unrecorded, and such a hold then
// waits for an exclusive holder like a first one (it does not deadlock
// unless it is nested in a hold of the same gate, which no path makes that
// deep). Initial-exec: read at a fixed offset from the thread pointer,
// without a call.
constexpr size_t kHeldPlaces = 8;
struct HeldGates {
  const Gate* gates[kHeldPlaces];
  size_t count;  // zero in a new thread: thread storage starts zeroed

  bool Holds(const Gate* gate) const {
    for (size_t i = 0; i < count; ++i) {
      if (gates[i] == gate) return true;
    }
    return false;
  }
  // Whether the hold was recorded (Remove it then, and only then).
  bool Add(const Gate* gate) {
    if (count == kHeldPlaces) return false;
    gates[count++] = gate;
    return true;
  }
  void Remove(const Gate* gate) {
    for (size_t i = count; i-- > 0;) {
      if (gates[i] != gate) continue;
      for (size_t j = i; j + 1 < count; ++j) gates[j] = gates[j + 1];
      --count;
      return;
    }
  }
};
thread_local constinit HeldGates held __attribute__((tls_model("initial-exec"))) = {};

// Waits until nobody holds the gate through `seat`.
void Drain(Gate::Seat& seat) {
  for (uint32_t depth; (depth = seat.depth.load(std::memory_order_seq_cst)) != 0;) {
    seat.depth.wait(depth, std::memory_order_seq_cst);
  }
}

}  // namespace

bool Gate::HeldByThisThread() const { return held.Holds(this); }

void Gate::Join(Seat& seat) {
  std::lock_guard<std::mutex> lock(seatsMutex_);
  if (seat.joined) return;
  seats_.push_back(&seat);
  seat.joined = true;
}

void Gate::Leave(Seat& seat) {
  std::lock_guard<std::mutex> lock(seatsMutex_);
  if (!seat.joined) return;
  seats_.erase(std::remove(seats_.begin(), seats_.end(), &seat), seats_.end());
  seat.joined = false;
}

void Gate::EnterShared(Seat& seat) {
  if (!HeldByThisThread()) {
    for (;;) {
      seat.depth.fetch_add(1, std::memory_order_seq_cst);
      if (closed_.load(std::memory_order_seq_cst) == 0) break;
      // Closed: step back so that the exclusive holder can drain the seat,
      // and wait for the gate to open.
      if (seat.depth.fetch_sub(1, std::memory_order_seq_cst) == 1) seat.depth.notify_all();
      closed_.wait(1, std::memory_order_seq_cst);
    }
  } else {
    // The exclusive holder, if any, waits for this thread's earlier hold.
    seat.depth.fetch_add(1, std::memory_order_seq_cst);
  }
  held.Add(this);
}

void Gate::ExitShared(Seat& seat) {
  held.Remove(this);
  if (seat.depth.fetch_sub(1, std::memory_order_seq_cst) == 1 && closed_.load(std::memory_order_seq_cst) != 0) {
    seat.depth.notify_all();
  }
}

void Gate::lock() {
  exclusive_.lock();
  closed_.store(1, std::memory_order_seq_cst);
  std::lock_guard<std::mutex> lock(seatsMutex_);
  // Until one pass finds every seat empty: a thread that held the gate
  // before it closed may take it again through another seat meanwhile.
  for (bool busy = true; busy;) {
    busy = false;
    for (Seat* seat : seats_) {
      if (seat->depth.load(std::memory_order_seq_cst) == 0) continue;
      busy = true;
      Drain(*seat);
    }
    if (loose_.depth.load(std::memory_order_seq_cst) != 0) {
      busy = true;
      Drain(loose_);
    }
  }
}

void Gate::unlock() {
  closed_.store(0, std::memory_order_seq_cst);
  closed_.notify_all();
  exclusive_.unlock();
}

}  // namespace corvane::engine
