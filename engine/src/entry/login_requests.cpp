// Login and logout (78, key number 0 / 1). The engine has no database
// security: a login names a database location on this machine, and it
// succeeds when the text is well formed and the location is an existing
// directory. The engine remembers which locations a client is logged in to,
// so that a second login and a logout without login are answered as such.
//
// The text is a uniform resource indicator of the form
//   corvane://[user[:password]@][host]/absolute/path/of/the/database
// with the host empty or "localhost" and the path percent-encoded where it
// needs to be. A user name is accepted as it is; the password part is read
// over in the caller's buffer and never copied, kept or logged.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "entry/client_sessions.h"
#include "entry/locator_text.h"
#include "entry/operations.h"
#include "protocol/statuses.h"
#include "server/sessions.h"

namespace corvane::engine {

namespace {

constexpr std::string_view kLocalHost = "localhost";

// Reads the database location out of a login text: 0, 170, 172 or 175.
int32_t ParseLoginText(const Request& request, std::string& database) {
  const size_t room = request.KeyRoom();
  if (request.key == nullptr) return status::kLoginBadUniformResourceIndicator;
  const void* end = std::memchr(request.key, 0, room);
  if (end == nullptr) return status::kLoginBadUniformResourceIndicator;
  const std::string_view text(reinterpret_cast<const char*>(request.key),
                              static_cast<const uint8_t*>(end) - request.key);
  if (!HasLocatorScheme(text)) return status::kLoginBadUniformResourceIndicator;
  const std::string_view rest = text.substr(kLocatorScheme.size());
  if (rest.find_first_of("?#") != std::string_view::npos) return status::kLoginBadUniformResourceIndicator;
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return status::kLoginBadUniformResourceIndicator;
  std::string_view authority = rest.substr(0, slash);
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    // user[:password]: only the presence of a user name is checked.
    const std::string_view credentials = authority.substr(0, at);
    const size_t colon = credentials.find(':');
    if (credentials.substr(0, colon).empty()) return status::kLoginBadUserName;
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && !EqualsIgnoringCase(authority, kLocalHost)) return status::kLoginBadDatabase;
  std::string path;
  if (!PercentDecode(rest.substr(slash), path)) return status::kLoginBadUniformResourceIndicator;
  std::string normal = NormalPath(path);
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  database = std::move(normal);
  return 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int32_t LoginOrLogout(Request& request) {
  if (request.keyNumber != op::kLoginKeyNumber && request.keyNumber != op::kLogoutKeyNumber) {
    return status::kOperationNotAllowed;
  }
  // A database server: the server backend's login (server/sessions.h).
  int32_t served = 0;
  if (server::ServerLogin(request, served)) return served;
  std::string database;
  const int32_t parsed = ParseLoginText(request, database);
  if (parsed != 0) return parsed;
  if (request.keyNumber == op::kLogoutKeyNumber) {
    return RemoveLogin(request.client, database) ? 0 : status::kLogoutFailed;
  }
  if (!IsDirectory(database)) return status::kLoginBadDatabase;
  return AddLogin(request.client, database) ? 0 : status::kLoginAlreadyLoggedIn;
}

}  // namespace corvane::engine
