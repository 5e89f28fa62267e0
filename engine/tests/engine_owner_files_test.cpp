// Owners that protect what they promise, on real files: no plaintext left
// in the file after an encrypting owner is set, no key left after it is
// removed; owned files changed as a whole only with the owner's name;
// companion files never reached through links; sealed records bound to
// address, file and version; read-only handles without locks; names
// resolved as the kernel resolves them.
#include <fcntl.h>
#include <lmdb.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "engine_harness.h"
#include "owners/owner_protection.h"

namespace engine_test {
namespace {

using namespace corvane;
using corvane::engine::OwnerProtection;
using corvane::engine::ParseOwnerProtection;

constexpr int32_t kIoError = 2;
constexpr int32_t kFileNameBad = 11;
constexpr int32_t kAccessDenied = 46;
constexpr int32_t kInvalidOwner = 51;
constexpr int32_t kFileInUse = 85;
constexpr uint16_t kVariableLength = file_spec::kFlagVariableLength;
constexpr char kOwner[] = "the owner's name";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A record: its number, then a marker text that appears nowhere else, then
// `length` bytes in all.
Bytes Marked(int32_t number, const std::string& marker, size_t length = 48) {
  Bytes out(length, 0);
  StoreU32(out.data(), 0, static_cast<uint32_t>(number));
  std::memcpy(out.data() + 4, marker.data(), std::min(marker.size(), length - 4));
  for (size_t i = 4 + marker.size(); i < length; ++i) out[i] = static_cast<uint8_t>('a' + (i * 7 + number) % 26);
  return out;
}

// Direct access to a file's LMDB databases, with the engine's handles closed.
class RawFile {
 public:
  explicit RawFile(const std::string& path) {
    mdb_env_create(&env_);
    mdb_env_set_maxdbs(env_, 128);
    ok_ = mdb_env_open(env_, path.c_str(), MDB_NOSUBDIR | MDB_NOLOCK, 0644) == 0 &&
          mdb_txn_begin(env_, nullptr, 0, &txn_) == 0;
  }
  ~RawFile() {
    if (txn_ != nullptr) mdb_txn_abort(txn_);
    mdb_env_close(env_);
  }
  bool ok() const { return ok_; }
  Bytes Get(const char* database, const Bytes& key) {
    MDB_dbi dbi;
    MDB_val k{key.size(), const_cast<uint8_t*>(key.data())}, v;
    if (mdb_dbi_open(txn_, database, 0, &dbi) != 0 || mdb_get(txn_, dbi, &k, &v) != 0) return {};
    return Bytes(static_cast<uint8_t*>(v.mv_data), static_cast<uint8_t*>(v.mv_data) + v.mv_size);
  }
  bool Put(const char* database, const Bytes& key, const Bytes& value, bool create = false) {
    MDB_dbi dbi;
    MDB_val k{key.size(), const_cast<uint8_t*>(key.data())}, v{value.size(), const_cast<uint8_t*>(value.data())};
    return mdb_dbi_open(txn_, database, create ? MDB_CREATE : 0, &dbi) == 0 && mdb_put(txn_, dbi, &k, &v, 0) == 0;
  }
  bool Commit() {
    const bool done = mdb_txn_commit(txn_) == 0;
    txn_ = nullptr;
    return done;
  }

