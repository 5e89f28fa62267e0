// Server routing, logins, connections and the transactions on them
// (sessions.h).
#include "server/sessions.h"

#include <sodium.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "entry/client_sessions.h"
#include "entry/locator_text.h"
#include "entry/request.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "server/catalog.h"
#include "transactions/transactions.h"

namespace corvane::engine::server {

namespace {

constexpr char kSettingName[] = "CORVANE_SERVER";

// A server name or login text in URL form, taken apart. The password, when
// there is one, stays a view into the caller's buffer.
struct Locator {
  // Stays empty when the text has no '@', and OptionsOf then passes no user option, which leaves
  // the choice of user to libpq.
  std::string user;
  std::string_view password;  // still percent-encoded
  // Also true for an empty password, as in "user:@host", so that case can be told from a text
  // without a colon.
  bool hasPassword = false;
  std::string host;  // decoded; a socket directory starts with '/'
  std::string port;
  std::string database;
  std::string name;  // the file's name after the database (file names only)
};

// corvane://[user[:password]@]host[:port]/database[/name]: 0, 170 for an
// empty user name, 175 for anything malformed. `local` tells a login that
// names a directory of this machine (no host or "localhost", no port).
int32_t ParseLocator(std::string_view text, bool wantName, Locator& out, bool& local) {
  // Set here because the callers test `local` before the status, and an early return must not
  // leave it with an older value.
  local = false;
  if (!HasLocatorScheme(text)) return status::kLoginBadUniformResourceIndicator;
  std::string_view rest = text.substr(kLocatorScheme.size());
  // A raw '?' or '#' is refused wherever it stands; a name or password containing one has to write
  // it percent-encoded.
  if (rest.find_first_of("?#") != std::string_view::npos) return status::kLoginBadUniformResourceIndicator;
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return status::kLoginBadUniformResourceIndicator;
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash + 1);
  // The last '@' ends the credentials and the first ':' inside them ends the user name, so
  // "u:a:b@c@db" gives user "u", password "a:b@c" and host "db". A raw '/' in a password must be
  // encoded, since the authority was already cut at the first slash.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    const size_t colon = credentials.find(':');
    // Without a colon substr(0, npos) is the whole of the credentials, so this one test covers
    // both "@host" and ":password@host".
    if (credentials.substr(0, colon).empty()) return status::kLoginBadUserName;
    if (!PercentDecode(credentials.substr(0, colon), out.user)) return status::kLoginBadUniformResourceIndicator;
    if (colon != std::string_view::npos) {
      out.password = credentials.substr(colon + 1);
      out.hasPassword = true;
    }
    authority = authority.substr(at + 1);
  }
  std::string_view hostPart = authority;
  std::string_view portPart;
  // The brackets keep the address's own colons apart from the one before the port: "[::1]:5433"
  // gives host "::1" and port "5433", while the split at the last colon below would cut a bare
  // "::1" in two.
  if (!authority.empty() && authority.front() == '[') {  // [IPv6]
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return status::kLoginBadUniformResourceIndicator;
    hostPart = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return status::kLoginBadUniformResourceIndicator;
      portPart = authority.substr(close + 2);
    }
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    hostPart = authority.substr(0, colon);
    portPart = authority.substr(colon + 1);
  }
  // Decoding comes after the splitting, so an encoded character cannot act as a separator. This is
  // how a socket directory is written: "%2Ftmp" becomes the host "/tmp".
  if (!PercentDecode(hostPart, out.host) || !PercentDecode(portPart, out.port))
    return status::kLoginBadUniformResourceIndicator;
  for (char c : out.port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return status::kLoginBadUniformResourceIndicator;
  }
  local = portPart.empty() && (hostPart.empty() || EqualsIgnoringCase(hostPart, "localhost"));
  if (local) return 0;
  if (hostPart.empty()) return status::kLoginBadUniformResourceIndicator;
  // The first slash ends the database and the rest belongs to the file name: "db/a/b" is file
  // "a/b" in database "db". With no slash, substr(0, npos) takes the whole path as the database.
  const size_t nameSlash = path.find('/');
  std::string_view database = path.substr(0, nameSlash);
  if (wantName) {
    if (nameSlash == std::string_view::npos) return status::kFileNameBad;
    if (!PercentDecode(path.substr(nameSlash + 1), out.name) || out.name.empty()) return status::kFileNameBad;
  } else {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are gone by now, so "db/" passes as "db", while a slash still left means a
    // name after the database, which a login may not have.
    if (path.find('/') != std::string_view::npos) return status::kLoginBadDatabase;
    database = path;
  }
  if (!PercentDecode(database, out.database) || out.database.empty()) return status::kLoginBadDatabase;
  return 0;
}

