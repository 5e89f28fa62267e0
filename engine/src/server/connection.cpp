// Connections, statements and batches (connection.h).
#include "server/connection.h"

#include <sodium.h>

#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/statuses.h"

namespace corvane::engine::server {

namespace {

// Type identifiers of the server's built-in types (pg_type.oid).
constexpr Oid kBoolType = 16;
constexpr Oid kByteaType = 17;
constexpr Oid kInt8Type = 20;
constexpr Oid kInt4Type = 23;
constexpr Oid kTextType = 25;
// An array parameter is declared with the array type, while its header names the element type; the
// two must belong together.
constexpr Oid kByteaArrayType = 1001;
constexpr Oid kInt8ArrayType = 1016;

// The binary form of a one-dimensional array without nulls: dimensions,
// null flag, element type, length and lower bound of the one dimension,
// then each element as a length and its bytes.
std::string ArrayHeader(Oid element, size_t count) {
  // Five 32-bit words in network order. Three int8 values give 1, 0, 20, 3, 1: one dimension, no
  // nulls, element type 20, three elements, first subscript 1.
  std::string out(20, '\0');
  StoreU32BigEndian(out.data(), 0, 1);
  StoreU32BigEndian(out.data(), 4, 0);
  StoreU32BigEndian(out.data(), 8, element);
  StoreU32BigEndian(out.data(), 12, static_cast<uint32_t>(count));
  StoreU32BigEndian(out.data(), 16, 1);
  return out;
}

// The length counts the data only, not its own four bytes. An int8 element thus takes 12 bytes,
// and an array of three takes 20 + 36 = 56.
void AppendElement(std::string& out, const void* data, size_t length) {
  char size[4];
  StoreU32BigEndian(size, 0, static_cast<uint32_t>(length));
  out.append(size, 4);
  out.append(static_cast<const char*>(data), length);
}

// Errors that libpq raises itself, such as a dropped connection, carry no such field. They give an
// empty string, which Run, Script and StatusOfFailure take as the sign of a lost session.
std::string ErrorField(const PGresult* result, int field) {
  const char* value = PQresultErrorField(result, field);
  return value != nullptr ? value : "";
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// libpq reports a failed connection in words only; these are its words (and
// the server's) for the cases a login tells apart.
int32_t StatusOfConnectFailure(PGconn* conn) {
  // The text belongs to the connection object, so this has to run before PQfinish.
  const std::string_view message = PQerrorMessage(conn);
  auto has = [&](std::string_view words) { return message.find(words) != std::string_view::npos; };
  if (has("password authentication failed") || has("no password supplied") || (PQconnectionNeedsPassword(conn) != 0)) {
    return status::kLoginFailedBadPassword;
  }
  // Both fragments are required, as the messages for a missing role and a missing database share
  // the words "does not exist".
  if (has("role \"") && has("does not exist")) return status::kLoginBadUserName;
  if (has("database \"") && has("does not exist")) return status::kLoginBadDatabase;
  if (has("too many clients") || has("remaining connection slots")) return status::kFileTableFull;
  if (has("permission denied") || has("no pg_hba.conf entry")) return status::kPermissionError;
  return status::kCommunicationsError;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters and results.

Params::Params(const Params& other)
    : types_(other.types_),
      values_(other.values_),
      lengths_(other.lengths_),
      formats_(other.formats_),
      owned_(other.owned_),
      ownedIndex_(other.ownedIndex_) {
  // The copied pointers still lead into the other object's strings. Each owned one is redirected
  // to this object's own copy; entries with index -1, such as nulls, own nothing and stay as they
  // are.
  for (size_t i = 0; i < values_.size(); ++i) {
    if (ownedIndex_[i] >= 0) values_[i] = owned_[static_cast<size_t>(ownedIndex_[i])].data();
  }
}

Params& Params::operator=(const Params& other) {
  // Goes through a temporary so that the copy constructor does the redirecting; a plain memberwise
  // copy would leave pointers into the other object.
  if (this != &other) *this = Params(other);
  return *this;
}

// The five lists run in parallel and must grow together, since libpq reads them by the same index.
// The value is not copied here, so its memory must last until the statement is sent. Format 1
// means binary.
Params& Params::Add(Oid type, const char* value, size_t length) {
  types_.push_back(type);
  values_.push_back(value);
  lengths_.push_back(static_cast<int>(length));
  formats_.push_back(1);
  ownedIndex_.push_back(-1);
  return *this;
}

// The pointer is taken from the stored string, not from the argument, which ends with this call.
// It must stay valid while further values are added, so owned_ has to keep its strings in place as
// it grows: a short string holds its bytes inside the object itself. The index then replaces the
// -1 that Add appended.
Params& Params::AddOwned(Oid type, std::string value) {
  owned_.push_back(std::move(value));
  Add(type, owned_.back().data(), owned_.back().size());
  ownedIndex_.back() = static_cast<int>(owned_.size() - 1);
  return *this;
}

Params& Params::Bytes(const void* data, size_t length) {
  // A zero-length bytea is still a value, not a null: the owned empty
  // string's pointer is not null.
  return AddOwned(kByteaType, length == 0 ? std::string() : std::string(static_cast<const char*>(data), length));
}

Params& Params::Text(std::string_view text) { return AddOwned(kTextType, std::string(text)); }

// The server expects binary integers in network order: 258 is sent as six zero bytes, then 1 and
// 2.
Params& Params::Int8(int64_t value) {
  std::string bytes(8, '\0');
  StoreU64BigEndian(bytes.data(), 0, static_cast<uint64_t>(value));
  return AddOwned(kInt8Type, std::move(bytes));
}

Params& Params::Int4(int32_t value) {
  std::string bytes(4, '\0');
  StoreU32BigEndian(bytes.data(), 0, static_cast<uint32_t>(value));
  return AddOwned(kInt4Type, std::move(bytes));
}

Params& Params::Bool(bool value) { return AddOwned(kBoolType, std::string(1, value ? '\1' : '\0')); }

// A null pointer is what makes the parameter null; the length is ignored. The type is still given,
// so that the server need not infer it.
Params& Params::Null(Oid type) { return Add(type, nullptr, 0); }

// The bytes are copied into the array, so the views need to be valid only during this call.
Params& Params::ByteArray(const std::vector<std::string_view>& values) {
  std::string out = ArrayHeader(kByteaType, values.size());
  for (std::string_view value : values) AppendElement(out, value.data(), value.size());
  return AddOwned(kByteaArrayType, std::move(out));
}

Params& Params::Int8Array(const std::vector<int64_t>& values) {
  std::string out = ArrayHeader(kInt8Type, values.size());
  for (int64_t value : values) {
    char bytes[8];
    StoreU64BigEndian(bytes, 0, static_cast<uint64_t>(value));
    AppendElement(out, bytes, 8);
  }
  return AddOwned(kInt8ArrayType, std::move(out));
}

Result::~Result() {
  if (result_ != nullptr) PQclear(result_);
}

// The reply held so far is freed before the other one is taken over, and the source is left empty
// so that its destructor does not free the same reply. Assigning to itself must do nothing, or the
// reply would be freed while still in use.
Result& Result::operator=(Result&& other) noexcept {
  if (this != &other) {
    if (result_ != nullptr) PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}

// The view points into the reply: it ends when this Result is destroyed or assigned, so a value
// that must last has to be copied, as ReadEntry does. A null also reads as an empty view; only
// IsNull tells them apart.
std::string_view Result::Bytes(int row, int column) const {
  return std::string_view(PQgetvalue(result_, row, column), static_cast<size_t>(PQgetlength(result_, row, column)));
}

// Only an 8-byte value is read. A null, or a column of another width such as an integer, gives 0,
// so the accessor has to match the column's type.
int64_t Result::Int8(int row, int column) const {
  if (PQgetlength(result_, row, column) != 8) return 0;
  return static_cast<int64_t>(LoadU64BigEndian(PQgetvalue(result_, row, column), 0));
}

int32_t Result::Int4(int row, int column) const {
  if (PQgetlength(result_, row, column) != 4) return 0;
  return static_cast<int32_t>(LoadU32BigEndian(PQgetvalue(result_, row, column), 0));
}

bool Result::Bool(int row, int column) const {
  return PQgetlength(result_, row, column) == 1 && PQgetvalue(result_, row, column)[0] != 0;
}

void Batch::Add(std::string sql, Params params, bool prepare) {
  steps_.push_back(Step{std::move(sql), std::move(params), prepare});
}

// Shifts every step already added by one, and with it their places in the results and in
// Failure::step.
void Batch::Prepend(std::string sql) { steps_.insert(steps_.begin(), Step{std::move(sql), Params(), false}); }

int32_t StatusOfFailure(const Failure& failure) {
  const std::string& state = failure.sqlstate;
  // Run and Script clear the state when the session is gone, so an empty one stands for a lost
  // connection and not for an unknown error.
  if (state.empty()) return status::kSessionNoLongerValid;
  if (state == kStateRecordInUse) return status::kRecordInUse;
  if (state == kStateFileInUse) return status::kFileInUse;
  if (state == kStateDefinitionChanged) return kDefinitionChanged;
  if (state == "23505") return status::kDuplicateKey;     // unique_violation
  if (state == "22021") return status::kFileNameBad;      // a name that is no text of the database's encoding
  if (state == "40P01") return status::kDeadlock;         // deadlock_detected
  // The guards in catalog.cpp catch this state and raise their own instead. It arrives here from
  // waits outside them, for example when corvane.raise_counter cannot get its lock within the
  // timeout.
  if (state == "55P03") return status::kRecordInUse;      // lock_not_available: a bounded wait ran out
  if (state == "40001") return status::kConflict;         // serialization_failure
  if (state == "42501") return status::kPermissionError;  // insufficient_privilege
  if (state == "53100") return status::kDiskFull;         // disk_full
  if (state == "53200") return status::kOutOfMemory;      // out_of_memory
  if (state == "53300") return status::kFileTableFull;    // too_many_connections
  if (state == "2200H") return status::kFileFull;         // a sequence ran out
  if (state == "54000") return status::kDataLength;       // a value past the server's limits
  if (state == "42P01") return status::kFileNotFound;     // the file's tables are gone
  // Only these prefixes mean that the session has ended. A cancelled query, 57014, starts with 57
  // but not with 57P, so it falls through to kServerError and the session stays in use.
  if (StartsWith(state, "08") || StartsWith(state, "57P")) return status::kSessionNoLongerValid;
  return status::kServerError;
}

// ---------------------------------------------------------------------------
// The connection.

int32_t Connection::Open(const std::vector<std::pair<std::string, std::string>>& options, std::string& password,
                         std::unique_ptr<Connection>& out) {
  // Both lists only borrow their text from the options and the password, which must stay untouched
  // until the connect call returns.
  std::vector<const char*> keywords, values;
  for (const auto& [keyword, value] : options) {
    keywords.push_back(keyword.c_str());
    values.push_back(value.c_str());
  }
  // An empty password is left out, so libpq can use its other sources, such as the environment or
  // a password file.
  if (!password.empty()) {
    keywords.push_back("password");
    values.push_back(password.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // The last argument lets libpq expand a dbname value that is itself a connection string or URI.
  PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 1);
  // libpq keeps its own copy for the life of the connection; ours goes now.
  if (!password.empty()) sodium_memzero(password.data(), password.size());
  // Emptying the string alone would leave the bytes in its buffer, hence the wipe first, while the
  // size is still known. Both come before the checks below, so the caller's copy is gone on
  // failure as well.
  password.clear();
  if (conn == nullptr) return status::kOutOfMemory;
  // A failed attempt still yields an object that must be finished, and its message has to be read
  // before that.
  if (PQstatus(conn) != CONNECTION_OK) {
    const int32_t result = StatusOfConnectFailure(conn);
    PQfinish(conn);
    return result;
  }
  // The server's notices (and the message of a session it ends) are not
  // the caller's output: a library writes nothing to stderr. What a request
  // meets is answered by its status.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  out.reset(new Connection(conn));
  return 0;
}

Connection::~Connection() {
  if (conn_ != nullptr) PQfinish(conn_);
}

// The flag stays set once raised: Run, Script and DrainNotifications then return without touching
// the connection.
bool Connection::MarkLostIfBroken() {
  if (PQstatus(conn_) == CONNECTION_BAD) lost_ = true;
  return lost_;
}

std::string Connection::host() const {
  const char* value = PQhost(conn_);
  return value != nullptr ? value : "";
}
std::string Connection::port() const {
  const char* value = PQport(conn_);
  return value != nullptr ? value : "";
}
std::string Connection::database() const {
  const char* value = PQdb(conn_);
  return value != nullptr ? value : "";
}
std::string Connection::user() const {
  const char* value = PQuser(conn_);
  return value != nullptr ? value : "";
}

// Sends all the steps as one pipeline, then reads the replies in the same order. Without a BEGIN
// among them the steps form one transaction, so an error undoes the earlier ones too. After a
// failure the results of steps that ran before it may still be filled in; rely on them only when 0
// is returned.
int32_t Connection::Run(Batch& batch, std::vector<Result>& results, Failure& failure) {
  results.clear();
  failure = Failure{};
  if (lost_) return status::kSessionNoLongerValid;
  if (batch.empty()) return 0;
  // What was sent, in order: a preparation (its statement text) or an execution.
  struct Sent {
    const std::string* prepared = nullptr;  // the text whose preparation this is
    std::string name;
    size_t step = 0;
  };
  std::vector<Sent> sent;
  // A step needs at most two commands, a preparation and an execution.
  sent.reserve(batch.steps_.size() * 2);
  // Nothing has been sent at this point, so a refusal costs the session only if the connection
  // itself is broken.
  if (PQenterPipelineMode(conn_) != 1) {
    MarkLostIfBroken();
    return lost_ ? status::kSessionNoLongerValid : status::kServerError;
  }
  bool sendFailed = false;
  for (size_t i = 0; i < batch.steps_.size() && !sendFailed; ++i) {
    const Batch::Step& step = batch.steps_[i];
    const Params& p = step.params;
    if (!step.prepare) {
      sendFailed = PQsendQueryParams(conn_, step.sql.c_str(), p.count(), p.types(), p.values(), p.lengths(),
                                     p.formats(), 1) != 1;
      sent.push_back(Sent{nullptr, "", i});
      continue;
    }
    // The map is filled only when replies are read, so a new text used twice in one batch is
    // prepared twice, say as corvane_1 and corvane_2. Both executions work, and the map keeps the
    // first name.
    auto found = prepared_.find(step.sql);
    std::string name;
    if (found != prepared_.end()) {
      name = found->second;
    } else {
      // The counter also advances when a preparation fails, so a name is not tried twice in one
      // session.
      name = "corvane_" + std::to_string(++nextName_);
      sendFailed = PQsendPrepare(conn_, name.c_str(), step.sql.c_str(), p.count(), p.types()) != 1;
      sent.push_back(Sent{&step.sql, name, i});
      if (sendFailed) break;
    }
    // Sent without waiting for the preparation's reply. Should that fail, the server skips this
    // command along with the rest of the pipeline.
    sendFailed = PQsendQueryPrepared(conn_, name.c_str(), p.count(), p.values(), p.lengths(), p.formats(), 1) != 1;
    sent.push_back(Sent{nullptr, name, i});
  }
  // The sync point ends the pipeline's implicit transaction and is where the server resumes after
  // an error; without it the replies might never be flushed.
  if (!sendFailed) sendFailed = PQpipelineSync(conn_) != 1;
  if (sendFailed) {
    MarkLostIfBroken();
    lost_ = true;  // a half-sent pipeline leaves the session in an unknown state
    return status::kSessionNoLongerValid;
  }
  results.resize(batch.steps_.size());
  bool failed = false;
  for (const Sent& command : sent) {
    PGresult* reply = PQgetResult(conn_);
    if (reply == nullptr) {
      lost_ = true;
      return status::kSessionNoLongerValid;
    }
    const ExecStatusType state = PQresultStatus(reply);
    // Only the first error is the cause. If the second of three steps fails, step 0 has its
    // result, step 1 reports the fatal error and step 2 comes back as aborted, which is a
    // different state; failure.step is then 1.
    if (state == PGRES_FATAL_ERROR && !failed) {
      failed = true;
      failure.sqlstate = ErrorField(reply, PG_DIAG_SQLSTATE);
      failure.constraint = ErrorField(reply, PG_DIAG_CONSTRAINT_NAME);
      failure.step = command.step;
    }
    if (command.prepared != nullptr) {
      // Remembered only once the server has confirmed it. A rollback does not undo a preparation,
      // so the name remains good even if a later step fails.
      if (state == PGRES_COMMAND_OK) prepared_.emplace(*command.prepared, command.name);
      PQclear(reply);
    } else if (state == PGRES_TUPLES_OK || state == PGRES_COMMAND_OK) {
      // The Result takes over the reply and frees it later; replies not kept are cleared here.
      results[command.step] = Result(reply);
    } else {
      PQclear(reply);
    }
    // Each command's replies end with a null.
    while ((reply = PQgetResult(conn_)) != nullptr) PQclear(reply);
  }
  // The sync point has a reply of its own, read after those of the commands. If anything else
  // arrives, replies and commands are out of step, and the session is given up.
  PGresult* sync = PQgetResult(conn_);
  const bool synced = sync != nullptr && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
  if (sync != nullptr) PQclear(sync);
  if (!synced || PQexitPipelineMode(conn_) != 1) {
    lost_ = true;
    return status::kSessionNoLongerValid;
  }
  if (MarkLostIfBroken()) return status::kSessionNoLongerValid;
  if (failed) {
    // Clearing the state makes StatusOfFailure answer kSessionNoLongerValid for these cases. After
    // any other failure the session stays usable, but a transaction opened with BEGIN is aborted
    // and needs a ROLLBACK, as PrepareSession sends.
    if (failure.sqlstate.empty() || StartsWith(failure.sqlstate, "08") || StartsWith(failure.sqlstate, "57P")) {
      lost_ = true;
      failure.sqlstate.clear();
    }
    return StatusOfFailure(failure);
  }
  return 0;
}

// The result is assigned only on success; on failure the caller's previous one stays in place.
int32_t Connection::Run(std::string sql, Params params, Result& result, Failure& failure, bool prepare) {
  Batch batch;
  batch.Add(std::move(sql), std::move(params), prepare);
  std::vector<Result> results;
  const int32_t outcome = Run(batch, results, failure);
  if (outcome == 0) result = std::move(results.front());
  return outcome;
}

// Uses the simple query protocol, which accepts several statements in one text but no parameters.
// It cannot run in pipeline mode, which Run leaves before it returns with the session intact.
// Inside an open transaction, as in PrepareSession, the statements become part of it.
int32_t Connection::Script(const std::string& sql, Failure& failure) {
  failure = Failure{};
  if (lost_) return status::kSessionNoLongerValid;
  PGresult* reply = PQexec(conn_, sql.c_str());
  // No reply at all counts as a fatal error; the state then stays empty and the session is treated
  // as lost.
  const ExecStatusType state = reply != nullptr ? PQresultStatus(reply) : PGRES_FATAL_ERROR;
  if (state == PGRES_COMMAND_OK || state == PGRES_TUPLES_OK) {
    PQclear(reply);
    return 0;
  }
  if (reply != nullptr) {
    failure.sqlstate = ErrorField(reply, PG_DIAG_SQLSTATE);
    failure.constraint = ErrorField(reply, PG_DIAG_CONSTRAINT_NAME);
    PQclear(reply);
  }
  if (MarkLostIfBroken() || failure.sqlstate.empty() || StartsWith(failure.sqlstate, "08") ||
      StartsWith(failure.sqlstate, "57P")) {
    lost_ = true;
    failure.sqlstate.clear();
  }
  return StatusOfFailure(failure);
}

// Takes in what has already arrived and neither waits nor sends a query. Notifications that came
// in during a Run or Script are queued by libpq and handed out here too.
void Connection::DrainNotifications(const std::function<void(const char*, const char*)>& take) {
  if (lost_) return;
  if (PQconsumeInput(conn_) != 1) {
    MarkLostIfBroken();
    return;
  }
  while (PGnotify* notify = PQnotifies(conn_)) {
    // Channel and payload are freed right after the call, so the callback must copy whatever it
    // wants to keep.
    take(notify->relname, notify->extra);
    PQfreemem(notify);
  }
}

}  // namespace corvane::engine::server
