// The undo record a multi-file transaction leaves in each file it changed
// (commit.cpp), as recovery reads it back from the file's metadata after a
// crash: the whole input is the stored bytes, in a buffer of exactly their
// length. An accepted record has one form as a commit writes it, and that
// form reads back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fuzz_input.h"
#include "transactions/commit.h"

using namespace corvane;
using namespace corvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ExactBuffer stored(data, size);
  std::string canonical;
  if (!engine::ParseUndoRecordForTesting(stored.data(), stored.size(), canonical)) return 0;
  const ExactBuffer written(reinterpret_cast<const uint8_t*>(canonical.data()), canonical.size());
  std::string again;
  Check(engine::ParseUndoRecordForTesting(written.data(), written.size(), again),
        "an undo record as a commit writes it does not read back");
  Check(again == canonical, "an undo record changes when it is written and read again");
  return 0;
}
