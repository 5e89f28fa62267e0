// Extended-get descriptors: the library's bytes read field by field, every
// lie refused, filters evaluated on records, and replies kept to their room.
#include "requests/extended_get.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "protocol/engine_formats.h"
#include "protocol/statuses.h"
#include "request_bytes.h"

namespace corvane::engine::test {
namespace {

namespace st = status;
namespace t = corvane::key_type;
namespace fr = corvane::filter_record;
namespace eg = corvane::extended_get;

// Builds extended-get descriptors as raw bytes, feeds them to the parser, and checks how the
// parsed result filters records and shapes replies. Compare, CompareFields, Like and WithCollation
// make Term values, Descriptor serialises them, and Parsed turns the bytes into an
// ExtendedGetDescriptor that must be accepted. Passes then runs its filters on a record,
// BindCollations may attach sort tables first, and ExtendedGetReplyWriter uses its field list. The
// first test compares Descriptor's output with bytes written by hand, and the later tests rest on
// that.
constexpr uint16_t kUC = bulk_attributes::kSignatureIncludeCurrent;
constexpr uint16_t kEG = bulk_attributes::kSignatureSkipCurrent;
// These codes share the comparison byte with the fr::kFlag bits, which are or-ed on top. Code that
// needs the bare code must mask with kCodeMask first.
constexpr uint8_t kEqual = 1, kGreater = 2, kLess = 3, kNotEqual = 4, kGreaterOrEqual = 5, kLessOrEqual = 6;
// A connector stands in the term before the join, so kAnd or kOr promises another term. The last
// term, and no earlier one, must carry kEnd.
constexpr uint8_t kEnd = 0, kAnd = 1, kOr = 2;

// One filter term, written as the library serialises a filter record: the
// seven header bytes, the operand in its form, then the collation part.
struct Term {
  uint8_t type = t::kInteger;
  uint16_t length = 4;
  uint16_t offset = 0;
  uint8_t comparison = kEqual;
  uint8_t connector = kEnd;
  ByteVector constant;
  // When set, it is written in place of the constant. A like code takes precedence over both.
  std::optional<uint16_t> otherField;
  uint8_t likeMode = 0;
  std::string pattern;  // sent with its zero byte
  // Zero means that no collation part is written, whatever flags the comparison byte has. A test
  // can so raise the flag and leave out the part.
  uint8_t collation = 0;
  std::string collationName;
};

// The constant is written as it stands and is not checked against length. It should hold exactly
// length bytes, because the field length is what says where the operand ends.
Term Compare(uint8_t type, uint16_t length, uint16_t offset, uint8_t comparison, ByteVector constant,
             uint8_t connector = kEnd) {
  Term term;
  term.type = type;
  term.length = length;
  term.offset = offset;
  term.comparison = comparison;
  term.connector = connector;
  term.constant = std::move(constant);
  return term;
}

// The flag tells the parser that the operand is an offset, and otherField tells Descriptor to
// write one. Both must be set together, or the bytes would not agree with the flag.
Term CompareFields(uint8_t type, uint16_t length, uint16_t offset, uint8_t comparison, uint16_t other,
                   uint8_t connector = kEnd) {
  Term term = Compare(type, length, offset, comparison | fr::kFlagCompareField, {}, connector);
  term.otherField = other;
  return term;
}

// The length is that of the field in the record. The pattern's length is separate and is worked
// out when the term is written.
Term Like(uint16_t length, uint16_t offset, uint8_t likeMode, std::string pattern, uint8_t flags = 0,
          uint8_t connector = kEnd) {
  Term term = Compare(t::kZString, length, offset, fr::kCodeLike | flags, {}, connector);
  term.likeMode = likeMode;
  term.pattern = std::move(pattern);
  return term;
}

// The term is taken by value, so one base term can serve several cases. The flag is or-ed in,
// which keeps the comparison code and the other flags.
Term WithCollation(Term term, uint8_t signature, std::string name) {
  term.comparison |= fr::kFlagNamedCollation;
  term.collation = signature;
  term.collationName = std::move(name);
  return term;
}

// The lowest byte comes first, so 42 becomes 42, 0, 0, 0. Negative values pass through the cast as
// two's complement.
ByteVector I32(int32_t value) { return ByteWriter().U32(static_cast<uint32_t>(value)).bytes(); }

ByteVector Text(const std::string& text) { return ByteVector(text.begin(), text.end()); }

struct Field {
  uint16_t length;
  uint16_t offset;
};

// Writes the 8-byte head, the terms, the two counts and the field entries. Without terms and
// fields that is 8 + 4 = 12 bytes. Term and field counts come from the vectors, so a test that
// wants a lying count has to patch the bytes afterwards.
ByteVector Descriptor(const std::vector<Term>& terms, uint16_t recordCount = 10, const std::vector<Field>& fields = {},
                      uint16_t signature = kUC, uint16_t rejectCount = 0) {
  ByteWriter w;
  // The first zero holds the place of the total length, which is known once everything else is
  // written and is stored at the end.
  w.U16(0).U16(signature).U16(rejectCount).U16(static_cast<uint16_t>(terms.size()));
  for (const Term& term : terms) {
    w.U8(term.type).U16(term.length).U16(term.offset).U8(term.comparison).U8(term.connector);
    if ((term.comparison & fr::kCodeMask) == fr::kCodeLike) {
      // The length counts the closing zero byte, so "J%n" is sent as 4.
      w.U8(term.likeMode).U16(static_cast<uint16_t>(term.pattern.size() + 1));
      w.Text(term.pattern).U8(0);
    } else if (term.otherField) {
      w.U16(*term.otherField);
    } else {
      w.Bytes(term.constant.data(), term.constant.size());
    }
    if (term.collation != 0) {
      const size_t nameLength =
          term.collation == collation::kUserDefined ? collation::kUserDefinedNameLength : collation::kNamedNameLength;
      std::string name = term.collationName;
      // The name takes a fixed width, so a short one is filled with zeros and a long one is cut. A
      // named collation has 16 bytes, which gives the 13 characters of "ORDER-BY-NAME" three
      // zeros.
      name.resize(nameLength, '\0');
      w.U8(term.collation).Text(name);
    }
  }
  w.U16(recordCount).U16(static_cast<uint16_t>(fields.size()));
  for (const Field& field : fields) w.U16(field.length).U16(field.offset);
  StoreU16(w.bytes().data(), eg::kTotalLength, static_cast<uint16_t>(w.size()));
  return w.bytes();
}

int32_t Parse(const ByteVector& bytes, ExtendedGetDescriptor& out) {
  return ParseExtendedGet(bytes.data(), static_cast<uint32_t>(bytes.size()), out);
}

// A failed parse is recorded but does not stop the test, since ASSERT cannot be used in a function
// that returns a value. The caller then goes on with whatever the parser left in out.
ExtendedGetDescriptor Parsed(const ByteVector& bytes) {
  ExtendedGetDescriptor out;
  EXPECT_EQ(Parse(bytes, out), st::kSuccess);
  return out;
}

bool Passes(const ExtendedGetDescriptor& d, const ByteVector& record) {
  return RecordPasses(d, record.data(), record.size());
}

TEST(ParseExtendedGet, ReadsTheLibrarysDescriptorsByteForByte) {
  // No filters and no fields, ten records wanted: 12 bytes.
  const ByteVector plain = {12, 0, 'U', 'C', 3, 0, 0, 0, 10, 0, 0, 0};
  ExtendedGetDescriptor d = Parsed(plain);
  EXPECT_TRUE(d.includeCurrent);
  EXPECT_EQ(d.rejectCount, 3);
  EXPECT_EQ(d.recordCount, 10);
  EXPECT_TRUE(d.terms.empty());
  EXPECT_TRUE(d.fields.empty());

  // A 4-byte integer at offset 2 equal to 42, skipping the current record,
  // and one 4-byte field: 27 bytes.
  const ByteVector oneTerm = {27, 0, 'E', 'G', 0, 0, 1, 0,            // head
                              1,  4, 0,   2,   0, 1, 0, 42, 0, 0, 0,  // term
                              5,  0, 1,   0,   4, 0, 6, 0};           // records, fields
  d = Parsed(oneTerm);
  EXPECT_FALSE(d.includeCurrent);
  EXPECT_EQ(d.recordCount, 5);
  ASSERT_EQ(d.terms.size(), 1u);
  const FilterTerm& term = d.terms[0];
  EXPECT_EQ(term.typeCode, t::kInteger);
  EXPECT_EQ(term.fieldLength, 4);
  EXPECT_EQ(term.fieldOffset, 2);
  EXPECT_EQ(term.Code(), kEqual);
  EXPECT_EQ(term.operand, TermOperand::kConstant);
  // Operands are kept as offsets into the descriptor's bytes: 8 for the head plus 7 for the term's
  // header give 15.
  EXPECT_EQ(term.operandAt, 15);
  ASSERT_EQ(d.fields.size(), 1u);
  EXPECT_EQ(d.fields[0].length, 4);
  EXPECT_EQ(d.fields[0].offset, 6);

  // A case-insensitive like of a three-character pattern (7 + 1 + 2 + 4
  // bytes), or-ed with an equality under a named collation (7 + 4 + 17).
  ByteVector twoTerms = {0,   0,   'U', 'C', 0,   0,    2, 0,  //
                         11,  8,   0,   0,   0,   0x87, 2,     // like, connector or
                         1,   4,   0,   'J', '%', 'n',  0,     //
                         0,   4,   0,   8,   0,   0x09, 0,     // char equal, named
                         'a', 'b', 'c', 'd', 0xAE};
  const std::string name = "ORDER-BY-NAME";
  twoTerms.insert(twoTerms.end(), name.begin(), name.end());
  twoTerms.resize(twoTerms.size() + 16 - name.size(), 0);
  // The tail is a record count of 1 and a field count of 0, each with its low byte first.
  for (uint8_t b : std::initializer_list<uint8_t>{1, 0, 0, 0}) twoTerms.push_back(b);
  // The total is 54, so the low byte is enough and the high byte stays 0.
  twoTerms[0] = static_cast<uint8_t>(twoTerms.size());
  ASSERT_EQ(twoTerms.size(), 8u + 14 + 28 + 4);
  d = Parsed(twoTerms);
  ASSERT_EQ(d.terms.size(), 2u);
  EXPECT_EQ(d.terms[0].operand, TermOperand::kLike);
  EXPECT_EQ(d.terms[0].likeMode, 1);
  // The pattern's length includes its zero byte: three characters and one more.
  EXPECT_EQ(d.terms[0].operandLength, 4);
  EXPECT_TRUE(d.terms[0].CaseInsensitive());
  EXPECT_EQ(d.terms[0].connector, kOr);
  EXPECT_EQ(d.terms[1].collationSignature, collation::kNamed);
  EXPECT_EQ(d.terms[1].collationNameLength, 16);
  EXPECT_EQ(std::memcmp(d.bytes.data() + d.terms[1].collationNameAt, name.data(), name.size()), 0);

  // The test's builder writes the same bytes.
  EXPECT_EQ(Descriptor({}, 10, {}, kUC, 3), plain);
  EXPECT_EQ(Descriptor({Compare(t::kInteger, 4, 2, kEqual, I32(42))}, 5, {{4, 6}}, kEG), oneTerm);
  EXPECT_EQ(Descriptor({Like(8, 0, 1, "J%n", fr::kFlagCaseInsensitive, kOr),
                        WithCollation(Compare(t::kChar, 4, 8, kEqual, Text("abcd")), collation::kNamed, name)},
                       1),
            twoTerms);
}

// A descriptor with every operand and collation form and a field list.
ByteVector EveryForm() {
  // The terms take 11, 22, 9 and 32 bytes and start at 8, 19, 41 and 50. With 4 bytes of counts
  // and two field entries the descriptor is 94 bytes long. The test below derives its patch
  // positions from this layout, so a changed term here means changed sums there.
  return Descriptor(
      {Compare(t::kInteger, 4, 0, kGreater, I32(7), kAnd),
       WithCollation(Compare(t::kChar, 6, 4, kLess, Text("zzzzzz"), kOr), collation::kUserDefined, "UPPER"),
       CompareFields(t::kInteger, 4, 0, kNotEqual, 12, kAnd),
       WithCollation(Like(6, 4, 2, "a_c%", 0, kEnd), collation::kLikeCodePage, "LATIN1")},
      3, {{4, 0}, {6, 4}}, kEG, 100);
}

TEST(ParseExtendedGet, RefusesEveryCutAndEveryLyingCountOrLength) {
  const ByteVector full = EveryForm();
  ExtendedGetDescriptor d = Parsed(full);
  ASSERT_EQ(d.terms.size(), 4u);
  EXPECT_EQ(d.terms[2].otherOffset, 12);
  EXPECT_EQ(d.terms[3].collationSignature, collation::kLikeCodePage);

  // The data cut anywhere short of the descriptor's end.
  for (size_t length = 0; length < full.size(); ++length) {
    ExtendedGetDescriptor out;
    ASSERT_EQ(Parse(Prefix(full, length), out), st::kInvalidGetExpression) << length;
  }
  // A total other than the descriptor's own length, with room to spare in
  // the data buffer (the library sends all 61,440 bytes).
  ByteVector padded = full;
  padded.resize(full.size() + 32, 0);
  // The totals run from 0 to 127 over a buffer of 126 bytes, so the last one claims more than the
  // data holds. Those from 95 to 126 fit the buffer but not the descriptor's contents.
  for (uint32_t total = 0; total <= padded.size() + 1; ++total) {
    if (total == full.size()) continue;
    ByteVector lying = padded;
    StoreU16(lying.data(), eg::kTotalLength, static_cast<uint16_t>(total));
    ExtendedGetDescriptor out;
    ASSERT_EQ(Parse(lying, out), st::kInvalidGetExpression) << "total " << total;
  }
  {
    ExtendedGetDescriptor out;
    // Bytes after the descriptor are accepted as long as the total is right.
    ASSERT_EQ(Parse(padded, out), st::kSuccess);
  }

  // Each count and length field claiming too much, and the counts one off.
  const size_t term1 = eg::kTerms + 7 + 4;
  // This skips the second term (7 + 6 + 9 bytes with its collation part) and the third (7 + 2) and
  // arrives at 50, the like term.
  const size_t term3 = term1 + 7 + 6 + 9 + 7 + 2;
  // The tail starts at 94 - 4 - 8 = 82 with the record count, and the field count follows at 84.
  const size_t tail = full.size() - 4 - 2 * eg::kFieldEntrySize;
  struct Lie {
    const char* what;
    size_t at;
    uint16_t value;
  };
  // Counts that are off by one have to clash with something else in the bytes. With 3 terms the
  // third still ends in kAnd, with 5 the fourth has already ended the list, and with one field
  // fewer 4 bytes are left over before the total.
  const Lie lies[] = {
      {"term count", eg::kTermCount, 0xFFFF},
      {"term count one more", eg::kTermCount, 5},
      {"term count one less", eg::kTermCount, 3},
      {"constant's field length", eg::kTerms + eg::kTermFieldLength, 0xFFFF},
      {"second constant's field length", term1 + eg::kTermFieldLength, 0xFFFF},
      {"pattern length", term3 + eg::kTermOperand + 1, 0xFFFF},
      {"field count", tail + 2, 0xFFFF},
      {"field count one more", tail + 2, 3},
      {"field count one less", tail + 2, 1},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    // Each lie is put into a fresh copy, so a refusal comes from that one field.
    ByteVector lying = full;
    StoreU16(lying.data(), lie.at, lie.value);
    ExtendedGetDescriptor out;
    EXPECT_EQ(Parse(lying, out), st::kInvalidGetExpression);
  }
}

TEST(ParseExtendedGet, RefusesTermsAndCountsThatMakeNoSense) {
  const Term equal = Compare(t::kInteger, 4, 0, kEqual, I32(1));
  Term codeZero = equal;
  codeZero.comparison = 0;
  Term likeModeZero = Like(4, 0, 0, "a%");
  Term likeModeThree = Like(4, 0, 3, "a%");
  Term connectorThree = equal;
  connectorThree.connector = 3;
  Term open = equal;
  // The connector promises another term, but this one is used as the last.
  open.connector = kAnd;
  Term unknownCollation = WithCollation(equal, 0x11, "X");
  Term flagWithoutPart = equal;
  flagWithoutPart.comparison |= fr::kFlagNamedCollation;  // no collation part follows
  ByteVector badSignature = Descriptor({});
  StoreU16(badSignature.data(), eg::kSignature, 0x5858);
  struct Case {
    const char* what;
    ByteVector descriptor;
  };
  // Each descriptor departs from a valid one in a single point. The two field lengths add up to
  // 65536, one more than a 16-bit record length can hold.
  const Case cases[] = {
      {"comparison code 0", Descriptor({codeZero})},
      {"like mode 0", Descriptor({likeModeZero})},
      {"like mode 3", Descriptor({likeModeThree})},
      {"connector 3", Descriptor({connectorThree, equal})},
      {"ended before the last term", Descriptor({equal, equal})},
      {"last term left open", Descriptor({equal, open})},
      {"unknown collation", Descriptor({unknownCollation})},
      {"collation flag without a part", Descriptor({flagWithoutPart})},
      {"unknown signature", badSignature},
      {"fields longer than a reply record", Descriptor({}, 1, {{40000, 0}, {25536, 0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtendedGetDescriptor out;
    EXPECT_EQ(Parse(c.descriptor, out), st::kInvalidGetExpression);
  }
  ExtendedGetDescriptor out;
  // 40000 + 25535 is 65535, the largest sum that is still accepted.
  EXPECT_EQ(Parse(Descriptor({}, 1, {{40000, 0}, {25535, 0}}), out), st::kSuccess);
  // A record count of 0 is no limit, not a lie.
  EXPECT_EQ(Parse(Descriptor({}, 0), out), st::kSuccess);
  EXPECT_EQ(out.recordCount, 0);
  EXPECT_EQ(ParseExtendedGet(nullptr, 100, out), st::kInvalidGetExpression);
}

TEST(RecordPasses, ComparesAFieldWithAConstantByEveryCode) {
  struct Case {
    uint8_t code;
    int32_t constant;
    bool passes;
  };
  // The negative constants show that the integers are compared as signed. Read as unsigned, -1000
  // would be far above 5 and the last case would pass.
  const Case cases[] = {
      {kEqual, 5, true},          {kEqual, 6, false},          {kGreater, 4, true},     {kGreater, 5, false},
      {kLess, 6, true},           {kLess, 5, false},           {kNotEqual, -5, true},   {kNotEqual, 5, false},
      {kGreaterOrEqual, 5, true}, {kGreaterOrEqual, 6, false}, {kLessOrEqual, 5, true}, {kLessOrEqual, -1000, false},
  };
  ByteVector record = I32(5);
  record.insert(record.begin(), {0xEE, 0xEE});  // the field at offset 2
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.code} << " " << c.constant);
    const auto d = Parsed(Descriptor({Compare(t::kInteger, 4, 2, c.code, I32(c.constant))}));
    EXPECT_EQ(Passes(d, record), c.passes);
  }
  // A descriptor without terms lets the record through.
  EXPECT_TRUE(Passes(Parsed(Descriptor({})), record));
}

TEST(RecordPasses, AndBindsTighterThanOr) {
  // Three one-byte flags; term i holds when byte i is 1.
  auto flag = [](uint16_t i, uint8_t connector) { return Compare(t::kUnsignedBinary, 1, i, kEqual, {1}, connector); };
  // The order of evaluation shows when just the first flag is set: a || (b && c) is true, while
  // working from left to right would give (a || b) && c, which is false.
  const auto orAnd = Parsed(Descriptor({flag(0, kOr), flag(1, kAnd), flag(2, kEnd)}));
  const auto andOr = Parsed(Descriptor({flag(0, kAnd), flag(1, kOr), flag(2, kEnd)}));
  const auto andAnd = Parsed(Descriptor({flag(0, kAnd), flag(1, kAnd), flag(2, kEnd)}));
  const auto orOr = Parsed(Descriptor({flag(0, kOr), flag(1, kOr), flag(2, kEnd)}));
  // The eight values of bits cover every combination of the three flags.
  for (int bits = 0; bits < 8; ++bits) {
    const bool a = bits & 1, b = bits & 2, c = bits & 4;
    SCOPED_TRACE(testing::Message() << a << b << c);
    const ByteVector record = {uint8_t{a}, uint8_t{b}, uint8_t{c}};
    EXPECT_EQ(Passes(orAnd, record), a || (b && c));
    EXPECT_EQ(Passes(andOr, record), (a && b) || c);
    EXPECT_EQ(Passes(andAnd, record), a && b && c);
    EXPECT_EQ(Passes(orOr, record), a || b || c);
  }
}

TEST(RecordPasses, MatchesLikePatternsAndTheirNegation) {
  struct Case {
    std::string pattern;
    uint8_t flags;
    bool matches;
  };
  // A pattern has to cover the whole text, so "Jo" fails on "John". The zero that ends the text is
  // not a character for the underscore, so "John_" fails too.
  const Case cases[] = {
      {"John", 0, true},
      {"J%n", 0, true},
      {"_ohn", 0, true},
      {"%", 0, true},
      {"J_", 0, false},
      {"j%N", 0, false},
      {"j%N", fr::kFlagCaseInsensitive, true},
      {"%oh%", 0, true},
      {"Jo", 0, false},
      {"John_", 0, false},
  };
  ByteVector record = Text("xxJohn");
  record.resize(14, 0);  // a zero-terminated text field of 8 bytes at offset 2
  // These bytes lie behind the field and must not enter the match. "John" would not match if the
  // text ran on past its zero byte.
  record.insert(record.end(), {'t', 'a', 'i', 'l'});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Passes(Parsed(Descriptor({Like(8, 2, 1, c.pattern, c.flags)})), record), c.matches);
    // Mode 2 is the negation of mode 1, so for a field inside the record the two results are
    // opposite.
    EXPECT_EQ(Passes(Parsed(Descriptor({Like(8, 2, 2, c.pattern, c.flags)})), record), !c.matches);
  }
}

TEST(RecordPasses, ComparesFieldsWithEachOtherAndFoldsCaseWhenAsked) {
  ByteVector record = I32(10);
  const ByteVector name = Text("ALICE   ");
  record.insert(record.end(), name.begin(), name.end());
  const ByteVector other = I32(20);
  record.insert(record.end(), other.begin(), other.end());  // offsets 0, 4, 12

  EXPECT_TRUE(Passes(Parsed(Descriptor({CompareFields(t::kInteger, 4, 0, kLess, 12)})), record));
  EXPECT_FALSE(Passes(Parsed(Descriptor({CompareFields(t::kInteger, 4, 0, kGreaterOrEqual, 12)})), record));
  // A field may be compared with itself, as both offsets are read on their own.
  EXPECT_TRUE(Passes(Parsed(Descriptor({CompareFields(t::kInteger, 4, 0, kEqual, 0)})), record));

  const ByteVector lower = Text("alice   ");
  EXPECT_FALSE(Passes(Parsed(Descriptor({Compare(t::kChar, 8, 4, kEqual, lower)})), record));
  EXPECT_TRUE(Passes(Parsed(Descriptor({Compare(t::kChar, 8, 4, kEqual | fr::kFlagCaseInsensitive, lower)})), record));
}

TEST(RecordPasses, AFieldOutsideTheRecordFailsItsTerm) {
  const ByteVector record = {1, 2, 3, 4, 5, 6};
  // The field would cover bytes 4 to 7 of a 6-byte record. The terms that must fail use not-equal
  // or a negated like, which would hold if a missing field were merely taken as different.
  const Term beyond = Compare(t::kUnsignedBinary, 4, 4, kNotEqual, {0, 0, 0, 0});
  const Term farBeyond = Compare(t::kUnsignedBinary, 1, 60000, kNotEqual, {0});
  const Term notLikeBeyond = Like(4, 4, 2, "x");
  // Here the first field is inside and the other one, bytes 5 and 6, runs one byte over.
  const Term otherBeyond = CompareFields(t::kUnsignedBinary, 2, 0, kNotEqual, 5);
  // Bytes 4 and 5 are the last two of the record, so a field that ends exactly at the record's end
  // still counts as inside.
  const Term holds = Compare(t::kUnsignedBinary, 2, 4, kEqual, {5, 6});
  for (const Term& term : {beyond, farBeyond, notLikeBeyond, otherBeyond}) {
    Term first = term;
    // The failure belongs to the term and not to the record, so an or-ed term that holds still
    // lets the record pass.
    first.connector = kOr;
    EXPECT_FALSE(Passes(Parsed(Descriptor({term})), record));
    EXPECT_TRUE(Passes(Parsed(Descriptor({first, holds})), record));
  }
  EXPECT_TRUE(Passes(Parsed(Descriptor({holds})), record));
  const auto d = Parsed(Descriptor({holds}));
  EXPECT_FALSE(RecordPasses(d, nullptr, 0));
}

// Maps each byte b to 255 - b, which turns the order round: 'b' (98) becomes 157 and 'c' (99)
// becomes 156. The table is static, so the pointer stays valid after the call.
const uint8_t* ReversingTable() {
  static const auto table = [] {
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(255 - i);
    return bytes;
  }();
  return table.data();
}

// The name comes with its fixed width, padded with zeros and not necessarily ended by one, so the
// length has to be checked before the compare. The rest must be zero, which keeps "REVERSED" from
// matching. Null says that the name is unknown.
const uint8_t* FindReverse(void*, uint8_t, const uint8_t* name, size_t nameLength) {
  const std::string wanted = "REVERSE";
  const bool match = nameLength >= wanted.size() && std::memcmp(name, wanted.data(), wanted.size()) == 0 &&
                     std::all_of(name + wanted.size(), name + nameLength, [](uint8_t b) { return b == 0; });
  return match ? ReversingTable() : nullptr;
}

TEST(BindCollations, UsesTheTablesTheEngineKnowsAndComparesPlainlyOtherwise) {
  const ByteVector record = Text("b");
  const Term less = Compare(t::kChar, 1, 0, kLess, Text("c"));  // plainly "b" < "c"
  CollationLookup lookup;
  lookup.defaultTable = ReversingTable();
  lookup.find = FindReverse;
  struct Case {
    const char* what;
    Term term;
    bool passes;
  };
  Term byDefault = less;
  // The default collation is asked for by the flag alone, and no collation part goes into the
  // bytes.
  byDefault.comparison |= fr::kFlagDefaultCollation;
  // A result of false means that the reversing table was used, since "b" then sorts after "c". The
  // like code page compares plainly even though FindReverse knows the name it carries.
  const Case cases[] = {
      {"no collation", less, true},
      {"default collation", byDefault, false},
      {"named and known", WithCollation(less, collation::kNamed, "REVERSE"), false},
      {"user-defined and known", WithCollation(less, collation::kUserDefined, "REVERSE"), false},
      {"named and unknown", WithCollation(less, collation::kNamed, "REVERSED"), true},
      {"like code page", WithCollation(less, collation::kLikeCodePage, "REVERSE"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Parsed(Descriptor({c.term}));
    EXPECT_TRUE(Passes(d, record));  // unbound: plain
    // Binding changes the parsed descriptor in place, so the same d gives the plain result before
    // this call and the bound one after it.
    BindCollations(d, lookup);
    EXPECT_EQ(Passes(d, record), c.passes);
  }
  auto d = Parsed(Descriptor({byDefault}));
  BindCollations(d, CollationLookup{});  // no default table: plain
  EXPECT_TRUE(Passes(d, record));
}

TEST(ExtendedGetReply, CarriesWholeRecordsWhereTheLibraryWalksThem) {
  const auto d = Parsed(Descriptor({}));
  ByteVector room(100, 0xEE);
  ExtendedGetReplyWriter writer(room.data(), room.size());
  const std::string records[] = {std::string(10, 'a'), "", "bbbbb"};
  uint32_t position = 1000;
  for (const std::string& r : records) {
    ASSERT_TRUE(writer.Add(d, position++, reinterpret_cast<const uint8_t*>(r.data()), r.size()));
    // The count at the start of the buffer is brought up to date by each Add, so the reply is
    // complete after any of them.
    EXPECT_EQ(LoadU16(room.data(), eg::kReplyCount), writer.count());
  }
  // Two bytes of count, then 6 bytes of header per record and the record itself: 2 + 16 + 6 + 11 =
  // 35. The empty record still takes its header.
  EXPECT_EQ(writer.length(), 35u);
  const size_t offsets[] = {2, 18, 24};
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = offsets[i];
    EXPECT_EQ(LoadU16(room.data(), at + eg::kRecordLength), records[i].size());
    EXPECT_EQ(LoadU32(room.data(), at + eg::kRecordPosition), 1000 + i);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.data()) + at + eg::kRecordBytes, records[i].size()),
              records[i]);
  }
  EXPECT_EQ(room[35], 0xEE);
}

