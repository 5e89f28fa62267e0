// Every operation the engine serves, one row each: what it acts on, which
// biases it takes, what it writes, and the routine that serves it. Decoding,
// dispatch, the lock checks and the robustness test all read these rows, so
// adding an operation is one row and one handler.
//
//   code   operation                      acts on  lock  key-  writes    lands
//                                                  bias  only
//   0      open                           file
//   1      close                          handle
//   2      insert                         handle               inserts
//   3      update                         handle               records
//   4      delete                         handle               records
//   5-13   retrievals along an index      handle   yes   yes             yes
//   14     create, delete, rename         file
//   15     stat                           handle
//   17,18  set, get current directory     client
//   19     begin transaction (modes 0-2)  client   yes
//   20,21  end, abort transaction         client
//   22     get position                   handle
//   23     get direct (and chunks)        handle   yes                   yes
//   24     step next                      handle   yes   yes             yes
//   25,26  stop, version                  client
//   27     unlock                         handle
//   28     reset                          client
//   29,30  set, remove owner              handle
//   31,32  create, drop index             handle
//   33-35  step first, last, previous     handle   yes   yes             yes
//   36-39  bulk retrieve                  handle   yes
//   40     bulk create                    handle               inserts
//   42     continuous operation           client
//   44     get by percentage              handle   yes                   yes
//   45     find percentage                handle
//   53     chunk update and truncation    handle               records
//   65     extended stat                  handle
//   78     login, logout                  client
//   17029  set owner, long name           handle
//
// "lands": with a lock bias the retrieval locks the record it lands on (the
// bulk retrievals lock the records they return themselves). "inserts": the
// request adds records, which only another client's file lock stands in the
// way of; "records": it changes records that are there, each locked first.
// Modes 1 and 2 of the transaction begin are codes 1019 and 1519, decoded to
// 19 with their mode.
#ifndef CORVANE_ENGINE_OPERATION_TABLE_H
#define CORVANE_ENGINE_OPERATION_TABLE_H

#include <cstdint>

namespace corvane::engine {

struct Handle;
struct Request;
class Transaction;

enum class ActsOn : uint8_t { kClient, kFile, kHandle };
enum class Writes : uint8_t { kNothing, kInserts, kRecords };

using HandleHandler = int32_t (*)(Handle& handle, Transaction* transaction, Request& request);
using RequestHandler = int32_t (*)(Request& request);

struct Operation {
  int32_t code;
  ActsOn actsOn;
  bool lockBias;        // takes the lock biases 100 to 400
  bool keyOnly;         // has the key-only form (the code plus 50)
  bool locksLanded;     // a lock bias locks the record it lands on
  bool leavesStepping;  // may leave the handle's cursor on the current entry
  Writes writes;
  HandleHandler onHandle;    // kHandle
  RequestHandler onRequest;  // kFile, and the client rows that need no
                             // transaction of the client (null: EngineEntry's own)
};

// The row of an operation code without its biases, or null for a code the
// engine does not serve.
const Operation* FindOperation(int32_t code);

// Every row, for those that must look at each (the robustness test).
const Operation* OperationsBegin();
const Operation* OperationsEnd();

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_OPERATION_TABLE_H
