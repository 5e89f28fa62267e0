// Files that survive their surroundings: processes that die while reading,
// files cut short or damaged, full file systems, things that are not data
// files under a data file's name, exhausted descriptors, missing
// permissions, read-only directories and the longest names.
#include <fcntl.h>
#include <lmdb.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>

#include "child_process.h"
#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

constexpr int32_t kIoError = 2;
constexpr int32_t kFileNameBad = 11;
constexpr int32_t kFileNotFound = 12;
constexpr int32_t kDiskFull = 18;
constexpr int32_t kNotOurFile = 30;
constexpr int32_t kAccessDenied = 46;
constexpr int32_t kFileAlreadyExists = 59;
constexpr int32_t kFileTableFull = 86;
constexpr int32_t kPermissionError = 94;
constexpr uint16_t kVariableLength = file_spec::kFlagVariableLength;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A record of `length` bytes: its number, then a text that names it, then
// filler that is the same for every record.
Bytes Numbered(int32_t number, size_t length) {
  Bytes out(length, '.');
  StoreU32(out.data(), 0, static_cast<uint32_t>(number));
  const std::string text = "PAYLOAD-" + std::to_string(100000 + number);
  std::memcpy(out.data() + 4, text.data(), std::min(text.size(), length - 4));
  return out;
}

bool NameExists(const std::string& path) {
  struct stat facts;
  return lstat(path.c_str(), &facts) == 0;
}

// Where the stored bytes of the record at `address` lie in the file, found
// without the engine: LMDB maps the file page-aligned, and each page (the
// first of a run of overflow pages too) starts with its page number.
size_t RecordOffset(const std::string& path, uint32_t address) {
  MDB_env* env = nullptr;
  size_t offset = 0;
  if (mdb_env_create(&env) != 0) return 0;
  mdb_env_set_maxdbs(env, 8);
  MDB_txn* txn = nullptr;
  MDB_dbi records;
  uint8_t key[4] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                    static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
  MDB_val k{4, key}, v;
  if (mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_RDONLY | MDB_NOLOCK, 0) == 0 &&
      mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) == 0 && mdb_dbi_open(txn, "records", 0, &records) == 0 &&
      mdb_get(txn, records, &k, &v) == 0) {
    const auto at = reinterpret_cast<uintptr_t>(v.mv_data);
    const uintptr_t pageStart = at & ~uintptr_t{4095};
    uint64_t page = 0;
    std::memcpy(&page, reinterpret_cast<const void*>(pageStart), sizeof page);
    offset = static_cast<size_t>(page * 4096 + (at - pageStart));
  }
  if (txn != nullptr) mdb_txn_abort(txn);
  mdb_env_close(env);
  return offset;
}

class Surroundings : public Engine {
 protected:
  int32_t DeleteFile(const std::string& name) {
    char key[255] = {};
    std::strncpy(key, name.c_str(), 254);
    return Call(op::kCreate, nullptr, nullptr, nullptr, key, op::kDeleteKeyNumber, client_);
  }
  int32_t RenameFile(const std::string& present, const std::string& next) {
    std::string from = present;
    char key[255] = {};
    std::strncpy(key, next.c_str(), 254);
    uint32_t length = static_cast<uint32_t>(from.size() + 1);
    return Call(op::kCreate, nullptr, from.data(), &length, key, op::kRenameKeyNumber, client_);
  }
  int32_t SetDirectory(const std::string& directory) {
    char key[255] = {};
    std::strncpy(key, directory.c_str(), 254);
    return Call(op::kSetDirectory, nullptr, nullptr, nullptr, key, op::kDefaultDriveKeyNumber, client_);
  }

