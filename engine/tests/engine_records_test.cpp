// Files, records, indexes and retrievals through EngineEntry.
#include <fstream>

#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace corvane;

constexpr uint16_t kDup = key_spec::kFlagDuplicates;
constexpr uint16_t kMod = key_spec::kFlagModifiable;

// file_ is the one handle that MakeFile opens and Walk reads. Tests that need a second client or
// another open mode declare a File of their own, because each handle carries its own position.
class Records : public Engine {
 protected:
  // A file with a unique integer index 0 and a duplicate text index 1.
  void MakeFile(uint16_t integerFlags = kMod) {
    // Positions count from 1, so the integer fills bytes 0 to 3 of the record and the text index
    // below, at position 5 for 12 bytes, fills bytes 4 to 15. Together they make up the 16 bytes
    // of a record. The function returns void because ASSERT_EQ needs a plain return.
    ASSERT_EQ(Create(Path("f.dat"), CreateRequest(16, {{1, 4, integerFlags, kInteger}})), 0);
    ASSERT_EQ(Open(file_, Path("f.dat")), 0);
    Bytes index = KeySpecifications({{5, 12, kDup | kMod, kChar}});
    uint32_t length = static_cast<uint32_t>(index.size());
    // Key number 0 asks for the next free index number. Index 0 exists already, so the text index
    // becomes number 1, which the tests rely on.
    ASSERT_EQ(Call(op::kCreateIndex, file_.position, index.data(), &length, nullptr, 0, file_.client), 0);
  }
  // Collects record numbers until a retrieval gives any status but 0. The end of the file and an
  // error both stop the loop, so a walk that breaks off early shows up as a shorter list than
  // expected. It moves the position of file_; the step operations take -1 as the index.
  std::vector<int32_t> Walk(int32_t first, int32_t next, int32_t index) {
    std::vector<int32_t> seen;
    for (Reply r = Get(file_, first, index); r.status == 0; r = Get(file_, next, index)) {
      seen.push_back(NumberOf(r.data));
    }
    return seen;
  }
  File file_;
};

TEST_F(Records, RetrievalsFollowKeyOrderAndAddressOrder) {
  MakeFile();
  // The insertion order differs from both key orders, so a walk in the wrong order cannot pass by
  // luck. The negative number checks that integer keys compare as signed values.
  for (auto [n, t] : std::vector<std::pair<int, std::string>>{{30, "b"}, {-5, "a"}, {10, "b"}, {20, "c"}}) {
    ASSERT_EQ(Insert(file_, Record(n, t)), 0);
  }
  EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 0), (std::vector<int32_t>{-5, 10, 20, 30}));
  EXPECT_EQ(Walk(op::kGetLast, op::kGetPrevious, 0), (std::vector<int32_t>{30, 20, 10, -5}));
  // Equal text keys come back in insertion order.
  EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 1), (std::vector<int32_t>{-5, 30, 10, 20}));
  // Stepping uses no index: the records come in the order they were inserted, whatever their keys.
  EXPECT_EQ(Walk(op::kStepFirst, op::kStepNext, -1), (std::vector<int32_t>{30, -5, 10, 20}));
  EXPECT_EQ(Walk(op::kStepLast, op::kStepPrevious, -1), (std::vector<int32_t>{20, 10, -5, 30}));

  // The found number is compared only when the status is 0; in the other rows it is a filler.
  struct Case {
    int32_t operation;
    int32_t key;
    int32_t status;
    int32_t found;
  };
  // The keys present are -5, 10, 20 and 30. The absent key 11 gives 4 for an equal search, while
  // greater-or-equal moves up to 20 and less-or-equal moves down to 10. Searching past either end
  // gives 9.
  for (const Case& c : std::vector<Case>{{op::kGetEqual, 10, 0, 10},
                                         {op::kGetEqual, 11, 4, 0},
                                         {op::kGetGreater, 10, 0, 20},
                                         {op::kGetGreaterOrEqual, 10, 0, 10},
                                         {op::kGetGreaterOrEqual, 11, 0, 20},
                                         {op::kGetLess, 10, 0, -5},
                                         {op::kGetLessOrEqual, 11, 0, 10},
                                         {op::kGetLess, -5, 9, 0},
                                         {op::kGetGreater, 30, 9, 0}}) {
    const Bytes key = IntegerKey(c.key);
    Reply r = Get(file_, c.operation, 0, &key);
    EXPECT_EQ(r.status, c.status) << c.operation << " " << c.key;
    if (c.status == 0) {
      EXPECT_EQ(NumberOf(r.data), c.found) << c.operation << " " << c.key;
    }
  }
  // Less-or-equal on a duplicate key lands on its last entry.
  const Bytes b = TextKey("b");
  // The entries under "b" are 30 and then 10, in insertion order. Less-or-equal takes the last of
  // them and equal takes the first.
  EXPECT_EQ(NumberOf(Get(file_, op::kGetLessOrEqual, 1, &b).data), 10);
  EXPECT_EQ(NumberOf(Get(file_, op::kGetEqual, 1, &b).data), 30);
}

