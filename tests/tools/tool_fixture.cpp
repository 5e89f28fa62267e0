// The fixture of the tool's tests.
#include "tool_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/record_envelope.h"

// Runs a program as a child process in a per-test scratch directory and hands back how it ended
// and what it printed, and opens data files either through the library or through LMDB directly.
// SetUp makes the directory that the runs and text helpers share, and TearDown deletes it with its
// contents. Helpers that take a transaction belong inside the callback of ChangeWithLmdb or
// ReadWithLmdb, which own the environment and end the transaction.
extern char** environ;

namespace corvane::tool_test {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void ToolTest::SetUp() {
  char pattern[] = "/tmp/corvane-tool-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array and is copied to
  // directory_ only after success.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  directory_ = pattern;
}

void ToolTest::TearDown() { std::filesystem::remove_all(directory_); }

// Output goes to files instead of pipes, so the child cannot block on a full pipe while the parent
// waits for it.
Outcome ToolTest::Corvane(const std::vector<std::string>& args, const RunOptions& options) const {
  const char* program = std::getenv("CORVANE_TOOL");
  EXPECT_NE(program, nullptr) << "CORVANE_TOOL names the program under test";
  const std::string out = directory_ + "/.out";
  const std::string err = directory_ + "/.err";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // 14 is the length of "CORVANE_OWNER=". An owner set in the developer's shell is dropped, so a
    // run has one only if its options add it.
    if (std::strncmp(*entry, "CORVANE_OWNER=", 14) != 0) environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  int master = -1;
  int slave = -1;
  if (options.terminal) {
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // This precedes execve, so a relative CORVANE_TOOL would be looked up in the scratch
    // directory. Status 126 means the directory could not be entered, 127 that execve failed.
    if (::chdir(directory_.c_str()) != 0) ::_exit(126);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    // Only a session leader without a controlling terminal can acquire one, so setsid has to come
    // before TIOCSCTTY. Standard error moves from its file to the terminal here, which leaves
    // Outcome::err empty for such runs.
    if (options.terminal) {
      ::setsid();  // the pseudo-terminal becomes the controlling terminal (/dev/tty)
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, STDERR_FILENO);
      ::close(master);
    } else {
      ::setsid();  // no controlling terminal: /dev/tty cannot be opened
    }
    // The pointers refer to strings owned by `args` and `environment`, which stay alive until
    // execve replaces the process.
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    ::execve(program, argv.data(), envp.data());
    ::_exit(127);
  }
  Outcome run;
  int status = 0;
  bool reaped = false;
  // The parent gives up its own slave descriptor first, since the master reports no hangup while
  // any copy is open. The loop then keeps draining the master, or a talkative program could block
  // on a full terminal buffer.
  if (options.terminal) {
    ::close(slave);
    bool typed = options.typed.empty();
    char buffer[4096];
    while (!reaped) {
      pollfd wait{master, POLLIN, 0};
      if (::poll(&wait, 1, 100) > 0) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // every end of the terminal is closed: the program is gone
        // The prompt is searched for in everything received so far, so one split across two reads
        // is still found.
        run.terminal.append(buffer, static_cast<size_t>(got));
        // Typed once the program has asked (its prompt ends with ": ").
        if (!typed && run.terminal.find(": ") != std::string::npos) {
          EXPECT_EQ(::write(master, options.typed.data(), options.typed.size()),
                    static_cast<ssize_t>(options.typed.size()));
          typed = true;
        }
      } else {
        // Checked only after 100 ms without output, so text already waiting is read before the
        // child is collected. WNOHANG returns 0 while it still runs.
        reaped = ::waitpid(pid, &status, WNOHANG) == pid;
      }
    }
    ::close(master);
  }
  // A child collected in the loop must not be waited for again. After a hangup it has not been
  // collected yet, so this call blocks until it ends.
  if (!reaped) ::waitpid(pid, &status, 0);
  // Exit code 3 gives status 3 and signal 0; death by SIGKILL gives status -1 and signal 9.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  // Removed so that Names() does not list the capture files.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

void ToolTest::WriteText(const std::string& name, const std::string& text) const {
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // following run reads it.
  std::ofstream(Path(name), std::ios::binary) << text;
}

std::string ToolTest::ReadText(const std::string& name) const { return ReadAll(Path(name)); }

std::vector<std::string> ToolTest::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": blank lines are kept, and a final line end adds no extra
  // entry.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

LibraryFile::LibraryFile(const std::string& path, const char* owner) {
  EXPECT_EQ(CorvaneClientAllocate(&client_, 1, 7), 0);
  EXPECT_EQ(CorvaneClientFileOpen(client_, &file_, path.c_str(), owner, CORVANE_OPEN_MODE_NORMAL,
                                  CORVANE_LOCATION_MODE_DEFAULT),
            0)
      << path;
}

LibraryFile::~LibraryFile() {
  // The file is closed before the client it was opened with is freed; a null file_ is skipped.
  if (file_ != nullptr) CorvaneClientFileClose(client_, file_);
  CorvaneClientFree(client_);
}

void LibraryFile::Insert(const std::string& record) const {
  constexpr size_t kBuffer = 61440;
  // A record of 100,000 bytes is created with 61,440 and gets the other 38,560 in one append; one
  // of exactly 61,440 needs no append.
  const size_t first = std::min(record.size(), kBuffer);
  ASSERT_EQ(CorvaneFileRecordCreate(file_, record.data(), static_cast<uint32_t>(first)), 0);
  if (record.size() > first) {
    ASSERT_EQ(CorvaneFileRecordAppendChunk(file_, record.data() + first, static_cast<int32_t>(record.size() - first)),
              0);
  }
}