 private:
  MDB_env* env_ = nullptr;
  MDB_txn* txn_ = nullptr;
  bool ok_ = false;
};

Bytes Address(uint32_t address) {
  return {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
          static_cast<uint8_t>(address)};
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

class OwnerFiles : public Engine {
 protected:
  int32_t OpenNamed(File& file, const std::string& path, const char* owner, int32_t mode = 0) {
    std::memset(file.key, 0, sizeof file.key);
    std::strncpy(reinterpret_cast<char*>(file.key), path.c_str(), 254);
    std::string name = owner != nullptr ? owner : "";
    uint32_t length = owner != nullptr ? static_cast<uint32_t>(name.size() + 1) : 0;
    return Call(op::kOpen, file.position, owner != nullptr ? name.data() : nullptr, &length, file.key, mode,
                file.client);
  }
  int32_t SetOwner(File& file, int32_t mode, const std::string& name = kOwner) {
    std::string data = name;
    uint32_t length = static_cast<uint32_t>(data.size() + 1);
    uint8_t second[255] = {};
    return Call(op::kSetOwnerLongName, file.position, data.data(), &length, second, mode - 1, file.client);
  }
  int32_t ClearOwner(File& file) {
    return Call(op::kClearOwner, file.position, nullptr, nullptr, nullptr, 0, file.client);
  }
  int32_t DeleteFile(const std::string& name, const Client& client) {
    char key[255] = {};
    std::strncpy(key, name.c_str(), 254);
    return Call(op::kCreate, nullptr, nullptr, nullptr, key, op::kDeleteKeyNumber, client);
  }
  int32_t RenameFile(const std::string& present, const std::string& next, const Client& client) {
    std::string from = present;
    char key[255] = {};
    std::strncpy(key, next.c_str(), 254);
    uint32_t length = static_cast<uint32_t>(from.size() + 1);
    return Call(op::kCreate, nullptr, from.data(), &length, key, op::kRenameKeyNumber, client);
  }
  int32_t CreateOver(const std::string& name, const Client& client) {
    Bytes request = CreateRequest(48, {{1, 4, key_spec::kFlagModifiable, kInteger}}, kVariableLength);
    char key[255] = {};
    std::strncpy(key, name.c_str(), 254);
    uint32_t length = static_cast<uint32_t>(request.size());
    return Call(op::kCreate, nullptr, request.data(), &length, key, 0, client);
  }
  Reply Direct(File& file, uint32_t address) {
    Reply reply;
    reply.data.assign(65536, 0);
    StoreU32(reply.data.data(), 0, address);
    uint32_t length = static_cast<uint32_t>(reply.data.size());
    reply.status = Call(op::kGetDirect, file.position, reply.data.data(), &length, file.key, -1, file.client);
    reply.data.resize(reply.status == 0 ? length : 0);
    return reply;
  }

  // Every file in the directory, the data file's companions included, as
  // one string of bytes.
  std::string EveryFileBytes() {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      if (entry.is_regular_file()) all += ReadAll(entry.path());
    }
    return all;
  }

  void MakeOwnerFile(const std::string& path) {
    ASSERT_EQ(Create(path, CreateRequest(48, {{1, 4, key_spec::kFlagModifiable, kInteger}}, kVariableLength)), 0);
  }
};

// After an encrypting owner is set, no record's bytes (of any version it
// had, and of deleted records) are anywhere in the file or its companions;
// after the owner is removed, no key material is. The setting handle holds
// a snapshot from before, as it would after any retrieval.
TEST_F(OwnerFiles, OwnerChangesLeaveNoPlaintextAndNoKeyBehind) {
  struct Kind {
    const char* name;
    int records;
    int updates;    // writes of each record after its insert
    int deleted;    // records deleted (every other one from the first)
    size_t length;  // record length
  };
  const Kind kinds[] = {{"fresh", 6, 0, 0, 48},
                        {"updated", 6, 3, 0, 48},
                        {"deleted", 10, 1, 5, 48},
                        {"large", 400, 1, 20, 48},
                        {"long records", 4, 1, 1, 40000}};
  for (int32_t mode : {3, 4}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + " mode " + std::to_string(mode));
      const std::string path = Path(std::string("f") + std::to_string(mode) + kind.name + ".dat");
      MakeOwnerFile(path);
      File file;
      ASSERT_EQ(OpenNamed(file, path, nullptr), 0);
      std::vector<std::string> markers;
      std::map<int32_t, Bytes> live;
      for (int n = 1; n <= kind.records; ++n) {
        for (int version = 0; version <= kind.updates; ++version) {
          const std::string marker = "PLAIN" + std::to_string(mode) + "-" + std::to_string(n) + "-" +
                                     std::to_string(version) + "-" + kind.name;
          markers.push_back(marker);
          const Bytes record = Marked(n, marker, kind.length);
          if (version == 0) {
            ASSERT_EQ(Insert(file, record), 0);
          } else {
            const Bytes key = IntegerKey(n);
            ASSERT_EQ(Get(file, op::kGetEqual, 0, &key, 65536).status, 0);
            ASSERT_EQ(Update(file, record), 0);
          }
          live[n] = record;
        }
      }
      for (int n = 1, gone = 0; gone < kind.deleted; n += 2, ++gone) {
        const Bytes key = IntegerKey(n);
        ASSERT_EQ(Get(file, op::kGetEqual, 0, &key, 65536).status, 0);
        ASSERT_EQ(Delete(file), 0);
        live.erase(n);
      }
      ASSERT_EQ(Get(file, op::kGetFirst, 0, nullptr, 65536).status, 0);  // keeps a snapshot
      ASSERT_NE(EveryFileBytes().find(markers.back()), std::string::npos);

      ASSERT_EQ(SetOwner(file, mode), 0);
      const std::string sealed = EveryFileBytes();
      for (const std::string& marker : markers) EXPECT_EQ(sealed.find(marker), std::string::npos) << marker;
      // The setting handle reads on, in plain bytes.
      size_t seen = 0;
      for (Reply r = Get(file, op::kGetFirst, 0, nullptr, 65536); r.status == 0;
           r = Get(file, op::kGetNext, 0, nullptr, 65536)) {
        EXPECT_EQ(r.data, live[NumberOf(r.data)]);
        ++seen;
      }
      EXPECT_EQ(seen, live.size());
      ASSERT_EQ(Close(file), 0);

      // The key material the owner kept: the key salt, and for mode 4 the key.
      OwnerProtection protection;
      {
        RawFile raw(path);
        ASSERT_TRUE(raw.ok());
        const Bytes owner = raw.Get("meta", Text("owner"));
        ASSERT_TRUE(ParseOwnerProtection(owner.data(), owner.size(), protection));
      }
      ASSERT_EQ(OpenNamed(file, path, kOwner), 0);
      ASSERT_EQ(Get(file, op::kGetLast, 0, nullptr, 65536).status, 0);
      ASSERT_EQ(ClearOwner(file), 0);
      const std::string plain = EveryFileBytes();
      auto holds = [&](const uint8_t* bytes, size_t size) {
        return plain.find(std::string(reinterpret_cast<const char*>(bytes), size)) != std::string::npos;
      };
      EXPECT_FALSE(holds(protection.keySalt.data(), protection.keySalt.size()));
      if (mode == 4) {
        EXPECT_FALSE(holds(protection.storedKey.data(), protection.storedKey.size()));
      }
      EXPECT_FALSE(holds(reinterpret_cast<const uint8_t*>(protection.verifier.data()), protection.verifier.size()));
      seen = 0;
      for (Reply r = Get(file, op::kStepFirst, 0, nullptr, 65536); r.status == 0;
           r = Get(file, op::kStepNext, 0, nullptr, 65536)) {
        EXPECT_EQ(r.data, live[NumberOf(r.data)]);
        ++seen;
      }
      EXPECT_EQ(seen, live.size());
      ASSERT_EQ(Close(file), 0);
      ASSERT_EQ(DeleteFile(path, client_), 0);
    }
  }
}

