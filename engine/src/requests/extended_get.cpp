// Extended-get descriptors: parsing them within their lengths, evaluating
// their filter on a record, and writing the bulk-retrieve reply.
#include "requests/extended_get.h"

#include <algorithm>
#include <cstring>

#include "keys/value_compare.h"
#include "protocol/byte_order.h"
#include "protocol/engine_formats.h"
#include "protocol/statuses.h"

namespace corvane::engine {
namespace {

namespace layout = corvane::extended_get;
namespace signature = corvane::bulk_attributes;
namespace flag = corvane::filter_record;

constexpr int32_t kInvalid = status::kInvalidGetExpression;
// A term's connector says how it joins the term after it; End marks the last term and is refused
// anywhere else.
constexpr uint8_t kConnectorEnd = 0;
constexpr uint8_t kConnectorAnd = 1;
constexpr uint8_t kConnectorOr = 2;
constexpr uint8_t kLike = 1;
constexpr uint8_t kNotLike = 2;
constexpr size_t kLargestReplyRecord = 0xFFFF;  // its length is a 16-bit field

// Hands out the descriptor's bytes field by field, never past `limit`.
class BoundedReader {
 public:
  // `at` must not be beyond `limit`, because Take subtracts the one from the other.
  BoundedReader(const uint8_t* data, size_t limit, size_t at) : data_(data), limit_(limit), at_(at) {}

  // Reserves `width` bytes and gives their offset; false beyond the limit.
  bool Take(size_t width, size_t& at) {
    // Compares with what is left instead of adding `width` to the position, so the test cannot
    // overflow. A refused Take leaves the position unchanged.
    if (limit_ - at_ < width) return false;
    at = at_;
    at_ += width;
    return true;
  }
  bool U8(uint8_t& value) {
    size_t at = 0;
    if (!Take(1, at)) return false;
    value = LoadU8(data_, at);
    return true;
  }
  bool U16(uint16_t& value) {
    size_t at = 0;
    if (!Take(2, at)) return false;
    value = LoadU16(data_, at);
    return true;
  }
  size_t at() const { return at_; }