void ChangeWithLmdb(const std::string& path, const std::function<void(MDB_txn*)>& change) {
  MDB_env* env = nullptr;
  ASSERT_EQ(mdb_env_create(&env), 0);
  // Named sub-databases need this limit, and LMDB accepts it only before the environment is
  // opened. The map size, 1 GiB, caps how far the file can grow.
  mdb_env_set_maxdbs(env, 128);
  mdb_env_set_mapsize(env, size_t{1} << 30);
  ASSERT_EQ(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR, 0644), 0) << path;
  MDB_txn* txn = nullptr;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), 0);
  // A failed ASSERT in Put or Erase leaves only that helper, so the commit below still runs.
  change(txn);
  ASSERT_EQ(mdb_txn_commit(txn), 0);
  mdb_env_close(env);
}

void ReadWithLmdb(const std::string& path, const std::function<void(MDB_txn*)>& read) {
  MDB_env* env = nullptr;
  ASSERT_EQ(mdb_env_create(&env), 0);
  mdb_env_set_maxdbs(env, 128);
  // Without locking LMDB cannot guard this reader against writers, so nothing may write to the
  // file meanwhile.
  ASSERT_EQ(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_RDONLY | MDB_NOLOCK, 0644), 0) << path;
  MDB_txn* txn = nullptr;
  ASSERT_EQ(mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn), 0);
  read(txn);
  // Aborting is the plain end of a read transaction. LMDB's pointers into the map die with it,
  // which is why Get and Entries return copies.
  mdb_txn_abort(txn);
  mdb_env_close(env);
}

uint64_t PagesInUse(const std::string& path) {
  MDB_env* env = nullptr;
  uint64_t used = 0;
  if (mdb_env_create(&env) == 0 && mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_RDONLY | MDB_NOLOCK, 0644) == 0) {
    MDB_envinfo info;
    MDB_stat stat;
    if (mdb_env_info(env, &info) == 0 && mdb_env_stat(env, &stat) == 0) {
      // Page numbers start at 0: a last page of 9 with 4,096-byte pages gives 40,960 bytes. Zero
      // is thus left to mean failure.
      used = (uint64_t{info.me_last_pgno} + 1) * stat.ms_psize;
    }
  }
  // Also reached after a failed open, where LMDB still requires the handle to be closed.
  mdb_env_close(env);
  EXPECT_NE(used, 0u) << path;
  return used;
}

std::vector<std::string> MetaKeys(const std::string& path, const std::string& prefix) {
  std::vector<std::string> keys;
  ReadWithLmdb(path, [&](MDB_txn* txn) {
    for (const auto& [key, value] : Entries(txn, "meta")) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix; an empty one matches every key.
      if (key.rfind(prefix, 0) == 0) keys.push_back(key);
    }
  });
  return keys;
}

MDB_dbi OpenDatabase(MDB_txn* txn, const std::string& name) {
  MDB_dbi dbi = 0;
  // Without MDB_CREATE a missing sub-database fails the expectation instead of being made. Opening
  // the same name again yields the same handle, so helpers can call this each time.
  EXPECT_EQ(mdb_dbi_open(txn, name.c_str(), 0, &dbi), 0) << name;
  return dbi;
}

void Put(MDB_txn* txn, const std::string& database, const std::string& key, const std::string& value) {
  MDB_val k{key.size(), const_cast<char*>(key.data())};
  MDB_val v{value.size(), const_cast<char*>(value.data())};
  // With no flags, an existing value is replaced, or another is added if the sub-database keeps
  // sorted duplicates.
  ASSERT_EQ(mdb_put(txn, OpenDatabase(txn, database), &k, &v, 0), 0) << database;
}

void Erase(MDB_txn* txn, const std::string& database, const std::string& key) {
  MDB_val k{key.size(), const_cast<char*>(key.data())};
  ASSERT_EQ(mdb_del(txn, OpenDatabase(txn, database), &k, nullptr), 0) << database;
}

std::string Get(MDB_txn* txn, const std::string& database, const std::string& key) {
  // `v` starts out empty so that a missing key, besides failing the expectation, returns an empty
  // string.
  MDB_val k{key.size(), const_cast<char*>(key.data())}, v{};
  EXPECT_EQ(mdb_get(txn, OpenDatabase(txn, database), &k, &v), 0) << database;
  return std::string(static_cast<const char*>(v.mv_data), v.mv_size);
}

std::vector<std::pair<std::string, std::string>> Entries(MDB_txn* txn, const std::string& database) {
  std::vector<std::pair<std::string, std::string>> entries;
  MDB_cursor* cursor = nullptr;
  EXPECT_EQ(mdb_cursor_open(txn, OpenDatabase(txn, database), &cursor), 0) << database;
  if (cursor == nullptr) return entries;
  MDB_val k, v;
  // MDB_NOTFOUND ends the loop after the last entry, or at once in an empty sub-database. A key
  // with several values appears once for each.
  for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
    entries.emplace_back(std::string(static_cast<char*>(k.mv_data), k.mv_size),
                         std::string(static_cast<char*>(v.mv_data), v.mv_size));
  }
  mdb_cursor_close(cursor);
  return entries;
}

std::string AddressKey(uint32_t address) {
  // Address 258 becomes the bytes 0, 0, 1, 2. With the high byte first, LMDB's default bytewise
  // order is also numeric order.
  return std::string{static_cast<char>(address >> 24), static_cast<char>(address >> 16),
                     static_cast<char>(address >> 8), static_cast<char>(address)};
}

std::string PlainEnvelope(uint32_t address, const std::string& record) {
  std::string stored;
  EXPECT_TRUE(engine::WrapPlainRecord(address, record.data(), record.size(), stored));
  return stored;
}

}  // namespace corvane::tool_test