TEST(ExtendedGetReply, ConcatenatesTheFieldsAndFillsWhatLiesBeyondTheRecord) {
  // The fields add up to 11 bytes, so an entry takes 6 + 11 = 17 and the second one starts at 2 +
  // 17 = 19.
  const auto d = Parsed(Descriptor({}, 10, {{4, 0}, {3, 8}, {4, 14}}));
  const std::string longRecord = "0123456789ABCDEFGH";
  const std::string shortRecord = "0123456789";
  ByteVector room(64, 0xEE);
  ExtendedGetReplyWriter writer(room.data(), room.size());
  ASSERT_TRUE(writer.Add(d, 1, reinterpret_cast<const uint8_t*>(longRecord.data()), longRecord.size()));
  ASSERT_TRUE(writer.Add(d, 2, reinterpret_cast<const uint8_t*>(shortRecord.data()), shortRecord.size()));
  const std::string first(reinterpret_cast<const char*>(room.data()) + 2 + 6, 11);
  const std::string second(reinterpret_cast<const char*>(room.data()) + 2 + 17 + 6, 11);
  EXPECT_EQ(LoadU16(room.data(), 2), 11);
  EXPECT_EQ(first,
            "0123"
            "89A"
            "EFGH");
  EXPECT_EQ(LoadU16(room.data(), 2 + 17), 11);
  // The short record ends after byte 9. The second field gets "89" and one zero, and the third,
  // from 14 on, is four zeros. The entry keeps its full 11 bytes, so later fields stay where the
  // reader expects them.
  EXPECT_EQ(second, std::string("0123"
                                "89") +
                        std::string(5, '\0'));
}