  // A variable-length file with a unique integer index: records 1..count of
  // 64 bytes, and one of 20,000 bytes (number 1000, on overflow pages).
  // The bytes of the file's pages in use, by LMDB's own account.
  static size_t PagesInUse(const std::string& path) {
    MDB_env* env = nullptr;
    size_t used = 0;
    if (mdb_env_create(&env) == 0 && mdb_env_set_maxdbs(env, 8) == 0 &&
        mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_RDONLY | MDB_NOLOCK, 0644) == 0) {
      MDB_envinfo info;
      MDB_stat stat;
      if (mdb_env_info(env, &info) == 0 && mdb_env_stat(env, &stat) == 0) {
        used = (info.me_last_pgno + 1) * static_cast<size_t>(stat.ms_psize);
      }
    }
    mdb_env_close(env);
    return used;
  }

  void MakeFile(const std::string& path, int count) {
    ASSERT_EQ(Create(path, CreateRequest(16, {{1, 4, 0, kInteger}}, kVariableLength)), 0);
    File file;
    ASSERT_EQ(Open(file, path), 0);
    for (int n = 1; n <= count; ++n) ASSERT_EQ(Insert(file, Numbered(n, 64)), 0);
    ASSERT_EQ(Insert(file, Numbered(1000, 20000)), 0);
    ASSERT_EQ(Close(file), 0);
  }

  // Reads every record along the index and in address order: each comes
  // back exactly as written, or the walk ends with a status. Answers the
  // statuses met (0 for a record read whole).
  std::set<int32_t> WalkChecked(File& file, int count) {
    std::set<int32_t> met;
    auto check = [&](const Reply& reply) {
      met.insert(reply.status);
      if (reply.status != 0) return false;
      const int32_t number = NumberOf(reply.data);
      const size_t length = number == 1000 ? 20000 : 64;
      EXPECT_TRUE((number >= 1 && number <= count) || number == 1000) << number;
      EXPECT_EQ(reply.data, Numbered(number, length)) << "wrong bytes returned as record " << number;
      return true;
    };
    for (int32_t first : {op::kGetFirst, op::kStepFirst}) {
      const int32_t next = first == op::kGetFirst ? op::kGetNext : op::kStepNext;
      int steps = 0;
      for (Reply r = Get(file, first, 0, nullptr, 32768); check(r) && steps < 2 * count;
           r = Get(file, next, 0, nullptr, 32768)) {
        ++steps;
      }
    }
    for (int n : {1, count / 2, count, 1000}) {
      const Bytes key = IntegerKey(n);
      check(Get(file, op::kGetEqual, 0, &key, 32768));
    }
    return met;
  }
};