// Options every connection starts with; a connection string given later
// may override them. The keepalives and the TCP user timeout end a request
// on a server that stopped answering instead of letting it hang.
std::vector<std::pair<std::string, std::string>> BaseOptions() {
  // The connect timeout and the keepalive times are in seconds, the TCP user timeout in
  // milliseconds. An idle connection is probed after 10 s and then at 5 s intervals, and given up
  // after 3 unanswered probes, about 25 s in all; sent data may stay unacknowledged for 30 s.
  return {{"connect_timeout", "10"},
          {"keepalives", "1"},
          {"keepalives_idle", "10"},
          {"keepalives_interval", "5"},
          {"keepalives_count", "3"},
          {"tcp_user_timeout", "30000"},
          {"fallback_application_name", "corvane"}};
}

// The password is left out on purpose of the result: a caller that has one hands it to Connect
// separately, so these options can be kept in the slot.
std::vector<std::pair<std::string, std::string>> OptionsOf(const Locator& locator) {
  auto options = BaseOptions();
  options.emplace_back("host", locator.host);
  if (!locator.port.empty()) options.emplace_back("port", locator.port);
  options.emplace_back("dbname", locator.database);
  if (!locator.user.empty()) options.emplace_back("user", locator.user);
  return options;
}

std::vector<std::pair<std::string, std::string>> OptionsOfString(const std::string& text) {
  auto options = BaseOptions();
  options.emplace_back("dbname", text);  // expanded by libpq
  return options;
}

// How a logout names a login: the locator without its password, or the
// connection string's options without theirs, in a fixed order.
std::string LoginKeyOf(const Locator& locator) {
  // As the password is no part of the key, a logout need not repeat it, and a second login
  // differing only in its password finds the first. The leading word keeps this form apart from
  // the "conninfo" keys, so the same server logged in to in both forms counts as two logins.
  return "url host=" + locator.host + " port=" + locator.port + " dbname=" + locator.database + " user=" + locator.user;
}

// A value of a connection string, quoted as libpq reads it back.
std::string Quoted(const std::string& value) {
  // Quotes and backslashes get a backslash in front: a'b becomes 'a\'b'. Without this a value
  // could end early and its rest be read as further options.
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// The options of a connection string without its password: `clean`, a
// connection string again, and `key`, how a logout names the login.
bool LoginKeyOfString(const std::string& text, std::string& clean, std::string& key, bool& hasPassword) {
  char* error = nullptr;
  // A null result means the text does not parse; the message is then libpq's memory and goes back
  // through PQfreemem. On success the option array must be freed with PQconninfoFree.
  PQconninfoOption* parsed = PQconninfoParse(text.c_str(), &error);
  if (parsed == nullptr) {
    if (error != nullptr) PQfreemem(error);
    return false;
  }
  // The map sorts by keyword, so the order in which the options were written does not matter:
  // "port=5433 host=db" and "host=db port=5433" both give the key "conninfo host='db' port='5433'
  // ".
  std::map<std::string, std::string> set;
  hasPassword = false;
  for (PQconninfoOption* option = parsed; option->keyword != nullptr; ++option) {
    // libpq lists the options it knows, with a null value for those the text does not set.
    if (option->val == nullptr) continue;
    if (std::strcmp(option->keyword, "password") == 0) {
      hasPassword = true;
      continue;
    }
    set[option->keyword] = option->val;
  }
  PQconninfoFree(parsed);
  clean.clear();
  for (const auto& [keyword, value] : set) clean += keyword + "=" + Quoted(value) + " ";
  key = "conninfo " + clean;
  return true;
}

// A connection string is recognised by its keyword=value form.
bool LooksLikeConnectionString(std::string_view text) {
  // Looks just at the part before the first '='. Spaces are allowed there because libpq accepts
  // "host = db". This is a cheap sorting of texts; whether the string really parses is settled by
  // LoginKeyOfString.
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  for (char c : text.substr(0, equals)) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ')) return false;
  }
  return true;
}