// The rewrite copies what it does not know as it is: metadata keys and
// sub-databases it has no name for come along unchanged.
TEST_F(OwnerFiles, AnOwnerRewriteKeepsEveryMetadataKeyAndDatabase) {
  const std::string path = Path("f.dat");
  MakeOwnerFile(path);
  {
    RawFile raw(path);
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.Put("meta", Text("someone-else's key"), Text("kept as it is")));
    ASSERT_TRUE(raw.Put("journal", Text("entry"), Text("a value"), true));
    ASSERT_TRUE(raw.Commit());
  }
  File file;
  ASSERT_EQ(OpenNamed(file, path, nullptr), 0);
  ASSERT_EQ(Insert(file, Marked(1, "one")), 0);
  ASSERT_EQ(SetOwner(file, 3), 0);
  ASSERT_EQ(Close(file), 0);
  RawFile raw(path);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw.Get("meta", Text("someone-else's key")), Text("kept as it is"));
  EXPECT_EQ(raw.Get("journal", Text("entry")), Text("a value"));
  EXPECT_EQ(raw.Get("meta", Text("format")), (Bytes{4, 0, 0, 0}));  // the copy takes the latest format
}

// Without the owner's name a client may not delete, rename or create over
// an owned file, whatever the mode; a client that opened it with the name
// may, until its reset. Only an encrypting owner needs the file to itself.
TEST_F(OwnerFiles, OwnedFilesChangeAsAWholeOnlyWithTheName) {
  const Client stranger = MakeClient(5);
  for (int32_t mode : {1, 2, 3, 4}) {
    SCOPED_TRACE(mode);
    const std::string path = Path("owned.dat");
    MakeOwnerFile(path);
    File file;
    ASSERT_EQ(OpenNamed(file, path, nullptr), 0);
    ASSERT_EQ(Insert(file, Marked(1, "kept")), 0);
    ASSERT_EQ(SetOwner(file, mode), 0);
    ASSERT_EQ(Close(file), 0);
    EXPECT_EQ(DeleteFile(path, stranger), kInvalidOwner);
    EXPECT_EQ(RenameFile(path, Path("moved.dat"), stranger), kInvalidOwner);
    EXPECT_EQ(CreateOver(path, stranger), kInvalidOwner);
    File other;
    other.client = stranger;
    ASSERT_EQ(OpenNamed(other, path, "a wrong name"), mode == 1 || mode == 3 ? kInvalidOwner : 0);
    if (mode == 2 || mode == 4) {
      EXPECT_EQ(SetOwner(other, 1, "mine"), kInvalidOwner);  // read-only for want of the name
      ASSERT_EQ(Close(other), 0);
    }
    EXPECT_EQ(DeleteFile(path, stranger), kInvalidOwner);
    // With the name: proved, then closed; a rename keeps the proof.
    ASSERT_EQ(OpenNamed(other, path, kOwner), 0);
    ASSERT_EQ(Close(other), 0);
    ASSERT_EQ(RenameFile(path, Path("moved.dat"), stranger), 0);
    ASSERT_EQ(Call(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, stranger), 0);
    EXPECT_EQ(DeleteFile(Path("moved.dat"), stranger), kInvalidOwner);
    ASSERT_EQ(OpenNamed(other, Path("moved.dat"), kOwner), 0);
    EXPECT_EQ(Insert(other, Marked(2, "more")), 0);
    ASSERT_EQ(Close(other), 0);
    EXPECT_EQ(CreateOver(Path("moved.dat"), stranger), 0);  // the new file has no owner
    EXPECT_EQ(DeleteFile(Path("moved.dat"), client_), 0);
  }
  // Set-owner on a handle opened read-only with the right name: 46.
  MakeOwnerFile(Path("ro.dat"));
  File file;
  ASSERT_EQ(OpenNamed(file, Path("ro.dat"), nullptr, -2), 0);
  EXPECT_EQ(SetOwner(file, 1), kAccessDenied);
  EXPECT_EQ(ClearOwner(file), kAccessDenied);
  ASSERT_EQ(Close(file), 0);
}