TEST_F(Records, KeyOnlyFormsFillTheKeyBufferAndNoData) {
  MakeFile();
  ASSERT_EQ(Insert(file_, Record(7, "seven")), 0);
  ASSERT_EQ(Insert(file_, Record(3, "three")), 0);
  // The fill pattern makes it visible which bytes of the key buffer the call writes.
  std::memset(file_.key, 0xEE, sizeof file_.key);
  uint32_t length = 0;
  // The bias added to an operation code asks for the key alone, so a null data buffer with length
  // 0 is enough. Along index 1 the last key is "three", which sorts after "seven".
  ASSERT_EQ(Call(op::kGetLast + op::kKeyOnlyBias, file_.position, nullptr, &length, file_.key, 1, file_.client), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file_.key), 5), "three");
  // The key is 12 bytes long, so byte 12 is the first one beyond it and must still hold the fill.
  EXPECT_EQ(file_.key[12], 0xEE);  // only the key's own bytes are written
  // The position it left is where next continues.
  Reply prev = Get(file_, op::kGetPrevious, 1);
  EXPECT_EQ(NumberOf(prev.data), 7);
}

TEST_F(Records, ShortBufferGivesTheFirstBytesWithStatus22) {
  MakeFile();
  ASSERT_EQ(Insert(file_, Record(1, "abcdefgh")), 0);
  // Six bytes hold the four of the integer and the first two of the text. Unlike other failures,
  // status 22 here still delivers data.
  Reply r = Get(file_, op::kGetFirst, 0, nullptr, 6);
  EXPECT_EQ(r.status, 22);
  ASSERT_EQ(r.data.size(), 6u);
  EXPECT_EQ(r.data[4], 'a');
}

TEST_F(Records, UniqueAndModifiableViolationsChangeNothing) {
  // Only the integer index loses the modifiable flag; MakeFile always makes the text index
  // modifiable.
  MakeFile(/*integerFlags=*/0);  // integer index not modifiable
  ASSERT_EQ(Insert(file_, Record(1, "one")), 0);
  EXPECT_EQ(Insert(file_, Record(1, "again")), 5);
  EXPECT_EQ(RecordCount(file_), 1u);
  const Bytes one = IntegerKey(1);
  // An update works on the current record, so the record is fetched first.
  ASSERT_EQ(Get(file_, op::kGetEqual, 0, &one).status, 0);
  // The number would change from 1 to 2 on the index that is not modifiable, hence 10. The refusal
  // leaves the record current, so the next update works without another retrieval.
  EXPECT_EQ(Update(file_, Record(2, "one")), 10);
  EXPECT_EQ(Update(file_, Record(1, "uno")), 0);
  const Bytes uno = TextKey("uno");
  // The successful update must move the entry in index 1: the new text is found and the old text
  // gives 4.
  EXPECT_EQ(Get(file_, op::kGetEqual, 1, &uno).status, 0);
  const Bytes oldText = TextKey("one");
  EXPECT_EQ(Get(file_, op::kGetEqual, 1, &oldText).status, 4);
}