// Must have the same shape as the result of IdentityOfLocator, because the two are compared as
// text to find the login a locator belongs to.
std::string IdentityOf(const Connection& connection) {
  return connection.host() + ":" + connection.port() + "/" + connection.database();
}

// Connects the slot with `options` (the slot's own when null).
int32_t Connect(Slot& slot, std::string& password,
                const std::vector<std::pair<std::string, std::string>>* options = nullptr) {
  // The new connection is built aside and moved into the slot after PrepareSession succeeds, so a
  // failure leaves the slot's connection, identity and generation as they were. The caller holds
  // the slot's mutex. `transactionLost` is deliberately not touched: a new connection does not
  // bring back the work of the old one.
  std::unique_ptr<Connection> connection;
  int32_t result = Connection::Open(options != nullptr ? *options : slot.options, password, connection);
  if (result != 0) return result;
  result = PrepareSession(*connection);
  if (result != 0) return result;
  slot.identity = IdentityOf(*connection);
  slot.connection = std::move(connection);
  slot.lostSinceLogin = false;
  ++slot.generation;
  return 0;
}

// The setting, read at every file request (a program may set it before
// its first file); empty when not set.
std::string Setting() {
  const char* value = std::getenv(kSettingName);
  return value != nullptr ? value : "";
}

struct ClientServers {
  // The last element is the one LoginSlot returns for an empty identity. A login made again after
  // its connection was lost keeps its old place.
  std::vector<std::shared_ptr<Slot>> logins;            // in order of login
  std::map<std::string, std::shared_ptr<Slot>> others;  // by options: the setting, server names
};

struct Sessions {
  // Guards `clients`, not the slots' connections. It is released before a slot's own mutex is
  // taken, so a slow connect or query on one slot does not block other clients, and the two
  // mutexes cannot deadlock on each other.
  std::mutex mutex;
  std::map<ClientKey, ClientServers> clients;
  std::atomic<size_t> count{0};  // clients.size(), read without the mutex
};

// Keeps the count in step after a change of the map (mutex held).
void Counted(Sessions& sessions) { sessions.count.store(sessions.clients.size(), std::memory_order_release); }

Sessions& TheSessions() {
  static Sessions* sessions = new Sessions;  // never destroyed
  return *sessions;
}

// Order matters here: the same options in another order make another key. The callers build their
// lists through OptionsOf and OptionsOfString, which keep a fixed order.
std::string OptionsKey(const std::vector<std::pair<std::string, std::string>>& options) {
  std::string key;
  for (const auto& [keyword, value] : options) key.append(keyword).append("=").append(value).append("\n");
  return key;
}

// The client's slot for a connection without login (the setting, a server
// name), made and connected on first use.
int32_t OtherSlot(const ClientKey& client, std::vector<std::pair<std::string, std::string>> options,
                  std::shared_ptr<Slot>& out) {
  // Taken before `options` is moved into a new slot below.
  const std::string key = OptionsKey(options);
  {
    Sessions& sessions = TheSessions();
    std::lock_guard<std::mutex> lock(sessions.mutex);
    // A reference to the map's entry, null when just made. The slot stays in the map even if
    // connecting fails, so the next request tries again on the same slot.
    std::shared_ptr<Slot>& slot = sessions.clients[client].others[key];
    Counted(sessions);
    if (!slot) {
      slot = std::make_shared<Slot>();
      slot->client = client;
      slot->options = std::move(options);
    }
    out = slot;
  }
  // Two threads that need the same new slot meet here: the first connects, the second waits and
  // then finds the connection made.
  std::lock_guard<std::mutex> lock(out->mutex);
  if (out->connection && !out->connection->lost()) return 0;
  std::string none;
  // There is no separate password for these connections; one written in the setting is part of its
  // option text.
  return Connect(*out, none);
}

