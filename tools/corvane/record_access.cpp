// Whole records and bulk walks.
#include "record_access.h"

#include <algorithm>
#include <vector>

namespace corvane::tool {

namespace {

// Moves records between an open file and the caller, in bulk where they fit one request and singly
// where they don't. WalkRecords positions the file with a single retrieval, then takes bulk
// replies that go on from there, and turns to ReadWholeRecord for a record too long for its
// buffer. RecordInserter gathers copies in Add until a request is full, sends them in Flush, and
// leaves a record no request can hold to InsertLong. A walk rests on the file's current position,
// so a visitor must not move it.
constexpr int32_t kRecordsPerReply = 10000;
// A bulk create request: a 2-byte count, then each record after its 2-byte
// length, within one engine buffer, at most 15,359 records (what the reply
// can report).
constexpr size_t kRequestHead = 2;
constexpr size_t kRecordHead = 2;
constexpr size_t kRecordsPerRequest = 15359;
// 61440 - 2 - 2 = 61436 bytes. A record of 61437 to 61440 bytes misses the bulk path but still
// fits one plain insert.
constexpr size_t kLongestBulkRecord = kRecordBuffer - kRequestHead - kRecordHead;

using Payload = LibraryObject<CorvaneBulkCreatePayload, CorvaneBulkCreatePayloadAllocate, CorvaneBulkCreatePayloadFree>;
using BulkResult = LibraryObject<CorvaneBulkCreateResult, CorvaneBulkCreateResultAllocate, CorvaneBulkCreateResultFree>;

}  // namespace

std::string ReadWholeRecord(const OpenFile& file) {
  std::string record;
  std::vector<char> piece(kRecordBuffer);
  for (int32_t offset = 0;; offset += kRecordBuffer) {
    const int32_t got =
        CorvaneFileRecordRetrieveChunk(file.get(), offset, kRecordBuffer, piece.data(), kRecordBuffer, 0);
    if (got < 0) file.Check(CorvaneFileGetLastStatusCode(file.get()), "chunk retrieval");
    record.append(piece.data(), static_cast<size_t>(got));
    // A short piece marks the end: 130000 bytes come as 61440, 61440 and 7120. A record that is an
    // exact multiple of 61440 needs one more call, which has to return 0.
    if (got < kRecordBuffer) return record;
  }
}

uint64_t WalkRecords(const OpenFile& file, int32_t index, bool whole,
                     const std::function<void(std::string_view record)>& visit) {
  std::vector<char> buffer(kRecordBuffer);
  // The first record by a single retrieval, which also positions the file;
  // every later one by bulk retrievals that go on after the position.
  int32_t length = CorvaneFileRecordRetrieveFirst(file.get(), index, buffer.data(), kRecordBuffer, 0);
  int32_t status = CorvaneFileGetLastStatusCode(file.get());
  if (length < 0) {
    if (status == CORVANE_STATUS_END_OF_FILE) return 0;
    file.Check(status, "first record");
  }
  uint64_t visited = 1;
  // The buffer holds only the front of a record that is too long, so it is read again from offset
  // 0. When only counting, one byte is enough and the length error doesn't matter.
  if (whole && status == CORVANE_STATUS_DATA_LENGTH_ERROR) {
    visit(ReadWholeRecord(file));
  } else {
    visit(std::string_view(buffer.data(), static_cast<size_t>(whole ? length : 1)));
  }

  using Attributes = LibraryObject<CorvaneBulkRetrieveAttributes, CorvaneBulkRetrieveAttributesAllocate,
                                   CorvaneBulkRetrieveAttributesFree>;
  using Result =
      LibraryObject<CorvaneBulkRetrieveResult, CorvaneBulkRetrieveResultAllocate, CorvaneBulkRetrieveResultFree>;
  Attributes attributes;
  Result result;
  CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes.get(), kRecordsPerReply);
  CorvaneBulkRetrieveAttributesSetMaximumRejectCount(attributes.get(), 0);
  // The current record has already been visited, by the first retrieval or by the step onto a long
  // one; without this it would be handed over twice.
  CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes.get(), 1);
  if (!whole) CorvaneBulkRetrieveAttributesAddField(attributes.get(), 0, 1);
  for (;;) {
    status = CorvaneFileBulkRetrieveNext(file.get(), attributes.get(), result.get(), 0);
    const int32_t count = CorvaneBulkRetrieveResultGetRecordCount(result.get());
    // The reply that reports the end of the file can still carry records, so they are visited
    // before the return.
    if (status == 0 || status == CORVANE_STATUS_END_OF_FILE) {
      for (int32_t k = 1; k <= count; ++k) {
        length = CorvaneBulkRetrieveResultGetRecord(result.get(), k, buffer.data(), kRecordBuffer);
        if (length < 0) file.Check(CorvaneBulkRetrieveResultGetLastStatusCode(result.get()), "bulk retrieval");
        // The view points into a buffer that the next record overwrites; a visitor that keeps the
        // bytes must copy them.
        visit(std::string_view(buffer.data(), static_cast<size_t>(length)));
      }
      visited += static_cast<uint64_t>(count);
      if (status == CORVANE_STATUS_END_OF_FILE) return visited;
    } else if (status == CORVANE_STATUS_DATA_LENGTH_ERROR && count == 0 && whole) {
      // The next record is longer than a reply holds: step onto it and read
      // it in chunks.
      length = CorvaneFileRecordRetrieveNext(file.get(), buffer.data(), kRecordBuffer, 0);
      if (length < 0) file.Check(CorvaneFileGetLastStatusCode(file.get()), "next record");
      visit(ReadWholeRecord(file));
      ++visited;
    } else {
      file.Check(status, "bulk retrieval");
    }
  }
}

