// Files on a PostgreSQL server, through the exported functions: two
// processes acting as two hosts, a client killed inside a transaction of
// three files, and a server restarted under a running client.
//
// The server is the one scripts/test.sh starts: PGSERVICEFILE names its
// service file, with the services corvane-test (a Unix socket, a trusted
// user) and corvane-test-tcp (127.0.0.1, the user "remote" with a password).
// The restart test makes a server of its own with scripts/postgres.sh
// (CORVANE_POSTGRES_SCRIPT), so that the other tests never see it go.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corvaneC.h"
#include "support/reporting_child.h"

namespace {

constexpr int32_t kRecordLength = 8;  // a 4-byte number (the key), a 4-byte amount
constexpr int32_t kSecondLocation = CORVANE_LOCATION_MODE_SECOND_ALTERNATIVE;
constexpr int32_t kSessionLost = 95;
constexpr char kRemotePassword[] = "remote-secret";

// The port of the server the service file describes.
std::string ServicePort() {
  const char* file = std::getenv("PGSERVICEFILE");
  if (file == nullptr) return "";
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("port=", 0) == 0) return line.substr(5);
  }
  return "";
}

// Skips a test that has no server, or fails it where the test command
// promised one.
#define REQUIRE_SERVER()                                                                   \
  do {                                                                                     \
    if (ServicePort().empty()) {                                                           \
      if (std::getenv("CORVANE_TEST_SERVER_REQUIRED") != nullptr) {                        \
        FAIL() << "no PostgreSQL server: PGSERVICEFILE names no service file with a port"; \
      }                                                                                    \
      GTEST_SKIP() << "no PostgreSQL server (PGSERVICEFILE)";                              \
    }                                                                                      \
  } while (0)

// A value of the test service (corvane-test): "host", "port", ...
std::string ServiceValue(const std::string& keyword) {
  const char* file = std::getenv("PGSERVICEFILE");
  if (file == nullptr) return "";
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[corvane-test-tcp]", 0) == 0) break;
    if (line.rfind(keyword + "=", 0) == 0) return line.substr(keyword.size() + 1);
  }
  return "";
}

std::string TcpLogin(const std::string& port) {
  return "corvane://remote:" + std::string(kRemotePassword) + "@127.0.0.1:" + port + "/corvane";
}

// A name no other test run uses, in the server's catalog.
std::string UniqueName(const char* stem) {
  static int counter = 0;
  return "server-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + stem;
}

std::vector<uint8_t> Record(int32_t number, int32_t amount) {
  std::vector<uint8_t> out(kRecordLength, 0);
  std::memcpy(out.data(), &number, 4);
  std::memcpy(out.data() + 4, &amount, 4);
  return out;
}

int32_t NumberOf(const uint8_t* record) {
  int32_t n;
  std::memcpy(&n, record, 4);
  return n;
}

int32_t AmountOf(const uint8_t* record) {
  int32_t n;
  std::memcpy(&n, record + 4, 4);
  return n;
}

// A file with a unique integer index on the number, on the client's server.
int32_t CreateOnServer(CorvaneClient* client, const std::string& name) {
  CorvaneFileAttributes* file = nullptr;
  CorvaneIndexAttributes* index = nullptr;
  CorvaneKeySegment* segment = nullptr;
  if (CorvaneFileAttributesAllocate(&file) != 0 || CorvaneIndexAttributesAllocate(&index) != 0 ||
      CorvaneKeySegmentAllocate(&segment) != 0) {
    return -1;
  }
  CorvaneFileAttributesSetFixedRecordLength(file, kRecordLength);
  CorvaneKeySegmentSetField(segment, 0, 4, 2);  // Integer
  CorvaneIndexAttributesAddKeySegment(index, segment);
  const int32_t status =
      CorvaneClientFileCreate(client, file, index, name.c_str(), CORVANE_CREATE_MODE_OVERWRITE, kSecondLocation);
  CorvaneKeySegmentFree(segment);
  CorvaneIndexAttributesFree(index);
  CorvaneFileAttributesFree(file);
  return status;
}

