// The C++ interface on the embedded engine: clients and files, keys, reads,
// writes, transactions, errors and file information.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "corvane.hpp"
#include "cxx/cxx_fixture.h"

namespace {

using namespace corvane;
using namespace corvane::testing;

using InterfaceTest = CxxTest;

// Counts by walking the range from begin to end, so records are visited one by one. The rvalue
// parameter takes the temporary that records() returns.
size_t Count(RecordRange&& range) { return static_cast<size_t>(std::distance(range.begin(), range.end())); }

TEST_F(InterfaceTest, CreateOpenCloseDeleteAndRename) {
  {
    // The inner block ends the life of both file handles before the same name is created again and
    // then renamed below.
    File file = People();
    EXPECT_TRUE(file.isOpen());
    file.insert(Person(1, "Ada"));
    const Definition& definition = file.definition();
    EXPECT_EQ(definition.recordLength, kPersonLength);
    ASSERT_EQ(definition.indexes.size(), 2u);
    // People() asks only for caseInsensitive() and duplicates(); the definition read back shows
    // which modes those calls stand for when given no argument.
    EXPECT_EQ(definition.indexes[1].segments[0].acs, ACSMode::CaseInsensitive);
    EXPECT_EQ(definition.indexes[1].duplicates, DuplicateMode::AllowedRepeating);
    EXPECT_FALSE(definition.indexes[0].modifiable);

    File moved = std::move(file);
    // Reading the moved-from file is deliberate: it must report itself closed and answer later
    // calls with a file-not-open error.
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(moved.isOpen());
    try {
      file.first();
      FAIL() << "a moved-from file answered";
    } catch (const Error& error) {
      EXPECT_EQ(error.status(), CORVANE_STATUS_FILE_NOT_OPEN);
    }
    moved.close();
    moved.close();  // a second close does nothing
  }
  // Creating over an existing file is refused unless asked for.
  try {
    // The file is still on disk from the block above, so the create inside People() throws before
    // its open is reached.
    People();
    FAIL() << "an existing file was replaced";
  } catch (const Error& error) {
    EXPECT_EQ(error.status(), CORVANE_STATUS_FILE_ALREADY_EXISTS);
  }
  client_.rename(path("people.dat"), path("renamed.dat"));
  std::error_code ec;
  // The overload with an error code returns an empty result where the plain one throws, so the
  // status has to be read from ec.
  EXPECT_FALSE(client_.open(path("people.dat"), ec));
  EXPECT_EQ(ec, Status::FileNotFound);
  // The temporary file object is destroyed at the end of this statement, before the removal on the
  // next line.
  EXPECT_EQ(client_.open(path("renamed.dat")).first().text(kName), "Ada");
  client_.remove(path("renamed.dat"));
  EXPECT_THROW(client_.open(path("renamed.dat")), Error);
}

TEST_F(InterfaceTest, FilesAndTransactionsKeepTheirClientAlive) {
  // Declared outside the inner block so that file and transaction outlive the Client object they
  // came from.
  std::optional<File> file;
  std::optional<Transaction> transaction;
  {
    Client client;
    client.create(path("alone.dat"),
                  FileDefinition{}.recordLength(8).index(IndexDefinition{}.segment(0, 4, DataType::Integer)));
    file = client.open(path("alone.dat"));
    // The transaction is already open when the client object goes out of scope, so the insert and
    // commit below need the underlying client to be still usable.
    transaction = client.transaction();
  }
  Record record(8);
  record.set({0, 4, DataType::Integer}, 5);
  file->insert(record);
  transaction->commit();
  EXPECT_EQ(file->first().integer({0, 4, DataType::Integer}), 5);
}

TEST_F(InterfaceTest, ClientsMadeWithoutIdentifiersAreDistinct) {
  Client other;
  EXPECT_NE(CorvaneClientGetClientIdentifier(client_.native()), CorvaneClientGetClientIdentifier(other.native()));
  File file = People();
  // Both clients have the file open before the transaction starts, and the insert belongs to
  // client_ alone. The second client may find the record only once commit has run.
  File seen = other.open(path("people.dat"));
  Transaction transaction = client_.transaction();
  file.insert(Person(1, "Ada"));
  std::error_code ec;
  EXPECT_FALSE(seen.find(0, 1, ec)) << "another client saw an open transaction";
  transaction.commit();
  EXPECT_EQ(seen.find(0, 1).text(kName), "Ada");
}

// How values are written into fields: widths, padding and refusals.
TEST(ValueTest, WritesEachTypeOrRefusesIt) {
  struct Case {
    Field field;
    Value value;
    std::vector<uint8_t> bytes;  // empty when refused
    int32_t status;
  };
  // Integers are stored low byte first: -2 in two bytes is FE FF. 32767 is the largest signed
  // two-byte value, so 32768 is refused, and a three-byte integer is refused whatever its value.
  // Char pads with spaces, ZString and Decimal with zeros. An LString spends one byte on its
  // length, so four bytes hold "abc" but not "abcd". A text or byte value that is too long gives a
  // data length error; a number out of range or a value of the wrong kind gives an invalid option.
  const std::vector<Case> cases = {
      {{0, 2, DataType::Integer}, -2, {0xFE, 0xFF}, 0},
      {{0, 2, DataType::Integer}, 32767, {0xFF, 0x7F}, 0},
      {{0, 2, DataType::Integer}, 32768, {}, CORVANE_STATUS_INVALID_OPTION},
      {{0, 3, DataType::Integer}, 1, {}, CORVANE_STATUS_INVALID_OPTION},
      {{0, 1, DataType::UnsignedBinary}, 255u, {0xFF}, 0},
      {{0, 1, DataType::UnsignedBinary}, -1, {}, CORVANE_STATUS_INVALID_OPTION},
      {{0, 4, DataType::Autoincrement}, 0, {0, 0, 0, 0}, 0},
      {{0, 4, DataType::Float}, 1.5, {0, 0, 0xC0, 0x3F}, 0},
      {{0, 5, DataType::Char}, "ab", {'a', 'b', ' ', ' ', ' '}, 0},
      {{0, 5, DataType::ZString}, "ab", {'a', 'b', 0, 0, 0}, 0},
      {{0, 5, DataType::ZString}, "abcdef", {}, CORVANE_STATUS_DATA_LENGTH_ERROR},
      {{0, 4, DataType::LString}, "abc", {3, 'a', 'b', 'c'}, 0},
      {{0, 4, DataType::LString}, "abcd", {}, CORVANE_STATUS_DATA_LENGTH_ERROR},
      {{0, 4, DataType::WString}, u"a", {'a', 0, ' ', 0}, 0},
      {{0, 4, DataType::WZString}, u"a", {'a', 0, 0, 0}, 0},
      {{0, 4, DataType::Decimal}, Value::bytes("\x12\x3C", 2), {0x12, 0x3C, 0, 0}, 0},
      {{0, 2, DataType::Decimal}, Value::bytes("abc", 3), {}, CORVANE_STATUS_DATA_LENGTH_ERROR},
      {{0, 4, DataType::Decimal}, 12, {}, CORVANE_STATUS_INVALID_OPTION},
      {{0, 4, DataType::Integer}, "12", {}, CORVANE_STATUS_INVALID_OPTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(detail::Describe(c.field));
    // The 0xAA filling serves both outcomes: an accepted value must overwrite every byte, padding
    // included, and a refused one must leave all of them as they were.
    std::vector<uint8_t> out(c.field.length, 0xAA);
    if (c.status == 0) {
      c.value.write(c.field, out.data(), "value");
      EXPECT_EQ(out, c.bytes);
    } else {
      try {
        c.value.write(c.field, out.data(), "value");
        // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test.
        ADD_FAILURE() << "written";
      } catch (const Error& error) {
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(out, std::vector<uint8_t>(c.field.length, 0xAA)) << "a refused value wrote bytes";
      }
    }
  }
}

TEST(ValueTest, RecordsReadBackWhatTheyHold) {
  Record record(32);
  // The five fields lie end to end, at offsets 0, 2, 10, 16 and 22, and fill the 32 bytes
  // completely, so a write that ran over its width would damage a neighbour.
  record.set({0, 2, DataType::Integer}, -300)
      .set({2, 8, DataType::Float}, -0.25)
      .set({10, 6, DataType::Char}, "ab")
      .set({16, 6, DataType::LString}, "xyz")
      .set({22, 10, DataType::ZString}, "hello");
  EXPECT_EQ(record.integer({0, 2, DataType::Integer}), -300);
  EXPECT_EQ(record.real({2, 8, DataType::Float}), -0.25);
  // The four padding spaces are dropped on reading, so the text comes back as it was given.
  EXPECT_EQ(record.text({10, 6, DataType::Char}), "ab");
  EXPECT_EQ(record.text({16, 6, DataType::LString}), "xyz");
  EXPECT_EQ(record.text({22, 10, DataType::ZString}), "hello");
  // Offset 30 plus 4 bytes ends at 34, past the 32-byte record.
  EXPECT_THROW(record.set({30, 4, DataType::Integer}, 1), Error);
}

TEST_F(InterfaceTest, KeysAreBuiltWholeSoNoEarlierKeyCompletesThem) {
  File file = People();
  // The order of ids matters: "Adaline" is 1 and "Ada" is 2, so the id tells which of the two
  // names a search really matched.
  file.insert(Person(1, "Adaline"));
  file.insert(Person(2, "Ada"));
  // Besides checking the result, this search leaves "Adaline" in the file's key buffer for the C
  // call that follows.
  EXPECT_EQ(file.find(1, "Adaline").integer(kId), 1);
  // The C key buffer still holds "Adaline": a three-byte key is completed
  // from it and finds the wrong record.
  uint8_t bytes[kPersonLength];
  ASSERT_EQ(CorvaneFileRecordRetrieve(file.native(), CORVANE_COMPARISON_EQUAL, 1, "Ada", 3, bytes, sizeof bytes, 0),
            static_cast<int32_t>(kPersonLength));
  EXPECT_EQ(Record(bytes, sizeof bytes).integer(kId), 1);
  // In these tests touch() follows each C call made on a file's native handle, before the C++
  // object is used for reading again.
  file.touch();
  // The same three letters now find record 2, because the C++ key is built to the full 16 bytes
  // and nothing of the earlier "Adaline" is left in it.
  EXPECT_EQ(file.find(1, "Ada").integer(kId), 2);
  // Key bytes are padded to the key's length too.
  EXPECT_EQ(file.find(1, Key::bytes("Ada", 3)).integer(kId), 2);
  EXPECT_EQ(file.find(1, "ADA").integer(kId), 2) << "the index ignores case";

  // Runs a search that must find nothing and hands back the status, so each bad key below takes
  // one line.
  const auto refused = [&](int32_t index, const Key& key) {
    std::error_code ec;
    EXPECT_FALSE(file.find(index, key, ec));
    return ec.value();
  };
  EXPECT_EQ(refused(1, "a name of more than sixteen bytes"), CORVANE_STATUS_DATA_LENGTH_ERROR);
  // Seventeen bytes are one more than the name segment holds; a key that is too long is refused,
  // not cut.
  EXPECT_EQ(refused(1, Key::bytes("seventeen bytes!!", 17)), CORVANE_STATUS_DATA_LENGTH_ERROR);
  // Index 0 has one segment, so two values do not fit it; the next line gives it one value, but a
  // text for an integer segment.
  EXPECT_EQ(refused(0, Key({1, 2})), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(refused(0, "1"), CORVANE_STATUS_INVALID_OPTION);
  EXPECT_EQ(refused(7, 1), CORVANE_STATUS_INVALID_INDEX_NUMBER);
}

TEST_F(InterfaceTest, MultiSegmentKeysTakeOneValuePerSegment) {
  // The name ascends and the id descends within it. Duplicates are not allowed, but that applies
  // to the whole key, so three records may share the name "same".
  client_.create(path("pairs.dat"), FileDefinition{}
                                        .recordLength(kPersonLength)
                                        .index(IndexDefinition{}.segment(kName).segment(Segment(kId).descending())));
  File file = client_.open(path("pairs.dat"));
  for (int32_t id : {1, 2, 3}) file.insert(Person(id, "same"));
  file.insert(Person(1, "other"));
  EXPECT_EQ(file.find(0, {"same", 2}).integer(kId), 2);
  // Greater means later in index order, not a larger number. Among the "same" entries the order is
  // 3, 2, 1, so the record after ("same", 3) has id 2.
  EXPECT_EQ(Ids({file.find(0, {"same", 3}, Comparison::Greater)}), std::vector<int64_t>{2})
      << "the id segment is descending";
  EXPECT_TRUE(file.definition().indexes[0].segments[1].descending);
}

TEST_F(InterfaceTest, ReadsByComparisonPositionAndEnds) {
  File file = People();
  std::error_code ec;
  // An empty file has no first record, and that is reported as end of file.
  EXPECT_FALSE(file.first(0, ec));
  EXPECT_EQ(ec, Status::EndOfFile);
  for (int32_t id : {10, 20, 30}) file.insert(Person(id, "n" + std::to_string(id)));

  struct Case {
    Comparison comparison;
    int32_t key;
    int64_t id;  // -1: not found
    Status status;
  };
  // With ids 10, 20 and 30, key 25 falls between two records and is not found, while 21 with
  // GreaterOrEqual moves on to 30. Running off the end, as with Greater than 30, gives EndOfFile
  // and not KeyValueNotFound. NotEqual is refused outright.
  for (const Case& c : std::vector<Case>{{Comparison::Equal, 20, 20, Status::Success},
                                         {Comparison::Equal, 25, -1, Status::KeyValueNotFound},
                                         {Comparison::Greater, 20, 30, Status::Success},
                                         {Comparison::GreaterOrEqual, 21, 30, Status::Success},
                                         {Comparison::Less, 20, 10, Status::Success},
                                         {Comparison::LessOrEqual, 20, 20, Status::Success},
                                         {Comparison::Greater, 30, -1, Status::EndOfFile},
                                         {Comparison::NotEqual, 20, -1, Status::InvalidOption}}) {
    SCOPED_TRACE(static_cast<int>(c.comparison));
    std::optional<Record> record = file.find(0, c.key, ec, c.comparison);
    // Success rows follow failing ones with the same ec, so a successful call must also clear the
    // error that was there before.
    EXPECT_EQ(ec, c.status);
    EXPECT_EQ(record ? record->integer(kId) : -1, c.id);
  }
  try {
    file.find(0, 25);
    FAIL() << "found";
  } catch (const Error& error) {
    EXPECT_EQ(error.status(), CORVANE_STATUS_KEY_VALUE_NOT_FOUND);
    // text() is exactly the status text, while what() is only required to contain it.
    EXPECT_STREQ(error.text(), "Key value not found");
    EXPECT_NE(std::string(error.what()).find("Key value not found"), std::string::npos);
    EXPECT_EQ(error.code(), Status::KeyValueNotFound);
    EXPECT_STREQ(error.code().category().name(), "corvane");
  }
  EXPECT_EQ(file.first(0).integer(kId), 10);
  EXPECT_EQ(file.last(0).integer(kId), 30);
  // The names n10, n20 and n30 sort like the ids, so the last record by name is again 30.
  EXPECT_EQ(file.last(1, ec)->integer(kId), 30);
  const Record twenty = file.find(0, 20);
  // A record remembers the position it was read from, which is enough to fetch it again without a
  // key.
  EXPECT_EQ(file.at(twenty.position()).integer(kId), 20);
  EXPECT_EQ(file.first().integer(kId), 10) << "without an index: by cursor position";
}

TEST_F(InterfaceTest, InsertGivesThePositionAndTheAutoincrementValue) {
  constexpr Field kCounter{0, 4, DataType::Autoincrement};
  client_.create(path("counted.dat"), FileDefinition{}.recordLength(8).index(IndexDefinition{}.segment(kCounter)));
  File file = client_.open(path("counted.dat"));
  Record record(8);
  // The counter field is zero, which asks the engine for the next value. The same record can go in
  // twice because insert leaves that zero in place; a written-back 1 would have made the second a
  // duplicate.
  const Inserted first = file.insert(record);
  const Inserted second = file.insert(record);
  // A nonzero value is taken as given, and counting goes on from it: after 40 the next automatic
  // value is 41.
  record.set(kCounter, 40);
  const Inserted given = file.insert(record);
  record.set(kCounter, 0);
  const Inserted after = file.insert(record);
  EXPECT_EQ(first.autoincrement, 1);
  EXPECT_EQ(second.autoincrement, 2);
  EXPECT_EQ(given.autoincrement, 40);
  EXPECT_EQ(after.autoincrement, 41);
  EXPECT_EQ(file.at(second.position).integer(kCounter), 2);

  File people = People();
  const Inserted plain = people.insert(Person(1, "Ada"));
  // No segment of the people file is autoincrement, so the optional stays empty.
  EXPECT_FALSE(plain.autoincrement);
  EXPECT_EQ(people.at(plain.position).text(kName), "Ada");
  std::error_code ec;
  EXPECT_FALSE(people.insert(Person(1, "Bob"), ec));
  EXPECT_EQ(ec, Status::DuplicateKeyValue);
  EXPECT_THROW(people.insert(Person(1, "Bob")), Error);
  // Both refused inserts of id 1 left nothing behind.
  EXPECT_EQ(people.size(), 1);
}

TEST_F(InterfaceTest, InsertManySpansRequestsAndStopsAtTheFirstRefusal) {
  File file = People();
  std::vector<Record> records;
  for (int32_t id = 1; id <= 3000; ++id) records.push_back(Person(id, "bulk"));  // 78,000 bytes: two requests
  // Positions come back in the order of the records, even across the request boundary: element
  // 2999 belongs to id 3000.
  const std::vector<int64_t> positions = file.insertMany(records);
  ASSERT_EQ(positions.size(), 3000u);
  EXPECT_EQ(file.at(positions[2999]).integer(kId), 3000);
  EXPECT_EQ(file.size(), 3000);
  try {
    // The record before the duplicate stays in the file and the one after it is never inserted.
    // The batch is not undone as a whole, and the caller gets an exception in place of the
    // positions, so code that needs all or nothing has to bring its own transaction.
    file.insertMany({Person(5000, "new"), Person(1, "duplicate"), Person(5001, "after")});
    FAIL() << "inserted a duplicate";
  } catch (const Error& error) {
    EXPECT_EQ(error.status(), CORVANE_STATUS_DUPLICATE_KEY_VALUE);
  }
  EXPECT_EQ(file.find(0, 5000).text(kName), "new");
  std::error_code ec;
  EXPECT_FALSE(file.find(0, 5001, ec));
}

TEST_F(InterfaceTest, UpdateAndEraseGoToTheirRecordFirst) {
  File file = People();
  // Insert yields only a position; reading the record back through at() gives a Record that
  // carries this position, which update and erase use later.
  const Record ada = file.at(file.insert(Person(1, "Ada", 5)).position);
  // Moves the file away from Ada, so that an update of the current record would hit Bob.
  file.insert(Person(2, "Bob", 6));
  Record changed = ada;
  // The copy keeps Ada's position while its contents change. The name is an indexed key that may
  // be modified, so the record can afterwards be found as "adele".
  changed.set(kAmount, 50).set(kName, "Adele");
  file.update(changed);  // the file stands on Bob: it goes back to Ada first
  EXPECT_EQ(file.find(0, 1).integer(kAmount), 50);
  EXPECT_EQ(file.find(1, "adele").integer(kId), 1);

  std::error_code ec;
  // The id index was created with modifiable(false), so changing the id is refused.
  changed.set(kId, 3);
  file.update(changed, ec);
  EXPECT_EQ(ec, Status::ModifiableKeyValue);
  // This overload takes the position as an argument; -1 stands for no position and is refused.
  file.update(-1, changed.data(), changed.size(), ec);
  EXPECT_EQ(ec, Status::PositionNotSet);

  // The contents of ada are out of date by now, but erase goes by the position, which the update
  // did not change.
  file.erase(ada);
  EXPECT_FALSE(file.find(0, 1, ec));
  EXPECT_EQ(file.size(), 1);
}

TEST_F(InterfaceTest, ATransactionLeftByAnExceptionRollsBack) {
  File file = People();
  try {
    Transaction transaction = client_.transaction();
    file.insert(Person(1, "lost"));
    // Unwinding destroys the transaction before the handler is entered, and with no commit made,
    // that rolls the insert back.
    throw std::runtime_error("leaving");
  } catch (const std::runtime_error&) {
  }
  std::error_code ec;
  EXPECT_FALSE(file.find(0, 1, ec));
  {
    Transaction transaction = client_.transaction();
    file.insert(Person(2, "kept"));
    transaction.commit();
    EXPECT_FALSE(transaction.active());
    // The commit ended the transaction, so a second one has nothing to act on and throws.
    EXPECT_THROW(transaction.commit(), Error);
  }
  Transaction aborted = client_.transaction();
  file.insert(Person(3, "aborted"));
  aborted.abort();
  // Of the three inserts only the committed one remains; the explicit abort has the same effect as
  // the exception.
  EXPECT_EQ(Ids({file.first(0)}), std::vector<int64_t>{2});
  EXPECT_EQ(file.size(), 1);
}

TEST_F(InterfaceTest, LongRecordsAreReadWhole) {
  client_.create(path("long.dat"), FileDefinition{}.recordLength(4).variableLength().index(
                                       IndexDefinition{}.segment(0, 4, DataType::Integer)));
  File file = client_.open(path("long.dat"));
  // 61440 and twice that are exact multiples of one length, 100 lies below it and 150000 falls
  // between multiples, so reads that end exactly on a boundary are covered as well as those that
  // do not.
  for (const size_t length : {size_t{100}, size_t{61440}, size_t{150000}, size_t{2 * 61440}}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + length);
    // At most 1000 bytes are inserted directly; the rest is appended in one chunk afterwards.
    Record head(bytes.data(), std::min<size_t>(length, 1000));
    head.set({0, 4, DataType::Integer}, static_cast<int32_t>(length));
    // Setting the key changed the first four bytes of head only. They are copied back so that the
    // comparison with the record read later covers the key too.
    std::memcpy(bytes.data(), head.data(), 4);
    const Inserted inserted = file.insert(head);
    // Grow the record past one data buffer through the C interface.
    if (length > head.size()) {
      // The append call takes no position, so this read makes the new record the current one
      // first.
      file.at(inserted.position);
      ASSERT_EQ(CorvaneFileRecordAppendChunk(file.native(), bytes.data() + head.size(),
                                             static_cast<int32_t>(length - head.size())),
                0);
      file.touch();
    }
    EXPECT_EQ(file.find(0, static_cast<int32_t>(length)).bytes(), bytes);
  }
  std::vector<size_t> lengths;
  for (const Record& record : file.records(0)) lengths.push_back(record.size());
  // Index 0 holds each record's length, so the records come in order of size: 122880 is listed
  // before 150000 although it was inserted last.
  EXPECT_EQ(lengths, (std::vector<size_t>{100, 61440, 2 * 61440, 150000}));
}

TEST_F(InterfaceTest, DefinitionSettingsReachTheFile) {
  uint8_t reversed[256];
  // Maps each byte b to 255 - b, so 'a' (97) weighs 158 and 'c' (99) weighs 156, which puts "c"
  // first.
  for (int i = 0; i < 256; ++i) reversed[i] = static_cast<uint8_t>(255 - i);
  client_.setDirectory(directory_);
  // Three indexes are defined: the id, the name under the reversed collating sequence, and the
  // amount, where a value of 0 counts as null and keeps the record out of the index.
  client_.create(
      "settings.dat",  // relative to the client's directory
      FileDefinition{}
          .recordLength(kPersonLength)
          .pageSize(PageSize::Bytes8192)
          .version(FileVersion::V9_5)
          .recordCompression(RecordCompression::None)
          .freeSpaceThreshold(FreeSpaceThreshold::Percent20)
          .systemData(SystemData::No)
          .keyOnly(false)
          .balancedIndexes()
          .preallocatedPages(4)
          .reservedDuplicatePointers(2)
          .index(IndexDefinition{}.segment(kId))
          .index(IndexDefinition{}.segment(kName).duplicates().collation("reverse", reversed))
          .index(IndexDefinition{}.segment(Segment(kAmount).nullKey(NullKeyMode::AllSegments, 0)).duplicates()));
  File file = client_.open("settings.dat");
  for (const char* name : {"b", "a", "c"}) {
    // The character code of the name doubles as the id, which is why 'b' and 'd' serve as ids
    // below. Only "a" gets amount 0; "b" and "c" both get 1, which the third index permits through
    // duplicates().
    file.insert(Person(name[0], name, name[0] == 'a' ? 0 : 1));
  }
  FileInformation info = file.information();
  EXPECT_EQ(info.pageSize(), PageSize::Bytes8192);
  EXPECT_EQ(CorvaneFileInformationGetFileVersion(info.native()), CORVANE_FILE_VERSION_9_5);
  EXPECT_EQ(CorvaneFileInformationGetFreeSpaceThreshold(info.native()), CORVANE_FREE_SPACE_THRESHOLD_20_PERCENT);
  EXPECT_EQ(CorvaneFileInformationGetBalancedIndexes(info.native()), 1);
  std::vector<std::string> names;
  for (const Record& record : file.records(1)) names.push_back(record.text(kName));
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"})) << "the collating sequence reverses the order";
  EXPECT_EQ(Count(file.records(2)), 2u) << "the record whose amount is null is not in the index";

  // Opened while the writing handle is still open, so the limits seen below come from the mode of
  // this handle.
  File reader = client_.open("settings.dat", OpenMode::ReadOnly);
  std::error_code ec;
  EXPECT_FALSE(reader.insert(Person('d', "d"), ec));
  // Only the presence of an error is required here, not a certain status.
  EXPECT_TRUE(ec);
  EXPECT_EQ(reader.find(0, 'b').text(kName), "b");
  // A read-only handle may not write, nor lock what writers need.
  try {
    reader.find(0, 'b', Comparison::Equal, LockMode::SingleNoWait);
    ADD_FAILURE() << "a read-only handle took a lock";
  } catch (const Error& refused) {
    EXPECT_EQ(refused.status(), 46);
  }
}

TEST_F(InterfaceTest, InformationAndIndexChanges) {
  File file = People();
  // Writes ids 1 to 5 with amounts 10 to 50; the search by amount further down relies on this
  // rule.
  Fill(file, 5);
  FileInformation info = file.information();
  EXPECT_EQ(info.recordCount(), 5);
  EXPECT_EQ(info.recordLength(), static_cast<int32_t>(kPersonLength));
  EXPECT_EQ(info.indexCount(), 2);
  // People() sets no page size, so 4096 is what a definition gets by default.
  EXPECT_EQ(info.pageSize(), PageSize::Bytes4096);
  ASSERT_EQ(info.indexes().size(), 2u);
  EXPECT_EQ(info.indexes()[1].segments[0].field.type, DataType::ZString);

  // The explicit number 5 leaves a gap after indexes 0 and 1. The index is added to a file that
  // already holds records and must cover them: amount 30 leads to id 3.
  file.createIndex(IndexDefinition{}.segment(kAmount).number(5));
  EXPECT_EQ(file.find(5, 30).integer(kId), 3);
  file.dropIndex(5);
  std::error_code ec;
  // The records are still there, but after the drop the number 5 names no index, so the search is
  // refused and does not merely find nothing.
  EXPECT_FALSE(file.find(5, 30, ec));
  EXPECT_EQ(ec, Status::InvalidIndexNumber);
}

}  // namespace
