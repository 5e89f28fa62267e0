// The server backend as the rest of the engine sees it: a handle on a file
// that lives in a PostgreSQL database carries a ServerHandle, and every
// request on such a handle goes to Dispatch instead of the local handlers.
// Open, create, delete and rename reach the server through RouteFile
// (sessions.h) and the functions below; login through ServerLogin.
//
// Everything above the storage is shared with local files: the parsing of
// requests and definitions, the key encoding, filters, chunk and bulk
// formats, percentages, positions, owners' verifiers, the operation table
// and the replies. What differs is where records and index entries are read
// and written, how transactions and locks are kept (PostgreSQL's own), and
// the statuses a server adds (95 for a lost connection, 96 for one that
// cannot be made, 91 for a refusal of the server's own).
#ifndef CORVANE_ENGINE_SERVER_SERVER_H
#define CORVANE_ENGINE_SERVER_SERVER_H

#include <cstdint>
#include <memory>
#include <string>

#include "entry/operation_table.h"
#include "storage/environment.h"

namespace corvane::engine {
struct Handle;
struct Request;
struct LockOwnerInfo;
class Transaction;
}  // namespace corvane::engine

namespace corvane::engine::server {

struct ServerHandle;
struct Target;

// Open (0) of a file on a server: registers the handle. Statuses as for a
// local file where they apply (12, 85, 51, 46) and the server's.
int32_t OpenOnServer(Request& request, const Target& target, OpenMode mode);
// Create (14 with a create code), delete and rename of files on a server.
int32_t CreateOnServer(const ClientKey& client, const Target& target, const FileDefinition& definition, bool replace);
int32_t DeleteOnServer(const ClientKey& client, const Target& target);
int32_t RenameOnServer(const ClientKey& client, const Target& present, const std::string& next);

// Every request on a handle of a server file (its mutex held).
int32_t Dispatch(const Operation& row, Handle& handle, Transaction* transaction, Request& request);

// At close (the handle's mutex held): its locks and its open of the file go.
void CloseServerHandle(Handle& handle);

// The client's transaction ends: the explicit locks its server handles
// took inside it go, then it commits or rolls back on every server. 0 or
// the status of the failure (nothing of it then stays on any server).
int32_t EndTransactionOnServers(const ClientKey& client, bool commit);

// For the extended stat: whether the handle holds explicit locks, the holder
// of the lock its last refused request met, and the handles this process
// has open on the file.
bool ServerHandleHoldsLocks(const Handle& handle);
bool ServerLastConflict(const Handle& handle, LockOwnerInfo& owner);
uint32_t ServerHandlesOnFile(const Handle& handle);
// For continuous operation: the identity of the file a handle is on
// ("server" and id), and that of a name the client would open.
std::string ServerFileIdentity(const Handle& handle);
int32_t ServerFileIdentityOfName(const ClientKey& client, const std::string& name, std::string& identity);

}  // namespace corvane::engine::server

#endif  // CORVANE_ENGINE_SERVER_SERVER_H