// Every record of a file in key order: (number, amount) pairs; the walk's
// end status in `ended` (9 at the end of the file).
std::vector<std::pair<int32_t, int32_t>> Walk(CorvaneFile* file, int32_t& ended) {
  std::vector<std::pair<int32_t, int32_t>> seen;
  uint8_t record[64];
  for (int32_t n = CorvaneFileRecordRetrieveFirst(file, 0, record, sizeof record, 0); n >= 0;
       n = CorvaneFileRecordRetrieveNext(file, record, sizeof record, 0)) {
    seen.emplace_back(NumberOf(record), AmountOf(record));
  }
  ended = CorvaneFileGetLastStatusCode(file);
  return seen;
}

std::vector<int32_t> Numbers(CorvaneFile* file) {
  int32_t ended = 0;
  std::vector<int32_t> out;
  for (const auto& [number, amount] : Walk(file, ended)) out.push_back(number);
  EXPECT_EQ(ended, 9);
  return out;
}

using corvane::testing::ReadReport;
using corvane::testing::Report;
using Child = corvane::testing::ReportingChild;
constexpr auto StartChild = corvane::testing::StartReportingChild;

// ---------------------------------------------------------------------------
// Two hosts: each process logs in over TCP with the password and moves one
// unit at a time from an account of one file to an account of the other,
// each move one transaction that locks both records first. Conflicts (a
// lock held, a deadlock the server broke) end the transaction, which is
// tried again. No move may be lost or counted twice.

constexpr int32_t kAccounts = 6;
constexpr int32_t kStartAmount = 1000;
constexpr int32_t kMovesPerHost = 60;

// One move inside a transaction: 0, or the status that refused it.
int32_t Move(CorvaneClient* client, CorvaneFile* from, CorvaneFile* to, int32_t fromKey, int32_t toKey) {
  int32_t status = CorvaneClientTransactionBegin(client, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT, 0);
  if (status != 0) return status;
  uint8_t a[64], b[64];
  int32_t result = 0;
  if (CorvaneFileRecordRetrieve(from, 1, 0, &fromKey, 4, a, sizeof a, CORVANE_LOCK_MODE_MULTIPLE_WAIT) < 0) {
    result = CorvaneFileGetLastStatusCode(from);
  } else if (CorvaneFileRecordRetrieve(to, 1, 0, &toKey, 4, b, sizeof b, CORVANE_LOCK_MODE_MULTIPLE_WAIT) < 0) {
    result = CorvaneFileGetLastStatusCode(to);
  } else {
    auto lowered = Record(fromKey, AmountOf(a) - 1);
    auto raised = Record(toKey, AmountOf(b) + 1);
    result = CorvaneFileRecordUpdate(from, lowered.data(), kRecordLength);
    if (result == 0) result = CorvaneFileRecordUpdate(to, raised.data(), kRecordLength);
  }
  if (result != 0) {
    CorvaneClientTransactionAbort(client);
    return result;
  }
  return CorvaneClientTransactionEnd(client);
}

TEST(HostChild, MovesAmountsBetweenTwoFiles) {
  const char* names = std::getenv("CORVANE_HOST_FILES");
  if (names == nullptr) GTEST_SKIP() << "run by the two-host test only";
  const std::string both = names;
  const std::string first = both.substr(0, both.find('\n')), second = both.substr(both.find('\n') + 1);
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 5), 0);
  ASSERT_EQ(CorvaneClientLogin(client, TcpLogin(ServicePort()).c_str()), 0);
  CorvaneFile* left = nullptr;
  CorvaneFile* right = nullptr;
  ASSERT_EQ(CorvaneClientFileOpen(client, &left, first.c_str(), nullptr, 0, kSecondLocation), 0);
  ASSERT_EQ(CorvaneClientFileOpen(client, &right, second.c_str(), nullptr, 0, kSecondLocation), 0);
  std::mt19937 random(static_cast<unsigned>(getpid()));
  int32_t moved = 0, refused = 0;
  while (moved < kMovesPerHost) {
    const auto fromKey = static_cast<int32_t>(random() % kAccounts);
    const auto toKey = static_cast<int32_t>(random() % kAccounts);
    const bool leftToRight = (random() & 1) != 0;
    const int32_t status =
        leftToRight ? Move(client, left, right, fromKey, toKey) : Move(client, right, left, fromKey, toKey);
    if (status == 0) {
      ++moved;
      Report(leftToRight ? 1 : -1);
    } else {
      // A lock held past the wait, or a cycle of waits the server broke.
      ASSERT_TRUE(status == 84 || status == 78) << "status " << status;
      ++refused;
    }
  }
  ASSERT_EQ(CorvaneClientFileClose(client, left), 0);
  ASSERT_EQ(CorvaneClientFileClose(client, right), 0);
  CorvaneClientReset(client);
  CorvaneClientFree(client);
}