// The slot of the client's login whose server has `identity` (empty: the
// latest login), or null.
std::shared_ptr<Slot> LoginSlot(const ClientKey& client, const std::string& identity) {
  Sessions& sessions = TheSessions();
  std::lock_guard<std::mutex> lock(sessions.mutex);
  auto found = sessions.clients.find(client);
  if (found == sessions.clients.end() || found->second.logins.empty()) return nullptr;
  const auto& logins = found->second.logins;
  if (identity.empty()) return logins.back();
  // Searched from the newest, so of two logins on the same server and database the later one is
  // used.
  for (auto slot = logins.rbegin(); slot != logins.rend(); ++slot) {
    if ((*slot)->identity == identity) return *slot;
  }
  return nullptr;
}

// The identity a locator names, as a connection reports it: the default
// port when none is given.
std::string IdentityOfLocator(const Locator& locator) {
  std::string port = locator.port;
  if (port.empty()) {
    const char* fromEnvironment = std::getenv("PGPORT");
    port = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "5432";
  }
  return locator.host + ":" + port + "/" + locator.database;
}

// A lost connection or a failed query also counts as "no such file"; the slot is not reconnected
// here. RouteFile then goes on to the setting, or to the local files.
bool HasFile(Slot& slot, const std::string& name) {
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.connection || slot.connection->lost()) return false;
  Result row;
  Failure failure;
  return slot.connection->Run("SELECT 1 FROM corvane.files WHERE name = $1", Params().Text(name), row, failure) == 0 &&
         row.rows() == 1;
}

}  // namespace

// True means the request belongs to a server, with `status` telling whether the target can be
// used; false leaves the name to the local files. A server name is tried first, then the client's
// latest login, then the setting.
bool RouteFile(const ClientKey& client, const std::string& name, bool secondFamily, FileRequest kind, Target& target,
               int32_t& status) {
  status = 0;
  if (HasLocatorScheme(name)) {
    Locator locator;
    bool local = false;
    status = ParseLocator(name, true, locator, local);
    // Tested before the status, which is 0 for a local text.
    if (local) {
      status = status::kFileNameBad;  // a server name needs a server
      return true;
    }
    if (status != 0) {
      // The login statuses, such as 170 for an empty user name, do not fit a file request, so a
      // malformed name gets the one status for bad names.
      if (status != status::kFileNameBad) status = status::kFileNameBad;
      return true;
    }
    target.name = locator.name;
    target.shown = name;
    // A login on the same host, port and database is preferred to a connection without login. The
    // user in the name plays no part in the match.
    target.slot = LoginSlot(client, IdentityOfLocator(locator));
    if (target.slot) return true;
    status = OtherSlot(client, OptionsOf(locator), target.slot);
    return true;
  }
  if (secondFamily || kind == FileRequest::kDeleteOrRename) {
    if (std::shared_ptr<Slot> login = LoginSlot(client, "")) {
      // The second family goes to the login without a question. Otherwise a delete or rename goes
      // there when the file is found on it, at the cost of one query; an open or create of the
      // first family skips this block altogether.
      if (secondFamily || HasFile(*login, name)) {
        target.slot = std::move(login);
        target.name = target.shown = name;
        return true;
      }
    }
  }
  const std::string setting = Setting();
  if (setting.empty()) return false;
  target.name = target.shown = ResolveFileName(client, name);
  // Remembered so that NextName resolves the new name of a rename in the same way as the present
  // one.
  target.viaSetting = true;
  status = OtherSlot(client, OptionsOfString(setting), target.slot);
  return true;
}

