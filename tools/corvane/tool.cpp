// Failures, owner names, and the client, file and information objects.
#include "tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "storage/companion_files.h"

namespace corvane::tool {

namespace {

// Holds what the tool's commands share: failures thrown as Failure and turned into one line of
// text, the owner name from the environment or the terminal, and objects that own the library's
// client, file and information handles. A Client must outlive each OpenFile made from it, because
// closing a file goes through the client. OpenFile tries the name it has and asks for one only
// when the engine demands it. The last functions deal with paths: testing, deleting and naming
// scratch files.
constexpr size_t kLongestFileName = 254;  // a name travels in the 255-byte key buffer
constexpr size_t kLongestOwnerName = 4096;

// The terminal whose echo is off while a name is read, so that a signal
// that ends the program meanwhile gives the echo back first.
int quietTerminal = -1;
termios echoing{};

// Restores the default action and raises the signal again, so the program still dies of that
// signal and its parent sees so.
void RestoreEchoAndDie(int signal) {
  if (quietTerminal >= 0) ::tcsetattr(quietTerminal, TCSAFLUSH, &echoing);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Reads one line from the terminal with echo turned off. False when there
// is no terminal to ask.
bool ReadWithoutEcho(const std::string& prompt, std::string& out) {
  // The controlling terminal is opened directly, so the question works even when standard input or
  // output is redirected.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return false;
  termios saved{};
  const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
  constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  if (isTerminal) {
    // The saved settings and the descriptor are set before the handlers go in, because the handler
    // uses both.
    echoing = saved;
    quietTerminal = tty;
    for (int signal : kEnding) ::signal(signal, RestoreEchoAndDie);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The newline is still echoed, so that later output starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  if (::write(tty, prompt.data(), prompt.size()) < 0) {
    // Nothing to do: the name is read all the same.
  }
  out.clear();
  char c = 0;
  bool any = false;
  while (::read(tty, &c, 1) == 1 && c != '\n' && out.size() < kLongestOwnerName) {
    out.push_back(c);
    any = true;
  }
  // The flush also discards input typed but not read, so that the rest of an overlong name does
  // not reach the shell.
  if (isTerminal) {
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    quietTerminal = -1;
    for (int signal : kEnding) ::signal(signal, SIG_DFL);
  }
  ::close(tty);
  // An empty line gives false as well, and the caller treats it as no name given.
  return any;
}

}  // namespace

void Fail(std::string subject, int32_t status, std::string detail) {
  throw Failure{std::move(subject), status, std::move(detail)};
}

void Check(int32_t status, const std::string& subject, std::string detail) {
  if (status != 0) Fail(subject, status, std::move(detail));
}

std::string StatusText(int32_t status) {
  return "status " + std::to_string(status) + " (" + CorvaneStatusCodeToString(status) + ")";
}

// Joins the parts that are there with colons: subject "a.dat", detail "close" and status 3 give
// "a.dat: close: status 3 (...)". An empty subject leaves no leading colon, and kNoStatus leaves
// the status out.
std::string FailureLine(const Failure& failure) {
  std::string line = failure.subject;
  auto add = [&line](const std::string& part) {
    if (part.empty()) return;
    if (!line.empty()) line += ": ";
    line += part;
  };
  add(failure.detail);
  if (failure.status != kNoStatus) add(StatusText(failure.status));
  return line;
}

// A variable that is set but empty counts as unset. Without a name from either source this throws
// and never returns an empty one.
std::string OwnerName(const std::string& path, bool prompt) {
  if (const char* given = std::getenv(kOwnerVariable); given != nullptr && given[0] != 0) {
    return given;
  }
  std::string name;
  if (prompt && ReadWithoutEcho("Owner name of " + path + ": ", name)) return name;
  Fail(path, kStatusInvalidOwner,
       prompt ? "no owner name given"
              : std::string("the file needs its owner name (--owner or ") + kOwnerVariable + ")");
}

Client::Client() {
  if (CorvaneClientAllocate(&client_, 1, 1) != 0 || client_ == nullptr) {
    Fail("", CORVANE_STATUS_OUT_OF_MEMORY, "cannot allocate a client");
  }
}

Client::~Client() { CorvaneClientFree(client_); }

std::string CheckedFileName(const std::string& path) {
  if (path.empty() || path.size() > kLongestFileName) {
    Fail(path, CORVANE_STATUS_INVALID_OPTION, "a file name of 1 to 254 bytes");
  }
  return path;
}

OpenFile::OpenFile(Client& client, std::string path, CorvaneOpenMode mode, const CommonOptions& options)
    : client_(client), path_(std::move(path)) {
  CheckedFileName(path_);
  const char* given = std::getenv(kOwnerVariable);
  std::string name = given != nullptr ? given : "";
  int32_t status = CorvaneClientFileOpen(client_.get(), &file_, path_.c_str(), name.empty() ? nullptr : name.c_str(),
                                         mode, CORVANE_LOCATION_MODE_DEFAULT);
  // A name from the environment that the file rejects is not followed by a question; the failure
  // is reported as it is.
  if (status == kStatusInvalidOwner && name.empty()) {
    name = OwnerName(path_, options.owner);
    status =
        CorvaneClientFileOpen(client_.get(), &file_, path_.c_str(), name.c_str(), mode, CORVANE_LOCATION_MODE_DEFAULT);
  }
  std::fill(name.begin(), name.end(), '\0');
  if (status != 0) {
    file_ = nullptr;
    Fail(path_, status);
  }
}

// A destructor must not throw, so the close status is dropped here; call Close to learn of a
// failure.
OpenFile::~OpenFile() {
  if (file_ != nullptr) CorvaneClientFileClose(client_.get(), file_);
}

void OpenFile::Check(int32_t status, std::string detail) const {
  if (status != 0) Fail(path_, status, std::move(detail));
}

void OpenFile::Close() {
  CorvaneFile* file = file_;
  // Cleared before the close, so that the destructor does not close the file a second time when
  // Check throws.
  file_ = nullptr;
  if (file != nullptr) Check(CorvaneClientFileClose(client_.get(), file), "close");
}

Information::Information(const OpenFile& file) {
  const int32_t status = CorvaneFileGetInformation(file.get(), information_.get());
  if (status != 0) Fail(file.path(), status, "file information");
  LibraryObject<CorvaneKeySegment, CorvaneKeySegmentAllocate, CorvaneKeySegmentFree> owned;
  CorvaneKeySegment* segment = owned.get();
  // Segments are numbered from 1, and the first nonzero status ends the list. One library object
  // is refilled on each turn, so its values are copied out.
  for (int32_t n = 1; CorvaneFileInformationGetKeySegment(information_.get(), segment, n) == 0; ++n) {
    Segment s;
    s.index = CorvaneKeySegmentGetIndex(segment);
    s.offset = CorvaneKeySegmentGetOffset(segment);
    s.length = CorvaneKeySegmentGetLength(segment);
    s.type = CorvaneKeySegmentGetDataType(segment);
    s.descending = CorvaneKeySegmentGetDescendingSortOrder(segment) != 0;
    s.nullKeys = CorvaneKeySegmentGetNullKeyMode(segment);
    s.nullValue = CorvaneKeySegmentGetNullValue(segment);
    s.acsMode = CorvaneKeySegmentGetACSMode(segment);
    s.acsNumber = CorvaneKeySegmentGetACSNumber(segment);
    s.duplicates = CorvaneKeySegmentGetDuplicateMode(segment);
    s.modifiable = CorvaneKeySegmentGetModifiable(segment) != 0;
    s.uniqueKeys = CorvaneKeySegmentGetUniqueValueCount(segment);
    segments_.push_back(s);
  }
}

// Keeps the segments in the file's order. The result is never empty: an index without segments is
// a failure that names the subject.
std::vector<Information::Segment> Information::IndexSegments(int32_t number, const std::string& subject) const {
  std::vector<Segment> found;
  for (const Segment& segment : segments_) {
    if (segment.index == number) found.push_back(segment);
  }
  if (found.empty()) Fail(subject, kStatusInvalidIndex, "index " + std::to_string(number));
  return found;
}

bool PathExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(path.c_str(), &info) == 0;
}

// The status is ignored, so a file that is missing or cannot be deleted passes unnoticed; an empty
// path does nothing.
void DeleteQuietly(Client& client, const std::string& path) {
  if (!path.empty()) CorvaneClientFileDelete(client.get(), path.c_str());
}

void RemoveOwnFile(const std::string& path) {
  ::unlink(path.c_str());
  // The companions are removed by name whether they exist or not; a failed unlink is ignored.
  for (const std::string& companion : engine::AllCompanionPaths(path)) ::unlink(companion.c_str());
}

// For target "data/x.dat", purpose "copy", process 1234 and a first call, the name is
// "data/.corvane-copy-1234-0". The process id and the counter keep names apart between running
// processes and between calls; nothing is created or checked here.
std::string ScratchNameBeside(const std::string& target, const char* purpose) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path given(target);
  const std::string name =
      ".corvane-" + std::string(purpose) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return given.has_parent_path() ? (given.parent_path() / name).string() : name;
}

}  // namespace corvane::tool