// An encrypting owner change needs the file to itself: another handle of
// this process, or another process holding the file open, makes it 85 and
// leaves the file as it was.
TEST_F(OwnerFiles, AnEncryptingOwnerChangeNeedsTheFileToItself) {
  const std::string path = Path("f.dat");
  MakeOwnerFile(path);
  File file, other;
  other.client = MakeClient(2);
  ASSERT_EQ(OpenNamed(file, path, nullptr), 0);
  ASSERT_EQ(Insert(file, Marked(1, "PLAINTEXT-ONE")), 0);
  ASSERT_EQ(OpenNamed(other, path, nullptr), 0);
  EXPECT_EQ(SetOwner(file, 4), kFileInUse);
  ASSERT_EQ(Close(other), 0);
  // Another process: it holds the file's flock shared.
  const int held = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  EXPECT_EQ(SetOwner(file, 4), kFileInUse);
  EXPECT_EQ(Insert(file, Marked(2, "PLAINTEXT-TWO")), 0);  // the handle goes on as before
  close(held);
  ASSERT_EQ(SetOwner(file, 4), 0);
  EXPECT_EQ(NumberOf(Direct(file, 2).data), 2);
  ASSERT_EQ(Close(file), 0);
  EXPECT_EQ(EveryFileBytes().find("PLAINTEXT-"), std::string::npos);
}

