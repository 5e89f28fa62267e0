// Running part of a test in a child process: forked without exec, so the
// child starts with this process's memory. Only tests that have not opened
// the files the child uses may fork (an LMDB environment must not be used
// across fork).
#ifndef CORVANE_ENGINE_TESTS_CHILD_PROCESS_H
#define CORVANE_ENGINE_TESTS_CHILD_PROCESS_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace engine_test {

// Runs `body` in a child process and answers its exit code (0 when `body`
// answered 0), or 128 + the signal that ended it.
inline int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In a child: reports a failed expectation (the line) and answers false.
#define CHILD_EXPECT(condition) \
  ((condition) ? true : (std::fprintf(stderr, "%s:%d: child: %s\n", __FILE__, __LINE__, #condition), false))

}  // namespace engine_test

#endif  // CORVANE_ENGINE_TESTS_CHILD_PROCESS_H
