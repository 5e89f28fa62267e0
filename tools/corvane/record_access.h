// Records of an open file through the library: whole (a record longer than
// one engine buffer is read in chunks) and in order, many per request.
#ifndef CORVANE_TOOL_RECORD_ACCESS_H
#define CORVANE_TOOL_RECORD_ACCESS_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tool.h"

namespace corvane::tool {

// The most a single retrieval or insert carries.
inline constexpr int32_t kRecordBuffer = 61440;

// The whole current record of `file`, read in chunks from its start.
std::string ReadWholeRecord(const OpenFile& file);

// Visits every record in address order (index -1) or along an index, in
// bulk retrievals. With `whole`, each record is handed over complete; else
// only its first byte (for counting). The count of records visited is
// returned. A record the engine cannot return ends the walk with a failure.
uint64_t WalkRecords(const OpenFile& file, int32_t index, bool whole,
                     const std::function<void(std::string_view record)>& visit);

// Inserts records in bulk create requests, each request as full as it can
// be; a record longer than a request holds is inserted on its own and the
// rest of it appended in chunks. Each record carries a tag (a dump's line
// number, a record's old address). A record the file refuses is handed to
// `refused` with its tag and the status; when that returns, the records
// after it go on. Nothing is sent before Flush or a full request.
class RecordInserter {
 public:
  using Refusal = std::function<void(uint64_t tag, int32_t status)>;
  RecordInserter(const OpenFile& file, Refusal refused);
  ~RecordInserter();
  RecordInserter(const RecordInserter&) = delete;
  RecordInserter& operator=(const RecordInserter&) = delete;

  void Add(std::string_view record, uint64_t tag);
  void Flush();
  uint64_t inserted() const { return inserted_; }

 private:
  void InsertLong(std::string_view record, uint64_t tag);

  const OpenFile& file_;
  Refusal refused_;
  std::vector<std::string> records_;  // the request's records, in order
  std::vector<uint64_t> tags_;
  size_t bytes_ = 0;  // what the request's records take
  uint64_t inserted_ = 0;
};

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_RECORD_ACCESS_H