// Companion files are never opened through a link planted under their
// name, and are made with the data file's mode (the record locks only for
// those who may write it).
TEST_F(OwnerFiles, CompanionFilesAreNeverOpenedThroughLinks) {
  const std::string victim = Path("victim");
  const std::string precious = "do not overwrite me";
  std::ofstream(victim) << precious;
  const std::string path = Path("shared.dat");
  struct Plant {
    const char* suffix;
    bool hardLink;
    bool atCreate;  // the creation itself meets it
  };
  for (const Plant plant : {Plant{"-lock", false, false}, Plant{"-locks", false, false}, Plant{"-new", false, true},
                            Plant{"-lock", true, false}}) {
    SCOPED_TRACE(std::string(plant.suffix) + (plant.hardLink ? " hard" : " symbolic"));
    const std::string companion = path + plant.suffix;
    ASSERT_EQ(plant.hardLink ? link(victim.c_str(), companion.c_str()) : symlink(victim.c_str(), companion.c_str()), 0);
    const int32_t created = Create(path, CreateRequest(16, {}));
    if (plant.atCreate) {
      EXPECT_EQ(created, kFileNameBad);
    } else {
      ASSERT_EQ(created, 0);
      File file;
      EXPECT_EQ(OpenNamed(file, path, nullptr), kFileNameBad);
      std::filesystem::remove(path);
    }
    EXPECT_EQ(ReadAll(victim), precious);
    std::filesystem::remove(companion);
    for (const char* suffix : {"-lock", "-locks"}) std::filesystem::remove(path + suffix);
  }

  const mode_t kept = umask(0);
  ASSERT_EQ(Create(path, CreateRequest(16, {})), 0);
  umask(kept);
  for (const mode_t mode : {mode_t{0644}, mode_t{0660}, mode_t{0600}}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    for (const char* suffix : {"-lock", "-locks"}) std::filesystem::remove(path + suffix);
    File file;
    ASSERT_EQ(OpenNamed(file, path, nullptr), 0);
    struct stat lock, locks;
    ASSERT_EQ(stat((path + "-lock").c_str(), &lock), 0);
    ASSERT_EQ(stat((path + "-locks").c_str(), &locks), 0);
    EXPECT_EQ(lock.st_mode & 0777, mode);
    const mode_t writers = mode == 0644 ? 0600 : mode;  // the classes that may write, read and write
    EXPECT_EQ(locks.st_mode & 0777, writers);
    ASSERT_EQ(Close(file), 0);
  }
}

// A sealed record is bound to its address, its file and its version: moved,
// copied from another file or rolled back it answers 2, and an index entry
// pointed at another record does not return that record for its key.
TEST_F(OwnerFiles, SealedRecordsAreBoundToAddressFileAndVersion) {
  const std::string path = Path("a.dat");
  const std::string other = Path("b.dat");
  for (const std::string& name : {path, other}) {
    MakeOwnerFile(name);
    File file;
    ASSERT_EQ(OpenNamed(file, name, nullptr), 0);
    for (int n = 1; n <= 3; ++n) ASSERT_EQ(Insert(file, Marked(n, "record")), 0);
    ASSERT_EQ(SetOwner(file, 3), 0);  // the same name: another key salt, another identifier
    ASSERT_EQ(Close(file), 0);
  }
  Bytes older;
  {
    RawFile raw(path);
    ASSERT_TRUE(raw.ok());
    older = raw.Get("records", Address(1));
  }
  File file;
  ASSERT_EQ(OpenNamed(file, path, kOwner), 0);
  ASSERT_EQ(Direct(file, 1).status, 0);
  ASSERT_EQ(Update(file, Marked(1, "newer")), 0);
  ASSERT_EQ(Close(file), 0);

  struct Tamper {
    const char* name;
    std::function<void(RawFile&)> apply;
    uint32_t address;  // the record that must answer 2
  };
  Bytes foreign;
  {
    RawFile raw(other);
    foreign = raw.Get("records", Address(2));
  }
  const std::vector<Tamper> tampers = {
      {"rolled back to an older sealed copy", [&](RawFile& raw) { raw.Put("records", Address(1), older); }, 1},
      {"moved to another address",
       [&](RawFile& raw) { raw.Put("records", Address(3), raw.Get("records", Address(2))); }, 3},
      {"copied from another file", [&](RawFile& raw) { raw.Put("records", Address(2), foreign); }, 2},
  };
  const std::string pristine = ReadAll(path);
  for (const Tamper& tamper : tampers) {
    SCOPED_TRACE(tamper.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << pristine;
    {
      RawFile raw(path);
      ASSERT_TRUE(raw.ok());
      tamper.apply(raw);
      ASSERT_TRUE(raw.Commit());
    }
    ASSERT_EQ(OpenNamed(file, path, kOwner), 0);
    EXPECT_EQ(Direct(file, tamper.address).status, kIoError);
    for (uint32_t address = 1; address <= 3; ++address) {
      if (address != tamper.address) {
        EXPECT_EQ(Direct(file, address).status, 0) << address;
      }
    }
    ASSERT_EQ(Close(file), 0);
  }
  // The index entry of key 1 led to record 2: looking up 1 gives 2, never record 2.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << pristine;
  {
    RawFile raw(path);
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.Put("index:0", {0x80, 0, 0, 1}, Address(2)));
    ASSERT_TRUE(raw.Commit());
  }
  ASSERT_EQ(OpenNamed(file, path, kOwner), 0);
  const Bytes key = IntegerKey(1);
  const Reply found = Get(file, op::kGetEqual, 0, &key, 65536);
  EXPECT_EQ(found.status, kIoError);
  EXPECT_TRUE(found.data.empty());
  ASSERT_EQ(Close(file), 0);
}