TEST_F(Records, UpdateToAnExistingUniqueKeyIsRefused) {
  MakeFile();
  ASSERT_EQ(Insert(file_, Record(1, "x")), 0);
  ASSERT_EQ(Insert(file_, Record(2, "y")), 0);
  // No retrieval comes before this update: the insert of record 2 left that record current.
  // Changing its number to 1 collides with the first record, and the refused update keeps record 2
  // current for the next line, which turns it into 3.
  EXPECT_EQ(Update(file_, Record(1, "y")), 5);
  EXPECT_EQ(Update(file_, Record(3, "y")), 0);
  EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 0), (std::vector<int32_t>{1, 3}));
}

TEST_F(Records, NextContinuesAfterTheCurrentRecordIsDeletedByAnotherClient) {
  MakeFile();
  // All four share one text, so index 1 holds a single run of duplicates in the order 1, 2, 3, 4.
  for (int n : {1, 2, 3, 4}) ASSERT_EQ(Insert(file_, Record(n, "t")), 0);
  File other;
  other.client = MakeClient(2);
  ASSERT_EQ(Open(other, Path("f.dat")), 0);
  const Bytes two = IntegerKey(2);
  ASSERT_EQ(Get(file_, op::kGetEqual, 0, &two).status, 0);
  ASSERT_EQ(Get(other, op::kGetEqual, 0, &two).status, 0);
  ASSERT_EQ(Delete(other), 0);
  // The record under this handle is gone, yet its place in the index is kept, so next goes on to 3
  // instead of failing or starting again.
  EXPECT_EQ(NumberOf(Get(file_, op::kGetNext, 0).data), 3);
  ASSERT_EQ(Get(file_, op::kGetEqual, 0, &two).status, 4);
  // The same along the duplicate index and in address order.
  const Bytes t = TextKey("t");
  ASSERT_EQ(Get(file_, op::kGetEqual, 1, &t).status, 0);  // record 1
  ASSERT_EQ(Get(other, op::kGetEqual, 1, &t).status, 0);
  ASSERT_EQ(Delete(other), 0);
  // Record 2 was deleted above and record 1 just now, so 3 is the next duplicate left. Nothing
  // remains before it, which is why previous gives 9.
  EXPECT_EQ(NumberOf(Get(file_, op::kGetNext, 1).data), 3);
  EXPECT_EQ(Get(file_, op::kGetPrevious, 1).status, 9);
  EXPECT_EQ(Close(other), 0);
}

TEST_F(Records, DeleteAndUpdateNeedACurrentRecord) {
  MakeFile();
  // A freshly opened handle has no current record, so delete and update give 8. The same holds
  // after the handle deletes its own current record.
  EXPECT_EQ(Delete(file_), 8);
  EXPECT_EQ(Update(file_, Record(1, "a")), 8);
  ASSERT_EQ(Insert(file_, Record(1, "a")), 0);
  ASSERT_EQ(Get(file_, op::kGetFirst, 0).status, 0);
  ASSERT_EQ(Delete(file_), 0);
  EXPECT_EQ(Delete(file_), 8);
  EXPECT_EQ(Get(file_, op::kGetFirst, 0).status, 9);
}