// `present` must come from a successful RouteFile, since its slot's identity is filled in by
// connecting. A rename stays within one database: a locator that names another is refused.
int32_t NextName(const ClientKey& client, const Target& present, const std::string& next, std::string& out) {
  if (HasLocatorScheme(next)) {
    Locator locator;
    bool local = false;
    if (ParseLocator(next, true, locator, local) != 0 || local) return status::kFileNameBad;
    if (IdentityOfLocator(locator) != present.slot->identity) return status::kFileNameBad;
    out = locator.name;
    return 0;
  }
  out = present.viaSetting ? ResolveFileName(client, next) : next;
  return 0;
}

bool ClientHasServers(const ClientKey& client) {
  // Lets a process without server sessions answer without taking the mutex. The acquire load pairs
  // with the release store in Counted.
  if (TheSessions().count.load(std::memory_order_acquire) == 0) return false;
  Sessions& sessions = TheSessions();
  std::lock_guard<std::mutex> lock(sessions.mutex);
  return sessions.clients.count(client) != 0;
}

// False means the text is no server login and other code may treat it; true means it was dealt
// with here and `status` is the answer. Login and logout share the parsing, and the key number
// tells them apart.
bool ServerLogin(Request& request, int32_t& status) {
  status = 0;
  const size_t room = request.KeyRoom();
  if (request.key == nullptr) return false;
  // The search is bounded by the room the caller gave; a text without its ending zero inside it is
  // not taken as a login.
  const void* end = std::memchr(request.key, 0, room);
  if (end == nullptr) return false;
  // The text stays in the caller's buffer: only its parts are copied, and
  // the password only into buffers that are wiped once libpq has it.
  const std::string_view text(reinterpret_cast<const char*>(request.key),
                              static_cast<const uint8_t*>(end) - request.key);
  std::vector<std::pair<std::string, std::string>> connect, kept;  // with and without a password
  std::string key, password;
  bool hasPassword = false;
  if (HasLocatorScheme(text)) {
    Locator locator;
    bool local = false;
    const int32_t parsed = ParseLocator(text, false, locator, local);
    if (local) return false;
    if (parsed != 0) {
      status = parsed;
      return true;
    }
    if (locator.hasPassword) {
      hasPassword = true;
      if (!PercentDecode(locator.password, password)) {
        status = status::kLoginBadUniformResourceIndicator;
        return true;
      }
    }
    // `connect` stays empty for a locator, so `kept` is used to connect and the password goes
    // along separately.
    kept = OptionsOf(locator);
    key = LoginKeyOf(locator);
  } else if (LooksLikeConnectionString(text)) {
    // libpq needs a zero-terminated string of its own. The copy may contain the password, so it is
    // wiped below before the parse result is acted on.
    std::string copy(text), clean;
    const bool parsed = LoginKeyOfString(copy, clean, key, hasPassword);
    if (parsed) {
      connect = OptionsOfString(copy);
      kept = OptionsOfString(clean);
    }
    sodium_memzero(copy.data(), copy.size());
    if (!parsed) {
      status = status::kLoginBadUniformResourceIndicator;
      return true;
    }
  } else {
    return false;
  }
  const auto* connectWith = connect.empty() ? &kept : &connect;
  // Wipes on each return from here on. It is declared after the strings it refers to, so it is
  // destroyed before them and still finds their buffers.
  struct Wipe {
    std::vector<std::pair<std::string, std::string>>& options;
    std::string& password;
    ~Wipe() {
      for (auto& [keyword, value] : options) sodium_memzero(value.data(), value.size());
      sodium_memzero(password.data(), password.size());
    }
  } wipe{connect, password};

  Sessions& sessions = TheSessions();
  std::shared_ptr<Slot> existing;
  {
    std::lock_guard<std::mutex> lock(sessions.mutex);
    auto& logins = sessions.clients[request.client].logins;
    Counted(sessions);
    for (auto slot = logins.begin(); slot != logins.end(); ++slot) {
      if ((*slot)->loginKey != key) continue;
      existing = *slot;
      // `existing` already shares the slot, so it outlives the erase; the break must follow
      // because the erase invalidates the iterator.
      if (request.keyNumber == op::kLogoutKeyNumber) logins.erase(slot);
      break;
    }
  }
  if (request.keyNumber == op::kLogoutKeyNumber) {
    if (!existing) {
      status = status::kLogoutFailed;
      return true;
    }
    std::lock_guard<std::mutex> lock(existing->mutex);
    existing->connection.reset();
    existing->inTransaction = false;
    existing->releasePending = false;
    existing->lostSinceLogin = true;  // handles still on it answer 95
    return true;
  }
  if (existing) {
    std::lock_guard<std::mutex> lock(existing->mutex);
    if (existing->connection && !existing->connection->lost()) {
      status = status::kLoginAlreadyLoggedIn;
      return true;
    }
    // A login whose connection went: this login makes it again.
    if (existing->inTransaction) existing->transactionLost = true;
    // The new connection has no transaction open. If this stayed set, Work::Run would leave out
    // BEGIN and the client's writes would commit one by one.
    existing->inTransaction = false;
    existing->releasePending = false;
    existing->connection.reset();
    // Work::Open needs this: the password is not kept, so a login that had one cannot be
    // reconnected without the client.
    existing->hadPassword = hasPassword;
    status = Connect(*existing, password, connectWith);
    return true;
  }
  // The slot enters the client's logins after it has connected, so a failed login leaves no slot
  // behind that file requests could pick.
  auto slot = std::make_shared<Slot>();
  slot->client = request.client;
  slot->options = kept;
  slot->loginKey = key;
  slot->hadPassword = hasPassword;
  {
    std::lock_guard<std::mutex> lock(slot->mutex);
    status = Connect(*slot, password, connectWith);
  }
  if (status != 0) return true;
  std::lock_guard<std::mutex> lock(sessions.mutex);
  sessions.clients[request.client].logins.push_back(std::move(slot));
  return true;
}