// A read-only handle takes no record locks, so it cannot block writers.
TEST_F(OwnerFiles, ReadOnlyHandlesTakeNoLocks) {
  const std::string path = Path("f.dat");
  MakeOwnerFile(path);
  File writer, reader, guest;
  writer.client = MakeClient(1);
  reader.client = MakeClient(2);
  guest.client = MakeClient(3);
  ASSERT_EQ(OpenNamed(writer, path, nullptr), 0);
  ASSERT_EQ(Insert(writer, Marked(1, "one")), 0);
  ASSERT_EQ(SetOwner(writer, 2), 0);                  // read allowed without the name
  ASSERT_EQ(OpenNamed(reader, path, kOwner, -2), 0);  // read-only by its open mode
  ASSERT_EQ(OpenNamed(guest, path, nullptr), 0);      // read-only for want of the name
  for (File* handle : {&reader, &guest}) {
    for (int32_t bias : {100, 200, 300, 400}) {
      EXPECT_EQ(Get(*handle, op::kGetFirst + bias, 0).status, kAccessDenied) << bias;
    }
    EXPECT_EQ(Get(*handle, op::kGetFirst, 0).status, 0);
  }
  const Bytes key = IntegerKey(1);
  ASSERT_EQ(Get(writer, op::kGetEqual, 0, &key).status, 0);
  EXPECT_EQ(Update(writer, Marked(1, "updated")), 0);
}

// `..` after a symbolic link leaves the link's target, as open(2) does,
// for file names, the client's directory and login locations alike.
TEST_F(OwnerFiles, NamesResolveAsTheKernelResolvesThem) {
  ASSERT_TRUE(std::filesystem::create_directories(Path("real/inner")));
  ASSERT_EQ(symlink(Path("real/inner").c_str(), Path("link").c_str()), 0);
  MakeOwnerFile(Path("real/target.dat"));
  MakeOwnerFile(Path("target.dat"));
  File file;
  ASSERT_EQ(OpenNamed(file, Path("real/target.dat"), nullptr), 0);
  ASSERT_EQ(Insert(file, Marked(7, "the kernel's")), 0);
  ASSERT_EQ(Close(file), 0);
  ASSERT_EQ(OpenNamed(file, Path("link/../target.dat"), nullptr), 0);
  EXPECT_EQ(NumberOf(Get(file, op::kStepFirst, 0).data), 7);
  ASSERT_EQ(Close(file), 0);
  // Relative to the client's directory, and the directory itself.
  char key[255] = {};
  std::strncpy(key, Path("link/..").c_str(), 254);
  ASSERT_EQ(Call(op::kSetDirectory, nullptr, nullptr, nullptr, key, op::kDefaultDriveKeyNumber, client_), 0);
  std::memset(key, 0, sizeof key);
  ASSERT_EQ(Call(op::kGetDirectory, nullptr, nullptr, nullptr, key, op::kDefaultDriveKeyNumber, client_), 0);
  EXPECT_EQ(std::string(key), std::filesystem::canonical(Path("real")).string());
  file.client = client_;
  ASSERT_EQ(OpenNamed(file, "inner/../target.dat", nullptr), 0);
  EXPECT_EQ(NumberOf(Get(file, op::kStepFirst, 0).data), 7);
  ASSERT_EQ(Close(file), 0);
}

}  // namespace
}  // namespace engine_test