TEST(Server, TwoHostsOverTcpMoveAmountsWithoutLosingAny) {
  REQUIRE_SERVER();
  const std::string port = ServicePort();
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 1), 0);
  ASSERT_EQ(CorvaneClientLogin(client, TcpLogin(port).c_str()), 0);
  const std::string names[2] = {UniqueName("left"), UniqueName("right")};
  CorvaneFile* files[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(CreateOnServer(client, names[i]), 0);
    ASSERT_EQ(CorvaneClientFileOpen(client, &files[i], names[i].c_str(), nullptr, 0, kSecondLocation), 0);
    for (int32_t key = 0; key < kAccounts; ++key) {
      auto record = Record(key, kStartAmount);
      ASSERT_EQ(CorvaneFileRecordCreate(files[i], record.data(), kRecordLength), 0);
    }
  }
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"CORVANE_HOST_FILES", names[0] + "\n" + names[1]}};
  Child hosts[2] = {StartChild("HostChild.MovesAmountsBetweenTwoFiles", environment),
                    StartChild("HostChild.MovesAmountsBetweenTwoFiles", environment)};
  int32_t leftward = 0, rightward = 0;
  for (const Child& host : hosts) {
    ASSERT_GT(host.pid, 0);
    int32_t value = 0;
    while (ReadReport(host, value)) (value > 0 ? rightward : leftward) += 1;
    int status = 0;
    waitpid(host.pid, &status, 0);
    close(host.reports);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(leftward + rightward, 2 * kMovesPerHost);
  int32_t totals[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    int32_t ended = 0;
    const auto accounts = Walk(files[i], ended);
    EXPECT_EQ(ended, 9);
    EXPECT_EQ(accounts.size(), static_cast<size_t>(kAccounts));
    for (const auto& [key, amount] : accounts) totals[i] += amount;
  }
  // Every committed move is in the files, once: no update was lost.
  EXPECT_EQ(totals[0], kAccounts * kStartAmount - rightward + leftward);
  EXPECT_EQ(totals[1], kAccounts * kStartAmount + rightward - leftward);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(CorvaneClientFileClose(client, files[i]), 0);
    EXPECT_EQ(CorvaneClientFileDelete(client, names[i].c_str()), 0);
  }
  CorvaneClientReset(client);
  CorvaneClientFree(client);
}

// ---------------------------------------------------------------------------
// A server name reaches its server without a login, and names the file a
// login's location mode 2 names by its plain name.

TEST(Server, ServerNameReachesTheFileALoginNames) {
  REQUIRE_SERVER();
  // The socket directory, its slashes escaped as a host of a server name.
  std::string host;
  for (char c : ServiceValue("host")) host += c == '/' ? std::string("%2F") : std::string(1, c);
  setenv("PGUSER", "corvane", 1);  // a server name carries no user: libpq's default
  const std::string name = UniqueName("named");
  const std::string serverName = "corvane://" + host + ":" + ServicePort() + "/corvane/" + name;
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 1), 0);
  ASSERT_EQ(CreateOnServer(client, serverName), 0);
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientFileOpen(client, &file, serverName.c_str(), nullptr, 0, 0), 0);
  auto record = Record(7, 70);
  ASSERT_EQ(CorvaneFileRecordCreate(file, record.data(), kRecordLength), 0);
  ASSERT_EQ(CorvaneClientFileClose(client, file), 0);

  CorvaneClient* other = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&other, 0, 2), 0);
  ASSERT_EQ(CorvaneClientLogin(other, "service=corvane-test"), 0);
  ASSERT_EQ(CorvaneClientFileOpen(other, &file, name.c_str(), nullptr, 0, kSecondLocation), 0);
  int32_t ended = 0;
  EXPECT_EQ(Walk(file, ended), (std::vector<std::pair<int32_t, int32_t>>{{7, 70}}));
  ASSERT_EQ(CorvaneClientFileClose(other, file), 0);
  // Without the login's mode 2 the plain name is a local file, which is not there.
  EXPECT_EQ(CorvaneClientFileOpen(other, &file, name.c_str(), nullptr, 0, 0), 12);
  // Renamed and deleted by server name; a new name on another server is refused.
  const std::string renamed = serverName + "-renamed";
  EXPECT_EQ(CorvaneClientFileRename(client, serverName.c_str(), ("corvane://elsewhere/corvane/" + name).c_str()), 11);
  EXPECT_EQ(CorvaneClientFileRename(client, serverName.c_str(), renamed.c_str()), 0);
  EXPECT_EQ(CorvaneClientFileOpen(client, &file, serverName.c_str(), nullptr, 0, 0), 12);
  EXPECT_EQ(CorvaneClientFileDelete(client, renamed.c_str()), 0);
  EXPECT_EQ(CorvaneClientFileOpen(client, &file, renamed.c_str(), nullptr, 0, 0), 12);
  CorvaneClientReset(other);
  CorvaneClientFree(other);
  CorvaneClientReset(client);
  CorvaneClientFree(client);
}