// ---------------------------------------------------------------------------
// Requests on a slot.

constexpr char kReleaseWrite[] = "RELEASE SAVEPOINT corvane_write";

// Holds the slot's mutex as long as the Work lives, so requests sharing a connection run one after
// another. Code holding a Work must not lock the same slot again.
Work::Work(Slot& slot, Transaction* transaction) : lock_(slot.mutex), slot_(slot), transaction_(transaction) {}

// Passes on the notifications that arrived on the catalog channel, whose payload is a number
// handed to MarkStale with the server's identity. Must be called with a connection present.
void Work::Drain() {
  drained_ = true;
  slot_.connection->DrainNotifications([this](const char* channel, const char* payload) {
    if (std::strcmp(channel, kCatalogChannel) == 0) MarkStale(slot_.identity, std::atoi(payload));
  });
}

int32_t Work::Open(bool drain) {
  if (slot_.connection && slot_.connection->lost()) {
    if (slot_.inTransaction) slot_.transactionLost = true;
    slot_.inTransaction = false;
    slot_.releasePending = false;
    slot_.connection.reset();
    // A login without a password can be made again silently from the slot's options; one with a
    // password has to wait for the client's next login.
    slot_.lostSinceLogin = !slot_.loginKey.empty() && slot_.hadPassword;
    // Raising both counts makes read-ahead rows and records remembered under a lock, which note
    // these counts when read, out of date along with the connection.
    ++slot_.writes;
    ++slot_.ends;
  }
  // Comes before the reconnect: continuing on a new connection would let a transaction commit its
  // later writes without the earlier ones that were lost. The mark stays until
  // EndServerTransactions clears it.
  if (transaction_ != nullptr && slot_.transactionLost) return status::kSessionNoLongerValid;
  if (!slot_.connection) {
    if (slot_.lostSinceLogin) return status::kSessionNoLongerValid;
    std::string none;
    const int32_t connected = Connect(slot_, none);
    if (connected != 0) return connected == status::kCommunicationsError ? status::kSessionNoLongerValid : connected;
  }
  // When the caller declines, Run drains before its first batch instead.
  if (drain) Drain();
  // The settings are taken until the transaction has begun on this slot; after that they stay as
  // they were at its beginning.
  if (transaction_ != nullptr && !slot_.inTransaction) {
    slot_.exclusive = transaction_->exclusive();
    slot_.wait = transaction_->wait();
  }
  return 0;
}

