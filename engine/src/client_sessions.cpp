// The table of client sessions.
#include "client_sessions.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace corvane::engine {

namespace {

// Keeps a current directory and a set of logins per client in one process-wide map guarded by one
// mutex. Setters create a client's entry when needed and drop it once it holds neither, so an
// unknown client reads the same as one with nothing set. ResolveFileName gets the directory
// through CurrentDirectory, which returns a copy, and joins the path without holding the lock.
struct Session {
  std::string directory;
  std::set<std::string> logins;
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
  // Erasing ends the caller's iterator, so this call has to be its last use.
  if (found->second.directory.empty() && found->second.logins.empty()) table.sessions.erase(found);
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
  // An empty directory clears the setting: the entry found or just made is dropped again below
  // unless logins remain.
  auto found = table.sessions.try_emplace(client).first;
  found->second.directory = std::move(directory);
  DropIfEmpty(table, found);
}

std::string ResolveFileName(const ClientKey& client, const std::string& name) {
  if (name.empty() || name.front() == '/') return name;
  const std::string directory = CurrentDirectory(client);
  if (directory.empty()) return name;
  // Normalising works on the text and follows no links: "../b" against "/data/a" gives "/data/b".
  return (std::filesystem::path(directory) / name).lexically_normal().string();
}

bool AddLogin(const ClientKey& client, const std::string& database) {
  SessionTable& table = TheSessions();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The insertion reports false when the login was already in the set.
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
