// The gate of a file: exclusive holds never overlap shared ones, from seats
// or without, and a thread that holds the gate takes it again at once even
// while an exclusive holder waits for it.
#include "handles/gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace corvane::engine {
namespace {

using namespace std::chrono_literals;

TEST(Gate, ExclusiveHoldsNeverOverlapSharedOnes) {
  Gate gate;
  constexpr int kSeated = 4;
  std::vector<Gate::Seat> seats(kSeated);
  for (Gate::Seat& seat : seats) gate.Join(seat);
  std::atomic<int> inside{0};
  std::atomic<bool> exclusive{false}, stop{false}, overlapped{false};
  std::atomic<int> sharedHolds{0}, exclusiveHolds{0};
  auto shared = [&](auto enter, auto exit) {
    while (!stop) {
      enter();
      ++inside;
      if (exclusive) overlapped = true;
      --inside;
      exit();
      ++sharedHolds;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kSeated; ++i) {
    threads.emplace_back(
        shared, [&, i] { gate.EnterShared(seats[i]); }, [&, i] { gate.ExitShared(seats[i]); });
  }
  threads.emplace_back(
      shared, [&] { gate.lock_shared(); }, [&] { gate.unlock_shared(); });
  threads.emplace_back([&] {
    while (!stop) {
      std::unique_lock<Gate> lock(gate);
      exclusive = true;
      if (inside != 0) overlapped = true;
      std::this_thread::sleep_for(50us);
      exclusive = false;
      ++exclusiveHolds;
    }
  });
  std::this_thread::sleep_for(300ms);
  stop = true;
  for (std::thread& thread : threads) thread.join();
  for (Gate::Seat& seat : seats) gate.Leave(seat);
  EXPECT_FALSE(overlapped);
  EXPECT_GT(sharedHolds, 0);
  EXPECT_GT(exclusiveHolds, 0);
}

// The exclusive holder waits for the first hold; the thread's further holds
// (another seat, or none) must not wait for the exclusive holder in turn.
TEST(Gate, AThreadHoldingTheGateTakesItAgainPastAWaitingExclusiveHolder) {
  Gate gate;
  Gate::Seat first, second;
  gate.Join(first);
  gate.Join(second);
  gate.EnterShared(first);
  std::atomic<bool> exclusiveIn{false};
  std::thread exclusive([&] {
    std::unique_lock<Gate> lock(gate);
    exclusiveIn = true;
  });
  while (!gate.Closed()) std::this_thread::yield();  // the exclusive holder waits for the first hold
  EXPECT_FALSE(exclusiveIn);
  // Nested holds of this thread go through.
  gate.EnterShared(second);
  gate.lock_shared();
  EXPECT_FALSE(exclusiveIn);
  gate.unlock_shared();
  gate.ExitShared(second);
  // Another thread's hold waits while the gate is closed.
  auto other = std::async(std::launch::async, [&] {
    std::shared_lock<Gate> lock(gate);
    return exclusiveIn.load();
  });
  EXPECT_EQ(other.wait_for(20ms), std::future_status::timeout);
  gate.ExitShared(first);
  exclusive.join();
  EXPECT_TRUE(exclusiveIn);
  EXPECT_TRUE(other.get());  // it went in after the exclusive holder
  gate.Leave(first);
  gate.Leave(second);
}

}  // namespace
}  // namespace corvane::engine
