// Requests sent through EngineEntry to a real file, every buffer of exactly
// its length: the data buffer (the bytes sent and the room offered after
// them), the key buffer (255 bytes, or exactly the key bytes given), the
// 128-byte position block and the 16-byte client block, each followed by
// guard bytes. Each input meets a fresh file of eight records, open on one
// client (support/engine_session.h), and sends its requests
// (support/engine_requests.h spells them) one after another, so that a
// request meets what the ones before it left: a transaction begun, a record
// locked, an index dropped, the handle closed.
//
// Every request must leave every guard intact, must not report more data
// than it was offered and must answer a status, never a negative number.
//
// Two operation codes are not sent: setting an owner (29 and its long-name
// form) derives two Argon2id hashes of 64 MiB each, which would leave the
// run time for little else; engine_robustness_test.cpp sends them, and the
// owner_protection target reads what they store. Names in the requests
// that take one (open, create, delete, rename, continuous operation) are
// kept to plain names in the input's own directory.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "enginelink.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "support/engine_requests.h"
#include "support/engine_session.h"
#include "support/fuzz_input.h"

namespace {

using namespace corvane;
using namespace corvane::fuzz;

constexpr size_t kMostRequests = 8;

std::string directory;
uint64_t generation = 0;

bool TakesName(uint16_t operation) {
  const int32_t base = operation % op::kLockBiasStep;
  return operation < 5 * op::kLockBiasStep &&
         (base == op::kOpen || base == op::kCreate || base == op::kContinuousOperation);
}

void KeepNamesPlain(std::vector<uint8_t>& bytes) {
  for (uint8_t& b : bytes) {
    if (b == '/' || b == '.') b = '_';
  }
}

void Exercise(Session& session, FuzzRequest request) {
  if (request.operation == op::kSetOwner || request.operation == op::kSetOwnerLongName) return;
  const uint8_t clientForm = (request.form >> kClientShift) & kClientMask;
  Client* client = clientForm == kClientNull ? nullptr : clientForm == kClientOther ? &session.other : &session.client;
  uint8_t* clientBlock = client == nullptr ? nullptr : client->block;
  if (TakesName(request.operation)) {
    KeepNamesPlain(request.data);
    KeepNamesPlain(request.key);
    SetDirectory(session, clientBlock);
  }

  std::vector<uint8_t> data = request.data;
  data.resize(data.size() + request.room, 0);
  ExactBuffer dataBuffer(data.data(), data.size());
  const bool exactKey = (request.form & kExactKey) != 0;
  ExactBuffer keyBuffer(exactKey ? request.key.size() : static_cast<size_t>(kKeySize));
  if (!request.key.empty()) std::memcpy(keyBuffer.data(), request.key.data(), request.key.size());
  ExactBuffer positionBuffer(kPositionSize);
  const uint8_t place = request.form & kPlaceMask;
  const bool ownBlock = request.operation == op::kOpen;  // an open fills a block of its own
  if (!ownBlock && place == kPlaceOpenHandle) std::memcpy(positionBuffer.data(), session.position, kPositionSize);
  if (!ownBlock && place == kPlaceClosedHandle) std::memcpy(positionBuffer.data(), session.closed, kPositionSize);
  if (!ownBlock && place == kPlaceDamaged) {
    std::memcpy(positionBuffer.data(), session.position, kPositionSize);
    for (size_t i = 4; i < kPositionSize; ++i)
      positionBuffer.data()[i] = static_cast<uint8_t>(~positionBuffer.data()[i]);
  }
  ExactBuffer clientBuffer(client_block::kSize);
  if (clientBlock != nullptr) std::memcpy(clientBuffer.data(), clientBlock, client_block::kSize);

  const uint32_t given = static_cast<uint32_t>(dataBuffer.size());
  uint32_t length = given;
  const bool nullData = (request.form & kNullData) != 0;
  const bool nullLength = (request.form & kNullLength) != 0;
  const bool nullKey = (request.form & kNullKey) != 0;
  const int32_t keyLength = exactKey ? static_cast<int32_t>(request.key.size()) : kKeySize;
  const int32_t result =
      static_cast<int16_t>(EngineEntry(request.operation, positionBuffer.data(), nullData ? nullptr : dataBuffer.data(),
                                       nullLength ? nullptr : &length, nullKey ? nullptr : keyBuffer.data(), keyLength,
                                       request.keyNumber, clientBlock == nullptr ? nullptr : clientBuffer.data()));
  Check(result >= 0, "a request was answered with a negative status");
  if (!nullData && !nullLength) Check(length <= given, "a request reported more data than it was offered");
  Check(
      dataBuffer.GuardIntact() && keyBuffer.GuardIntact() && positionBuffer.GuardIntact() && clientBuffer.GuardIntact(),
      "a request wrote past one of its buffers");

  if (ownBlock && result == 0) {
    Send(op::kClose, positionBuffer.data(), nullptr, nullptr, nullptr, 0,
         clientBlock == nullptr ? nullptr : clientBuffer.data());
  }
  // The open handle's block is the caller's: it keeps what the engine wrote.
  if (!ownBlock && place == kPlaceOpenHandle) std::memcpy(session.position, positionBuffer.data(), kPositionSize);
  // Whatever a client other than the file's began, it ends: none of its
  // locks is left for a later request of the file's client to wait on.
  if (client != &session.client) {
    Send(op::kAbortTransaction, nullptr, nullptr, nullptr, nullptr, 0, clientBlock);
    Send(op::kReset, nullptr, nullptr, nullptr, nullptr, 0, clientBlock);
  }
}

void RemoveDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The files live in memory where the machine offers it, so that the
  // durable commits of every input cost little.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/corvane-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("no directory for the files");
  directory = pattern;
  std::atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session session;
  // A directory of its own for every input: the file keeps its name, and
  // nothing an input made is found by the next one.
  const std::string here = directory + "/" + std::to_string(++generation);
  if (!std::filesystem::create_directory(here) || !BeginSession(session, here, kFuzzFileName)) {
    Fail("the file the requests are sent to cannot be made");
  }
  FuzzInput input(data, size);
  for (size_t i = 0; i < kMostRequests && !input.AtEnd(); ++i) Exercise(session, ReadFuzzRequest(input));
  EndSession(session);
  std::filesystem::remove(here);
  return 0;
}
