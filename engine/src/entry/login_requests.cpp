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
#include "entry/operations.h"
#include "protocol/statuses.h"

namespace corvane::engine {

namespace {

constexpr std::string_view kScheme = "corvane://";
constexpr std::string_view kLocalHost = "localhost";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes a path; false for a broken escape or an encoded zero byte.
bool DecodePath(std::string_view encoded, std::string& out) {
  out.clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    if (i + 2 >= encoded.size()) return false;
    const int high = HexValue(encoded[i + 1]);
    const int low = HexValue(encoded[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// Reads the database location out of a login text: 0, 170, 172 or 175.
int32_t ParseLoginText(const Request& request, std::string& database) {
  const size_t room = request.KeyRoom();
  if (request.key == nullptr) return status::kLoginBadUniformResourceIndicator;
  const void* end = std::memchr(request.key, 0, room);
  if (end == nullptr) return status::kLoginBadUniformResourceIndicator;
  const std::string_view text(reinterpret_cast<const char*>(request.key),
                              static_cast<const uint8_t*>(end) - request.key);
  if (text.size() < kScheme.size() || !EqualsIgnoringCase(text.substr(0, kScheme.size()), kScheme)) {
    return status::kLoginBadUniformResourceIndicator;
  }
  const std::string_view rest = text.substr(kScheme.size());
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
  if (!DecodePath(rest.substr(slash), path)) return status::kLoginBadUniformResourceIndicator;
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
