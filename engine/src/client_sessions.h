// What the engine keeps for a client beyond its open files and its
// transaction: the current directory against which its relative file names
// resolve, and the databases it has logged in to. Reset and stop forget it.
#ifndef CORVANE_ENGINE_CLIENT_SESSIONS_H
#define CORVANE_ENGINE_CLIENT_SESSIONS_H

#include <string>

#include "handles.h"

namespace corvane::engine {

// The client's current directory, or empty when it set none (relative names
// then resolve against the process's working directory).
std::string CurrentDirectory(const ClientKey& client);
void SetCurrentDirectory(const ClientKey& client, std::string directory);

// A file name of a request resolved against the client's current directory:
// absolute names and names of a client without a directory stay as they are.
std::string ResolveFileName(const ClientKey& client, const std::string& name);

// Logins by database location (a normalised absolute directory). Login
// answers false when the client is already logged in to it; logout when
// it is not.
bool AddLogin(const ClientKey& client, const std::string& database);
bool RemoveLogin(const ClientKey& client, const std::string& database);

// Reset (one client) and stop (every client).
void ForgetClientSession(const ClientKey& client);
void ForgetAllClientSessions();

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_CLIENT_SESSIONS_H