TEST_F(Records, GetPositionAndGetDirectEstablishThePositionOnTheIndexGiven) {
  MakeFile();
  for (auto [n, t] : std::vector<std::pair<int, std::string>>{{1, "c"}, {2, "a"}, {3, "b"}}) {
    ASSERT_EQ(Insert(file_, Record(n, t)), 0);
  }
  const Bytes three = IntegerKey(3);
  ASSERT_EQ(Get(file_, op::kGetEqual, 0, &three).status, 0);
  uint8_t position[4];
  uint32_t length = 4;
  ASSERT_EQ(Call(op::kGetPosition, file_.position, position, &length, nullptr, 0, file_.client), 0);
  // Moves the handle away from record 3, so the direct retrieval below has to find it by the saved
  // address and not by the current position.
  ASSERT_EQ(Get(file_, op::kGetFirst, 0).status, 0);
  Bytes buffer(64, 0);
  // The data buffer works both ways: its first four bytes carry the address in, and the record
  // comes back over them. The address must therefore be stored again before each call.
  std::memcpy(buffer.data(), position, 4);
  length = 64;
  ASSERT_EQ(Call(op::kGetDirect, file_.position, buffer.data(), &length, file_.key, 1, file_.client), 0);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(NumberOf(buffer), 3);
  EXPECT_EQ(file_.key[0], 'b');
  // Along the text index, after "b" comes "c" (record 1).
  EXPECT_EQ(NumberOf(Get(file_, op::kGetNext, 1).data), 1);
  // No record has this address, so the retrieval gives 43.
  StoreU32(buffer.data(), 0, 999);
  length = 64;
  EXPECT_EQ(Call(op::kGetDirect, file_.position, buffer.data(), &length, file_.key, 1, file_.client), 43);
}

TEST_F(Records, IndexCreationBuildsFromRecordsAndKeepsNumbers) {
  MakeFile();
  for (auto [n, t] : std::vector<std::pair<int, std::string>>{{1, "same"}, {2, "same"}, {3, "other"}}) {
    ASSERT_EQ(Insert(file_, Record(n, t)), 0);
  }
  // Without the duplicates flag the build meets "same" twice and is refused with 5.
  Bytes unique = KeySpecifications({{5, 12, kMod, kChar}});
  uint32_t length = static_cast<uint32_t>(unique.size());
  EXPECT_EQ(Call(op::kCreateIndex, file_.position, unique.data(), &length, nullptr, 0, file_.client), 5);
  Bytes numbered = KeySpecifications({{5, 12, kDup, kChar, 0}});
  // Replaces the flags inside the finished buffer. It holds one specification, so the offset
  // counts from its start.
  StoreU16(numbered.data(), key_spec::kFlags, kDup | key_spec::kFlagExtendedType | key_spec::kFlagDescending);
  length = static_cast<uint32_t>(numbered.size());
  // The bit combined with 5 asks for exactly that index number, leaving 2 to 4 unused.
  ASSERT_EQ(Call(op::kCreateIndex, file_.position, numbered.data(), &length, nullptr, op::kNumberedIndexBit | 5,
                 file_.client),
            0);
  EXPECT_EQ(NumberOf(Get(file_, op::kGetFirst, 5).data), 1);  // "same" sorts first descending
  EXPECT_EQ(Call(op::kDropIndex, file_.position, nullptr, nullptr, nullptr, 1, file_.client), 0);
  EXPECT_EQ(Get(file_, op::kGetFirst, 1).status, 6);
  // Dropping index 1 does not renumber the others: 5 still answers to its number.
  EXPECT_EQ(Get(file_, op::kGetFirst, 5).status, 0);
  EXPECT_EQ(Call(op::kDropIndex, file_.position, nullptr, nullptr, nullptr, 1, file_.client), 6);
  // Next-free numbering fills the gap.
  length = static_cast<uint32_t>(numbered.size());
  ASSERT_EQ(Call(op::kCreateIndex, file_.position, numbered.data(), &length, nullptr, 0, file_.client), 0);
  EXPECT_EQ(Get(file_, op::kGetFirst, 1).status, 0);
  // Reopened, the indexes are still there.
  ASSERT_EQ(Close(file_), 0);
  ASSERT_EQ(Open(file_, Path("f.dat")), 0);
  // Descending puts "same" before "other", while the two equal keys keep insertion order, giving
  // 1, 2 and then 3.
  EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 5), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(Records, AutoincrementAndNullKeys) {
  // With this flag a record whose key bytes all equal the null value, here a blank, gets no entry
  // in the index. It still exists and is reached through index 0.
  const uint16_t nullAll = key_spec::kFlagNullAll | kDup;
  ASSERT_EQ(Create(Path("a.dat"), CreateRequest(16, {{1, 4, 0, kAutoincrement}})), 0);
  ASSERT_EQ(Open(file_, Path("a.dat")), 0);
  Bytes index = KeySpecifications({{5, 12, nullAll, kChar, ' '}});
  uint32_t length = static_cast<uint32_t>(index.size());
  ASSERT_EQ(Call(op::kCreateIndex, file_.position, index.data(), &length, nullptr, 0, file_.client), 0);
  // A zero in the autoincrement field asks for the next value. The first insert gets 1, the given
  // 10 is kept as it is, and the last insert gets 11.
  ASSERT_EQ(Insert(file_, Record(0, "first       ")), 0);
  ASSERT_EQ(Insert(file_, Record(10, "            ")), 0);  // all blanks: kept out of index 1
  ASSERT_EQ(Insert(file_, Record(0, "third       ")), 0);
  EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 0), (std::vector<int32_t>{1, 10, 11}));
  EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 1), (std::vector<int32_t>{1, 11}));
}