// Dead readers: an observer keeps the file open while 2,000 processes open
// it, read and are killed. Their reader slots are reclaimed (the file stays
// openable past LMDB's 1,024 slots), and their snapshots do not keep the
// observer's freed pages from being reused.
TEST_F(Surroundings, DeadReadersLeaveTheFileOpenableAndItsFreedPagesReusable) {
  const std::string path = Path("shared.dat");
  ASSERT_EQ(Create(path, CreateRequest(2000, {})), 0);
  {
    File seed;
    ASSERT_EQ(Open(seed, path), 0);
    ASSERT_EQ(Insert(seed, Numbered(1, 2000)), 0);
    ASSERT_EQ(Close(seed), 0);
  }
  int commands[2], replies[2];
  ASSERT_EQ(pipe(commands), 0);
  ASSERT_EQ(pipe(replies), 0);
  std::fflush(nullptr);
  const pid_t observer = fork();
  if (observer == 0) {
    // Holds the file open throughout; when told, inserts and deletes a
    // record 300 times and reports how much the file grew.
    File file;
    file.client = MakeClient(7);
    char byte = Open(file, path) == 0 ? 'o' : 'x';
    if (write(replies[1], &byte, 1) != 1 || read(commands[0], &byte, 1) != 1) _exit(1);
    struct stat before, after;
    stat(path.c_str(), &before);
    sleep(1);  // past the interval after which a writer reclaims dead readers' slots
    bool written = true;
    for (int round = 0; round < 300 && written; ++round) {
      written = Insert(file, Numbered(2 + round, 2000)) == 0 && Delete(file) == 0;
    }
    stat(path.c_str(), &after);
    const int64_t grown = written ? after.st_size - before.st_size : -1;
    if (write(replies[1], &grown, sizeof grown) != sizeof grown) _exit(1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(replies[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'o');

  // Readers in rounds of 25: each opens, reads (keeping its snapshot),
  // reports and waits to be killed.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  constexpr int kReaders = 2000;
  constexpr int kRound = 25;
  int failed = 0;
  for (int started = 0; started < kReaders; started += kRound) {
    std::vector<pid_t> round;
    for (int i = 0; i < kRound; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        File file;
        file.client = MakeClient(8);
        const char report =
            Open(file, path) == 0 && Get(file, op::kStepFirst, 0, nullptr, 4096).status == 0 ? 'r' : 'f';
        if (write(ready[1], &report, 1) != 1) _exit(1);
        pause();
        _exit(0);
      }
      ASSERT_GT(pid, 0);
      round.push_back(pid);
    }
    for (int i = 0; i < kRound; ++i) {
      struct pollfd wait {
        ready[0], POLLIN, 0
      };
      ASSERT_EQ(poll(&wait, 1, 20000), 1) << "a reader did not report";
      char report = 0;
      ASSERT_EQ(read(ready[0], &report, 1), 1);
      if (report != 'r') ++failed;
    }
    for (pid_t pid : round) kill(pid, SIGKILL);
    for (pid_t pid : round) waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(failed, 0) << "readers that could not open or read the file";

  byte = 'w';
  ASSERT_EQ(write(commands[1], &byte, 1), 1);
  int64_t grown = -1;
  ASSERT_EQ(read(replies[0], &grown, sizeof grown), static_cast<ssize_t>(sizeof grown));
  int status = 0;
  waitpid(observer, &status, 0);
  ASSERT_GE(grown, 0) << "the observer's writes failed";
  // 300 writes of a page each would grow the file by more than a megabyte
  // if no freed page could be reused.
  EXPECT_LT(grown, 256 * 1024);
  for (int descriptor : {commands[0], commands[1], replies[0], replies[1], ready[0], ready[1]}) close(descriptor);
}

// A file cut short answers a status at open, whatever the length: 30 when
// too little is left to tell it from any other file, else 2.
TEST_F(Surroundings, AFileCutShortAnswersAStatusAtOpen) {
  const std::string path = Path("whole.dat");
  MakeFile(path, 200);
  // The file as far as its pages go: the engine writes zeros ahead of them.
  const std::string whole = ReadAll(path).substr(0, PagesInUse(path));
  ASSERT_GT(whole.size(), 8 * 4096u);
  struct Cut {
    size_t length;
    int32_t status;
  };
  for (const Cut cut : {Cut{0, kNotOurFile}, Cut{16, kNotOurFile}, Cut{100, kIoError}, Cut{4096, kIoError},
                        Cut{8191, kIoError}, Cut{8192, kIoError}, Cut{8193, kIoError}, Cut{whole.size() / 2, kIoError},
                        Cut{whole.size() - 4096, kIoError}, Cut{whole.size() - 1, kIoError}}) {
    SCOPED_TRACE(cut.length);
    const std::string copy = Path("cut.dat");
    WriteAll(copy, whole.substr(0, cut.length));
    File file;
    EXPECT_EQ(Open(file, copy), cut.status);
    std::filesystem::remove(copy);
  }
  File file;
  ASSERT_EQ(Open(file, path), 0);
  EXPECT_EQ(WalkChecked(file, 200), std::set<int32_t>({0, 9}));
}

// Damaged bytes of a small file: each kind of damage gives a status (at
// open or on the records it touches), never wrong bytes as a record and
// never a signal.
TEST_F(Surroundings, DamagedBytesAnswerAStatusInsteadOfWrongRecords) {
  const std::string path = Path("whole.dat");
  constexpr int kCount = 40;
  MakeFile(path, kCount);
  const std::string whole = ReadAll(path);
  const size_t page = 4096;
  const size_t small = RecordOffset(path, 7);                     // inline in a leaf page
  const size_t large = RecordOffset(path, kCount + 1);            // on overflow pages
  ASSERT_EQ(whole.compare(small + 12, 14, "PAYLOAD-100007"), 0);  // after the checksum and the number
  ASSERT_EQ(whole.compare(large + 12, 14, "PAYLOAD-101000"), 0);
  struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    bool opens;  // false: the open itself answers a status
  };
  const std::vector<Damage> damages = {
      {"a byte of a record flipped", [&](std::string& b) { b[small + 30] ^= 0x01; }, true},
      {"a byte of a record's checksum flipped", [&](std::string& b) { b[small + 2] ^= 0x40; }, true},
      {"a byte of a long record flipped", [&](std::string& b) { b[large + 9000] ^= static_cast<char>(0x80); }, true},
      {"a record's leaf page zeroed", [&](std::string& b) { std::fill_n(b.begin() + small / page * page, page, '\0'); },
       true},
      {"the first meta page zeroed", [&](std::string& b) { std::fill_n(b.begin(), page, '\0'); }, false},
      {"the first meta page's header replaced", [&](std::string& b) { std::fill_n(b.begin() + 16, 32, '\x5A'); },
       false},
      {"the second meta page's last page number raised",
       [&](std::string& b) {
         b[page + 136 + 4] = '\x01';  // 2^32 pages
         b[page + 144] = '\x7F';      // and the newer of the two
       },
       false},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::string bytes = whole;
    damage.apply(bytes);
    const std::string copy = Path("damaged.dat");
    WriteAll(copy, bytes);
    std::filesystem::remove(copy + "-lock");
    File file;
    const int32_t opened = Open(file, copy);
    if (!damage.opens) {
      EXPECT_EQ(opened, kIoError);
    } else {
      ASSERT_EQ(opened, 0);
      const std::set<int32_t> met = WalkChecked(file, kCount);
      EXPECT_TRUE(met.count(kIoError) == 1) << "the damage went unnoticed";
      for (int32_t status : met) EXPECT_TRUE(status == 0 || status == 9 || status == kIoError) << status;
      EXPECT_EQ(Close(file), 0);
    }
    std::filesystem::remove(copy);
  }
}

// A tiny file system (mounted in a private mount namespace where the test
// may), else a file size limit: creation and writes answer 18 and leave
// the files as they were.
TEST_F(Surroundings, AFullFileSystemAnswersDiskFullAndLeavesFilesWhole) {
  const std::string small = Path("small");
  ASSERT_TRUE(std::filesystem::create_directory(small));
  const int result = RunInChild([&]() -> int {
    bool mounted = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", small.c_str(), "tmpfs", 0, "size=512k") == 0;
    if (!mounted) {
      // A file may grow to 256 KiB: beyond it writes fail as on a full disk.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        256 * 1024, 256 * 1024
      };
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    }
    bool ok = true;
    const std::string path = small + "/f.dat";
    if (mounted) WriteAll(small + "/reserve", std::string(128 * 1024, 'r'));  // room to give back at the end
    ok &= CHILD_EXPECT(Create(path, CreateRequest(16, {{1, 4, 0, kInteger}}, kVariableLength)) == 0);
    File file;
    ok &= CHILD_EXPECT(Open(file, path) == 0);
    // Fill the file system (or the file) with records until it refuses.
    int inserted = 0;
    int32_t refused = 0;
    for (int n = 1; n < 100000 && refused == 0; ++n) {
      refused = Insert(file, Numbered(n, 3000));
      if (refused == 0) ++inserted;
    }
    ok &= CHILD_EXPECT(refused == kDiskFull);
    ok &= CHILD_EXPECT(inserted > 10);
    ok &= CHILD_EXPECT(Insert(file, Numbered(inserted + 1, 3000)) == kDiskFull);
    ok &= CHILD_EXPECT(Close(file) == 0);
    // What was inserted is there, whole, and nothing else.
    ok &= CHILD_EXPECT(Open(file, path) == 0);
    int seen = 0;
    for (Reply r = Get(file, op::kGetFirst, 0, nullptr, 4096); r.status == 0;
         r = Get(file, op::kGetNext, 0, nullptr, 4096)) {
      ++seen;
      ok &= CHILD_EXPECT(r.data == Numbered(seen, 3000));
    }
    ok &= CHILD_EXPECT(seen == inserted);
    ok &= CHILD_EXPECT(Close(file) == 0);
    if (mounted) {
      // The lock file must be made again (on a full file system), and a
      // creation has no room either: each answers 18 and leaves nothing.
      std::filesystem::remove(path + "-lock");
      const std::string block(4096, 'f');
      int filler = open((small + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
      while (write(filler, block.data(), block.size()) > 0) {
      }
      close(filler);
      ok &= CHILD_EXPECT(Create(small + "/g.dat", CreateRequest(16, {})) == kDiskFull);
      ok &= CHILD_EXPECT(!NameExists(small + "/g.dat") && !NameExists(small + "/g.dat-new"));
      ok &= CHILD_EXPECT(Open(file, path) == kDiskFull);
      ok &= CHILD_EXPECT(!NameExists(path + "-lock"));
      std::filesystem::remove(small + "/filler");
      std::filesystem::remove(small + "/reserve");
      ok &= CHILD_EXPECT(Open(file, path) == 0);
      ok &= CHILD_EXPECT(Insert(file, Numbered(inserted + 1, 3000)) == 0);
      ok &= CHILD_EXPECT(Close(file) == 0);
    } else {
      ok &= CHILD_EXPECT(Create(small + "/g.dat", CreateRequest(16, {}, 0)) == 0);  // small enough
    }
    Call(op::kStop, nullptr, nullptr, nullptr, nullptr, 0, client_);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}

// Things that are not data files under a data file's name: open, create,
// delete and rename answer at once (never waiting on a FIFO) and leave them
// as they are.
TEST_F(Surroundings, OnlyDataFilesAreOpenedCreatedOverDeletedOrRenamed) {
  alarm(60);  // a request that blocks ends the test
  const std::string fifo = Path("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = Path("directory.dat");
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  const std::string text = Path("text.dat");
  WriteAll(text, std::string(20000, 't'));
  std::string device = Path("device.dat");
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);  // reaches a device all the same
  }
  ASSERT_EQ(Create(Path("real.dat"), CreateRequest(16, {})), 0);
  for (const std::string& name : {fifo, directory, text, device}) {
    SCOPED_TRACE(name);
    File file;
    EXPECT_EQ(Open(file, name), kNotOurFile);
    EXPECT_EQ(Create(name, CreateRequest(16, {}), -1), kFileAlreadyExists);
    EXPECT_EQ(Create(name, CreateRequest(16, {}), 0), kNotOurFile);
    EXPECT_EQ(DeleteFile(name), kNotOurFile);
    EXPECT_EQ(RenameFile(name, Path("moved.dat")), kNotOurFile);
    EXPECT_EQ(RenameFile(Path("real.dat"), name), kFileAlreadyExists);  // a data file is not renamed over one
    EXPECT_TRUE(NameExists(name));
    EXPECT_FALSE(NameExists(Path("moved.dat")));
  }
  EXPECT_EQ(ReadAll(text), std::string(20000, 't'));
  struct stat facts;
  ASSERT_EQ(lstat(fifo.c_str(), &facts), 0);
  EXPECT_TRUE(S_ISFIFO(facts.st_mode));
  alarm(0);
}

// A data file's companion files are not data files: they are not opened,
// deleted, renamed or created as such, and no data file takes a name that
// is one of them.
TEST_F(Surroundings, CompanionFilesAreNotDataFiles) {
  const std::string path = Path("open.dat");
  ASSERT_EQ(Create(path, CreateRequest(16, {})), 0);
  File file;
  ASSERT_EQ(Open(file, path), 0);
  for (const char* suffix : {"-lock", "-locks"}) {
    const std::string companion = path + suffix;
    SCOPED_TRACE(companion);
    ASSERT_TRUE(NameExists(companion));
    File other;
    EXPECT_EQ(Open(other, companion), kNotOurFile);
    EXPECT_EQ(DeleteFile(companion), kNotOurFile);
    EXPECT_EQ(RenameFile(companion, Path("moved.dat")), kNotOurFile);
    EXPECT_EQ(Create(companion, CreateRequest(16, {}), 0), kFileNameBad);
    EXPECT_TRUE(NameExists(companion));
  }
  ASSERT_EQ(Close(file), 0);
  // Nor may a new data file take a companion's name.
  EXPECT_EQ(Create(path + "-new", CreateRequest(16, {})), kFileNameBad);
}

// Statuses that say what happened: no descriptor left, no permission, no
// such file, not ours.
TEST_F(Surroundings, OpenStatusesSayWhatHappened) {
  const std::string path = Path("good.dat");
  ASSERT_EQ(Create(path, CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  File file;
  EXPECT_EQ(Open(file, Path("missing.dat")), kFileNotFound);
  WriteAll(Path("text.dat"), "not a data file");
  EXPECT_EQ(Open(file, Path("text.dat")), kNotOurFile);

  // The same requests once with descriptors to spare: the undefined
  // behaviour sanitizer checks a dynamic type once, and needs a descriptor
  // (a pipe) to do so.
  ASSERT_EQ(Open(file, path), 0);
  ASSERT_EQ(Close(file), 0);
  ASSERT_EQ(Create(Path("spare.dat"), CreateRequest(16, {})), 0);

  // Every descriptor taken, then all but one, two, ...: the open answers 86
  // or opens, never "not a data file".
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t kept = limit.rlim_cur;
  limit.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::vector<int> taken;
  for (int descriptor; (descriptor = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(descriptor);
  // No test macro runs while descriptors are exhausted (reporting needs some).
  std::vector<std::pair<int32_t, int32_t>> answers;  // open, create
  bool opened = false;
  for (int freed = 0; freed < 8 && !opened; ++freed) {
    const int32_t status = Open(file, path);
    const int32_t created = Create(Path("new.dat"), CreateRequest(16, {}));
    answers.emplace_back(status, created);
    opened = status == 0;
    close(taken.back());
    taken.pop_back();
  }
  for (int descriptor : taken) close(descriptor);
  limit.rlim_cur = kept;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  for (const auto& [status, created] : answers) {
    EXPECT_TRUE(status == 0 || status == kFileTableFull) << status;
    EXPECT_TRUE(created == 0 || created == kFileTableFull || created == kFileAlreadyExists) << created;
  }
  EXPECT_TRUE(opened);
  EXPECT_FALSE(NameExists(Path("new.dat-new")));
  if (opened) {
    ASSERT_EQ(Insert(file, Record(1, "after")), 0);
    ASSERT_EQ(Close(file), 0);
  }

  // Without permission to read (a user other than the file's owner).
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(chmod(directory_.c_str(), 0755), 0);
  const int result = RunInChild([&]() -> int {
    if (getuid() == 0 && setuid(65534) != 0) return 2;
    File denied;
    return CHILD_EXPECT(Open(denied, path) == kPermissionError) ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}

// A read-only directory (a user that may read the file but write neither it
// nor its directory): the file opens for reading without a lock file.
TEST_F(Surroundings, AReadOnlyDirectoryOpensForReading) {
  const std::string path = Path("shelf.dat");
  ASSERT_EQ(Create(path, CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  File file;
  ASSERT_EQ(Open(file, path), 0);
  for (int n = 1; n <= 5; ++n) ASSERT_EQ(Insert(file, Record(n, "shelved")), 0);
  ASSERT_EQ(Close(file), 0);
  for (const char* suffix : {"-lock", "-locks"}) std::filesystem::remove(path + suffix);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(chmod(directory_.c_str(), 0755), 0);
  const int result = RunInChild([&]() -> int {
    if (getuid() == 0 && setuid(65534) != 0) return 2;
    bool ok = true;
    for (int32_t mode : {-2, 0}) {  // read-only, and normal: either reads
      File reader;
      ok &= CHILD_EXPECT(Open(reader, path, mode) == 0);
      int seen = 0;
      for (Reply r = Get(reader, op::kGetFirst, 0); r.status == 0; r = Get(reader, op::kGetNext, 0)) ++seen;
      ok &= CHILD_EXPECT(seen == 5);
      ok &= CHILD_EXPECT(Insert(reader, Record(9, "no")) == kAccessDenied);
      ok &= CHILD_EXPECT(Close(reader) == 0);
    }
    Call(op::kStop, nullptr, nullptr, nullptr, nullptr, 0, client_);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(NameExists(path + "-lock"));
}

// LMDB's lock file has every block it will write to, so a full file system
// cannot fault the first write of a reader slot.
TEST_F(Surroundings, TheLockFileIsFullyAllocated) {
  const std::string path = Path("f.dat");
  ASSERT_EQ(Create(path, CreateRequest(16, {})), 0);
  File file;
  ASSERT_EQ(Open(file, path), 0);
  struct stat facts;
  ASSERT_EQ(stat((path + "-lock").c_str(), &facts), 0);
  EXPECT_GE(facts.st_blocks * 512, facts.st_size);
  EXPECT_EQ(facts.st_size, 128 + 1024 * 64);  // LMDB did not need to extend it
  ASSERT_EQ(Close(file), 0);
}

// Names up to the file system's limit work, their companion files included
// (a name of at most 254 bytes travels in the key buffer: relative to the
// client's directory, that is the whole name): create, open from two
// handles, write, rename and delete, and nothing is left behind.
TEST_F(Surroundings, NamesUpToTheFileSystemsLimitWork) {
  ASSERT_EQ(SetDirectory(directory_), 0);
  for (size_t length : {size_t{249}, size_t{250}, size_t{254}}) {
    SCOPED_TRACE(length);
    const std::string leaf(length, 'n');
    ASSERT_EQ(Create(leaf, CreateRequest(16, {})), 0);
    File file;
    file.client = client_;
    ASSERT_EQ(Open(file, leaf), 0);
    ASSERT_EQ(Insert(file, Record(1, "long")), 0);
    File second;
    second.client = client_;
    ASSERT_EQ(Open(second, leaf), 0);
    EXPECT_EQ(NumberOf(Get(second, op::kStepFirst, 0).data), 1);
    ASSERT_EQ(Close(second), 0);
    ASSERT_EQ(Close(file), 0);
    const std::string moved(length, 'm');
    ASSERT_EQ(RenameFile(leaf, moved), 0);
    ASSERT_EQ(Open(file, moved), 0);
    EXPECT_EQ(NumberOf(Get(file, op::kStepFirst, 0).data), 1);
    ASSERT_EQ(Close(file), 0);
    ASSERT_EQ(DeleteFile(moved), 0);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) left.push_back(entry.path().filename());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

}  // namespace
}  // namespace engine_test