bool Work::wait() const { return transaction_ != nullptr && slot_.wait; }
bool Work::exclusive() const { return transaction_ != nullptr && slot_.exclusive; }

// BEGIN is sent in front of the first batch of the client's transaction, not when the client
// begins it, so a server the transaction does not touch gets no transaction, and the begin costs
// no round trip of its own.
int32_t Work::Run(Batch& batch, std::vector<Result>& results, Failure& failure) {
  if (!slot_.connection) return status::kSessionNoLongerValid;
  if (!drained_) Drain();
  const bool begin = transaction_ != nullptr && !slot_.inTransaction;
  int32_t result = 0;
  if (begin) {
    batch.Prepend("BEGIN ISOLATION LEVEL READ COMMITTED");
    result = slot_.connection->Run(batch, results, failure);
    // The transaction began unless BEGIN itself failed.
    if (!slot_.connection->lost() && (result == 0 || failure.step > 0)) slot_.inTransaction = true;
    // Hides the added BEGIN from the caller: results and failure step are shifted back by one. A
    // failure in the caller's third statement is step 3 of the batch sent and is reported as 2,
    // counted from 0.
    if (!results.empty()) results.erase(results.begin());
    if (result != 0 && failure.step > 0) --failure.step;
  } else if (slot_.releasePending) {
    // The savepoint of the previous successful write is released here, in the same round trip as
    // the next batch.
    batch.Prepend(kReleaseWrite);
    slot_.releasePending = false;
    result = slot_.connection->Run(batch, results, failure);
    if (!results.empty()) results.erase(results.begin());
    if (result != 0 && failure.step > 0) --failure.step;
  } else {
    result = slot_.connection->Run(batch, results, failure);
  }
  // The loss may happen in the middle of a batch; marking it now makes the later requests of the
  // transaction fail in Open.
  if (slot_.connection->lost() && transaction_ != nullptr) slot_.transactionLost = true;
  return result;
}

// `result` is set on success alone; after a failure it keeps what it had.
int32_t Work::Run(std::string sql, Params params, Result& result, Failure& failure) {
  Batch batch;
  batch.Add(std::move(sql), std::move(params));
  std::vector<Result> results;
  const int32_t outcome = Run(batch, results, failure);
  if (outcome == 0) result = std::move(results.front());
  return outcome;
}

Write::~Write() {
  // A handler that returns early gets its write undone. The status passed merely selects the
  // rollback.
  if (open_ && !finished_) Finish(status::kServerError);
}

int32_t Write::Run(Batch& batch, std::vector<Result>& results, Failure& failure) {
  if (!open_) {
    // Inside the client's transaction a savepoint lets a failed write be undone alone; outside it
    // the write is a transaction of its own. The statement travels with the first batch.
    batch.Prepend(work_.inTransaction() ? "SAVEPOINT corvane_write" : "BEGIN");
    const int32_t result = work_.Run(batch, results, failure);
    // A failure at a later step means the opening statement itself worked, so there is something
    // for Finish to roll back. At step 0 nothing was opened.
    open_ = result == 0 || failure.step > 0;
    if (!results.empty()) results.erase(results.begin());
    if (result != 0 && failure.step > 0) --failure.step;
    return result;
  }
  return work_.Run(batch, results, failure);
}

int32_t Write::Finish(int32_t result) {
  if (finished_) return result;
  finished_ = true;
  // Both counts go up even when the write failed, before its outcome is known: dropping a batch or
  // a remembered record needlessly costs one read, keeping a stale one would give wrong data.
  ++work_.slot().writes;
  file_.writes.fetch_add(1, std::memory_order_relaxed);
  if (!open_) return result;
  Batch end;
  if (work_.inTransaction()) {
    if (result == 0) {
      // The release is left to the next batch in Work::Run. If the transaction ends first it is
      // not needed, as COMMIT and ROLLBACK do away with savepoints.
      work_.slot().releasePending = true;
      return 0;
    }
    // Rolling back to a savepoint undoes the work but keeps the savepoint itself, hence the
    // release after it.
    end.Add("ROLLBACK TO SAVEPOINT corvane_write", Params(), false);
    end.Add(kReleaseWrite, Params(), false);
  } else {
    end.Add(result == 0 ? "COMMIT" : "ROLLBACK", Params(), false);
  }
  std::vector<Result> results;
  Failure failure;
  const int32_t ended = work_.Run(end, results, failure);
  // The write's own failure is reported before a failure of its rollback; after a successful write
  // a failed COMMIT becomes the result.
  return result != 0 ? result : ended;
}