TEST_F(Records, RecordLengthRules) {
  // With variable length, 16 is the minimum: 15 bytes are refused and 100 bytes are stored and
  // returned whole. The fixed file below takes neither length.
  ASSERT_EQ(Create(Path("v.dat"), CreateRequest(16, {{1, 4, 0, kInteger}}, file_spec::kFlagVariableLength)), 0);
  ASSERT_EQ(Open(file_, Path("v.dat")), 0);
  EXPECT_EQ(Insert(file_, Bytes(15, 1)), 22);
  Bytes longer = Record(1, "x");
  longer.resize(100, 'z');
  EXPECT_EQ(Insert(file_, longer), 0);
  EXPECT_EQ(Get(file_, op::kGetFirst, 0).data.size(), 100u);
  File fixed;
  ASSERT_EQ(Create(Path("x.dat"), CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  ASSERT_EQ(Open(fixed, Path("x.dat")), 0);
  EXPECT_EQ(Insert(fixed, longer), 22);
  EXPECT_EQ(Insert(fixed, Bytes(15, 1)), 22);
}

TEST_F(Records, StatDescribesTheFile) {
  MakeFile();
  ASSERT_EQ(Insert(file_, Record(1, "a")), 0);
  ASSERT_EQ(Insert(file_, Record(2, "a")), 0);
  ASSERT_EQ(Insert(file_, Record(3, "b")), 0);
  Bytes reply(61444, 0);
  uint32_t length = static_cast<uint32_t>(reply.size());
  uint8_t key[255];
  std::memset(key, 0xEE, sizeof key);
  ASSERT_EQ(Call(op::kStat, file_.position, reply.data(), &length, key, -1, file_.client), 0);
  // The reply is 16 bytes for the file and 16 for each of the two indexes, so index 0 is described
  // from byte 16 and index 1 from byte 32.
  EXPECT_EQ(length, 48u);
  EXPECT_EQ(LoadU16(reply.data(), file_spec::kRecordLength), 16);
  EXPECT_EQ(LoadU8(reply.data(), file_spec::kIndexCount), 2);
  EXPECT_EQ(LoadU32(reply.data(), file_spec::kRecordCount), 3u);
  EXPECT_EQ(LoadU32(reply.data(), 16 + key_spec::kUniqueValueCount), 3u);
  // Three records hold only two different texts, "a" and "b"; the count is of key values, not of
  // entries.
  EXPECT_EQ(LoadU32(reply.data(), 32 + key_spec::kUniqueValueCount), 2u);
  EXPECT_EQ(LoadU8(reply.data(), 32 + key_spec::kIndex), 1);
  EXPECT_EQ(key[0], 0);
  EXPECT_EQ(key[1], 0xEE);
  // Eight bytes fewer than the 48 needed, so the call gives 22.
  length = 40;
  EXPECT_EQ(Call(op::kStat, file_.position, reply.data(), &length, key, -1, file_.client), 22);
}

TEST_F(Records, CreateOpenDeleteRenameStatuses) {
  const Bytes request = CreateRequest(16, {{1, 4, 0, kInteger}});
  ASSERT_EQ(Create(Path("c.dat"), request), 0);
  // Key number -1 refuses to create over an existing file, with 59. Key number 0 replaces it, but
  // only while nobody has it open.
  EXPECT_EQ(Create(Path("c.dat"), request, -1), 59);
  ASSERT_EQ(Open(file_, Path("c.dat")), 0);
  ASSERT_EQ(Insert(file_, Record(1, "a")), 0);
  EXPECT_EQ(Create(Path("c.dat"), request, 0), 85);  // open: cannot be replaced
  char name[255] = {};
  std::strcpy(name, Path("c.dat").c_str());
  // Delete and rename go through the create operation too, chosen by special key numbers. An open
  // file cannot be deleted either.
  EXPECT_EQ(Call(op::kCreate, nullptr, nullptr, nullptr, name, op::kDeleteKeyNumber, client_), 85);
  ASSERT_EQ(Close(file_), 0);
  EXPECT_EQ(Close(file_), 3);
  EXPECT_EQ(Get(file_, op::kGetFirst, 0).status, 3);
  ASSERT_EQ(Create(Path("c.dat"), request, 0), 0);  // replaced: empty again
  ASSERT_EQ(Open(file_, Path("c.dat")), 0);
  EXPECT_EQ(RecordCount(file_), 0u);
  ASSERT_EQ(Close(file_), 0);

  char present[255] = {};
  std::strcpy(present, Path("c.dat").c_str());
  std::strcpy(name, Path("d.dat").c_str());
  uint32_t length = static_cast<uint32_t>(std::strlen(present) + 1);
  // For a rename the data buffer holds the present name and the key buffer the new one.
  ASSERT_EQ(Call(op::kCreate, nullptr, present, &length, name, op::kRenameKeyNumber, client_), 0);
  EXPECT_EQ(Open(file_, Path("c.dat")), 12);
  ASSERT_EQ(Open(file_, Path("d.dat")), 0);
  ASSERT_EQ(Close(file_), 0);
  EXPECT_EQ(Call(op::kCreate, nullptr, nullptr, nullptr, name, op::kDeleteKeyNumber, client_), 0);
  EXPECT_EQ(Call(op::kCreate, nullptr, nullptr, nullptr, name, op::kDeleteKeyNumber, client_), 12);

  // The temporary stream is destroyed at the end of the statement, so the contents are on file
  // before the open tries them.
  std::ofstream(Path("foreign.dat")) << std::string(8192, 'x');
  EXPECT_EQ(Open(file_, Path("foreign.dat")), 30);
  std::ofstream(Path("empty.dat")).flush();
  EXPECT_EQ(Open(file_, Path("empty.dat")), 30);
}

TEST_F(Records, OpenModes) {
  ASSERT_EQ(Create(Path("m.dat"), CreateRequest(16, {{1, 4, 0, kInteger}})), 0);
  File reader, exclusive;
  ASSERT_EQ(Open(reader, Path("m.dat"), -2), 0);
  EXPECT_EQ(Insert(reader, Record(1, "a")), 46);
  // The reader still has the file open, so an exclusive open gives 88. In the opposite order, an
  // ordinary open against an exclusive one gives 85.
  EXPECT_EQ(Open(exclusive, Path("m.dat"), -4), 88);
  ASSERT_EQ(Close(reader), 0);
  ASSERT_EQ(Open(exclusive, Path("m.dat"), 10), 0);  // exclusive, location family 1
  EXPECT_EQ(Open(reader, Path("m.dat"), 0), 85);
  EXPECT_EQ(Insert(exclusive, Record(1, "a")), 0);
}

TEST_F(Records, MalformedCreateRequests) {
  struct Case {
    Bytes request;
    int32_t status;
  };
  Bytes badPage = CreateRequest(16, {{1, 4, 0, kInteger}});
  StoreU16(badPage.data(), file_spec::kPageSize, 1000);
  // The count says two indexes but the request holds only one specification.
  Bytes twoIndexes = CreateRequest(16, {{1, 4, 0, kInteger}});
  StoreU8(twoIndexes.data(), file_spec::kIndexCount, 2);
  Bytes badType = CreateRequest(16, {{1, 4, 0, 200}});
  // Each request breaks one rule. For instance, a key at position 15 with length 4 would end at
  // byte 18 of a 16-byte record, which gives 27.
  const std::vector<Case> cases = {{CreateRequest(0, {{1, 4, 0, kInteger}}), 28},
                                   {badPage, 24},
                                   {twoIndexes, 26},
                                   {CreateRequest(16, {{15, 4, 0, kInteger}}), 27},
                                   {CreateRequest(16, {{1, 0, 0, kChar}}), 29},
                                   {badType, 49},
                                   {Bytes(8, 0), 22}};
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Create(Path("bad" + std::to_string(i)), cases[i].request), cases[i].status) << i;
  }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {
// The second "a" is inserted through a new open, so its place behind the first duplicate must
// follow from what the file holds, not from anything kept by the earlier handle.
TEST_F(Records, WritesAfterReopeningAFileWithADuplicateIndex) {
  MakeFile();
  ASSERT_EQ(Insert(file_, Record(1, "a")), 0);
  ASSERT_EQ(Close(file_), 0);
  ASSERT_EQ(Open(file_, Path("f.dat")), 0);
  ASSERT_EQ(Insert(file_, Record(2, "a")), 0);
  EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 1), (std::vector<int32_t>{1, 2}));
}