TEST(ExtendedGetReply, TellsWhenTheNextRecordWouldNotFit) {
  const auto d = Parsed(Descriptor({}));
  const std::string record(10, 'r');
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
  ByteVector room(2 + 16 + 15, 0xEE);  // one record, and a record of 9 bytes after it
  ExtendedGetReplyWriter writer(room.data(), room.size());
  EXPECT_TRUE(writer.Fits(d, 10));
  ASSERT_TRUE(writer.Add(d, 1, bytes, 10));
  EXPECT_FALSE(writer.Fits(d, 10));
  EXPECT_TRUE(writer.Fits(d, 9));
  const ByteVector before = room;
  // A refused Add leaves the buffer and the count as they were, so the reply can be sent as it is
  // or take a shorter record, as the 9-byte one below does.
  EXPECT_FALSE(writer.Add(d, 2, bytes, 10));
  EXPECT_EQ(room, before);
  EXPECT_EQ(writer.count(), 1);
  ASSERT_TRUE(writer.Add(d, 3, bytes, 9));
  EXPECT_EQ(writer.length(), room.size());

  // A whole record longer than a reply record's length field can say.
  ByteVector large(200000);
  ExtendedGetReplyWriter wide(large.data(), large.size());
  // There is room for 70000 bytes, but the entry's length has 16 bits, so 65535 is the longest
  // whole record.
  EXPECT_FALSE(wide.Fits(d, 70000));
  EXPECT_TRUE(wide.Fits(d, 65535));

  uint8_t tiny = 0xEE;
  // One byte cannot hold even the 2-byte count. The writer then reports a length of 0 and leaves
  // the byte alone.
  ExtendedGetReplyWriter none(&tiny, 1);
  EXPECT_FALSE(none.Add(d, 1, bytes, 0));
  EXPECT_EQ(none.length(), 0u);
  EXPECT_EQ(tiny, 0xEE);
}

}  // namespace
}  // namespace corvane::engine::test
