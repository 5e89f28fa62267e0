// The table of client sessions.
#include "entry/client_sessions.h"

#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace corvane::engine {

namespace {

// Keeps each client's current directory, logins and proved owners in one process-wide map under a
// single mutex, and resolves file names against that directory. An entry appears when something is
// stored and goes once all three parts are empty. ResolveFileName copies the directory out through
// CurrentDirectory, so the file system lookups in NormalPath run without the table lock.
struct Session {
  std::string directory;
  std::set<std::string> logins;
  std::set<std::string> ownerProofs;
};

struct SessionTable {
  std::mutex mutex;
  std::map<ClientKey, Session> sessions;
};

SessionTable& TheSessions() {
  static SessionTable* table = new SessionTable;  // never destroyed: worker threads may outlive exit
  return *table;
}

// Drops a session that holds nothing any more (table locked).
void DropIfEmpty(SessionTable& table, std::map<ClientKey, Session>::iterator found) {
  const Session& session = found->second;
  // Every part of Session must be tested here, or clearing one would discard another. After the
  // erase the caller's iterator is no longer valid.
  if (session.directory.empty() && session.logins.empty() && session.ownerProofs.empty()) {
    table.sessions.erase(found);
  }
}

}  // namespace

std::string CurrentDirectory(const ClientKey& client) {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.sessions.find(client);
  return found == table.sessions.end() ? std::string() : found->second.directory;
}

void SetCurrentDirectory(const ClientKey& client, std::string directory) {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.sessions.try_emplace(client).first;
  found->second.directory = std::move(directory);
  DropIfEmpty(table, found);
}

std::string ResolveFileName(const ClientKey& client, const std::string& name) {
  if (name.empty()) return name;
  // Absolute names are normalised too; a relative name without a directory is returned untouched.
  if (name.front() == '/') return NormalPath(name);
  const std::string directory = CurrentDirectory(client);
  if (directory.empty()) return name;
  return NormalPath(directory + "/" + name);
}

// Builds the result part by part. Between parts, out is either empty or starts with a slash and
// ends without one: "/a//./b/" grows to "/a", then "/a/b", and gets its trailing slash back at the
// end.
std::string NormalPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return path;
  std::string out;  // without a trailing slash; empty stands for the root
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    // After the last part this steps past the end of the path, which stops the loop.
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The directory reached so far, its links followed, and then up.
      if (char* resolved = ::realpath(out.empty() ? "/" : out.c_str(), nullptr)) {
        // realpath allocated this buffer, so it is released with free. When it returns null, out
        // keeps its text. If "/a" links to "/x/y", "/a/.." becomes "/x/y" here and "/x" below.
        out = resolved;
        std::free(resolved);
        // The root goes back to its empty form, or the next part would be added as "//b".
        if (out == "/") out.clear();
      }
      const size_t slash = out.rfind('/');
      // With out empty there is no slash to find, so ".." at the root stays at the root.
      out.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    out += "/" + part;
  }
  // Returns before the trailing slash is added, so the root never becomes "//".
  if (out.empty()) return "/";
  // A trailing slash stays: it says the name must be a directory.
  if (path.back() == '/') out += '/';
  return out;
}

bool AddLogin(const ClientKey& client, const std::string& database) {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.sessions[client].logins.insert(database).second;
}

bool RemoveLogin(const ClientKey& client, const std::string& database) {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.sessions.find(client);
  if (found == table.sessions.end() || found->second.logins.erase(database) == 0) return false;
  DropIfEmpty(table, found);
  return true;
}

void RememberOwnerProof(const ClientKey& client, const std::string& owner) {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.sessions[client].ownerProofs.insert(owner);
}

bool HasOwnerProof(const ClientKey& client, const std::string& owner) {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Looks up with find, not operator[], so asking creates no empty session.
  auto found = table.sessions.find(client);
  return found != table.sessions.end() && found->second.ownerProofs.contains(owner);
}

void ForgetClientSession(const ClientKey& client) {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.sessions.erase(client);
}

void ForgetAllClientSessions() {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.sessions.clear();
}

}  // namespace corvane::engine