// A dropped index's database handle is reused by the next index created; a
// cursor a handle kept for the old one must not be renewed for the new one
// when one allows duplicates and the other does not.
TEST_F(Records, RetrievalAlongAnIndexThatReplacedADroppedOneOfAnotherKind) {
  MakeFile();
  for (auto [n, t] : std::vector<std::pair<int, std::string>>{{1, "b"}, {2, "a"}, {3, "a"}}) {
    ASSERT_EQ(Insert(file_, Record(n, t)), 0);
  }
  File other;
  other.client = MakeClient(2);
  ASSERT_EQ(Open(other, Path("f.dat")), 0);
  const Bytes byNumber = KeySpecifications({{1, 4, kMod, kInteger}});
  const Bytes byText = KeySpecifications({{5, 12, kDup, kChar}});
  for (int round = 0; round < 4; ++round) {
    const bool textNow = round % 2 == 0;  // index 1 orders by text in even rounds
    // Both handles read along index 1 before it is dropped, so each has used the old index when
    // the new one takes its number. By text, the first is record 2 and the last record 1; by
    // number, they are 1 and 3.
    EXPECT_EQ(NumberOf(Get(file_, op::kGetFirst, 1).data), textNow ? 2 : 1) << round;
    EXPECT_EQ(NumberOf(Get(other, op::kGetLast, 1).data), textNow ? 1 : 3) << round;
    ASSERT_EQ(Call(op::kDropIndex, file_.position, nullptr, nullptr, nullptr, 1, file_.client), 0);
    // Alternates the kinds over four rounds, so the change from duplicates to unique and the
    // change back are each tried twice.
    Bytes index = textNow ? byNumber : byText;
    uint32_t length = static_cast<uint32_t>(index.size());
    ASSERT_EQ(Call(op::kCreateIndex, file_.position, index.data(), &length, nullptr, 0, file_.client), 0);
    EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 1),
              textNow ? (std::vector<int32_t>{1, 2, 3}) : (std::vector<int32_t>{2, 3, 1}))
        << round;
  }
  ASSERT_EQ(Close(other), 0);
}

