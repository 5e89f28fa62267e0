// Running the corvane program on real files: a scratch directory per test,
// the program run as a child process (optionally with a terminal), files
// filled through the library and damaged through LMDB directly.
#ifndef CORVANE_TESTS_TOOLS_TOOL_FIXTURE_H
#define CORVANE_TESTS_TOOLS_TOOL_FIXTURE_H

#include <corvaneC.h>
#include <gtest/gtest.h>
#include <lmdb.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::tool_test {

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit
  int signal = 0;   // the signal that ended it, or 0
  std::string out;
  std::string err;
  std::string terminal;  // what the program wrote to its terminal, when it had one
};

struct RunOptions {
  std::vector<std::string> environment;  // NAME=value added to the test's own
  bool terminal = false;                 // standard error (and the controlling terminal) is a pseudo-terminal
  std::string typed;                     // written to the terminal once the program runs
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program run with `args`, in the test's directory.
  Outcome Corvane(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }
  void WriteText(const std::string& name, const std::string& text) const;
  std::string ReadText(const std::string& name) const;
  // The names in the test's directory.
  std::vector<std::string> Names() const;

 private:
  std::string directory_;
};

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// A client and a file opened through the library for the length of a scope.
class LibraryFile {
 public:
  explicit LibraryFile(const std::string& path, const char* owner = nullptr);
  ~LibraryFile();
  CorvaneFile* get() const { return file_; }
  // Inserts a record of any length: the first 61,440 bytes, then the rest appended.
  void Insert(const std::string& record) const;

 private:
  CorvaneClient* client_ = nullptr;
  CorvaneFile* file_ = nullptr;
};

// Opens the data file's LMDB environment directly, runs `change` in one
// write transaction and commits it. The file must not be open through the
// library in this process meanwhile.
void ChangeWithLmdb(const std::string& path, const std::function<void(MDB_txn*)>& change);
// Likewise with a read-only transaction, without LMDB's lock file.
void ReadWithLmdb(const std::string& path, const std::function<void(MDB_txn*)>& read);
// The bytes the file's pages in use take, by its meta pages: the engine
// writes zeros ahead of them, so the file on disk is longer.
uint64_t PagesInUse(const std::string& path);
// The metadata keys of the file that begin with `prefix`.
std::vector<std::string> MetaKeys(const std::string& path, const std::string& prefix);
// A sub-database of the file, opened in `txn` (LMDB flags as stored).
MDB_dbi OpenDatabase(MDB_txn* txn, const std::string& name);
// Writes, removes (every value of the key) and reads one entry of a
// sub-database in `txn`, expecting LMDB to succeed.
void Put(MDB_txn* txn, const std::string& database, const std::string& key, const std::string& value);
void Erase(MDB_txn* txn, const std::string& database, const std::string& key);
std::string Get(MDB_txn* txn, const std::string& database, const std::string& key);
// Every entry of a sub-database in `txn`, in its order: (key, value).
std::vector<std::pair<std::string, std::string>> Entries(MDB_txn* txn, const std::string& database);
// The 4-byte big-endian key of an address in the records sub-database.
std::string AddressKey(uint32_t address);
// What a format 3 file without an encrypting owner stores for `record` at
// `address`: the engine's own plain envelope (checksum, then the bytes).
std::string PlainEnvelope(uint32_t address, const std::string& record);

}  // namespace corvane::tool_test

#endif  // CORVANE_TESTS_TOOLS_TOOL_FIXTURE_H
