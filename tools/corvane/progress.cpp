// The progress line.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace corvane::tool {

namespace {

// Keeps one status line on standard error up to date for a running count. Set stores the count
// and, while a line stands, redraws it at most once per interval. Interrupt wipes the line, and
// Finish, which the destructor also calls, ends drawing.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr uint64_t kMebibyte = 1024 * 1024;

std::string Quantity(uint64_t count, const std::string& unit) {
  if (unit == "bytes") return std::to_string(count / kMebibyte) + " MiB";
  return std::to_string(count) + " " + unit;
}

}  // namespace

// last_ copies start_, so the header must keep start_ declared first.
Progress::Progress(std::string what, std::string unit, uint64_t total, bool quiet)
    : what_(std::move(what)),
      unit_(std::move(unit)),
      total_(total),
      shown_(!quiet && ::isatty(STDERR_FILENO) == 1 && (total == 0 || total >= kProgressThreshold)),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() { Finish(); }

void Progress::Set(uint64_t done) {
  done_ = done;
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < kRedrawInterval) return;
  last_ = now;
  Draw();
}

void Progress::Draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
  std::string line = "\r" + what_ + ": " + Quantity(done_, unit_);
  if (total_ != 0) line += " of " + Quantity(total_, unit_);
  line += ", " + Quantity(static_cast<uint64_t>(rate), unit_) + "/s";
  // The comparison also keeps the unsigned difference from wrapping. With 3000 of 9000 records
  // done in 2 s the rate is 1500, so 6000 / 1500 + 1 shows 5 s left, and never 0.
  if (total_ > done_ && rate > 0) {
    line += ", " + std::to_string(static_cast<uint64_t>(static_cast<double>(total_ - done_) / rate) + 1) + " s left";
  }
  // Erases the tail of a longer line drawn before.
  line += "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Interrupt() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

void Progress::Finish() {
  Interrupt();
  shown_ = false;
}

}  // namespace corvane::tool