int32_t EndServerTransactions(const ClientKey& client, bool commit, std::map<const Slot*, Batch>& after) {
  // The slots are copied under the sessions' mutex and ended after it is released, since each end
  // may wait for a server. The shared pointers keep them alive if the client is forgotten
  // meanwhile.
  std::vector<std::shared_ptr<Slot>> slots;
  {
    Sessions& sessions = TheSessions();
    if (sessions.count.load(std::memory_order_acquire) == 0) return 0;
    std::lock_guard<std::mutex> lock(sessions.mutex);
    auto found = sessions.clients.find(client);
    if (found == sessions.clients.end()) return 0;
    for (const auto& slot : found->second.logins) slots.push_back(slot);
    for (const auto& [key, slot] : found->second.others) slots.push_back(slot);
  }
  int32_t result = 0;
  for (const std::shared_ptr<Slot>& slot : slots) {
    std::lock_guard<std::mutex> lock(slot->mutex);
    const bool lost = slot->transactionLost;
    // The client's transaction is over whatever happens below, so the flags are cleared first and
    // the next transaction starts fresh on this slot.
    slot->transactionLost = false;
    const bool open = slot->inTransaction;
    slot->inTransaction = false;
    slot->releasePending = false;
    // A slot also counts as failed when it has a transaction or lock releases to send but no live
    // connection. For a rollback that is no error, as the server undoes the work of a session that
    // ended.
    if (lost || ((open || after.count(slot.get()) != 0) && (!slot->connection || slot->connection->lost()))) {
      if (commit && result == 0) result = status::kSessionNoLongerValid;
      continue;
    }
    Batch end;
    if (auto found = after.find(slot.get()); found != after.end()) end = std::move(found->second);
    if (open) {
      ++slot->writes;
      ++slot->ends;
      // Put in front of the lock releases, so the locks are held until the transaction has ended.
      // After a failure on one slot, the slots that follow are rolled back even though a commit
      // was asked for.
      end.Prepend(commit && result == 0 ? "COMMIT" : "ROLLBACK");
    }
    if (end.empty()) continue;
    std::vector<Result> results;
    Failure failure;
    const int32_t ended = slot->connection->Run(end, results, failure);
    // Only the end itself decides; a release that failed leaves a lock its
    // session gives up when it closes.
    if (ended != 0 && open && failure.step == 0 && result == 0 && commit) result = ended;
  }
  return result;
}

// A null `client` stands for all clients. The slots leave the map first and are closed afterwards,
// each under its own mutex, so this waits for requests still running on them without blocking the
// map.
void ForgetServerSessions(const ClientKey* client) {
  std::vector<std::shared_ptr<Slot>> slots;
  {
    Sessions& sessions = TheSessions();
    std::lock_guard<std::mutex> lock(sessions.mutex);
    for (auto entry = sessions.clients.begin(); entry != sessions.clients.end();) {
      if (client != nullptr && entry->first != *client) {
        ++entry;
        continue;
      }
      for (const auto& slot : entry->second.logins) slots.push_back(slot);
      for (const auto& [key, slot] : entry->second.others) slots.push_back(slot);
      entry = sessions.clients.erase(entry);
    }
    Counted(sessions);
  }
  for (const std::shared_ptr<Slot>& slot : slots) {
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->connection.reset();
    slot->inTransaction = false;
    slot->releasePending = false;
    slot->lostSinceLogin = true;  // a handle still holding the slot cannot use it
  }
}

}  // namespace corvane::engine::server
