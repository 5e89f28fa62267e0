// Work run in a child process, so that whatever happens to it (a fault or an
// abort inside LMDB on a damaged page, a walk that stops answering) the tool
// survives and can say so.
//
// The child writes to a pipe; the parent reads it as it comes. The child's
// standard input, output and error are /dev/null and it leaves no core file:
// all it says goes through the pipe. It ends with _exit, so nothing of the
// parent's state (buffered output, atexit handlers) is run twice.
#ifndef CORVANE_TOOL_CHILD_PROCESS_H
#define CORVANE_TOOL_CHILD_PROCESS_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::tool {

// A child that sends nothing for this long is taken to be stuck and killed.
inline constexpr int kStallSeconds = 30;

// How a child ended.
struct ChildEnd {
  enum class Kind { kExited, kSignalled, kStalled };
  Kind kind = Kind::kExited;
  int code = 0;  // the exit status, or the signal

  bool Clean() const { return kind == Kind::kExited && code == 0; }
  // "exited with status 3", "killed by signal 11 (Segmentation fault)",
  // "stopped answering for 30 s".
  std::string Describe() const;
};

// Runs `work` in a child process with the write end of the pipe as its
// argument; its result is the child's exit status. Every chunk of bytes the
// child writes is handed to `onBytes` in order. An exception thrown by
// `onBytes` kills the child and goes on to the caller.
ChildEnd RunChild(const std::function<int(int fd)>& work, const std::function<void(std::string_view bytes)>& onBytes);

// Messages over the pipe: a kind byte, a 4-byte little-endian length and
// that many bytes. False when the parent is gone.
bool SendFrame(int fd, uint8_t kind, std::string_view payload);

// RunChild with the child's bytes cut into frames.
ChildEnd RunChildFrames(const std::function<int(int fd)>& work,
                        const std::function<void(uint8_t kind, std::string_view payload)>& onFrame);

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_CHILD_PROCESS_H
