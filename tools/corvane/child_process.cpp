// Child processes, their pipe and its frames.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "protocol/byte_order.h"
#include "tool.h"

namespace corvane::tool {

namespace {

// Runs a function in a forked child, passes the bytes it writes to a pipe on to a callback in the
// parent, and reports how the child ended. RunChildFrames builds on RunChild and cuts that byte
// stream back into the frames SendFrame wrote. A frame is a 5-byte header, one byte of kind and a
// 32-bit payload length, followed by the payload.
constexpr size_t kFrameHeader = 5;
constexpr int kChildFailed = 70;  // the work threw: nothing more is known

void PrepareChild() {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // If the parent ran with a standard descriptor closed, open may return that number, and
    // closing it would undo the redirection.
    if (null > STDERR_FILENO) ::close(null);
  }
  ::signal(SIGPIPE, SIG_DFL);
}

bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    const ssize_t wrote = ::write(fd, bytes, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    length -= static_cast<size_t>(wrote);
  }
  return true;
}

ChildEnd Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return ChildEnd{ChildEnd::Kind::kSignalled, WTERMSIG(status)};
  return ChildEnd{ChildEnd::Kind::kExited, WIFEXITED(status) ? WEXITSTATUS(status) : kChildFailed};
}

}  // namespace

std::string ChildEnd::Describe() const {
  switch (kind) {
    case Kind::kSignalled:
      return "killed by signal " + std::to_string(code) + " (" + ::strsignal(code) + ")";
    case Kind::kStalled:
      return "stopped answering for " + std::to_string(kStallSeconds) + " s";
    case Kind::kExited:
      break;
  }
  return "exited with status " + std::to_string(code);
}

ChildEnd RunChild(const std::function<int(int fd)>& work, const std::function<void(std::string_view bytes)>& onBytes) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) Fail("", CORVANE_STATUS_OUT_OF_MEMORY, "cannot make a pipe");
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    Fail("", CORVANE_STATUS_OUT_OF_MEMORY, "cannot start a child process");
  }
  if (pid == 0) {
    ::close(ends[0]);
    PrepareChild();
    int result = kChildFailed;
    // An exception must not unwind into the child's copy of the caller's stack; it becomes
    // kChildFailed.
    try {
      result = work(ends[1]);
    } catch (...) {
    }
    ::_exit(result);
  }
  ::close(ends[1]);
  char buffer[1 << 16];
  try {
    for (;;) {
      pollfd wait{ends[0], POLLIN, 0};
      // The limit applies to each silence, not the whole run: any bytes start it afresh.
      const int ready = ::poll(&wait, 1, kStallSeconds * 1000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        ::kill(pid, SIGKILL);
        ::close(ends[0]);
        // Collected only to leave no zombie; the caller sees kStalled, not the SIGKILL sent here.
        Reap(pid);
        return ChildEnd{ChildEnd::Kind::kStalled, 0};
      }
      const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // End of file comes once the last write end closes, which is why the parent closed its own
      // copy after the fork.
      if (got <= 0) break;
      onBytes(std::string_view(buffer, static_cast<size_t>(got)));
    }
  } catch (...) {
    ::kill(pid, SIGKILL);
    ::close(ends[0]);
    Reap(pid);
    throw;
  }
  ::close(ends[0]);
  return Reap(pid);
}

bool SendFrame(int fd, uint8_t kind, std::string_view payload) {
  char header[kFrameHeader];
  StoreU8(header, 0, kind);
  StoreU32(header, 1, static_cast<uint32_t>(payload.size()));
  // Header and payload are separate writes, so two senders sharing a descriptor could interleave
  // their frames.
  return WriteAll(fd, header, sizeof header) && WriteAll(fd, payload.data(), payload.size());
}

ChildEnd RunChildFrames(const std::function<int(int fd)>& work,
                        const std::function<void(uint8_t kind, std::string_view payload)>& onFrame) {
  std::string pending;
  return RunChild(work, [&](std::string_view bytes) {
    pending.append(bytes);
    size_t at = 0;
    while (pending.size() - at >= kFrameHeader) {
      const uint32_t length = LoadU32(pending.data(), at + 1);
      // With 12 bytes pending and a length of 3, one 8-byte frame is delivered and 4 bytes wait
      // for more. The payload view points into `pending`, so onFrame must copy what it keeps.
      if (pending.size() - at - kFrameHeader < length) break;
      onFrame(LoadU8(pending.data(), at), std::string_view(pending).substr(at + kFrameHeader, length));
      at += kFrameHeader + length;
    }
    pending.erase(0, at);
  });
}

}  // namespace corvane::tool