 private:
  const uint8_t* data_;
  size_t limit_;
  size_t at_;
};

// The signature decides how many name bytes follow, so an unknown one must be refused: the reader
// could not tell where the next term begins. The name is not copied, only its offset is kept.
int32_t ReadCollationPart(BoundedReader& in, FilterTerm& term) {
  if (!in.U8(term.collationSignature)) return kInvalid;
  switch (term.collationSignature) {
    case collation::kUserDefined:
      term.collationNameLength = collation::kUserDefinedNameLength;
      break;
    case collation::kNamed:
    case collation::kLikeCodePage:
      term.collationNameLength = collation::kNamedNameLength;
      break;
    default:
      return kInvalid;
  }
  size_t at = 0;
  if (!in.Take(term.collationNameLength, at)) return kInvalid;
  term.collationNameAt = static_cast<uint16_t>(at);
  return status::kSuccess;
}

// Reads a term's fixed part, then the operand its comparison calls for, then an optional collation
// name. The reader is left at the next term, so every branch has to consume exactly its own bytes.
int32_t ReadTerm(BoundedReader& in, bool last, FilterTerm& term) {
  // The fields are read in their stored order, which || guarantees, and the first short read ends
  // the chain.
  if (!in.U8(term.typeCode) || !in.U16(term.fieldLength) || !in.U16(term.fieldOffset) || !in.U8(term.comparison) ||
      !in.U8(term.connector)) {
    return kInvalid;
  }
  if (term.Code() == 0 || term.connector > kConnectorOr) return kInvalid;
  // The End connector and the last counted term must coincide. An early End is refused, and so is
  // a last term joined to nothing; RecordPasses relies on this.
  if (last != (term.connector == kConnectorEnd)) return kInvalid;

  size_t at = 0;
  // Tested before the compare-field flag, so that flag has no effect on a like term.
  if (term.Code() == flag::kCodeLike) {
    term.operand = TermOperand::kLike;
    if (!in.U8(term.likeMode) || !in.U16(term.operandLength)) return kInvalid;
    if (term.likeMode != kLike && term.likeMode != kNotLike) return kInvalid;
    if (!in.Take(term.operandLength, at)) return kInvalid;
    term.operandAt = static_cast<uint16_t>(at);
  } else if (term.comparison & flag::kFlagCompareField) {
    term.operand = TermOperand::kField;
    // Only the offset is stored, as both fields share `fieldLength`. Whether the second field lies
    // in the record depends on the record, so TermHolds checks it.
    if (!in.U16(term.otherOffset)) return kInvalid;
  } else {
    term.operand = TermOperand::kConstant;
    // A constant is as long as the field it is compared with: a 4-byte field is followed by 4
    // operand bytes.
    term.operandLength = term.fieldLength;
    if (!in.Take(term.fieldLength, at)) return kInvalid;
    term.operandAt = static_cast<uint16_t>(at);
  }
  // The collation part comes after the operand, so it can only be read once the operand has been
  // taken.
  if (term.comparison & flag::kFlagNamedCollation) return ReadCollationPart(in, term);
  return status::kSuccess;
}

// The field lies wholly within the record.
bool Within(size_t offset, size_t width, size_t length) { return offset <= length && width <= length - offset; }

}  // namespace

uint8_t FilterTerm::Code() const { return comparison & flag::kCodeMask; }

bool FilterTerm::CaseInsensitive() const { return (comparison & flag::kFlagCaseInsensitive) != 0; }

// With a field list the size is the same for every record, since the writer pads short fields with
// zeros; without one the whole record is returned.
size_t ExtendedGetDescriptor::ReplyBytes(size_t recordLength) const {
  return fields.empty() ? recordLength : fieldBytes;
}

// `out` may be partly filled when a status other than success is returned. After a success
// BindCollations has to run before terms that name a collation can use its table.
int32_t ParseExtendedGet(const uint8_t* data, uint32_t length, ExtendedGetDescriptor& out) {
  if (data == nullptr || length < layout::kTerms) return kInvalid;
  const uint16_t total = LoadU16(data, layout::kTotalLength);
  if (total < layout::kTerms || total > length) return kInvalid;
  const uint16_t signatureValue = LoadU16(data, layout::kSignature);
  if (signatureValue != signature::kSignatureIncludeCurrent && signatureValue != signature::kSignatureSkipCurrent) {
    return kInvalid;
  }

  // From here on nothing past the descriptor's own length is read.
  out.bytes.assign(data, data + total);
  // Parsing runs on the copy, and the offsets kept in the terms refer to it, so the descriptor
  // does not depend on `data` afterwards.
  const uint8_t* bytes = out.bytes.data();
  const uint16_t termCount = LoadU16(bytes, layout::kTermCount);
  out.includeCurrent = signatureValue == signature::kSignatureIncludeCurrent;
  out.rejectCount = LoadU16(bytes, layout::kRejectCount);
  // The descriptor is reused between requests, so terms and fields of an earlier parse must go
  // first.
  out.terms.clear();
  out.fields.clear();
  out.fieldBytes = 0;

  BoundedReader in(bytes, total, layout::kTerms);
  // A count of 0 leaves no terms, which RecordPasses takes as a filter that every record passes.
  for (uint32_t i = 0; i < termCount; ++i) {
    FilterTerm term;
    const int32_t status = ReadTerm(in, i + 1 == termCount, term);
    if (status != status::kSuccess) return status;
    out.terms.push_back(term);
  }
  uint16_t fieldCount = 0;
  if (!in.U16(out.recordCount) || !in.U16(fieldCount)) return kInvalid;
  size_t replyBytes = 0;
  for (uint32_t i = 0; i < fieldCount; ++i) {
    FieldEntry field;
    if (!in.U16(field.length) || !in.U16(field.offset)) return kInvalid;
    replyBytes += field.length;
    out.fields.push_back(field);
  }
  // The reply stores each record's length in 16 bits: two fields of 40,000 bytes make 80,000 and
  // are refused here. Whole records are held to the same limit when they are added.
  if (replyBytes > kLargestReplyRecord) return kInvalid;
  out.fieldBytes = replyBytes;
  // The total must be the descriptor's length exactly: a total that claims
  // more or less than the fields hold is a lie like any other.
  if (in.at() != total) return kInvalid;
  return status::kSuccess;
}

void BindCollations(ExtendedGetDescriptor& descriptor, const CollationLookup& lookup) {
  for (FilterTerm& term : descriptor.terms) {
    // Cleared first, so a term that finds no table this time does not keep one from an earlier
    // binding.
    term.collationTable = nullptr;
    if (term.comparison & flag::kFlagNamedCollation) {
      // The code page signature is left without a table. A named collation also takes precedence
      // over the default flag, even when its lookup finds nothing.
      const bool sequence =
          term.collationSignature == collation::kUserDefined || term.collationSignature == collation::kNamed;
      if (sequence && lookup.find != nullptr) {
        term.collationTable = lookup.find(lookup.context, term.collationSignature,
                                          descriptor.bytes.data() + term.collationNameAt, term.collationNameLength);
      }
    } else if (term.comparison & flag::kFlagDefaultCollation) {
      term.collationTable = lookup.defaultTable;
    }
  }
}

// A field that does not lie wholly in the record makes the term false, also for a not-like term.
// In a 12-byte record a 4-byte field at offset 10 fails, as only 2 bytes remain.
bool TermHolds(const ExtendedGetDescriptor& descriptor, const FilterTerm& term, const uint8_t* record, size_t length) {
  if (record == nullptr || !Within(term.fieldOffset, term.fieldLength, length)) return false;
  const uint8_t* field = record + term.fieldOffset;
  const uint8_t* operand = descriptor.bytes.data() + term.operandAt;
  switch (term.operand) {
    case TermOperand::kLike: {
      const bool matches = LikeMatches(field, term.fieldLength, operand, term.operandLength, term.CaseInsensitive());
      return term.likeMode == kLike ? matches : !matches;
    }
    case TermOperand::kField:
      if (!Within(term.otherOffset, term.fieldLength, length)) return false;
      // Replaces the descriptor operand set above, which means nothing for a field comparison.
      operand = record + term.otherOffset;
      break;
    case TermOperand::kConstant:
      break;
  }
  const int order =
      CompareFieldValues(term.typeCode, field, operand, term.fieldLength, term.CaseInsensitive(), term.collationTable);
  return ComparisonHolds(term.Code(), order);
}

// Walks the terms once, keeping in `group` whether the current and-group still holds.
bool RecordPasses(const ExtendedGetDescriptor& descriptor, const uint8_t* record, size_t length) {
  if (descriptor.terms.empty()) return true;
  // Or of and-groups: a group fails at its first failing term, and the
  // first group that holds decides.
  bool group = true;
  for (const FilterTerm& term : descriptor.terms) {
    // A failed group skips its remaining terms but still walks over them to reach its end. For "A
    // and B or C" with A false, B is not evaluated, the group closes at B, and C decides.
    if (group) group = TermHolds(descriptor, term, record, length);
    if (term.connector != kConnectorAnd) {
      if (group) return true;
      group = true;
    }
  }
  // The last term carries the End connector, so the last group was already judged inside the loop.
  return false;
}

// A null buffer counts as no room. The count is stored as 0 at once, so a reply with no records is
// already complete.
ExtendedGetReplyWriter::ExtendedGetReplyWriter(uint8_t* out, size_t room)
    : out_(out), room_(out == nullptr ? 0 : room) {
  if (room_ >= layout::kReplyRecords) {
    StoreU16(out_, layout::kReplyCount, 0);
    length_ = layout::kReplyRecords;
  }
}

bool ExtendedGetReplyWriter::Fits(const ExtendedGetDescriptor& descriptor, size_t recordLength) const {
  return FitsBytes(descriptor.ReplyBytes(recordLength));
}

// `length_` is 0 when not even the count fitted, and then nothing may be added. The count stops at
// 0xFFFF, the most its 16-bit field holds, and the header is checked first so the second
// subtraction cannot wrap.
bool ExtendedGetReplyWriter::FitsBytes(size_t bytes) const {
  return length_ != 0 && count_ < 0xFFFF && bytes <= kLargestReplyRecord &&
         room_ - length_ >= layout::kRecordHeaderSize && room_ - length_ - layout::kRecordHeaderSize >= bytes;
}

bool ExtendedGetReplyWriter::Add(const ExtendedGetDescriptor& descriptor, uint32_t position, const uint8_t* record,
                                 size_t recordLength) {
  // A missing record is treated as an empty one: its fields, if any are listed, come out as zeros.
  if (record == nullptr) recordLength = 0;
  const size_t bytes = descriptor.ReplyBytes(recordLength);
  // Refuses before writing anything, so the reply stays complete with the records it already has.
  if (!FitsBytes(bytes)) return false;
  uint8_t* at = out_ + length_;
  StoreU16(at, layout::kRecordLength, static_cast<uint16_t>(bytes));
  StoreU32(at, layout::kRecordPosition, position);
  uint8_t* target = at + layout::kRecordBytes;
  if (descriptor.fields.empty()) {
    if (bytes != 0) std::memcpy(target, record, bytes);
  } else {
    // Fields are packed in list order at full width, with zeros for what the record lacks. For a
    // 10-byte record, a field at offset 8 of length 4 gets 2 bytes copied and 2 zeros.
    for (const FieldEntry& field : descriptor.fields) {
      const size_t present =
          field.offset < recordLength ? std::min<size_t>(field.length, recordLength - field.offset) : 0;
      if (present != 0) std::memcpy(target, record + field.offset, present);
      if (present != field.length) std::memset(target + present, 0, field.length - present);
      target += field.length;
    }
  }
  length_ += layout::kRecordHeaderSize + bytes;
  ++count_;
  // The stored count is renewed after each record, so the buffer holds a complete reply whenever
  // the caller stops adding.
  StoreU16(out_, layout::kReplyCount, count_);
  return true;
}

}  // namespace corvane::engine