// ---------------------------------------------------------------------------
// A cycle of lock waits between two processes: the parent holds record 1,
// the child record 2, each then waits for the other's. The server breaks
// the cycle: the one that closed it answers 78 (its transaction is then
// aborted, so its lock goes) and the other one gets its record.

TEST(CycleChild, LocksTwoThenWaitsForOne) {
  const char* name = std::getenv("CORVANE_CYCLE_FILE");
  if (name == nullptr) GTEST_SKIP() << "run by the lock-cycle test only";
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 8), 0);
  ASSERT_EQ(CorvaneClientLogin(client, "service=corvane-test"), 0);
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientFileOpen(client, &file, name, nullptr, 0, kSecondLocation), 0);
  ASSERT_EQ(CorvaneClientTransactionBegin(client, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT, 0), 0);
  uint8_t record[64];
  const int32_t one = 1, two = 2;
  ASSERT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &two, 4, record, sizeof record, CORVANE_LOCK_MODE_MULTIPLE_WAIT),
            kRecordLength);
  Report(1);
  const int32_t length =
      CorvaneFileRecordRetrieve(file, 1, 0, &one, 4, record, sizeof record, CORVANE_LOCK_MODE_MULTIPLE_WAIT);
  Report(length == kRecordLength ? 0 : CorvaneFileGetLastStatusCode(file));
  CorvaneClientTransactionAbort(client);
  ASSERT_EQ(CorvaneClientFileClose(client, file), 0);
  CorvaneClientReset(client);
  CorvaneClientFree(client);
}

TEST(Server, CycleOfLockWaitsBetweenProcessesAnswers78) {
  REQUIRE_SERVER();
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 1), 0);
  ASSERT_EQ(CorvaneClientLogin(client, "service=corvane-test"), 0);
  const std::string name = UniqueName("cycle");
  ASSERT_EQ(CreateOnServer(client, name), 0);
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientFileOpen(client, &file, name.c_str(), nullptr, 0, kSecondLocation), 0);
  for (int32_t n = 1; n <= 2; ++n) {
    auto record = Record(n, n);
    ASSERT_EQ(CorvaneFileRecordCreate(file, record.data(), kRecordLength), 0);
  }
  ASSERT_EQ(CorvaneClientTransactionBegin(client, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT, 0), 0);
  uint8_t record[64];
  const int32_t one = 1, two = 2;
  ASSERT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &one, 4, record, sizeof record, CORVANE_LOCK_MODE_MULTIPLE_WAIT),
            kRecordLength);
  const Child child = StartChild("CycleChild.LocksTwoThenWaitsForOne", {{"CORVANE_CYCLE_FILE", name}});
  ASSERT_GT(child.pid, 0);
  int32_t value = -1;
  ASSERT_TRUE(ReadReport(child, value));
  ASSERT_EQ(value, 1);
  // The child waits for record 1 by now; waiting for record 2 closes the cycle.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &two, 4, record, sizeof record, CORVANE_LOCK_MODE_MULTIPLE_WAIT), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file), 78);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(CorvaneClientTransactionAbort(client), 0);
  ASSERT_TRUE(ReadReport(child, value));
  EXPECT_EQ(value, 0);  // the child got record 1 once the parent's lock went
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.reports);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(CorvaneClientFileClose(client, file), 0);
  EXPECT_EQ(CorvaneClientFileDelete(client, name.c_str()), 0);
  CorvaneClientReset(client);
  CorvaneClientFree(client);
}

// ---------------------------------------------------------------------------
// A transaction over three files, the client killed at a random moment:
// each file holds the same records afterwards, every one reported committed
// and at most the one whose commit ended before its report.