// Only a reference to the file is kept, so the file must outlive the inserter.
RecordInserter::RecordInserter(const OpenFile& file, Refusal refused) : file_(file), refused_(std::move(refused)) {}

// Sends nothing: records added since the last Flush are lost unless the caller flushes first.
RecordInserter::~RecordInserter() = default;

void RecordInserter::Add(std::string_view record, uint64_t tag) {
  if (record.size() > kLongestBulkRecord) {
    // The waiting records go first, so that the file receives records in the order they were
    // added.
    Flush();
    InsertLong(record, tag);
    return;
  }
  // Records of 100 bytes take 102 each, so 602 of them (61404 bytes) fill a request and the next
  // one starts another. The count limit matters for records under 2 bytes, which reach 15,359
  // before the bytes run out.
  if (bytes_ + kRecordHead + record.size() > kRecordBuffer - kRequestHead || records_.size() == kRecordsPerRequest) {
    Flush();
  }
  records_.emplace_back(record);
  tags_.push_back(tag);
  bytes_ += kRecordHead + record.size();
}

void RecordInserter::Flush() {
  // A refused record ends a request; the ones after it go in the next.
  for (size_t from = 0; from < records_.size();) {
    Payload payload;
    for (size_t i = from; i < records_.size(); ++i) {
      file_.Check(CorvaneBulkCreatePayloadAddRecord(payload.get(), records_[i].data(),
                                                    static_cast<int32_t>(records_[i].size())),
                  "bulk create request");
    }
    BulkResult result;
    const int32_t status = CorvaneFileBulkCreate(file_.get(), payload.get(), result.get());
    const int32_t count = CorvaneBulkCreateResultGetRecordCount(result.get());
    // The reply's count is how many records went in before the refused one. With five records and
    // the third refused, count is 2, tag 2 (from zero) is reported, and the next request starts at
    // the fourth. The bound keeps the index within the list.
    const size_t done = count > 0 ? std::min(static_cast<size_t>(count), records_.size() - from) : 0;
    inserted_ += done;
    from += done;
    if (status == 0) break;
    // An error with no record left to blame concerns the request itself, so it is thrown and not
    // passed to the refusal handler.
    if (from == records_.size()) file_.Check(status, "bulk create");
    refused_(tags_[from], status);
    ++from;
  }
  records_.clear();
  tags_.clear();
  bytes_ = 0;
}

void RecordInserter::InsertLong(std::string_view record, uint64_t tag) {
  // A record of 100000 bytes is created with its first 61440, and the other 38560 are appended. It
  // counts as inserted only once both calls have succeeded.
  const size_t first = std::min(record.size(), static_cast<size_t>(kRecordBuffer));
  const int32_t created = CorvaneFileRecordCreate(file_.get(), record.data(), static_cast<uint32_t>(first));
  if (created != 0) {
    refused_(tag, created);
    return;
  }
  if (record.size() == first) {
    ++inserted_;
    return;
  }
  // The insert leaves the file on the new record, where the rest goes.
  const int32_t appended =
      CorvaneFileRecordAppendChunk(file_.get(), record.data() + first, static_cast<int32_t>(record.size() - first));
  if (appended != 0) {
    CorvaneFileRecordDelete(file_.get());  // no record is left cut short
    refused_(tag, appended);
    return;
  }
  ++inserted_;
}

}  // namespace corvane::tool
