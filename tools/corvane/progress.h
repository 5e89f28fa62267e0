// The progress line of long work: on standard error, only when it is a
// terminal, rewritten in place at most ten times a second and cleared at the
// end, so scripts and logs never see it.
#ifndef CORVANE_TOOL_PROGRESS_H
#define CORVANE_TOOL_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace corvane::tool {

// Work below this many units is over before a line would help.
inline constexpr uint64_t kProgressThreshold = 5000;

class Progress {
 public:
  // `unit` names what is counted ("records", "bytes"); `total` is what the
  // work expects (0: unknown, no time left shown). Shown only when standard
  // error is a terminal, `quiet` is false and the total is unknown or at
  // least kProgressThreshold.
  Progress(std::string what, std::string unit, uint64_t total, bool quiet);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Set(uint64_t done);
  void Add(uint64_t more) { Set(done_ + more); }
  // Clears the line for a line of output; the next Set draws it again.
  void Interrupt();
  // Clears the line for good.
  void Finish();

 private:
  void Draw();

  std::string what_;
  std::string unit_;
  uint64_t total_;
  uint64_t done_ = 0;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_PROGRESS_H
