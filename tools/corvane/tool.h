// What every subcommand of the corvane tool shares: how a command fails,
// the options every command takes, and the library's client and file
// objects held for the length of a command.
//
// Conventions: a command that cannot do what it was asked throws Failure;
// main prints it as one line on standard error and exits with status 1.
// Usage errors are CLI11's and exit with status 2. Nothing else is printed
// on standard error except the progress line (progress.h).
#ifndef CORVANE_TOOL_TOOL_H
#define CORVANE_TOOL_TOOL_H

#include <corvaneC.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::tool {

// Exit statuses.
inline constexpr int kExitSound = 0;
inline constexpr int kExitFinding = 1;  // a finding, or a request refused
inline constexpr int kExitUsage = 2;

// No status code applies (the failure is the tool's own, such as a
// description that is not valid JSON).
inline constexpr int32_t kNoStatus = -1;
// Engine statuses the tool names (the header names only some).
inline constexpr int32_t kStatusInputOutput = 2;
inline constexpr int32_t kStatusInvalidIndex = 6;
inline constexpr int32_t kStatusDiskFull = 18;
inline constexpr int32_t kStatusNotOurFile = 30;
inline constexpr int32_t kStatusInvalidOwner = 51;

// The environment variable an owner name may come from.
inline constexpr char kOwnerVariable[] = "CORVANE_OWNER";

// A command that ends without doing what it was asked. Printed as
// "corvane CMD: SUBJECT: DETAIL: status N (TEXT)", parts left out when empty.
struct Failure {
  std::string subject;  // the file concerned
  int32_t status = kNoStatus;
  std::string detail;
};

[[noreturn]] void Fail(std::string subject, int32_t status, std::string detail = {});
// Throws unless `status` is 0.
void Check(int32_t status, const std::string& subject, std::string detail = {});
// "status N (TEXT)" with the library's text of the status.
std::string StatusText(int32_t status);
// The one line a Failure is printed as (without the command's name).
std::string FailureLine(const Failure& failure);

// Options every command that opens a file takes.
struct CommonOptions {
  bool quiet = false;  // no progress line
  bool owner = false;  // ask for the owner name on the terminal when the file needs it
};

// The owner name of `path`: CORVANE_OWNER when it is set, else (with
// `prompt`) read from the terminal without echo. Throws 51 when neither
// gives one.
std::string OwnerName(const std::string& path, bool prompt);

// An object of the library from its ...Allocate to its ...Free; a failed
// allocation throws 101.
template <typename T, CorvaneStatusCode (*Allocate)(T**), CorvaneStatusCode (*Free)(T*)>
class LibraryObject {
 public:
  LibraryObject() {
    if (Allocate(&object_) != 0) Fail("", CORVANE_STATUS_OUT_OF_MEMORY);
  }
  ~LibraryObject() { Free(object_); }
  LibraryObject(const LibraryObject&) = delete;
  LibraryObject& operator=(const LibraryObject&) = delete;
  T* get() const { return object_; }

 private:
  T* object_ = nullptr;
};

// A client of the library, allocated for one command.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  CorvaneClient* get() const { return client_; }

 private:
  CorvaneClient* client_ = nullptr;
};

// A data file opened through the library, closed when the object goes.
class OpenFile {
 public:
  // Opens `path`. A file whose owner refuses an open without the name is
  // opened again with the name OwnerName gives. Throws on failure.
  OpenFile(Client& client, std::string path, CorvaneOpenMode mode, const CommonOptions& options);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  CorvaneFile* get() const { return file_; }
  const std::string& path() const { return path_; }
  // Throws with the file's last status unless `status` is 0.
  void Check(int32_t status, std::string detail = {}) const;
  // Closes the file at once; a failed close throws.
  void Close();

 private:
  Client& client_;
  std::string path_;
  CorvaneFile* file_ = nullptr;
};

// The file's statistics and definition, gathered once.
class Information {
 public:
  explicit Information(const OpenFile& file);
  CorvaneFileInformation* get() const { return information_.get(); }

  // The key segments of every index, as (index number, segment) in the
  // order the file keeps them.
  struct Segment {
    int32_t index = 0;
    int32_t offset = 0;
    int32_t length = 0;
    CorvaneDataType type = 0;
    bool descending = false;
    CorvaneNullKeyMode nullKeys = CORVANE_NULL_KEY_MODE_NONE;
    int32_t nullValue = 0;
    CorvaneACSMode acsMode = CORVANE_ACS_MODE_NONE;
    int32_t acsNumber = 0;
    CorvaneDuplicateMode duplicates = CORVANE_DUPLICATE_MODE_NOT_ALLOWED;
    bool modifiable = false;
    int64_t uniqueKeys = 0;
  };
  const std::vector<Segment>& segments() const { return segments_; }
  // The segments of index `number`; throws 6 when the file has no such index.
  std::vector<Segment> IndexSegments(int32_t number, const std::string& subject) const;

 private:
  LibraryObject<CorvaneFileInformation, CorvaneFileInformationAllocate, CorvaneFileInformationFree> information_;
  std::vector<Segment> segments_;
};

// A file's name in the form the library takes. Names the engine cannot take
// (longer than a key buffer holds) are refused here with 2002.
std::string CheckedFileName(const std::string& path);

// Whether anything (a file, a link, a directory) is at `path`.
bool PathExists(const std::string& path);

// Deletes a data file (and its companion files) through the library,
// ignoring a file that is not there.
void DeleteQuietly(Client& client, const std::string& path);

// Removes a data file this command made, and its companion files, through
// the file system: the library's delete refuses a file that is damaged or
// whose owner the client has not proved. Names that are not there are
// ignored.
void RemoveOwnFile(const std::string& path);

// A name beside `target` for a file being built, unique to this process:
// commands build files under it and rename them to `target` once complete,
// so no partial file is ever left under the name asked for.
std::string ScratchNameBeside(const std::string& target, const char* purpose);

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_TOOL_H
