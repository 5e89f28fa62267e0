/*
 * Checks the bulk retrieve calls of a file against a recorded engine. Tests fill attributes with
 * filters and fields, call Next() or Previous, and compare the bytes, operation and key number the
 * engine received. The result's single buffer first carries the request descriptor out and then
 * the reply back, so the tests also check what that buffer still says after a refused build, a
 * refused request or a new reply. The later tests queue replies through Receive() before reading
 * records by their 1-based number. A reply must be queued before the retrieve call that is to
 * consume it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "bulk/buffer_object.h"
#include "bulk/bulk_support.h"
#include "file/file.h"
#include "support/fixtures.h"

namespace corvane::testing {
namespace {

namespace fr = filter_record;

// Joins byte lists in order, so an expected descriptor can be written part by part: head, flags,
// text, zero padding.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// Holds one set of attributes and one result for the descriptor tests; the file and the engine
// come from the base fixture.
class BulkRetrieveTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    attributes_ = NewAttributes();
    result_ = NewRetrieveResult();
  }

  // Lock mode 0 adds nothing to the operation code, so most tests can leave it out.
  CorvaneStatusCode Next(CorvaneLockMode lockMode = 0) {
    return CorvaneFileBulkRetrieveNext(file_, attributes_.get(), result_.get(), lockMode);
  }

  // The descriptor the last call sent, cut to its total length.
  std::vector<uint8_t> SentDescriptor() const {
    // The engine is handed the whole 61440-byte buffer, so the recorded data runs on past the
    // descriptor. The little-endian total at offset 0 says where to cut, for example 12 for empty
    // attributes.
    const std::vector<uint8_t>& data = Engine().Last().data;
    return {data.begin(), data.begin() + GetU16(data, 0)};
  }

  // Runs the setup on a new filter before adding it, so the attributes receive it fully prepared.
  // The filter pointer is local and has gone out of scope by the time Next() builds the
  // descriptor. The function returns void because ASSERT_EQ needs that, and a failed assertion
  // leaves only this helper, not the calling test.
  void AddFilter(const std::function<void(CorvaneFilter*)>& setup) {
    FilterPtr filter = NewFilter();
    setup(filter.get());
    ASSERT_EQ(CorvaneBulkRetrieveAttributesAddFilter(attributes_.get(), filter.get()), 0);
  }

  // Loops over cases replace the attributes, since filters added earlier would otherwise stay in
  // front of the new one. The result is kept throughout, so its buffer and status carry over from
  // one call to the next.
  AttributesPtr attributes_;
  RetrieveResultPtr result_;
};

TEST_F(BulkRetrieveTest, EmptyAttributesGiveTheTwelveByteDescriptor) {
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_.get(), 10), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRejectCount(attributes_.get(), 300), 0);
  ASSERT_EQ(Next(), 0);
  ASSERT_EQ(engine().CallCount(), 1u);
  const RecordedCall& call = engine().Last();
  EXPECT_EQ(call.dataLength, 61440u);
  EXPECT_EQ(call.dataBuffer, static_cast<void*>(result_->buffer));
  EXPECT_EQ(call.positionBlock, static_cast<void*>(file_));
  EXPECT_EQ(call.keyBuffer, static_cast<void*>(file_->keyBuffer));
  // The layout is total length, two signature letters, reject count, term count, record count and
  // field count. The reject count 300 is 0x012C and so appears as 2C 01. With no terms, the record
  // count follows the 8-byte header directly.
  EXPECT_EQ(SentDescriptor(), (std::vector<uint8_t>{12, 0, 'U', 'C', 0x2C, 0x01, 0, 0, 10, 0, 0, 0}));
}

TEST_F(BulkRetrieveTest, OneConstantFilterAndOneFieldGiveTwentySevenBytes) {
  AddFilter([](CorvaneFilter* f) {
    ASSERT_EQ(CorvaneFilterSetField(f, 4, 4, CORVANE_DATA_TYPE_INTEGER), 0);
    ASSERT_EQ(CorvaneFilterSetComparison(f, CORVANE_COMPARISON_EQUAL), 0);
    // The constant must be as long as the field, here 4 bytes, or the later retrieve call is
    // refused with 2002.
    ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "\x01\x02\x03\x04", 4), 0);
  });
  ASSERT_EQ(CorvaneBulkRetrieveAttributesAddField(attributes_.get(), 0, 8), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetSkipCurrentRecord(attributes_.get(), 1), 0);
  ASSERT_EQ(Next(), 0);
  // The total is 8 header bytes + 11 for the term + 4 trailer bytes + 4 for the field = 27.
  // Setting the skip flag changes the letters from UC to EG. A field goes out as length and then
  // offset, the reverse of the AddField arguments, so (0, 8) becomes 8, 0, 0, 0.
  EXPECT_EQ(SentDescriptor(), (std::vector<uint8_t>{27, 0, 'E', 'G', 0, 0, 1, 0,           //
                                                    1,  4, 0,   4,   0, 1, 0, 1, 2, 3, 4,  //
                                                    0,  0, 1,   0,   8, 0, 0, 0}));
}

TEST_F(BulkRetrieveTest, TermsAndFieldsKeepTheOrderAdded) {
  AddFilter([](CorvaneFilter* f) {
    ASSERT_EQ(CorvaneFilterSetField(f, 1, 2, CORVANE_DATA_TYPE_CHAR), 0);
    ASSERT_EQ(CorvaneFilterSetComparison(f, 4), 0);
    ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "ab", 2), 0);
    ASSERT_EQ(CorvaneFilterSetConnector(f, CORVANE_CONNECTOR_OR), 0);
  });
  AddFilter([](CorvaneFilter* f) {
    ASSERT_EQ(CorvaneFilterSetField(f, 300, 1, CORVANE_DATA_TYPE_CHAR), 0);
    ASSERT_EQ(CorvaneFilterSetComparison(f, 3), 0);
    // Values such as 0x0102, 0x0201 and 300 have two different bytes, so a swapped byte order
    // would show in the expected descriptor.
    ASSERT_EQ(CorvaneFilterSetComparisonField(f, 0x0102), 0);
  });
  ASSERT_EQ(CorvaneBulkRetrieveAttributesAddField(attributes_.get(), 0x0201, 3), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesAddField(attributes_.get(), 9, 0x0405), 0);
  ASSERT_EQ(CorvaneBulkRetrieveAttributesSetMaximumRecordCount(attributes_.get(), 513), 0);
  ASSERT_EQ(Next(), 0);
  // The total is 8 + 9 + 9 + 4 + 8 = 38. In the second term 0x43 is comparison 3 with 0x40 added,
  // which marks the operand as a field offset; the two bytes 2, 1 are that offset, 0x0102. The
  // record count 513 goes out as 1, 2.
  EXPECT_EQ(SentDescriptor(), (std::vector<uint8_t>{38, 0, 'U', 'C',  0,    0,    2, 0,         //
                                                    0,  2, 0,   1,    0,    4,    2, 'a', 'b',  //
                                                    0,  1, 0,   0x2C, 0x01, 0x43, 0, 2,   1,    //
                                                    1,  2, 2,   0,    3,    0,    1, 2,   5,   4, 9, 0}));
}

TEST_F(BulkRetrieveTest, FilterTermsTakeEveryOperandAndCollationForm) {
  using Setup = std::function<void(CorvaneFilter*)>;
  // Returns a setup step for a 3-byte character field at offset 4, which matches the head below.
  // The comparison is captured by value because the returned lambda outlives this call.
  auto base = [](CorvaneComparison comparison) {
    return [comparison](CorvaneFilter* f) {
      ASSERT_EQ(CorvaneFilterSetField(f, 4, 3, CORVANE_DATA_TYPE_CHAR), 0);
      ASSERT_EQ(CorvaneFilterSetComparison(f, comparison), 0);
    };
  };
  const std::vector<uint8_t> head = {0, 3, 0, 4, 0};  // type code, length, offset
  struct Case {
    const char* name;
    Setup setup;
    // Only the bytes of the term itself; the loop adds the header and trailer around them.
    std::vector<uint8_t> term;
  };
  const std::vector<Case> cases = {
      {"like pattern of three characters",
       [&](CorvaneFilter* f) {
         base(CORVANE_COMPARISON_LIKE)(f);
         // Length 4 counts the closing zero byte. A like pattern need not match the field length,
         // which is 3 here, because the term carries its own length.
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "abc", 4), 0);
       },
       Cat({head, {0x07, 0, 1, 4, 0}, Text("abc"), {0}})},
      {"not-like pattern ends at its first zero byte",
       [&](CorvaneFilter* f) {
         base(CORVANE_COMPARISON_NOT_LIKE)(f);
         // The five bytes given are a, b, zero, z, z. The term keeps the part up to and including
         // the zero, so its length is 3. Not-like shares comparison code 7 with like and differs
         // in the mode byte, 2 instead of 1.
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "ab\0zz", 5), 0);
       },
       Cat({head, {0x07, 0, 2, 3, 0}, Text("ab"), {0}})},
      {"field compared with another field",
       [&](CorvaneFilter* f) {
         base(CORVANE_COMPARISON_GREATER)(f);
         ASSERT_EQ(CorvaneFilterSetComparisonField(f, 20), 0);
         ASSERT_EQ(CorvaneFilterSetConnector(f, CORVANE_CONNECTOR_AND), 0);
       },
       Cat({head, {0x42, 1, 20, 0}})},
      {"named collating sequence adds 17 bytes",
       [&](CorvaneFilter* f) {
         base(CORVANE_COMPARISON_EQUAL)(f);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "xyz", 3), 0);
         // The name adds 0x08 to the comparison code, giving 0x09 for equal. After the constant
         // come the signature 0xAE and the name padded with zeros to 16 bytes, which makes 17.
         ASSERT_EQ(CorvaneFilterSetACSName(f, "NAME"), 0);
         ASSERT_EQ(CorvaneFilterSetConnector(f, CORVANE_CONNECTOR_OR), 0);
       },
       Cat({head, {0x09, 2}, Text("xyz"), {0xAE}, Text("NAME"), Zeros(12)})},
      {"user-defined collating sequence adds 9 bytes",
       [&](CorvaneFilter* f) {
         base(CORVANE_COMPARISON_EQUAL)(f);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "xyz", 3), 0);
         // The shorter form has signature 0xAC and pads the name to 8 bytes, which makes 9. It
         // uses the same 0x08 flag, so the signature is what tells the two forms apart.
         ASSERT_EQ(CorvaneFilterSetACSUserDefined(f, "UD"), 0);
       },
       Cat({head, {0x09, 0}, Text("xyz"), {0xAC}, Text("UD"), Zeros(6)})},
      {"like code page follows the pattern",
       [&](CorvaneFilter* f) {
         base(CORVANE_COMPARISON_LIKE)(f);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "a%", 3), 0);
         // The code page sits behind the zero that ends the pattern and is not counted in the
         // pattern length 3. The comparison byte is 7 + 8 = 0x0F.
         ASSERT_EQ(CorvaneFilterSetLikeCodePageName(f, "cp1252"), 0);
       },
       Cat({head, {0x0F, 0, 1, 3, 0}, Text("a%"), {0, 0xAB}, Text("cp1252"), Zeros(10)})},
      {"case insensitive is a flag alone",
       [&](CorvaneFilter* f) {
         base(CORVANE_COMPARISON_LESS_OR_EQUAL)(f);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "xyz", 3), 0);
         // The flag 0x80 joins comparison 6 to give 0x86, and no collation part follows the
         // constant.
         ASSERT_EQ(CorvaneFilterSetACSMode(f, CORVANE_ACS_MODE_CASE_INSENSITIVE), 0);
       },
       Cat({head, {0x86, 0}, Text("xyz")})},
      {"default collating sequence on an integer field",
       [](CorvaneFilter* f) {
         ASSERT_EQ(CorvaneFilterSetField(f, 0, 4, CORVANE_DATA_TYPE_INTEGER), 0);
         ASSERT_EQ(CorvaneFilterSetComparison(f, CORVANE_COMPARISON_GREATER_OR_EQUAL), 0);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "\x01\0\0\0", 4), 0);
         // The flag is 0x20, so comparison 5 becomes 0x25. As with the case-insensitive mode, no
         // bytes are added behind the constant.
         ASSERT_EQ(CorvaneFilterSetACSMode(f, CORVANE_ACS_MODE_DEFAULT), 0);
       },
       {1, 4, 0, 0, 0, 0x25, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    attributes_ = NewAttributes();
    AddFilter(c.setup);
    ASSERT_EQ(Next(), 0) << c.name;
    // Eight header bytes and four trailer bytes surround the term. The terms here are short enough
    // for the total to fit the low byte; the high byte is written as 0 below.
    auto total = static_cast<uint8_t>(8 + c.term.size() + 4);
    EXPECT_EQ(SentDescriptor(), Cat({{total, 0, 'U', 'C', 0, 0, 1, 0}, c.term, {0, 0, 0, 0}})) << c.name;
  }
}

TEST_F(BulkRetrieveTest, OperationFollowsCurrentIndexAndLockMode) {
  struct Case {
    int32_t currentIndex;
    bool previous;
    CorvaneLockMode lockMode;
    int32_t operation, keyNumber;
  };
  // Next is 36 and previous 37 on an index, while index -1 selects 38 and 39. The lock mode adds
  // 100 for each step, so previous without an index under lock mode 4 is 39 + 400 = 439. Index -7
  // shows that only -1 itself picks the other pair: it still gives 36 or 37, yet its key number
  // goes out as -1.
  const Case cases[] = {
      {-1, false, 0, 38, -1}, {-1, true, 0, 39, -1},  {0, false, 0, 36, 0},
      {0, true, 0, 37, 0},    {0, false, 2, 236, 0},  {-1, true, 4, 439, -1},
      {5, true, 1, 137, 5},   {-7, false, 0, 36, -1}, {-7, true, 3, 337, -1},
  };
  // Four bytes take in the closing zero, so the recorded key text ends after KEY.
  std::memcpy(file_->keyBuffer, "KEY", 4);
  for (const Case& c : cases) {
    // Clears the recorded calls, so the count of 1 below belongs to this case alone.
    engine().Reset();
    file_->currentIndex = c.currentIndex;
    CorvaneStatusCode status =
        c.previous ? CorvaneFileBulkRetrievePrevious(file_, attributes_.get(), result_.get(), c.lockMode)
                   : CorvaneFileBulkRetrieveNext(file_, attributes_.get(), result_.get(), c.lockMode);
    ASSERT_EQ(status, 0) << c.operation;
    ASSERT_EQ(engine().CallCount(), 1u);
    EXPECT_EQ(engine().Last().operation, c.operation);
    EXPECT_EQ(engine().Last().keyNumber, c.keyNumber) << c.operation;
    EXPECT_EQ(engine().Last().keyText, "KEY") << c.operation;
    // A bulk retrieval must leave the file's current index as it was, even when the key number
    // sent differs from it, as with -7.
    EXPECT_EQ(file_->currentIndex, c.currentIndex) << c.operation;
  }
}

TEST_F(BulkRetrieveTest, FailedChecksReachNoEngineAndStoreOnlyNullArguments) {
  CorvaneFile orphan{};  // a file no open has completed: it has no client
  struct Case {
    const char* name;
    std::function<CorvaneStatusCode()> call;
    CorvaneStatusCode status;
    const int32_t* stored;  // where 2007 must be stored, or null
  };
  // Null arguments give 2007, stored in the file when there is one to store it in. A lock mode
  // outside the range gives 2002, which is returned without being stored.
  const std::vector<Case> cases = {
      {"null file", [&] { return CorvaneFileBulkRetrieveNext(nullptr, attributes_.get(), result_.get(), 0); }, 2007,
       nullptr},
      {"file without client",
       [&] { return CorvaneFileBulkRetrievePrevious(&orphan, attributes_.get(), result_.get(), 0); }, 2007,
       &orphan.lastStatusCode},
      {"null result", [&] { return CorvaneFileBulkRetrieveNext(file_, attributes_.get(), nullptr, 0); }, 2007,
       &file_->lastStatusCode},
      {"null attributes", [&] { return CorvaneFileBulkRetrievePrevious(file_, nullptr, result_.get(), 0); }, 2007,
       &file_->lastStatusCode},
      {"lock mode 5", [&] { return Next(5); }, 2002, nullptr},
      {"lock mode -1", [&] { return Next(-1); }, 2002, nullptr},
  };
  for (const Case& c : cases) {
    file_->lastStatusCode = 0;
    orphan.lastStatusCode = 0;
    EXPECT_EQ(c.call(), c.status) << c.name;
    EXPECT_EQ(engine().CallCount(), 0u) << c.name;
    if (c.stored != nullptr) {
      EXPECT_EQ(*c.stored, 2007) << c.name;
    }
    // The file holds 2007 just in the cases that name it as the place of storage; for the null
    // file, the file without a client and the bad lock modes it must stay 0.
    EXPECT_EQ(file_->lastStatusCode, c.stored == &file_->lastStatusCode ? 2007 : 0) << c.name;
    EXPECT_EQ(result_->lastStatusCode, 0) << c.name;
  }
}

TEST_F(BulkRetrieveTest, EngineStatusIsReturnedAndStoredNowhere) {
  file_->currentIndex = 2;
  // A status from the engine reaches the caller as the return value alone. Both stored codes stay
  // 0, unlike the 2007 that a null argument leaves in the file.
  engine().EnqueueStatus(9);
  EXPECT_EQ(Next(), 9);
  EXPECT_EQ(file_->lastStatusCode, 0);
  EXPECT_EQ(result_->lastStatusCode, 0);
  EXPECT_EQ(file_->currentIndex, 2);
}

TEST_F(BulkRetrieveTest, UnusableFiltersAreRefusedBeforeTheEngine) {
  using Setup = std::function<void(CorvaneFilter*)>;
  // Prepares a 4-byte field and a comparison but no operand, so each case adds only the part that
  // makes it unusable.
  auto field = [](CorvaneFilter* f, CorvaneComparison comparison) {
    ASSERT_EQ(CorvaneFilterSetField(f, 0, 4, CORVANE_DATA_TYPE_CHAR), 0);
    ASSERT_EQ(CorvaneFilterSetComparison(f, comparison), 0);
  };
  struct Case {
    const char* name;
    Setup setup;
    CorvaneStatusCode status;
  };
  // Adding these filters succeeds; the refusal comes when the retrieve call builds the descriptor.
  // Missing or unfit operands give 2002, an unknown collation signature gives 2000.
  const std::vector<Case> cases = {
      {"never given a comparison", [](CorvaneFilter*) {}, 2002},
      {"comparison without constant or field", [&](CorvaneFilter* f) { field(f, 1); }, 2002},
      {"constant shorter than the field",
       [&](CorvaneFilter* f) {
         field(f, 1);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "abc", 3), 0);
       },
       2002},
      {"constant longer than the field",
       [&](CorvaneFilter* f) {
         field(f, 1);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "abcde", 5), 0);
       },
       2002},
      {"constant lost to a failed allocation",
       [&](CorvaneFilter* f) {
         field(f, 1);
         // The allocation failure is armed just before the setter, which reports 101. The filter
         // is then added without a usable constant, so the retrieve call must refuse it.
         FailAllocation(1);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "abcd", 4), 101);
       },
       2002},
      {"like without a constant", [&](CorvaneFilter* f) { field(f, 7); }, 2002},
      {"like pattern without a zero byte",
       [&](CorvaneFilter* f) {
         field(f, 8);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "abcd", 4), 0);
       },
       2002},
      {"like compared with a field",
       [&](CorvaneFilter* f) {
         field(f, 7);
         ASSERT_EQ(CorvaneFilterSetComparisonField(f, 8), 0);
       },
       2002},
      {"like mode other than 1 or 2",
       [&](CorvaneFilter* f) {
         field(f, 7);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "a%", 3), 0);
         // Written straight into the record, because the comparison setter yields modes 1 and 2 in
         // the cases above.
         f->buffer[fr::kLikeMode] = 3;
       },
       2002},
      {"collation signature 0x01",
       [&](CorvaneFilter* f) {
         field(f, 1);
         ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, "abcd", 4), 0);
         f->buffer[fr::kCollation] = 0x01;
       },
       2000},
      {"collation signature 0xAD",
       [&](CorvaneFilter* f) {
         field(f, 1);
         ASSERT_EQ(CorvaneFilterSetACSName(f, "SEQ"), 0);
         // Comparing with a field instead of a constant does not exempt the collation signature
         // from the check.
         ASSERT_EQ(CorvaneFilterSetComparisonField(f, 4), 0);
         f->buffer[fr::kCollation] = 0xAD;
       },
       2000},
  };
  for (const Case& c : cases) {
    attributes_ = NewAttributes();
    // A usable filter first: the unusable one is the second term.
    AddFilter([&](CorvaneFilter* f) {
      field(f, 1);
      ASSERT_EQ(CorvaneFilterSetComparisonField(f, 8), 0);
    });
    AddFilter(c.setup);
    StoreU16(result_->buffer, 0, 7);  // the previous reply's record count
    EXPECT_EQ(Next(), c.status) << c.name;
    EXPECT_EQ(engine().CallCount(), 0u) << c.name;
    // The reply's record count and the descriptor's total length share the first two bytes.
    // Reading 7 here proves that a refused build has not yet stored the total, although it may
    // have written bytes further on.
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCount(result_.get()), 7) << c.name;
    EXPECT_EQ(file_->lastStatusCode, 0) << c.name;
    EXPECT_EQ(result_->lastStatusCode, 0) << c.name;
  }
}

TEST_F(BulkRetrieveTest, DescriptorMayFillButNotOutgrowTheBuffer) {
  struct Case {
    uint32_t constantLength;
    bool withField, withCollation;
    CorvaneStatusCode status;
  };
  // 8 header bytes, a 7-byte term head, the constant, 4 trailer bytes, then
  // 4 bytes for a field and 17 for a named collation part.
  const Case cases[] = {
      {61421, false, false, 0}, {61422, false, false, 22}, {61417, true, false, 0},
      {61418, true, false, 22}, {61404, false, true, 0},   {61405, false, true, 22},
  };
  for (const Case& c : cases) {
    engine().Reset();
    attributes_ = NewAttributes();
    std::vector<uint8_t> constant(c.constantLength, 'k');
    AddFilter([&](CorvaneFilter* f) {
      // The field length follows the constant length, since a mismatch would be refused with 2002
      // before the size limit could be tested.
      ASSERT_EQ(CorvaneFilterSetField(f, 0, c.constantLength, CORVANE_DATA_TYPE_CHAR), 0);
      ASSERT_EQ(CorvaneFilterSetComparison(f, 1), 0);
      ASSERT_EQ(CorvaneFilterSetComparisonConstant(f, constant.data(), c.constantLength), 0);
      if (c.withCollation) {
        ASSERT_EQ(CorvaneFilterSetACSName(f, "SEQ"), 0);
      }
    });
    if (c.withField) {
      ASSERT_EQ(CorvaneBulkRetrieveAttributesAddField(attributes_.get(), 0, 1), 0);
    }
    EXPECT_EQ(Next(), c.status) << c.constantLength;
    EXPECT_EQ(engine().CallCount(), c.status == 0 ? 1u : 0u) << c.constantLength;
    if (c.status == 0) {
      const std::vector<uint8_t>& sent = engine().Last().data;
      EXPECT_EQ(GetU16(sent, 0), 61440);
      // The constant starts at 15, behind the 8-byte header and the 7-byte term head. Checking its
      // first and last byte shows that it was written in full.
      EXPECT_EQ(sent[15], 'k');
      EXPECT_EQ(sent[15 + c.constantLength - 1], 'k');
    }
    EXPECT_EQ(result_->lastStatusCode, 0);
  }
}

// A reply of records with the given lengths and positions; record i's bytes
// are i, i+1, i+2, ...
std::vector<uint8_t> ReplyOf(const std::vector<std::pair<uint16_t, uint32_t>>& records) {
  std::vector<uint8_t> reply;
  PutU16(reply, static_cast<uint16_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    PutU16(reply, records[i].first);
    PutU32(reply, records[i].second);
    for (uint16_t j = 0; j < records[i].first; ++j) reply.push_back(static_cast<uint8_t>(i + 1 + j));
  }
  return reply;
}

// Adds canned replies to the fixture, so that the record getters can be tested on known buffers.
class BulkRetrieveReplyTest : public BulkRetrieveTest {
 protected:
  // Queues the reply and then retrieves it with the current attributes, which must therefore be
  // usable. The reply replaces the descriptor in the result's buffer.
  void Receive(std::vector<uint8_t> reply) {
    Reply r;
    r.data = std::move(reply);
    engine().Enqueue(std::move(r));
    ASSERT_EQ(Next(), 0);
  }
  // A full buffer with the count at offset 0 and record lengths written at
  // the given offsets.
  static std::vector<uint8_t> Raw(uint16_t count, const std::vector<std::pair<size_t, uint16_t>>& lengths) {
    std::vector<uint8_t> buffer(kEngineBufferSize, 0);
    StoreU16(buffer.data(), 0, count);
    for (auto [at, length] : lengths) StoreU16(buffer.data(), at, length);
    return buffer;
  }
};

TEST_F(BulkRetrieveReplyTest, RecordsFollowOneAnother) {
  Receive(ReplyOf({{10, 100}, {0, 0xFFFFFFFFu}, {5, 7}}));
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCount(result_.get()), 3);
  // The position is read as unsigned and returned in 64 bits, so 0xFFFFFFFF comes back as
  // 4294967295 and cannot be mistaken for the error value -1.
  const std::pair<int32_t, int64_t> expected[] = {{10, 100}, {0, 4294967295LL}, {5, 7}};
  // The first record header follows the 2-byte count. Each next one lies 6 header bytes plus the
  // record length further: 2 + 6 + 10 = 18, then 18 + 6 + 0 = 24.
  const size_t offsets[] = {2, 18, 24};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordLength(result_.get(), k), expected[k - 1].first);
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), k), expected[k - 1].second);
    uint8_t bytes[16] = {};
    ASSERT_EQ(CorvaneBulkRetrieveResultGetRecord(result_.get(), k, bytes, sizeof bytes), expected[k - 1].first);
    const uint8_t* at = result_->buffer + offsets[k - 1] + 6;
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + expected[k - 1].first),
              std::vector<uint8_t>(at, at + expected[k - 1].first));
  }
  EXPECT_EQ(result_->buffer[30], 3);  // record 3's first byte, at 24 + 6
  EXPECT_EQ(result_->lastStatusCode, 0);
}

// The engine writes its reply over the descriptor. A refused request leaves
// the descriptor in place, so the result must not read its total length as a
// record count: it holds records after a normal end (0, 60, 9) or a reply
// length the engine reported, and none otherwise.
TEST_F(BulkRetrieveReplyTest, RefusedRequestLeavesNoRecords) {
  struct Case {
    int32_t status;
    std::optional<uint32_t> length;  // the data length the engine reports
    bool withReply;                  // the engine writes two records
    int32_t count;
  };
  // Statuses 0, 9 and 60 keep the records even where no length is reported. Status 84 keeps them
  // only with a reported length such as 30. A length of 0, or the 61440 that the call passed in,
  // does not count as a reply, so the last case has no records although two were written.
  const Case cases[] = {
      {62, std::nullopt, false, 0}, {8, std::nullopt, false, 0}, {3, 0u, false, 0},
      {9, std::nullopt, true, 2},   {60, 30u, true, 2},          {0, std::nullopt, true, 2},
      {84, 30u, true, 2},           {84, std::nullopt, true, 0}, {2, 61440u, true, 0},
  };
  for (const Case& c : cases) {
    // Starts each case with three records, so a count left over from before would show as 3. The
    // descriptor of these empty attributes is 12 bytes long, so misreading it would give a count
    // of 12.
    Receive(ReplyOf({{1, 1}, {1, 2}, {1, 3}}));
    ASSERT_EQ(CorvaneBulkRetrieveResultGetRecordCount(result_.get()), 3);
    Reply reply;
    reply.status = c.status;
    reply.length = c.length;
    if (c.withReply) reply.data = ReplyOf({{4, 10}, {4, 20}});
    engine().Enqueue(std::move(reply));
    EXPECT_EQ(Next(), c.status);
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCount(result_.get()), c.count) << c.status;
    if (c.count == 0) {
      // Cleared so that the 2002 checked below must come from the getter itself. With a count of
      // 0, even record 1 is out of range.
      result_->lastStatusCode = 0;
      EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordLength(result_.get(), 1), -1) << c.status;
      EXPECT_EQ(result_->lastStatusCode, 2002);
    } else {
      EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), 2), 20) << c.status;
    }
  }
}

TEST_F(BulkRetrieveReplyTest, GetRecordChecksItsArgumentsInOrder) {
  Receive(ReplyOf({{10, 1}, {0, 2}, {5, 3}}));
  struct Case {
    int32_t k;
    bool withBuffer;
    int32_t size, returned;
    CorvaneStatusCode stored;
  };
  // A null buffer is reported before a bad record number: (0, no buffer) stores 2007, not 2002.
  // The size must hold the whole record, so 9 for a 10-byte record fails instead of copying a
  // part, while 0 is enough for the empty record 2.
  const Case cases[] = {
      {1, true, 10, 10, 0},     {2, true, 0, 0, 0},      {3, true, 5, 5, 0},       {1, true, 9, -1, 2002},
      {0, true, 10, -1, 2002},  {4, true, 10, -1, 2002}, {-1, true, 10, -1, 2002}, {1, false, 10, -1, 2007},
      {0, false, 10, -1, 2007}, {1, true, -1, -1, 2002},
  };
  for (const Case& c : cases) {
    result_->lastStatusCode = 0;
    // The 0xEE filling reveals any byte written by a call that then fails.
    std::vector<uint8_t> buffer(16, 0xEE);
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecord(result_.get(), c.k, c.withBuffer ? buffer.data() : nullptr, c.size),
              c.returned)
        << c.k << "/" << c.size;
    EXPECT_EQ(result_->lastStatusCode, c.stored) << c.k << "/" << c.size;
    if (c.returned < 0) {
      EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xEE)) << c.k;
    }
  }
  // The numbers just outside the valid range 1 to 3.
  for (int32_t k : {0, 4}) {
    result_->lastStatusCode = 0;
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordLength(result_.get(), k), -1);
    EXPECT_EQ(result_->lastStatusCode, 2002);
    result_->lastStatusCode = 0;
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), k), -1);
    EXPECT_EQ(result_->lastStatusCode, 2002);
  }
  uint8_t byte = 0;
  // Without a result there is nowhere to store a code, so -1 is the whole answer.
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecord(nullptr, 1, &byte, 1), -1);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordLength(nullptr, 1), -1);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(nullptr, 1), -1);
}

TEST_F(BulkRetrieveReplyTest, HostileRepliesNeverLeadOutsideTheBuffer) {
  enum Query { kLength, kPosition, kRecord };
  struct Probe {
    Query query;
    int32_t k;
    int64_t returned;
    CorvaneStatusCode stored;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    std::vector<Probe> probes;
  };
  // A record number within the count can still point outside the buffer. That gives 22, whereas a
  // number beyond the count gives 2002.
  const std::vector<Case> cases = {
      {"count beyond the last header that fits",
       Raw(65535, {}),
       {{kLength, 10239, 0, 0},
        {kRecord, 10239, 0, 0},
        {kLength, 10240, -1, 22},
        {kPosition, 10240, -1, 22},
        {kRecord, 10240, -1, 22},
        {kRecord, 65535, -1, 22}}},
      {"length that runs past the buffer",
       Raw(2, {{2, 65535}}),
       {{kLength, 1, 65535, 0}, {kPosition, 1, 0, 0}, {kRecord, 1, -1, 22}, {kLength, 2, -1, 22}}},
      {"bytes that end exactly at the buffer's end", Raw(1, {{2, 61432}}), {{kRecord, 1, 61432, 0}}},
      {"bytes one past the buffer's end", Raw(1, {{2, 61433}}), {{kRecord, 1, -1, 22}, {kLength, 1, 61433, 0}}},
      {"last header filling the buffer",
       Raw(2, {{2, 61426}}),
       {{kLength, 2, 0, 0}, {kPosition, 2, 0, 0}, {kRecord, 2, 0, 0}}},
      {"last header one byte short",
       Raw(2, {{2, 61427}}),
       {{kLength, 2, -1, 22}, {kRecord, 2, -1, 22}, {kLength, 1, 61427, 0}}},
  };
  // As large as the greatest 2-byte length, so a failed copy is due to the reply and not to a
  // small destination.
  std::vector<uint8_t> buffer(65535);
  for (const Case& c : cases) {
    Receive(c.reply);
    for (const Probe& p : c.probes) {
      result_->lastStatusCode = 0;
      int64_t value = 0;
      switch (p.query) {
        case kLength:
          value = CorvaneBulkRetrieveResultGetRecordLength(result_.get(), p.k);
          break;
        case kPosition:
          value = CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), p.k);
          break;
        case kRecord:
          value = CorvaneBulkRetrieveResultGetRecord(result_.get(), p.k, buffer.data(), 65535);
          break;
      }
      EXPECT_EQ(value, p.returned) << c.name << " query " << p.query << " k " << p.k;
      EXPECT_EQ(result_->lastStatusCode, p.stored) << c.name << " query " << p.query;
    }
  }
}

TEST_F(BulkRetrieveReplyTest, WalkingInAnyOrderGivesTheSameAnswers) {
  std::vector<std::pair<uint16_t, uint32_t>> records;
  // The lengths range from 0 to 22 in an uneven pattern, including some empty records, so a wrong
  // step from one record to the next lands on wrong values.
  for (uint32_t i = 0; i < 40; ++i) records.push_back({static_cast<uint16_t>(i * 7 % 23), 1000 + i});
  Receive(ReplyOf(records));
  std::vector<int32_t> order;
  for (int32_t k = 1; k <= 40; ++k) order.push_back(k);
  for (int32_t k = 40; k >= 1; --k) order.push_back(k);
  // 17 and 40 have no common factor, so this visits each of the 40 records once in a jumping
  // order. Together with the upward and downward runs it shows that one query does not disturb a
  // later one.
  for (int32_t k = 1; k <= 40; ++k) order.push_back((k * 17) % 40 + 1);
  for (int32_t k : order) {
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordLength(result_.get(), k), records[k - 1].first) << k;
    EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), k), records[k - 1].second) << k;
    uint8_t bytes[32];
    ASSERT_EQ(CorvaneBulkRetrieveResultGetRecord(result_.get(), k, bytes, sizeof bytes), records[k - 1].first);
    if (records[k - 1].first > 0) {
      EXPECT_EQ(bytes[0], static_cast<uint8_t>(k)) << k;
    }
  }
}

TEST_F(BulkRetrieveReplyTest, NewRetrievalForgetsTheWalk) {
  Receive(ReplyOf({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}));
  ASSERT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), 5), 5);
  // Record 5 stood at 2 + 4 * 7 = 30 in the first reply and stands at 179 in this one. An offset
  // kept from before would read from the middle of record 1's 100 bytes.
  Receive(ReplyOf({{100, 10}, {0, 20}, {3, 30}, {50, 40}, {2, 50}}));
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), 5), 50);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordLength(result_.get(), 5), 2);
}

TEST_F(BulkRetrieveReplyTest, FailedBuildForgetsTheWalk) {
  Receive(ReplyOf({{1, 1}, {1, 2}, {5, 99}}));
  ASSERT_EQ(CorvaneBulkRetrieveResultGetRecordLength(result_.get(), 3), 5);
  // A filter without a comparison: the build writes the header and the
  // term's head, then stops, leaving the count 3 in place.
  AddFilter([](CorvaneFilter*) {});
  ASSERT_EQ(Next(), 2002);
  ASSERT_EQ(CorvaneBulkRetrieveResultGetRecordCount(result_.get()), 3);
  // The buffer now reads as: record 1 of length 0x4355 ("UC") at 2, record 2
  // (all zero) at 17245, record 3 (all zero) at 17251.
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordLength(result_.get(), 3), 0);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), 3), 0);
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordLength(result_.get(), 1), 0x4355);
  // Bytes 4 to 7 now hold the reject count 0 and the term count 1. Read as one little-endian
  // position they give 0x00010000.
  EXPECT_EQ(CorvaneBulkRetrieveResultGetRecordCursorPosition(result_.get(), 1), 0x00010000);
}

}  // namespace
}  // namespace corvane::testing
