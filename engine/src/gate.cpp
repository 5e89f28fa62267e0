// The gate of a data file (gate.h).
#include "gate.h"

#include <algorithm>

namespace corvane::engine {

namespace {

// The gates this thread holds shared, once per hold, innermost last.
std::vector<const Gate*>& HeldGates() {
  thread_local std::vector<const Gate*> held;
  return held;
}

// Waits until nobody holds the gate through `seat`.
void Drain(Gate::Seat& seat) {
  for (uint32_t depth; (depth = seat.depth.load(std::memory_order_seq_cst)) != 0;) {
    seat.depth.wait(depth, std::memory_order_seq_cst);
  }
}

}  // namespace

bool Gate::HeldByThisThread() const {
  const std::vector<const Gate*>& held = HeldGates();
  return std::find(held.begin(), held.end(), this) != held.end();
}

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
  HeldGates().push_back(this);
}

void Gate::ExitShared(Seat& seat) {
  std::vector<const Gate*>& held = HeldGates();
  const auto last = std::find(held.rbegin(), held.rend(), this);
  if (last != held.rend()) held.erase(std::next(last).base());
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
