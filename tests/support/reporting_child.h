// A child process that runs one test of the same test program (by its
// gtest filter) with some environment variables set, and reports 4-byte
// numbers to its parent on descriptor 3: the shape of the tests where one
// process writes while another is killed, watches or competes.
#ifndef CORVANE_TESTS_SUPPORT_REPORTING_CHILD_H
#define CORVANE_TESTS_SUPPORT_REPORTING_CHILD_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

inline constexpr int kReportDescriptor = 3;

struct ReportingChild {
  pid_t pid = -1;    // -1 when the child could not be started
  int reports = -1;  // the read end of its reports
};

// Starts /proc/self/exe with --gtest_filter=`filter` and `environment` set.
inline ReportingChild StartReportingChild(const char* filter,
                                          const std::vector<std::pair<std::string, std::string>>& environment) {
  ReportingChild child;
  int ends[2];
  if (pipe(ends) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    // Close the read end first: it may be the report descriptor's number
    // itself, and closing it after dup2 would leave the report descriptor
    // free for the first file the child opens.
    close(ends[0]);
    if (ends[1] != kReportDescriptor) {
      dup2(ends[1], kReportDescriptor);
      close(ends[1]);
    }
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    const std::string option = std::string("--gtest_filter=") + filter;
    execl("/proc/self/exe", "corvane-child", option.c_str(), nullptr);
    _exit(127);
  }
  close(ends[1]);
  child.reports = ends[0];
  return child;
}

// Reads one report; false at the end of the child's reports.
inline bool ReadReport(const ReportingChild& child, int32_t& value) {
  return read(child.reports, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// In the child: sends one report.
inline void Report(int32_t value) {
  ASSERT_EQ(write(kReportDescriptor, &value, sizeof value), static_cast<ssize_t>(sizeof value));
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SUPPORT_REPORTING_CHILD_H
