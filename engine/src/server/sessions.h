// Which files live on a database server, and each client's connections to
// the servers it uses.
//
// A file is on a server when
//   - its name is a server name, corvane://host[:port]/database/name (a
//     host starting with %2F names a Unix socket directory, as in libpq);
//   - it is opened or created with location mode 2 (the open codes 99 to
//     103, the create codes 99 and 100) by a client logged in to a server:
//     the server of its latest login, the name as given;
//   - the setting CORVANE_SERVER (an environment variable holding a libpq
//     connection string) is set: then every file of every location mode is
//     on that server, named by its path resolved as a local file's would be
//     (against the client's current directory), so a program moves to the
//     server without a change. A server name or a login's mode 2 still
//     choose their own server.
// Delete and rename carry no location mode: they act on the server of a
// server name or of the setting, else on the server of the client's latest
// login when it has a file of that name, else on a local file.
//
// Logins (78). A login to corvane://user[:password]@host[:port]/database, or
// to a libpq connection string (keyword=value pairs, "service=name" among
// them), connects the client to that database; logout (key number 1) with
// the same text, the password left out or not, disconnects it. The host
// "localhost" without a port, or none, keeps its meaning of a database
// directory on this machine (login_requests.cpp). The password goes to
// libpq and is wiped from the engine's memory at once; libpq's password
// file and service file work as for any libpq program.
//
// Connections. Each client has its own connection to each server it uses
// (one session per client identifier, so that two clients never share a
// transaction or a lock). Requests of one client on one connection run one
// at a time. A connection that breaks answers 95 to the request that met
// it; the client's transaction on it is lost (its end answers 95, its
// abort 0). The next request connects again when that needs no password
// (the setting, a server name, a login without password or one libpq
// completes from its password file); a login with a password needs the
// client to log in again, and until then requests answer 95. Reset (28)
// and stop (25) close the client's connections.
#ifndef CORVANE_ENGINE_SERVER_SESSIONS_H
#define CORVANE_ENGINE_SERVER_SESSIONS_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "handles/handles.h"
#include "server/connection.h"

namespace corvane::engine {
class Transaction;
struct Request;
}  // namespace corvane::engine

namespace corvane::engine::server {

struct ServerFile;

// A client's connection to one server database.
struct Slot {
  ClientKey client{};
  // libpq keywords and values to connect with (never a password), and the
  // text a logout names the login by (a password left out).
  std::vector<std::pair<std::string, std::string>> options;
  std::string loginKey;  // empty: not made by a login
  bool hadPassword = false;
  // The server's identity once connected: host, port and database.
  std::string identity;

  std::mutex mutex;  // one request at a time on the connection
  std::unique_ptr<Connection> connection;
  bool lostSinceLogin = false;  // lost, and connecting again needs a login
  uint64_t generation = 0;      // counts connections made: session locks belong to one

  // The client's transaction on this server: begun when the client's first
  // request of the transaction reaches it.
  bool inTransaction = false;
  bool transactionLost = false;  // the connection went during it
  bool exclusive = false;        // mode 0: file locks before changes
  bool wait = true;              // lock waits of the transaction's mode
  uint64_t writes = 0;           // counts writes and transaction ends (read-ahead freshness)
  uint64_t ends = 0;             // counts transaction ends and new connections
  // The savepoint of the last write of the transaction succeeded and is
  // still to be released: the release goes first in the next batch sent
  // on the connection (COMMIT and ROLLBACK release it anyway), which saves
  // a round trip per write.
  bool releasePending = false;
};

// Where a file request goes: the client's slot and the file's name there.
struct Target {
  std::shared_ptr<Slot> slot;
  std::string name;         // in the server's catalog
  std::string shown;        // as the handle reports it (the extended stat): the name as opened
  bool viaSetting = false;  // chosen by the setting: names resolve as local paths
};

// The kinds of file requests, for the choice of server.
enum class FileRequest : uint8_t { kOpenOrCreate, kDeleteOrRename };

// Whether `name` names a file on a server for this client: false (a local
// file); true with `target` filled, or with `status` the reason no
// connection could be made. `secondFamily`: the request carries a code of
// location mode 2. For delete and rename, a login's server is chosen only
// when it has a file of that name (looked up in its catalog).
bool RouteFile(const ClientKey& client, const std::string& name, bool secondFamily, FileRequest kind, Target& target,
               int32_t& status);

// The name a rename gives a file on the server of `present`: a server name
// must name that same server (11 otherwise); a plain name is resolved as
// the present one was. 0 or 11.
int32_t NextName(const ClientKey& client, const Target& present, const std::string& next, std::string& out);

// Whether the client has a connection to any server (cheap when no client has).
bool ClientHasServers(const ClientKey& client);

// Login or logout (78) when the text names a server: true with `status`
// the answer; false when it is a local login for login_requests.cpp.
bool ServerLogin(Request& request, int32_t& status);

// One request's use of a slot, with the slot's mutex held for its life:
// connects again when the connection was lost and may be remade, begins
// the client's transaction on the server with the request's first
// statement, and wraps writes (see Write).
class Work {
 public:
  Work(Slot& slot, Transaction* transaction);
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  // 0, or 95 when there is no connection (lost and not to be remade, or
  // the client's transaction was lost with it). Reads the notifications
  // that arrived (catalog changes of other processes) unless `drain` is
  // false, for a request that a read-ahead batch serves without a
  // statement: that read costs a system call, a large part of such a step.
  // A statement sent all the same reads them first.
  int32_t Open(bool drain = true);
  Slot& slot() { return slot_; }
  Connection& connection() { return *slot_.connection; }
  bool inTransaction() const { return transaction_ != nullptr; }
  // Whether lock conflicts wait (the transaction's mode; single requests
  // outside a transaction never wait for a lock).
  bool wait() const;
  bool exclusive() const;

  // Runs statements, first beginning the client's transaction on this
  // server when it has one that has not reached it yet.
  int32_t Run(Batch& batch, std::vector<Result>& results, Failure& failure);
  int32_t Run(std::string sql, Params params, Result& result, Failure& failure);

 private:
  void Drain();

  std::lock_guard<std::mutex> lock_;
  Slot& slot_;
  Transaction* transaction_;
  bool drained_ = false;
};

// The statements of one write, atomic on their own: inside a client
// transaction under a savepoint (a refused write leaves the transaction as
// it was), outside one in a transaction of their own. Run may be called
// several times (a read under the write's locks, then the change); Finish
// commits or releases when `result` is 0 and rolls back otherwise, and
// answers the request's status.
class Write {
 public:
  // `file`: the file the write changes, whose count of writes it adds to.
  Write(Work& work, ServerFile& file) : work_(work), file_(file) {}
  ~Write();
  Write(const Write&) = delete;
  Write& operator=(const Write&) = delete;
  int32_t Run(Batch& batch, std::vector<Result>& results, Failure& failure);
  int32_t Finish(int32_t result);

 private:
  Work& work_;
  ServerFile& file_;
  bool open_ = false;
  bool finished_ = false;
};

// The client's transaction ends: commits (or rolls back) it on every
// server it reached, then sends each slot's statements of `after` (the
// release of locks taken inside it) in the same round trip. 0, or the
// status of the first failure (then every server rolls back).
int32_t EndServerTransactions(const ClientKey& client, bool commit, std::map<const Slot*, Batch>& after);
// Reset and stop: the client's (or every client's) connections close.
void ForgetServerSessions(const ClientKey* client);

}  // namespace corvane::engine::server

#endif  // CORVANE_ENGINE_SERVER_SESSIONS_H