constexpr int kKillRounds = 6;

TEST(KillChild, InsertsIntoThreeFilesUntilKilled) {
  const char* names = std::getenv("CORVANE_KILL_FILES");
  const char* start = std::getenv("CORVANE_KILL_START");
  if (names == nullptr || start == nullptr) GTEST_SKIP() << "run by the kill test only";
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 6), 0);
  ASSERT_EQ(CorvaneClientLogin(client, "service=corvane-test"), 0);
  std::vector<CorvaneFile*> files;
  std::string rest = names;
  for (size_t cut; !rest.empty(); rest = cut == std::string::npos ? "" : rest.substr(cut + 1)) {
    cut = rest.find('\n');
    CorvaneFile* file = nullptr;
    ASSERT_EQ(CorvaneClientFileOpen(client, &file, rest.substr(0, cut).c_str(), nullptr, 0, kSecondLocation), 0);
    files.push_back(file);
  }
  for (int32_t n = std::atoi(start);; ++n) {
    ASSERT_EQ(CorvaneClientTransactionBegin(client, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT, 0), 0);
    auto record = Record(n, n);
    for (CorvaneFile* file : files) ASSERT_EQ(CorvaneFileRecordCreate(file, record.data(), kRecordLength), 0);
    ASSERT_EQ(CorvaneClientTransactionEnd(client), 0);
    Report(n);
  }
}

// Whether the server still runs a session of the application `name`.
bool SessionRuns(const std::string& name) {
  PGconn* conn = PQconnectdb("service=corvane-test");
  if (PQstatus(conn) != CONNECTION_OK) {
    PQfinish(conn);
    return true;
  }
  const char* values[1] = {name.c_str()};
  PGresult* result = PQexecParams(conn, "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", 1, nullptr,
                                  values, nullptr, nullptr, 0);
  const bool runs = PQresultStatus(result) != PGRES_TUPLES_OK || std::atoi(PQgetvalue(result, 0, 0)) != 0;
  PQclear(result);
  PQfinish(conn);
  return runs;
}

TEST(Server, KilledClientLeavesEachThreeFileTransactionWholeOrAbsent) {
  REQUIRE_SERVER();
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 1), 0);
  ASSERT_EQ(CorvaneClientLogin(client, "service=corvane-test"), 0);
  std::vector<std::string> names;
  std::string joined;
  for (const char* stem : {"first", "second", "third"}) {
    names.push_back(UniqueName(stem));
    ASSERT_EQ(CreateOnServer(client, names.back()), 0);
    joined += (joined.empty() ? "" : "\n") + names.back();
  }
  std::mt19937 random(static_cast<unsigned>(getpid()));
  int32_t reported = 0;
  std::vector<int32_t> found;
  for (int round = 0; round < kKillRounds; ++round) {
    const std::string application = "corvane-kill-" + std::to_string(getpid()) + "-" + std::to_string(round);
    const int32_t start = found.empty() ? 1 : found.back() + 1;
    const Child child = StartChild(
        "KillChild.InsertsIntoThreeFilesUntilKilled",
        {{"CORVANE_KILL_FILES", joined}, {"CORVANE_KILL_START", std::to_string(start)}, {"PGAPPNAME", application}});
    ASSERT_GT(child.pid, 0);
    // Killed after a few commits, at a moment anywhere inside the next ones.
    const int32_t commits = 1 + static_cast<int32_t>(random() % 8);
    int32_t value = 0;
    for (int32_t seen = 0; seen < commits && ReadReport(child, value); ++seen) reported = value;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    while (ReadReport(child, value)) reported = value;
    close(child.reports);
    // The server ends the dead client's session (rolling back what it had
    // begun) before the files are read, so that a commit in flight cannot
    // land between the reads of two files.
    for (int wait = 0; wait < 500 && SessionRuns(application); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(SessionRuns(application));
    std::vector<int32_t> each[3];
    for (size_t i = 0; i < names.size(); ++i) {
      CorvaneFile* file = nullptr;
      ASSERT_EQ(CorvaneClientFileOpen(client, &file, names[i].c_str(), nullptr, 0, kSecondLocation), 0);
      each[i] = Numbers(file);
      ASSERT_EQ(CorvaneClientFileClose(client, file), 0);
    }
    EXPECT_EQ(each[0], each[1]) << "round " << round;
    EXPECT_EQ(each[0], each[2]) << "round " << round;
    found = each[0];
    ASSERT_FALSE(found.empty());
    ASSERT_GE(found.back(), reported);
    ASSERT_LE(found.back(), reported + 1);
    for (size_t i = 0; i < found.size(); ++i) ASSERT_EQ(found[i], static_cast<int32_t>(i + 1));
  }
  for (const std::string& name : names) EXPECT_EQ(CorvaneClientFileDelete(client, name.c_str()), 0);
  CorvaneClientReset(client);
  CorvaneClientFree(client);
}

