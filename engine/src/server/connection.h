// One connection to a PostgreSQL server through libpq, and the statements
// sent over it.
//
// Statements travel with binary parameters and come back with binary
// columns (bytea as its bytes, integers in network byte order). A statement
// given by its text is prepared on the connection the first time it is
// used and executed by name afterwards, so a lookup costs one round trip
// and no parse. Several statements go as one batch in libpq's pipeline
// mode: one round trip for all of them. A statement that fails ends the
// batch there (the server skips the rest up to the batch's end), and the
// batch answers the failure with its SQLSTATE.
//
// A lost connection (the server went away, a network error, the server
// terminated the session) is told apart from a failed statement: the batch
// answers status 95 and the connection is marked lost; it is never used
// again. libpq is given keepalives and a TCP user timeout, so a server that
// stops answering ends a request with that status instead of hanging it.
//
// Passwords are handed to libpq at connection time and wiped from our
// buffers at once; nothing here keeps, prints or logs one.
#ifndef CORVANE_ENGINE_SERVER_CONNECTION_H
#define CORVANE_ENGINE_SERVER_CONNECTION_H

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane::engine::server {

// The parameters of one statement. Every value is copied into the Params,
// so a parameter may be made from a temporary (a serialized definition, a
// key built for the call); a copy of a Params points at its own copies. The
// copy costs a memcpy of at most one record, next to a round trip.
class Params {
 public:
  Params() = default;
  Params(const Params& other);
  Params& operator=(const Params& other);
  Params(Params&&) = default;
  Params& operator=(Params&&) = default;
  Params& Bytes(const void* data, size_t length);
  Params& Bytes(std::string_view bytes) { return Bytes(bytes.data(), bytes.size()); }
  Params& Text(std::string_view text);
  Params& Int8(int64_t value);
  Params& Int4(int32_t value);
  Params& Bool(bool value);
  Params& Null(Oid type);
  // Arrays of bytea and of int8, for statements that take many rows at once.
  Params& ByteArray(const std::vector<std::string_view>& values);
  Params& Int8Array(const std::vector<int64_t>& values);

  int count() const { return static_cast<int>(values_.size()); }
  const Oid* types() const { return types_.data(); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  Params& Add(Oid type, const char* value, size_t length);
  Params& AddOwned(Oid type, std::string value);
  std::vector<Oid> types_;
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
  std::deque<std::string> owned_;  // copies of texts, integers and arrays (stable addresses)
  std::vector<int> ownedIndex_;    // per parameter: its place in owned_, or -1
};

// The rows of one statement's reply, binary columns. Owns the libpq result.
class Result {
 public:
  Result() = default;
  explicit Result(PGresult* result) : result_(result) {}
  ~Result();
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result& operator=(Result&& other) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int rows() const { return result_ == nullptr ? 0 : PQntuples(result_); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  std::string_view Bytes(int row, int column) const;
  int64_t Int8(int row, int column) const;
  int32_t Int4(int row, int column) const;
  bool Bool(int row, int column) const;
  // An address column (int8 between 0 and 2^32 - 1).
  uint32_t Address(int row, int column) const { return static_cast<uint32_t>(Int8(row, column)); }

 private:
  PGresult* result_ = nullptr;
};

// Why a batch failed: the SQLSTATE of the failed statement ("" when the
// connection was lost or libpq refused to send), the constraint it names
// (unique violations), and the statement's place in the batch.
struct Failure {
  std::string sqlstate;
  std::string constraint;
  size_t step = 0;
};

// Statements sent together in one round trip.
class Batch {
 public:
  // `sql` is prepared on the connection the first time (`prepare`), or sent
  // as it is (statements that run once: transaction control, definitions).
  void Add(std::string sql, Params params = Params(), bool prepare = true);
  // Puts a statement sent as it is before the others (transaction control).
  void Prepend(std::string sql);
  size_t size() const { return steps_.size(); }
  bool empty() const { return steps_.empty(); }
  void Clear() { steps_.clear(); }

 private:
  friend class Connection;
  struct Step {
    std::string sql;
    Params params;
    bool prepare = true;
  };
  std::vector<Step> steps_;
};

// The status a failure answers, by SQLSTATE, for a request that writes or
// reads records; the callers turn the lock and key statuses into their own
// where the context says more (84 or 85).
int32_t StatusOfFailure(const Failure& failure);

// Custom SQLSTATEs raised by the engine's own server functions (catalog.h).
inline constexpr char kStateRecordInUse[] = "CV084";
inline constexpr char kStateFileInUse[] = "CV085";
inline constexpr char kStateDefinitionChanged[] = "CV006";
// What a batch answers for CV006, never a request: the writer reads the
// definition again and runs once more.
inline constexpr int32_t kDefinitionChanged = -6;

class Connection {
 public:
  // Connects with libpq keywords and values (expand_dbname set: a value of
  // "dbname" that is a connection string or URI is expanded). `password`,
  // when not empty, is added as the password and wiped afterwards. 0, or
  // the status of the failure: 170 no such user, 171 a wrong or missing
  // password, 172 no such database, 96 no server reachable, 86 too many
  // connections, 94 no permission to connect.
  static int32_t Open(const std::vector<std::pair<std::string, std::string>>& options, std::string& password,
                      std::unique_ptr<Connection>& out);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a batch: 0 with one result per statement, or the status of the
  // failure (95 when the connection is lost, StatusOfFailure otherwise),
  // with `failure` telling which statement and why.
  int32_t Run(Batch& batch, std::vector<Result>& results, Failure& failure);
  // One statement.
  int32_t Run(std::string sql, Params params, Result& result, Failure& failure, bool prepare = true);

  // Runs a script of several statements without parameters (the simple
  // query protocol, outside any batch): 0 or the failure's status.
  int32_t Script(const std::string& sql, Failure& failure);

  bool lost() const { return lost_; }
  // Where the connection went: host (a socket directory or a name), port,
  // database, user.
  std::string host() const;
  std::string port() const;
  std::string database() const;
  std::string user() const;
  // The server process of this session (for the server's lock views).
  int backend() const { return PQbackendPID(conn_); }

  // Hands each notification received so far to `take` (channel, payload),
  // reading what has arrived without waiting for more.
  void DrainNotifications(const std::function<void(const char*, const char*)>& take);

 private:
  explicit Connection(PGconn* conn) : conn_(conn) {}
  bool MarkLostIfBroken();
  PGconn* conn_ = nullptr;
  bool lost_ = false;
  std::unordered_map<std::string, std::string> prepared_;  // statement text -> name
  uint64_t nextName_ = 0;
};

}  // namespace corvane::engine::server

#endif  // CORVANE_ENGINE_SERVER_CONNECTION_H
