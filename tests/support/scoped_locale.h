// Switches the process to a UTF-8 locale for one test and restores the
// previous locale afterwards, so wide-text tests see two-byte characters.
#ifndef CORVANE_TESTS_SCOPED_LOCALE_H
#define CORVANE_TESTS_SCOPED_LOCALE_H

#include <clocale>
#include <string>

namespace corvane::testing {

class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current != nullptr ? current : "C";
    active_ = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  }
  ~ScopedUtf8Locale() { std::setlocale(LC_ALL, previous_.c_str()); }
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_SCOPED_LOCALE_H
