// What the engine keeps for a client beyond its open files and its
// transaction: the current directory against which its relative file names
// resolve, and the databases it has logged in to. Reset and stop forget it.
#ifndef CORVANE_ENGINE_CLIENT_SESSIONS_H
#define CORVANE_ENGINE_CLIENT_SESSIONS_H

#include <string>

#include "handles/handles.h"

namespace corvane::engine {

// The client's current directory, or empty when it set none (relative names
// then resolve against the process's working directory).
std::string CurrentDirectory(const ClientKey& client);
void SetCurrentDirectory(const ClientKey& client, std::string directory);

// A file name of a request resolved against the client's current directory:
// absolute names and names of a client without a directory stay as they are.
// The result is NormalPath'd.
std::string ResolveFileName(const ClientKey& client, const std::string& name);

// An absolute path with `.` components and repeated slashes dropped and
// each `..` resolved as the kernel resolves it: after following whatever
// symbolic links lead to the directory it leaves (`link/..` is the parent of
// the link's target, not the directory holding the link). A `..` after a
// part that does not exist goes up by text, as nothing can then be opened
// through it anyway. Relative paths are returned as they are.
std::string NormalPath(const std::string& path);

// Logins by database location (a normalised absolute directory). Login
// answers false when the client is already logged in to it; logout when
// it is not.
bool AddLogin(const ClientKey& client, const std::string& database);
bool RemoveLogin(const ClientKey& client, const std::string& database);

// Owner names the client proved, by opening a file with its owner name or
// by setting it: kept as the file's owner metadata (a verifier and salts,
// never the name). A client that proved a file's owner may create over,
// delete and rename that file. Reset and stop forget them.
void RememberOwnerProof(const ClientKey& client, const std::string& owner);
bool HasOwnerProof(const ClientKey& client, const std::string& owner);

// Reset (one client) and stop (every client).
void ForgetClientSession(const ClientKey& client);
void ForgetAllClientSessions();

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_CLIENT_SESSIONS_H