// ---------------------------------------------------------------------------
// A server restarted under a client that logged in with a password and has a
// transaction open: the client answers 95 (never hangs), logs in again, and
// finds every committed record and none of the lost transaction's.

class OwnServer {
 public:
  OwnServer() {
    char pattern[] = "/tmp/corvane-own-server-XXXXXX";
    if (mkdtemp(pattern) != nullptr) directory_ = pattern;
  }
  ~OwnServer() {
    if (started_) Run("stop");
    std::filesystem::remove_all(directory_);
  }
  bool Run(const char* command) {
    const char* script = std::getenv("CORVANE_POSTGRES_SCRIPT");
    if (script == nullptr || directory_.empty()) return false;
    const std::string line = std::string(script) + " " + command + " " + directory_ + " >/dev/null 2>&1";
    const bool done = std::system(line.c_str()) == 0;
    if (done && std::strcmp(command, "start") == 0) started_ = true;
    return done;
  }
  std::string Port() const {
    std::ifstream in(directory_ + "/port");
    std::string port;
    std::getline(in, port);
    return port;
  }

 private:
  std::string directory_;
  bool started_ = false;
};

TEST(Server, RestartedServerAnswersAStatusAndKeepsWhatWasCommitted) {
  REQUIRE_SERVER();
  OwnServer server;
  ASSERT_TRUE(server.Run("start"));
  const std::string login = TcpLogin(server.Port());
  CorvaneClient* client = nullptr;
  ASSERT_EQ(CorvaneClientAllocate(&client, 0, 1), 0);
  ASSERT_EQ(CorvaneClientLogin(client, login.c_str()), 0);
  const std::string name = UniqueName("restart");
  ASSERT_EQ(CreateOnServer(client, name), 0);
  CorvaneFile* file = nullptr;
  ASSERT_EQ(CorvaneClientFileOpen(client, &file, name.c_str(), nullptr, 0, kSecondLocation), 0);
  for (int32_t n = 1; n <= 20; ++n) {
    auto record = Record(n, n);
    ASSERT_EQ(CorvaneFileRecordCreate(file, record.data(), kRecordLength), 0);
  }
  ASSERT_EQ(CorvaneClientTransactionBegin(client, CORVANE_TRANSACTION_MODE_CONCURRENT_WRITE_WAIT, 0), 0);
  auto pending = Record(21, 21);
  ASSERT_EQ(CorvaneFileRecordCreate(file, pending.data(), kRecordLength), 0);

  ASSERT_TRUE(server.Run("restart"));
  const auto before = std::chrono::steady_clock::now();
  auto late = Record(22, 22);
  EXPECT_EQ(CorvaneFileRecordCreate(file, late.data(), kRecordLength), kSessionLost);
  EXPECT_EQ(CorvaneClientTransactionEnd(client), kSessionLost);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  // A login with a password is not made again behind the caller's back.
  uint8_t record[64];
  const int32_t one = 1;
  EXPECT_EQ(CorvaneFileRecordRetrieve(file, 1, 0, &one, 4, record, sizeof record, 0), -1);
  EXPECT_EQ(CorvaneFileGetLastStatusCode(file), kSessionLost);

  ASSERT_EQ(CorvaneClientLogin(client, login.c_str()), 0);
  int32_t ended = 0;
  const auto records = Walk(file, ended);
  EXPECT_EQ(ended, 9);
  ASSERT_EQ(records.size(), 20u);
  for (int32_t n = 1; n <= 20; ++n) EXPECT_EQ(records[static_cast<size_t>(n - 1)].first, n);
  ASSERT_EQ(CorvaneFileRecordCreate(file, late.data(), kRecordLength), 0);
  ASSERT_EQ(CorvaneClientFileClose(client, file), 0);
  EXPECT_EQ(CorvaneClientFileDelete(client, name.c_str()), 0);
  CorvaneClientReset(client);
  CorvaneClientFree(client);
}

}  // namespace