TEST_F(Records, AutoincrementNeverGivesAValueOutTwice) {
  // Two indexes share the autoincrement field: one state for the field.
  ASSERT_EQ(Create(Path("a.dat"), CreateRequest(16, {{1, 4, kMod, kAutoincrement}})), 0);
  ASSERT_EQ(Open(file_, Path("a.dat")), 0);
  Bytes second = KeySpecifications({{5, 12, kMod, kChar}, {1, 4, kMod, kAutoincrement}});
  uint32_t length = static_cast<uint32_t>(second.size());
  ASSERT_EQ(Call(op::kCreateIndex, file_.position, second.data(), &length, nullptr, 0, file_.client), 0);
  // The value given out must be higher than all present ones, so the last record on index 0 is the
  // new one. The retrieval also leaves that record current.
  auto insertZero = [&]() {
    EXPECT_EQ(Insert(file_, Record(0, "x")), 0);
    return NumberOf(Get(file_, op::kGetLast, 0).data);
  };
  EXPECT_EQ(insertZero(), 1);
  EXPECT_EQ(insertZero(), 2);
  ASSERT_EQ(Get(file_, op::kGetLast, 0).status, 0);
  ASSERT_EQ(Delete(file_), 0);  // the top value goes
  // Counting from the highest record left, 1, would give 2 again. The field's own state has
  // already reached 2, so the next value is 3.
  EXPECT_EQ(insertZero(), 3);
  ASSERT_EQ(Close(file_), 0);
  ASSERT_EQ(Open(file_, Path("a.dat")), 0);
  ASSERT_EQ(Get(file_, op::kGetLast, 0).status, 0);
  ASSERT_EQ(Delete(file_), 0);
  EXPECT_EQ(insertZero(), 4);  // kept across reopening
  ASSERT_EQ(Insert(file_, Record(10, "given")), 0);
  EXPECT_EQ(insertZero(), 11);  // a value inserted raises the state
  ASSERT_EQ(Get(file_, op::kGetFirst, 0).status, 0);
  // Record 1 becomes 20 and is then the last one, so the delete below removes it. The state stays
  // at 20 although no record holds that value any more.
  ASSERT_EQ(Update(file_, Record(20, "moved")), 0);
  ASSERT_EQ(Get(file_, op::kGetLast, 0).status, 0);
  ASSERT_EQ(Delete(file_), 0);
  EXPECT_EQ(insertZero(), 21);  // and so does a value written by an update
  EXPECT_EQ(Walk(op::kGetFirst, op::kGetNext, 0), (std::vector<int32_t>{4, 10, 11, 21}));
}

TEST_F(Records, AutoincrementFieldWithNoNextValueIsRefused) {
  ASSERT_EQ(Create(Path("s.dat"), CreateRequest(16, {{1, 2, 0, kAutoincrement}})), 0);
  ASSERT_EQ(Open(file_, Path("s.dat")), 0);
  // The field is two bytes wide and 32767 is the highest signed value it can hold. The next
  // request for a value is refused with 5, and no record is stored.
  ASSERT_EQ(Insert(file_, Record(32767, "top")), 0);
  EXPECT_EQ(Insert(file_, Record(0, "wraps")), 5);
  EXPECT_EQ(RecordCount(file_), 1u);
}
}  // namespace
}  // namespace engine_test
