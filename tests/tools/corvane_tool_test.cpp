// The corvane program run on real files.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "owners/owner_protection.h"
#include "storage/record_envelope.h"
#include "tool_fixture.h"

namespace corvane::tool_test {
namespace {

using Json = nlohmann::json;

// Every key type of the library in the fixed part of a variable-length
// record: (offset, length, type name), one index on each.
struct Field {
  // The ranges follow one another without a gap: each offset is the one before plus its length, as
  // in 0 + 4 = 4 and 4 + 10 = 14. The last row ends at 138 + 6 = 144, where the collated field
  // begins, so a changed length moves every offset after it.
  int offset;
  int length;
  // The name goes into the description as it stands, so it must be spelled the way the program
  // reads types.
  const char* type;
};
// A row's position is its index number, because EveryTypeDescription adds the indexes in this
// order. The round trip test relies on that: index 0 is the Integer at offset 0 and index 4 is the
// Float at offset 28.
constexpr Field kFields[] = {
    {0, 4, "Integer"},         {4, 10, "Char"},
    {14, 10, "ZString"},       {24, 4, "Unsigned Binary"},
    {28, 8, "Float"},          {36, 4, "Autoincrement"},
    {40, 4, "Date"},           {44, 4, "NumericSTS"},
    {48, 4, "Time"},           {52, 4, "NumericSA"},
    {56, 4, "Decimal"},        {60, 8, "Currency"},
    {68, 4, "Money"},          {72, 8, "Timestamp"},
    {80, 1, "Logical"},        {81, 8, "WString"},
    {89, 4, "Numeric"},        {93, 8, "WZString"},
    {101, 4, "BFloat"},        {105, 16, "GUID"},
    {121, 10, "LString"},      {131, 1, "Null Indicator Segment"},
    {132, 6, "Legacy String"}, {138, 6, "Legacy Binary"},
};
constexpr int kCollatedOffset = 144;  // 12 letters, on an index with a user-defined sequence
// The end of the collated field, 144 + 12. Whatever EveryTypeRecord appends after this offset is
// the variable part, which no index covers.
constexpr int kFixedPart = 156;

// Builds the sequence as 256 bytes indexed by byte value, where entry c is the weight of byte c. A
// small letter gets the weight of its capital ('a' is 97 and maps to 65), and every other byte
// maps to itself.
std::string UpperCaseTable() {
  std::string table;
  for (int c = 0; c < 256; ++c) table.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  return table;
}

// Writes two digits a byte, high half first and in lower case, so 0xA5 becomes "a5". Tests compare
// this text with the program's own output, so the case of the digits matters.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  // Taking each byte as unsigned keeps the shift below in the range 0 to 15; a negative char would
  // index before the digits.
  for (unsigned char c : bytes) {
    text.push_back(kDigits[c >> 4]);
    text.push_back(kDigits[c & 15]);
  }
  return text;
}

Json EveryTypeDescription() {
  Json indexes = Json::array();
  for (const Field& field : kFields) {
    // EveryTypeRecord gives just these two fields a different value in each record. The others
    // hold seeded bytes that can repeat, and certainly could in the one-byte Logical field over
    // many records, so their indexes must allow duplicates.
    const bool unique = std::strcmp(field.type, "Integer") == 0 || std::strcmp(field.type, "Autoincrement") == 0;
    // The braces around the segment matter: the three pairs form one object, and the extra pair of
    // braces makes an array with that object as its single element.
    indexes.push_back({{"duplicates", unique ? "Not Allowed" : "Allowed, Repeating"},
                       {"segments", {{{"offset", field.offset}, {"length", field.length}, {"type", field.type}}}}});
  }
  // Added after the loop, so its number is the count of rows in kFields, 24. The test computes the
  // number that way too, and an index added after this one would leave it unchanged.
  indexes.push_back(
      {{"duplicates", "Allowed, Nonrepeating"},
       {"collation", {{"mode", "Named"}, {"name", "upper"}, {"table", Hex(UpperCaseTable())}}},
       {"segments", {{{"offset", kCollatedOffset}, {"length", 12}, {"type", "Char"}, {"descending", true}}}}});
  // Variable records are switched on because EveryTypeRecord appends tails; the length given here
  // is that of the fixed part alone.
  return {{"record_length", kFixedPart}, {"variable_records", "Yes"}, {"page_size", 4096}, {"indexes", indexes}};
}

// Record `i`: a unique integer and autoincrement value, seeded bytes in
// every other field, mixed-case letters in the collated field, and a tail of
// varied length; records 3 and 10 are longer than one engine buffer.
std::string EveryTypeRecord(int i) {
  // The seed depends on i alone, so calling this again with the same number gives the same bytes.
  // The round trip test uses that to rebuild record 3 and compare it with what the program
  // returns.
  std::mt19937 random(static_cast<unsigned>(i) * 7919u + 1u);
  std::string record(kFixedPart, '\0');
  // Fills the whole fixed part first; the integer, autoincrement and collated fields are then
  // written over it. Each draw gives 32 bits, of which the cast keeps the low eight.
  for (char& c : record) c = static_cast<char>(random());
  // Stores i with its low byte first, so 5 becomes 05 00 00 00. On a little-endian machine these
  // are the bytes of the int32_t key that the test looks up.
  for (int b = 0; b < 4; ++b) record[static_cast<size_t>(b)] = static_cast<char>((i >> (8 * b)) & 0xFF);
  // The autoincrement field at offset 36 gets i + 1, so it starts at 1 and is unique like the
  // integer.
  for (int b = 0; b < 4; ++b) record[static_cast<size_t>(36 + b)] = static_cast<char>(((i + 1) >> (8 * b)) & 0xFF);
  for (int b = 0; b < 12; ++b) {
    // The letter takes one draw and its case another. Subtracting 32 turns a small ASCII letter
    // into its capital, so sorting by plain byte value and sorting through the table give
    // different orders.
    const char letter = static_cast<char>('a' + random() % 26);
    record[static_cast<size_t>(kCollatedOffset + b)] = random() % 2 ? letter : static_cast<char>(letter - 32);
  }
  // Apart from the two long records the tail runs from 0 to 300 bytes in steps of 50: record 7 has
  // none, record 13 has 6 * 50 = 300.
  const size_t tail = i == 3 ? 150000 : i == 10 ? 70000 : static_cast<size_t>(i % 7) * 50;
  for (size_t b = 0; b < tail; ++b) record.push_back(static_cast<char>(random()));
  return record;
}

// A small file: records of 24 bytes, a unique integer index 0 on offset 0
// and a duplicate ZString index 1 on offset 4.
constexpr char kSmallDescription[] =
    R"({"record_length": 24, "indexes": [
         {"segments": [{"offset": 0, "length": 4, "type": "Integer"}]},
         {"duplicates": "Allowed, Repeating", "segments": [{"offset": 4, "length": 16, "type": "ZString"}]}]})";

// The integer key is i itself and the name repeats every five records, so SmallRecord(3) and
// SmallRecord(8) both carry "name3". The zeros the record starts with end the string, and bytes 20
// to 23 belong to neither index.
std::string SmallRecord(int i) {
  std::string record(24, '\0');
  std::memcpy(record.data(), &i, 4);
  const std::string name = "name" + std::to_string(i % 5);
  std::memcpy(record.data() + 4, name.data(), name.size());
  return record;
}

// One kind of damage each, written with LMDB directly into a copy of a
// sound file, and what verify reports for it. Records are written in the
// form the file keeps them (the plain envelope of format 3) unless the case
// is about that form.
struct Damage {
  // Used in failure messages, to tell which case of a table went wrong.
  const char* name;
  // Makes the change inside the transaction that ChangeWithLmdb hands it. The ASSERT macros return
  // from the function they stand in, which is why these functions return void.
  std::function<void(MDB_txn*)> write;
  // Whole lines, including the name of the damaged copy. A table therefore fits just the name that
  // its caller passes to ExpectFound.
  std::vector<std::string> findings;  // each expected among the output's lines
};

// The helpers that return void use ASSERT, and a failure there ends the helper but not the test
// that called it. Later failures in the same test may then just follow from the first.
class CorvaneTool : public ToolTest {
 protected:
  // Creates `name` with the program and fills it through the library.
  void MakeFile(const std::string& name, const std::string& description, int records,
                const std::function<std::string(int)>& record) {
    // The description stays beside the file as NAME.json, so it is among the names a directory
    // listing gives.
    WriteText(name + ".json", description);
    const Outcome created = Corvane({"create", name, name + ".json"});
    ASSERT_EQ(created.status, 0) << created.err;
    LibraryFile file(Path(name));
    // Inserts in rising order of i. On a new file, record i then gets the address i + 1.
    for (int i = 0; i < records; ++i) file.Insert(record(i));
  }
  // The small file, loaded by the program from a dump in hexadecimal (one
  // bulk create per request instead of an insert per record).
  void MakeSmallFile(const std::string& name, int records) {
    // A dump's header is the description with one more key, so the small description is parsed,
    // marked and written back instead of being kept twice.
    Json header = Json::parse(kSmallDescription);
    header["corvane_dump"] = 1;
    // Called without an indent, dump() puts the whole object on one line, which the line-based
    // format needs. Record i then stands on line i + 2 of the text.
    std::string dump = header.dump() + "\n";
    for (int i = 0; i < records; ++i) dump += Hex(SmallRecord(i)) + "\n";
    WriteText(name + ".dump", dump);
    const Outcome loaded = Corvane({"load", name, name + ".dump"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
  }
  // Writes each damage into a fresh copy of `sound` named `name` and
  // expects verify to report its findings.
  void ExpectFound(const std::string& sound, const std::string& name, const std::vector<Damage>& damages) {
    for (const Damage& damage : damages) {
      // The copy left by the previous damage has to go first, since copy_file throws when its
      // target exists. Its lock file goes with it, so that each case starts without state from the
      // one before. Removing a name that is not there is no error.
      std::filesystem::remove(Path(name));
      std::filesystem::remove(Path(name + "-lock"));
      std::filesystem::copy_file(Path(sound), Path(name));
      ChangeWithLmdb(Path(name), damage.write);
      const Outcome run = Corvane({"verify", name});
      // Status 1 is the answer for a file with findings. They belong on standard output, so
      // standard error has to stay empty.
      EXPECT_EQ(run.status, 1) << damage.name << ": " << run.out << run.err;
      EXPECT_EQ(run.err, "") << damage.name;
      const std::vector<std::string> lines = Lines(run.out);
      for (const std::string& finding : damage.findings) {
        // A finding must equal a whole line; a part of one does not count. Lines beyond those
        // listed are accepted, since one damage may have further effects.
        EXPECT_NE(std::find(lines.begin(), lines.end(), finding), lines.end())
            << damage.name << ": no \"" << finding << "\" in\n"
            << run.out;
      }
      // Some line must end in "findings", whatever the number of lines the case lists.
      EXPECT_NE(run.out.find(" findings\n"), std::string::npos) << damage.name;
    }
  }
  // Runs the program and expects it to succeed.
  std::string Succeed(const std::vector<std::string>& args) {
    // The arguments must not be empty, because the messages below read args[0].
    const Outcome run = Corvane(args);
    // These checks do not stop the helper: after a failure the output is still returned and the
    // caller goes on with it. Text on standard error counts as a failure even with status 0.
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err << run.out;
    EXPECT_EQ(run.err, "") << args[0];
    return run.out;
  }
};

TEST_F(CorvaneTool, DumpThenLoadGivesAFileThatDumpsToTheSameBytes) {
  MakeFile("every.dat", EveryTypeDescription().dump(), 40, EveryTypeRecord);
  {
    LibraryFile file(Path("every.dat"));  // a gap in the addresses: they are not part of a dump
    // Integer key 5 belongs to record 5, so 39 of the 40 records remain, and the counts below rest
    // on that.
    const int32_t key = 5;
    char record[kFixedPart];
    // The retrieval has to come first: it makes the record current, and the delete that follows
    // names no record. Record 5 is 156 + 250 = 406 bytes long while the buffer holds 156, so the
    // check asks for a result that is not negative and not for an exact length.
    ASSERT_GE(CorvaneFileRecordRetrieve(file.get(), CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record, 0), 0);
    ASSERT_EQ(CorvaneFileRecordDelete(file.get()), 0);
  }
  // The collated index was added after the 24 of the table, so this is its number.
  const int collated = static_cast<int>(std::size(kFields));
  // Three orders are tried: the default one, the collated index with its table and descending
  // segment, and the Float index, number 4. With two formats each this makes six rounds.
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{}, {"--index", std::to_string(collated)}, {"--index", "4"}}) {
    for (const char* format : {"jsonl", "hex"}) {
      std::vector<std::string> dump{"dump", "every.dat", "-o", "first.dump", "--format", format};
      dump.insert(dump.end(), order.begin(), order.end());
      Succeed(dump);
      const std::string first = ReadText("first.dump");
      // One header line and one line for each of the 39 records, however long the record is.
      ASSERT_EQ(Lines(first).size(), 1u + 39u);
      // From the second round on loaded.dat exists already, and a load without --replace would be
      // refused.
      Succeed({"load", "loaded.dat", "first.dump", "--replace"});
      // The second dump goes to standard output instead of a file, so Succeed can return it for
      // comparison.
      dump = {"dump", "loaded.dat", "--format", format};
      dump.insert(dump.end(), order.begin(), order.end());
      // Equality byte for byte covers the header and the order too: along an index that allows
      // duplicates, records with equal keys must come out in the same sequence after the load.
      EXPECT_EQ(Succeed(dump), first) << format << (order.empty() ? "" : " along an index");
    }
  }
  // Long records went whole; the collated index sorts through its table.
  const Json header = Json::parse(Lines(ReadText("first.dump")).front());
  // This reads the header left by the last round. The table must come back as the same 512 digits
  // that went into the description.
  EXPECT_EQ(header["indexes"][static_cast<size_t>(collated)]["collation"]["table"], Hex(UpperCaseTable()));
  // Record 3 is one of the two long ones, 156 + 150,000 bytes, and is compared whole with a fresh
  // build of it.
  const Outcome got = Corvane({"get", "loaded.dat", "--index", "0", "--key", "3", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(Json::parse(got.out)["hex"], Hex(EveryTypeRecord(3)));
  std::vector<std::string> collatedKeys;
  Succeed({"dump", "loaded.dat", "-o", "collated.dump", "--index", std::to_string(collated), "--format", "hex"});
  for (const std::string& line : Lines(ReadText("collated.dump"))) {
    // The header is the one line that begins with a brace; record lines in this format consist of
    // hexadecimal digits.
    if (line.front() == '{') continue;
    // Two digits stand for one byte, so the field at offset 144 begins at digit 288 and its 12
    // bytes take 24 digits. The letters are still in mixed case here.
    std::string upper = line.substr(kCollatedOffset * 2, 24);
    collatedKeys.push_back(upper);
  }
  ASSERT_EQ(collatedKeys.size(), 39u);
  std::vector<std::string> folded;
  for (const std::string& key : collatedKeys) {
    std::string letters;
    for (size_t i = 0; i < key.size(); i += 2) {
      // Turns two digits back into a byte and folds it, so "6b" is 107, a 'k', and becomes 'K'.
      // This repeats outside the program what the table does to the small letters.
      const char c = static_cast<char>(std::stoi(key.substr(i, 2), nullptr, 16));
      letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    folded.push_back(letters);
  }
  // Read from the back, a descending list must be ascending. Equal neighbours pass, so the check
  // does not depend on how ties are ordered.
  EXPECT_TRUE(std::is_sorted(folded.rbegin(), folded.rend())) << "descending, case folded by the table";
  // The 25 indexes are the 24 of the table and the collated one.
  EXPECT_EQ(Succeed({"verify", "loaded.dat"}), "loaded.dat: sound: 39 records, 25 indexes\n");
}

// Records of 61,440 bytes fill an engine buffer: no bulk request or reply
// holds one, so they go one by one both ways.
TEST_F(CorvaneTool, RecordsOfTheWidestFixedLengthGoWhole) {
  Json header = Json::parse(R"({"corvane_dump": 1, "record_length": 61440,
      "indexes": [{"segments": [{"offset": 0, "length": 4, "type": "Integer"}]}]})");
  std::string dump = header.dump() + "\n";
  for (int i = 0; i < 3; ++i) {
    // Each record is filled with its own letter and then gets its number as the key. A record cut
    // short, or mixed with its neighbour, would therefore show in the comparison.
    std::string record(61440, static_cast<char>('a' + i));
    std::memcpy(record.data(), &i, 4);
    dump += Hex(record) + "\n";
  }
  WriteText("wide.dump", dump);
  Succeed({"load", "wide.dat", "wide.dump"});
  const std::string again = Succeed({"dump", "wide.dat", "--format", "hex"});
  // The comparison starts at the first line break and so leaves out the headers: the one loaded
  // was written by hand, the other by the program. Each record line has 122,880 digits.
  EXPECT_EQ(again.substr(again.find('\n')), dump.substr(dump.find('\n'))) << "the records, whole";
  EXPECT_EQ(Succeed({"verify", "wide.dat"}), "wide.dat: sound: 3 records, 1 indexes\n");
}

TEST_F(CorvaneTool, LoadStopsAtARefusedRecordWithItsLineAndLeavesNothing) {
  MakeSmallFile("small.dat", 5);
  Succeed({"dump", "small.dat", "-o", "small.dump"});
  const std::vector<std::string> lines = Lines(ReadText("small.dump"));
  struct Case {
    const char* name;
    std::string extra;  // the record line added after the last one
    const char* expected;
  };
  // lines[2] is the second record, whose key is already taken in the unique index. "0102" is well
  // formed but gives 2 bytes where the file wants 24, and "0x" contains a character that is no
  // hexadecimal digit.
  const Case cases[] = {
      {"duplicate key", lines[2], "bad.dump: line 7: status 5 (Duplicate key value)"},
      {"wrong length", "{\"hex\":\"0102\"}", "bad.dump: line 7: status 22 (Data length error)"},
      {"malformed", "{\"hex\":\"0x\"}", "bad.dump: line 7: the record's bytes are not well formed"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteText("bad.dump", text + c.extra + "\n");
    // The names are taken after bad.dump is written and before the load runs, so any difference
    // afterwards comes from the load.
    const std::vector<std::string> before = Names();
    const Outcome run = Corvane({"load", "new.dat", "bad.dump"});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, std::string("corvane load: ") + c.expected + "\n") << c.name;
    EXPECT_EQ(Names(), before) << c.name << ": no file, no scratch file left";
  }
  // Without --replace an existing target is refused, even though this dump came from that very
  // file and would load.
  const Outcome exists = Corvane({"load", "small.dat", "small.dump"});
  EXPECT_EQ(exists.status, 1);
  EXPECT_EQ(exists.err, "corvane load: small.dat: give --replace to replace it: status 59 (File already exists)\n");
}

TEST_F(CorvaneTool, StatJsonDescribesTheFile) {
  MakeSmallFile("small.dat", 12);
  const Outcome run = Corvane({"stat", "small.dat", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json stat = Json::parse(run.out);
  EXPECT_EQ(stat["file"], "small.dat");
  EXPECT_EQ(stat["record_count"], 12);
  EXPECT_EQ(stat["owner_mode"], "None");
  // The size must be that of the file on disk at this moment, so nothing may write to it between
  // the run and this line.
  EXPECT_EQ(stat["size_bytes"].get<int64_t>(), static_cast<int64_t>(std::filesystem::file_size(Path("small.dat"))));
  const Json& definition = stat["definition"];
  EXPECT_EQ(definition["record_length"], 24);
  EXPECT_EQ(definition["variable_records"], "None");
  ASSERT_EQ(definition["indexes"].size(), 2u);
  EXPECT_EQ(definition["indexes"][0]["duplicates"], "Not Allowed");
  EXPECT_EQ(definition["indexes"][1]["duplicates"], "Allowed, Repeating");
  EXPECT_EQ(definition["indexes"][1]["segments"][0]["offset"], 4);
  EXPECT_EQ(definition["indexes"][1]["segments"][0]["length"], 16);
  EXPECT_EQ(definition["indexes"][1]["segments"][0]["type"], "ZString");
  // Twelve records share the five names name0 to name4, so the index has 12 entries but 5 distinct
  // keys.
  EXPECT_EQ(stat["index_statistics"][1]["distinct_keys"], 5);
  // The definition is a description: create takes it back.
  WriteText("again.json", definition.dump());
  // The definition goes from stat into create and back through stat. Only the definitions are
  // compared, because the new file has no records and its other figures differ.
  Succeed({"create", "again.dat", "again.json"});
  const Json again = Json::parse(Succeed({"stat", "again.dat", "--json"}));
  EXPECT_EQ(again["definition"], definition);
}

TEST_F(CorvaneTool, GetCountAndIndexChanges) {
  MakeSmallFile("small.dat", 12);
  EXPECT_EQ(Succeed({"count", "small.dat"}), "12\n");
  // Counting along an index counts its entries and not its distinct keys: 12, although there are
  // just 5 names.
  EXPECT_EQ(Succeed({"count", "small.dat", "--index", "1"}), "12\n");
  // Records 3 and 8 both have the name "name3"; the first of them is the one expected.
  const Json got = Json::parse(Succeed({"get", "small.dat", "--index", "1", "--key", "name3", "--json"}));
  EXPECT_EQ(got["hex"], Hex(SmallRecord(3)));
  // The key given in hexadecimal is the raw bytes of the integer, low byte first, so 08000000 is
  // 8.
  EXPECT_EQ(Json::parse(Succeed({"get", "small.dat", "--index", "0", "--key-hex", "08000000", "--json"}))["hex"],
            Hex(SmallRecord(8)));
  const Outcome missing = Corvane({"get", "small.dat", "--index", "0", "--key", "99"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "corvane get: small.dat: index 0: status 4 (Key value not found)\n");
  // The new index takes number 5 although 2 to 4 are unused, so numbers may have gaps. Its five
  // bytes cover the whole of a name such as "name3".
  WriteText("name.json", R"({"number": 5, "modifiable": false, "duplicates": "Allowed, Repeating",
                             "segments": [{"offset": 4, "length": 5, "type": "Char", "descending": true}]})");
  // The index is added to a file that already holds records, and the count that follows shows that
  // all 12 were entered in it.
  Succeed({"index", "add", "small.dat", "name.json"});
  EXPECT_EQ(Succeed({"count", "small.dat", "--index", "5"}), "12\n");
  Succeed({"index", "drop", "small.dat", "1"});
  const Outcome dropped = Corvane({"count", "small.dat", "--index", "1"});
  EXPECT_EQ(dropped.status, 1);
  EXPECT_EQ(dropped.err, "corvane count: small.dat: index 1: status 6 (Invalid index number)\n");
  // Dropping index 1 leaves numbers 0 and 5, hence two indexes.
  EXPECT_EQ(Succeed({"verify", "small.dat"}), "small.dat: sound: 12 records, 2 indexes\n");
}

TEST_F(CorvaneTool, UsageErrorsAndMissingFilesGiveOneLine) {
  MakeSmallFile("small.dat", 1);
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);  // never opened for writing: a blocking open would hang
  // A directory and a pipe stand in for paths that exist but are not ordinary files; both must be
  // refused with a message.
  std::filesystem::create_directory(Path("directory"));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* start;  // the line begins so
  };
  // Status 2 means that the command line itself is wrong, status 1 that a well-formed command
  // failed. small.dat.dump is the text MakeSmallFile loaded from, so it serves as a file that
  // exists but is no database.
  const Case cases[] = {
      {{}, 2, "corvane: A subcommand is required"},
      {{"frobnicate"}, 2, "corvane: \"frobnicate\" is not a command"},
      {{"stat"}, 2, "corvane stat: FILE is required"},
      {{"dump", "small.dat", "--format", "xml"}, 2, "corvane dump: --format: xml not in"},
      {{"get", "small.dat", "--index", "0"}, 2, "corvane get: --key or --key-hex is required"},
      {{"get", "small.dat", "--index", "0", "--key-hex", "zz"}, 2, "corvane get: --key-hex: not hexadecimal"},
      {{"get", "small.dat", "--index", "0", "--key", "1", "--key-hex", "01"},
       2,
       "corvane get: --key excludes --key-hex"},
      {{"index", "drop", "small.dat", "x"}, 2, "corvane index drop: N: Value x not in range 0 to 118"},
      {{"stat", "missing.dat"}, 1, "corvane stat: missing.dat: status 12 (File not found)"},
      {{"verify", "missing.dat"}, 1, "corvane verify: missing.dat: status 12 (File not found)"},
      {{"dump", "missing.dat"}, 1, "corvane dump: missing.dat: status 12 (File not found)"},
      {{"copy", "missing.dat", "copy.dat"}, 1, "corvane copy: missing.dat: status 12 (File not found)"},
      {{"load", "new.dat", "missing.dump"}, 1, "corvane load: missing.dump: cannot be read"},
      {{"create", "new.dat", "missing.json"}, 1, "corvane create: missing.json: cannot be read"},
      {{"stat", "small.dat.dump"}, 1, "corvane stat: small.dat.dump: status 30"},
      {{"verify", "pipe"}, 1, "corvane verify: pipe: status 30"},
      {{"salvage", "directory", "new.dat"}, 1, "corvane salvage: directory: status 30"},
      {{"copy", "small.dat.dump", "new.dat"}, 1, "corvane copy: small.dat.dump: status 30"},
  };
  for (const Case& c : cases) {
    const Outcome run = Corvane(c.args);
    // The first case has no arguments at all, so its label cannot come from args[0].
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
    // Exactly one line is expected, so neither a usage text nor a second message may follow the
    // error. The check is fatal: the cases after a failing one are not tried.
    ASSERT_EQ(Lines(run.err).size(), 1u) << what << ": " << run.err;
    // Searching backwards from position 0 can match at the start alone, so this tests for a prefix
    // and leaves the rest of the line open.
    EXPECT_EQ(run.err.rfind(c.start, 0), 0u) << what << ": " << run.err;
    EXPECT_EQ(run.out, "") << what;
  }
  for (const char* command : {"stat", "dump", "load", "verify", "copy", "salvage", "create", "get", "count"}) {
    // Asking for help is a success and the text goes to standard output, unlike the errors above.
    const Outcome help = Corvane({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("Example"), std::string::npos) << command;
  }
  const Outcome version = Corvane({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("library corvaneC 1."), std::string::npos) << version.out;
  EXPECT_NE(version.out.find("engine 1."), std::string::npos) << version.out;
}

TEST_F(CorvaneTool, DescriptionFaultsAreNamed) {
  // Each text has one fault. In the fourth the key starts at 8 and is 4 long, so it ends at 12 in
  // a record of 10 bytes. "[1, 2]" is valid JSON of the wrong kind, while "{" is not JSON at all.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"indexes": []})", "\"record_length\" is required"},
      {R"({"record_length": 10, "lenght": 3})", "unknown key \"lenght\""},
      {R"({"record_length": 10, "indexes": [{"segments": [{"offset": 0, "length": 4, "type": "Integr"}]}]})",
       "index 0, segment 0: \"Integr\" is not a type"},
      {R"({"record_length": 10, "indexes": [{"segments": [{"offset": 8, "length": 4, "type": "Integer"}]}]})",
       "index 0: status 27 (Invalid key position)"},
      {R"([1, 2])", "must be a JSON object"},
      {"{", "not a JSON document"},
  };
  for (const auto& [text, expected] : cases) {
    WriteText("d.json", text);
    const Outcome run = Corvane({"create", "d.dat", "d.json"});
    EXPECT_EQ(run.status, 1) << text;
    EXPECT_NE(run.err.find(expected), std::string::npos) << text << ": " << run.err;
    // A refused description must leave no file behind. The cases share one name, so a file left by
    // one would also get in the way of the next.
    EXPECT_FALSE(std::filesystem::exists(Path("d.dat"))) << text;
  }
}

// The next address a file gives out, set to `next` (below 256).
void SetNextAddress(MDB_txn* txn, uint8_t next) {
  // The address is kept in four bytes, low byte first. With a value below 256 the first byte
  // carries all of it and the others are zero.
  Put(txn, "meta", "next-address", std::string{static_cast<char>(next), 0, 0, 0});
}

std::vector<Damage> DamageKinds() {
  // Removes the entry of an index that points at `address`.
  auto eraseEntry = [](MDB_txn* txn, const char* database, uint32_t address) {
    // The caller knows the address but not the key, so the index is walked from its first entry
    // until a value equals the address.
    MDB_cursor* cursor = nullptr;
    ASSERT_EQ(mdb_cursor_open(txn, OpenDatabase(txn, database), &cursor), 0);
    const std::string wanted = AddressKey(address);
    MDB_val k, v;
    bool erased = false;
    // MDB_NEXT also steps through the duplicates of a key, so each entry of a repeated name is
    // reached. The walk ends at the match or when LMDB reports no further entry.
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0 && !erased;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      if (std::string(static_cast<char*>(v.mv_data), v.mv_size) == wanted) {
        // With flags 0 just the entry under the cursor goes. The other records with the same name
        // keep theirs, four to a name in a file of 20.
        ASSERT_EQ(mdb_cursor_del(cursor, 0), 0);
        erased = true;
      }
    }
    // The cursor is closed before the last check, which returns from the function when it fails.
    mdb_cursor_close(cursor);
    ASSERT_TRUE(erased);
  };
  // The cases assume a file of 20 small records in which address a holds SmallRecord(a - 1),
  // checked under the name small.dat. Address 8, for example, holds integer key 7 until a case
  // puts SmallRecord(1000) there, while the index still has the entry for 7.
  return {
      {"a record gone from under its index entries",
       [](MDB_txn* txn) { Erase(txn, "records", AddressKey(5)); },
       {"small.dat: index 0: an entry points at address 5, which holds no record",
        "small.dat: index 1: an entry points at address 5, which holds no record"}},
      {"an index entry gone",
       [=](MDB_txn* txn) { eraseEntry(txn, "index:1", 7); },
       {"small.dat: record 7 is missing from index 1"}},
      {"a record whose key changed under its entry",
       [](MDB_txn* txn) { Put(txn, "records", AddressKey(8), PlainEnvelope(8, SmallRecord(1000))); },
       {"small.dat: index 0: the entry of record 8 holds another key than the record gives",
        "small.dat: record 8 is missing from index 0"}},
      {"a second record with a key of the unique index",
       [](MDB_txn* txn) {
         // SmallRecord(2) is what address 3 holds, so the new record repeats its integer key. No
         // index is touched, which is why the record is also reported as missing from index 1.
         Put(txn, "records", AddressKey(21), PlainEnvelope(21, SmallRecord(2)));
         // Address 21 was the next one to be given out. Without this step the new record would
         // also lie at the next address, which is a kind of damage of its own.
         SetNextAddress(txn, 22);
       },
       {"small.dat: index 0 allows no duplicates, but record 3 and record 21 have the same key",
        "small.dat: record 21 is missing from index 1"}},
      {"a byte of a record changed under its checksum",
       [](MDB_txn* txn) {
         std::string bytes = Get(txn, "records", AddressKey(9));
         // The last byte lies outside both keys, so the index entries still fit the record and the
         // checksum alone can show the change.
         bytes.back() ^= 0x01;
         Put(txn, "records", AddressKey(9), bytes);
       },
       {"small.dat: record 9 is damaged: status 2 (Input/Output error)"}},
      {"a record's stored bytes under another address (the checksum is seeded with the address)",
       [](MDB_txn* txn) {
         // The stored bytes are copied as they are, checksum included, so they would be in order
         // at address 10.
         Put(txn, "records", AddressKey(21), Get(txn, "records", AddressKey(10)));
         SetNextAddress(txn, 22);
       },
       {"small.dat: record 21 is damaged: status 2 (Input/Output error)"}},
      {"a record stored bare, as formats 1 and 2 keep them",
       [](MDB_txn* txn) { Put(txn, "records", AddressKey(11), SmallRecord(10)); },
       {"small.dat: record 11 is damaged: status 2 (Input/Output error)"}},
      {"the file identifier gone",
       [](MDB_txn* txn) { Erase(txn, "meta", "identifier"); },
       {"small.dat: the file identifier is missing or not 16 bytes"}},
      {"the versions sub-database gone",
       [](MDB_txn* txn) { ASSERT_EQ(mdb_drop(txn, OpenDatabase(txn, "versions"), 1), 0); },
       {"small.dat: the versions sub-database is missing"}},
      {"a version kept for a record of a file that seals none",
       [](MDB_txn* txn) { Put(txn, "versions", AddressKey(3), std::string(8, '\x01')); },
       {"small.dat: versions: an entry for record 3, in a file whose records are not sealed"}},
      {"keys out of order",
       [](MDB_txn* txn) {
         // Written back with a comparator that reverses memcmp: LMDB keeps
         // them in the reverse of the order every reader expects.
         const MDB_dbi dbi = OpenDatabase(txn, "index:0");
         // The entries have to be read before the next step empties the sub-database.
         auto entries = Entries(txn, "index:0");
         // The last argument 0 empties the sub-database but keeps it and its handle; 1 would
         // delete it.
         ASSERT_EQ(mdb_drop(txn, dbi, 0), 0);
         // LMDB does not store a comparator in the file, so this order holds for the present
         // handle, and the program later reads the entries with its own. It meets record 20 first
         // and then 19 with a smaller key, which is the first entry out of order.
         mdb_set_compare(txn, dbi, [](const MDB_val* a, const MDB_val* b) {
           return -std::memcmp(a->mv_data, b->mv_data, std::min(a->mv_size, b->mv_size));
         });
         // The pairs are taken by non-const reference because MDB_val holds a plain void pointer
         // to the bytes.
         for (auto& [key, value] : entries) {
           MDB_val ek{key.size(), key.data()}, ev{value.size(), value.data()};
           ASSERT_EQ(mdb_put(txn, dbi, &ek, &ev, 0), 0);
         }
       },
       {"small.dat: index 0: the entry of record 19 is out of order"}},
      {"a definition that does not parse",
       [](MDB_txn* txn) { Put(txn, "meta", "definition", "not a definition"); },
       {"small.dat: the definition does not parse"}},
      {"an index sub-database gone",
       [](MDB_txn* txn) { ASSERT_EQ(mdb_drop(txn, OpenDatabase(txn, "index:1"), 1), 0); },
       {"small.dat: index 1: its sub-database is missing"}},
      {"a unique index whose sub-database holds duplicates",
       [](MDB_txn* txn) {
         // The sub-database is deleted and not just emptied: LMDB keeps its flags with it, so an
         // existing one could not be turned into one that takes duplicates.
         ASSERT_EQ(mdb_drop(txn, OpenDatabase(txn, "index:0"), 1), 0);
         MDB_dbi dbi = 0;
         ASSERT_EQ(mdb_dbi_open(txn, "index:0", MDB_CREATE | MDB_DUPSORT | MDB_DUPFIXED, &dbi), 0);
         // The MDB_val structures only point at these strings, so the strings must live until both
         // puts are done.
         std::string key = "same key", first = AddressKey(1), second = AddressKey(2);
         MDB_val k{key.size(), key.data()}, a{4, first.data()}, b{4, second.data()};
         ASSERT_EQ(mdb_put(txn, dbi, &k, &a, 0), 0);
         // A second put under the same key adds a second value because of MDB_DUPSORT; without
         // that flag it would replace the first.
         ASSERT_EQ(mdb_put(txn, dbi, &k, &b, 0), 0);
       },
       {"small.dat: index 0: its sub-database holds duplicates, the definition allows none"}},
      {"a record past the next address",
       [](MDB_txn* txn) { SetNextAddress(txn, 10); },
       {"small.dat: record 20 lies at or past the next record address 10"}},
  };
}

TEST_F(CorvaneTool, VerifyFindsEachKindOfDamage) {
  MakeSmallFile("sound.dat", 20);
  // The file must be sound before it is damaged, or the findings below could not be laid to the
  // changes.
  EXPECT_EQ(Succeed({"verify", "sound.dat"}), "sound.dat: sound: 20 records, 2 indexes\n");
  ExpectFound("sound.dat", "small.dat", DamageKinds());
}

// A sealed record opens only at its address, in its file, with the version
// the file keeps for it: each way of breaking that is a damaged record.
TEST_F(CorvaneTool, VerifyFindsAnEncryptedRecordThatDoesNotAuthenticate) {
  // Six records at addresses 1 to 6. They are stored plain at first and sealed when the owner is
  // set.
  MakeSmallFile("sealed.dat", 6);
  std::string firstVersion;  // record 4 as its insert sealed it
  {
    LibraryFile file(Path("sealed.dat"));
    // The handle goes out of scope before the file is read with LMDB directly in the next step.
    ASSERT_EQ(CorvaneFileSetOwner(file.get(), CORVANE_OWNER_MODE_ENCRYPTION_READ, "secret", "secret", 1), 0);
  }
  ReadWithLmdb(Path("sealed.dat"), [&](MDB_txn* txn) { firstVersion = Get(txn, "records", AddressKey(4)); });
  {
    LibraryFile file(Path("sealed.dat"), "secret");
    const int32_t key = 3;  // record 4
    char record[24];
    ASSERT_EQ(CorvaneFileRecordRetrieve(file.get(), CORVANE_COMPARISON_EQUAL, 0, &key, 4, record, sizeof record, 0),
              24);
    // The record is written back with the same contents, so its plain bytes do not change while
    // its version does. That makes the saved bytes a correctly sealed record that is merely out of
    // date.
    ASSERT_EQ(CorvaneFileRecordUpdate(file.get(), record, sizeof record), 0);  // version 2
  }
  // The run gets no owner name, so verify has to manage without one for a file in this owner mode.
  EXPECT_EQ(Succeed({"verify", "sealed.dat"}), "sealed.dat: sound: 6 records, 2 indexes\n");
  // The ciphertext begins behind the envelope's header and the nonce. Flipping a bit at this
  // offset plus 2 therefore changes sealed data and not the fields in front of it.
  constexpr size_t kCiphertext = engine::envelope::kSealedRecord + engine::kSealNonceBytes;
  // The findings name owned.dat, the name passed to ExpectFound below. For the changed identifier
  // the first and the last record are listed, as the damage reaches the whole file.
  const std::vector<Damage> damages = {
      {"a byte of the ciphertext flipped",
       [&](MDB_txn* txn) {
         std::string sealed = Get(txn, "records", AddressKey(4));
         sealed[kCiphertext + 2] ^= 0x01;
         Put(txn, "records", AddressKey(4), sealed);
       },
       {"owned.dat: record 4 is damaged: status 2 (Input/Output error)"}},
      {"put back as it was before its last write",
       [&](MDB_txn* txn) { Put(txn, "records", AddressKey(4), firstVersion); },
       {"owned.dat: record 4 is damaged: status 2 (Input/Output error)"}},
      {"sealed for another address",
       [&](MDB_txn* txn) { Put(txn, "records", AddressKey(4), Get(txn, "records", AddressKey(5))); },
       {"owned.dat: record 4 is damaged: status 2 (Input/Output error)"}},
      {"its kept version gone",
       [](MDB_txn* txn) { Erase(txn, "versions", AddressKey(4)); },
       {"owned.dat: record 4 is damaged: status 2 (Input/Output error)"}},
      {"another file identifier",
       [&](MDB_txn* txn) { Put(txn, "meta", "identifier", std::string(16, '\x55')); },
       {"owned.dat: record 1 is damaged: status 2 (Input/Output error)",
        "owned.dat: record 6 is damaged: status 2 (Input/Output error)"}},
      {"a version kept for an address without a record",
       [&](MDB_txn* txn) { Put(txn, "versions", AddressKey(40), std::string(8, '\x01')); },
       {"owned.dat: versions: an entry for address 40, which holds no record"}},
  };
  ExpectFound("sealed.dat", "owned.dat", damages);
}

TEST_F(CorvaneTool, OwnerNameComesFromTheEnvironmentOrTheTerminalAndIsNeverEchoed) {
  MakeSmallFile("owned.dat", 3);
  {
    LibraryFile file(Path("owned.dat"));
    // This mode refuses reading as well as writing without the name, which the first dump below
    // depends on.
    ASSERT_EQ(CorvaneFileSetOwner(file.get(), CORVANE_OWNER_MODE_ENCRYPTION_NO_READ, "secret", "secret", 1), 0);
  }
  const Outcome refused = Corvane({"dump", "owned.dat"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "corvane dump: owned.dat: the file needs its owner name (--owner or CORVANE_OWNER): "
            "status 51 (Invalid owner)\n");
  RunOptions environment;
  // The name travels in the environment of the one run that gets these options; runs without them
  // still have no name.
  environment.environment = {"CORVANE_OWNER=secret"};
  const Outcome dumped = Corvane({"dump", "owned.dat"}, environment);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  // The header and three records.
  EXPECT_EQ(Lines(dumped.out).size(), 4u);
  RunOptions terminal;
  // Here --owner is given without a value, so the program has to ask. The typed line answers the
  // question.
  terminal.terminal = true;
  terminal.typed = "secret\n";
  const Outcome asked = Corvane({"dump", "owned.dat", "--owner"}, terminal);
  EXPECT_EQ(asked.status, 0) << asked.err << asked.terminal;
  // Output equal to the earlier dump shows that the question went to the terminal and not into the
  // dump.
  EXPECT_EQ(asked.out, dumped.out);
  EXPECT_NE(asked.terminal.find("Owner name of owned.dat: "), std::string::npos) << asked.terminal;
  // The whole terminal text is searched, so an echo of the typed name would be found as well as a
  // message that repeats it.
  EXPECT_EQ(asked.terminal.find("secret"), std::string::npos) << "echoed: " << asked.terminal;
  const Outcome verified = Corvane({"verify", "owned.dat"}, environment);
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  // Salvage opens the records with the name and writes them into a file
  // without owner, and says so.
  const Outcome salvaged = Corvane({"salvage", "owned.dat", "open.dat"}, environment);
  EXPECT_EQ(salvaged.status, 0) << salvaged.err;
  EXPECT_NE(salvaged.out.find("open.dat: has no owner; set it again\n"), std::string::npos) << salvaged.out;
  // The salvaged file opens without a name and gives the same bytes, so a dump carries nothing of
  // the source's owner.
  EXPECT_EQ(Corvane({"dump", "open.dat"}).out, dumped.out);
  // A copy needs no owner name: it keeps the owner, and its records open
  // with the name.
  const Outcome copied = Corvane({"copy", "owned.dat", "copy.dat"});
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(Corvane({"dump", "copy.dat"}, environment).out, dumped.out);
  // The same copy without the name is refused, which shows that it kept its owner.
  EXPECT_EQ(Corvane({"dump", "copy.dat"}).status, 1);
  // An owned file is replaced only with its owner name, asked for before
  // anything is loaded; without it the file stays as it was.
  WriteText("owned.dump", dumped.out);
  const Outcome kept = Corvane({"load", "owned.dat", "owned.dump", "--replace"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err,
            "corvane load: owned.dat: the file needs its owner name (--owner or CORVANE_OWNER): "
            "status 51 (Invalid owner)\n");
  // The refused load must not have touched the file: it still opens with its name and gives the
  // same bytes.
  EXPECT_EQ(Corvane({"dump", "owned.dat"}, environment).out, dumped.out);
  const Outcome replaced = Corvane({"load", "owned.dat", "owned.dump", "--replace"}, environment);
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  // This dump is run without the name. It succeeds because the load made a new file from the dump,
  // and the dump has no owner in it.
  EXPECT_EQ(Corvane({"dump", "owned.dat"}).out, dumped.out) << "loaded without an owner";
}

// Formats 1 and 2 keep records bare, with no identifier and no versions:
// such a file verifies, copies and salvages as it is, and its damage is
// found in that form.
TEST_F(CorvaneTool, FilesOfAnOlderFormatVerifyCopyAndSalvage) {
  MakeSmallFile("sound.dat", 20);
  const std::string dumped = Succeed({"dump", "sound.dat"});
  for (const char format : {'\x01', '\x02'}) {
    SCOPED_TRACE(static_cast<int>(format));
    // Copy and salvage refuse a target that exists, so what the first round made is removed before
    // the second. The sound file and its two companions stay, since both rounds start from it.
    for (const std::string& name : Names()) {
      if (name != "sound.dat" && name != "sound.dat-lock" && name != "sound.dat-locks") {
        std::filesystem::remove(Path(name));
      }
    }
    std::filesystem::copy_file(Path("sound.dat"), Path("old.dat"));
    ChangeWithLmdb(Path("old.dat"), [format](MDB_txn* txn) {
      // Turns the copy into the older form step by step: each record loses its envelope, then the
      // identifier and the versions go, and the format number is set last. All of it happens in
      // one transaction.
      for (const auto& [key, stored] : Entries(txn, "records")) {
        // The record stands behind the envelope's header, so cutting off that many bytes leaves
        // the bare 24.
        Put(txn, "records", key, stored.substr(engine::envelope::kPlainRecord));
      }
      Erase(txn, "meta", "identifier");
      ASSERT_EQ(mdb_drop(txn, OpenDatabase(txn, "versions"), 1), 0);
      // Four bytes with the low byte first, so the format number is the first one.
      Put(txn, "meta", "format", std::string{format, 0, 0, 0});
    });
    EXPECT_EQ(Succeed({"verify", "old.dat"}), "old.dat: sound: 20 records, 2 indexes\n");
    // The dump must not depend on how a file stores its records.
    EXPECT_EQ(Succeed({"dump", "old.dat"}), dumped);
    Succeed({"copy", "old.dat", "copied.dat"});
    EXPECT_EQ(Succeed({"verify", "copied.dat"}), "copied.dat: sound: 20 records, 2 indexes\n");
    EXPECT_EQ(Succeed({"salvage", "old.dat", "rescued.dat"}),
              "old.dat: 20 of 20 records salvaged into rescued.dat, its indexes rebuilt\n");
    EXPECT_EQ(Succeed({"dump", "rescued.dat"}), dumped);
    // The identifier was erased from old.dat, so the one found here was made by the salvage.
    EXPECT_EQ(MetaKeys(Path("rescued.dat"), "identifier").size(), 1u) << "the salvaged file is of format 3";
    // The replacement is put in without an envelope, as this form requires. A bare record has no
    // checksum to fail, so the disagreement with the index is what gives it away.
    ExpectFound("old.dat", "small.dat",
                {{"a bare record whose key changed under its entry",
                  [](MDB_txn* txn) { Put(txn, "records", AddressKey(8), SmallRecord(1000)); },
                  {"small.dat: index 0: the entry of record 8 holds another key than the record gives",
                   "small.dat: record 8 is missing from index 0"}}});
  }
}

// A transaction of several files leaves undo records ("txn:" keys) in each
// of them, and its coordinator records its outcome ("committed:"), until
// later commits clean them up: neither is damage.
TEST_F(CorvaneTool, UndoRecordsOfATransactionOfSeveralFilesAreNoFinding) {
  MakeSmallFile("a.dat", 5);
  MakeSmallFile("b.dat", 5);
  {
    CorvaneClient* client = nullptr;
    ASSERT_EQ(CorvaneClientAllocate(&client, 1, 8), 0);
    // One client opens both files, so the single transaction below covers them together.
    CorvaneFile* files[2] = {};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(CorvaneClientFileOpen(client, &files[i], Path(i == 0 ? "a.dat" : "b.dat").c_str(), nullptr,
                                      CORVANE_OPEN_MODE_NORMAL, CORVANE_LOCATION_MODE_DEFAULT),
                0);
    }
    ASSERT_EQ(CorvaneClientTransactionBegin(client, CORVANE_TRANSACTION_MODE_EXCLUSIVE, CORVANE_LOCK_MODE_NONE), 0);
    // Key 100 is free in both files, whose keys run from 0 to 4. The temporary string lives until
    // the end of the whole statement, long enough for the call to read it.
    for (CorvaneFile* file : files) ASSERT_EQ(CorvaneFileRecordCreate(file, SmallRecord(100).data(), 24), 0);
    ASSERT_EQ(CorvaneClientTransactionEnd(client), 0);
    // Files first, then the client they belong to; after that the test reads the files with LMDB
    // and runs the program on them.
    for (CorvaneFile* file : files) CorvaneClientFileClose(client, file);
    CorvaneClientFree(client);
  }
  // Checked first, because without an undo record in each file the sound verdicts below would
  // prove nothing.
  ASSERT_EQ(MetaKeys(Path("a.dat"), "txn:").size(), 1u);
  ASSERT_EQ(MetaKeys(Path("b.dat"), "txn:").size(), 1u);
  EXPECT_EQ(Succeed({"verify", "a.dat"}), "a.dat: sound: 6 records, 2 indexes\n");
  // The copy's first open keeps the transaction and drops its undo record,
  // leaving the originals' records to their own recovery.
  Succeed({"copy", "b.dat", "copy.dat"});
  EXPECT_EQ(MetaKeys(Path("copy.dat"), "txn:").size(), 0u);
  // The original still has its undo record, so making and opening the copy changed nothing in it.
  EXPECT_EQ(MetaKeys(Path("b.dat"), "txn:").size(), 1u);
  for (const char* name : {"a.dat", "b.dat", "copy.dat"}) {
    EXPECT_EQ(Succeed({"verify", name}), std::string(name) + ": sound: 6 records, 2 indexes\n");
  }
  EXPECT_EQ(Succeed({"salvage", "b.dat", "rescued.dat"}),
            "b.dat: 6 of 6 records salvaged into rescued.dat, its indexes rebuilt\n");
  // The record written by the transaction has to be in both dumps: the salvage may not drop it
  // because of the undo record.
  EXPECT_EQ(Succeed({"dump", "rescued.dat"}), Succeed({"dump", "b.dat"}));
}

TEST_F(CorvaneTool, ProgressShowsOnATerminalOnly) {
  MakeSmallFile("many.dat", 6000);
  const Outcome plain = Corvane({"dump", "many.dat", "-o", "a.dump"});
  EXPECT_EQ(plain.status, 0);
  // Without a terminal no progress may appear, so that standard error stays free for messages.
  EXPECT_EQ(plain.err, "");
  RunOptions terminal;
  terminal.terminal = true;
  const Outcome shown = Corvane({"verify", "many.dat"}, terminal);
  EXPECT_EQ(shown.status, 0) << shown.terminal;
  EXPECT_NE(shown.terminal.find("verify: "), std::string::npos) << shown.terminal;
  // The progress line gives a rate; its figures vary from run to run, so just the unit is looked
  // for.
  EXPECT_NE(shown.terminal.find("/s"), std::string::npos) << shown.terminal;
  const Outcome quiet = Corvane({"verify", "many.dat", "--quiet"}, terminal);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.terminal, "");
}

// The pages of a compact copy are all in use: each one damaged must give
// findings (or a refusal), never a signal, never a sound verdict. Salvage of
// such a copy keeps what can be read, its result verifies, and a damaged
// leaf of the records costs only the records on it.
TEST_F(CorvaneTool, DamagedPagesAreFoundAndSalvagedWithoutACrash) {
  constexpr int kRecords = 1500;
  MakeSmallFile("sound.dat", kRecords);
  Succeed({"copy", "sound.dat", "compact.dat", "--compact"});
  // The pages in use, not the zeros written ahead of them.
  const uint64_t size = PagesInUse(Path("compact.dat"));
  constexpr size_t kPage = 4096;
  // Guards the loop below: with very few pages there would hardly be leaves of the records to
  // damage.
  ASSERT_GT(size / kPage, 10u);
  // A leaf of 4,096 bytes holds 88 records of 24 bytes in their 32-byte
  // envelopes under 4-byte keys.
  constexpr int kRecordsPerLeaf = 88;
  int leavesLost = 0;  // salvages that lost the records of one leaf, and no more
  // Pages 0 and 1 are LMDB's two meta pages, so the damage starts at page 2.
  for (size_t page = 2; page < size / kPage; ++page) {
    // A page zeroed whole, and a page whose header stands with its
    // contents replaced.
    for (const auto& [from, fill] : {std::pair<size_t, char>{0, '\0'}, {64, '\xA5'}}) {
      const std::string name = "damaged.dat";
      std::filesystem::remove(Path(name));
      std::filesystem::remove(Path(name + "-lock"));
      std::filesystem::copy_file(Path("compact.dat"), Path(name));
      {
        // Opening for both reading and writing keeps the contents; writing alone would cut the
        // file to nothing. The block ends before the program runs, so the bytes are written out by
        // then.
        std::fstream file(Path(name), std::ios::in | std::ios::out | std::ios::binary);
        // For page 3 and an offset of 64 this is 3 * 4096 + 64 = 12,352. The bytes written end
        // exactly with the page.
        file.seekp(static_cast<std::streamoff>(page * kPage + from));
        const std::string bytes(kPage - from, fill);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
      const std::string what = "page " + std::to_string(page) + " from " + std::to_string(from);
      const Outcome run = Corvane({"verify", name, "--quiet"});
      // A crash shows as a signal and is checked apart from the status, as a reader trusting a
      // damaged page could run outside the file.
      EXPECT_EQ(run.signal, 0) << what;
      EXPECT_EQ(run.status, 1) << what << ":\n" << run.out << run.err;
      // Salvage is tried on the zeroed pages alone.
      if (from != 0) continue;
      const Outcome rescue = Corvane({"salvage", name, "rescued.dat", "--quiet"});
      EXPECT_EQ(rescue.signal, 0) << what;
      // Status 0 and 1 are both accepted, since a lost page may or may not cost records.
      EXPECT_LE(rescue.status, 1) << what << ": " << rescue.err;
      // A refused salvage may leave no file, and then there is nothing to verify or remove.
      if (!std::filesystem::exists(Path("rescued.dat"))) continue;
      const Outcome check = Corvane({"verify", "rescued.dat"});
      EXPECT_EQ(check.status, 0) << what << ": " << check.out;
      // The number begins behind the name, a colon and a space, and std::stoi stops at the first
      // character that is no digit: "damaged.dat: 1412 of 1500 records" gives 1412. The last line
      // is used because others may come before it.
      const int kept =
          std::stoi(Lines(rescue.out).back().substr(name.size() + 2));  // "NAME: N [of M] records salvaged ..."
      // Counts the rescues that kept from 1,412 to 1,499 records, which is a loss of at least one
      // and at most a full leaf of 88.
      if (kept < kRecords && kept >= kRecords - kRecordsPerLeaf) ++leavesLost;
      // The next salvage writes to the same name and would be refused if the file were still
      // there.
      for (const char* companion : {"rescued.dat", "rescued.dat-lock", "rescued.dat-locks"}) {
        std::filesystem::remove(Path(companion));
      }
    }
  }
  // Not every page is a leaf of the records, so one such case is enough. A salvage that stopped at
  // the first bad leaf would mostly lose far more than 88 records.
  EXPECT_GT(leavesLost, 0) << "a damaged leaf of the records must not cost the records after it";
}

// A file is cut short when it ends before the pages its meta pages claim;
// the zeros the engine writes ahead of them may go without harm.
TEST_F(CorvaneTool, VerifyFindsAFileCutShortWithoutACrash) {
  MakeSmallFile("sound.dat", 1500);
  const uint64_t size = std::filesystem::file_size(Path("sound.dat"));
  const uint64_t used = PagesInUse(Path("sound.dat"));
  // There must be more than one page of zeros, or the cut at used + 4096 below would not shorten
  // the file.
  ASSERT_LT(used + 4096, size) << "zeros ahead of the pages in use";
  struct Cut {
    // The size the copy is cut to, in bytes.
    uint64_t length;
    bool sound;
  };
  // The limit lies exactly at the end of the pages in use: one byte less is damage, that very
  // length is sound. The cut at 8191 is one byte short of two pages of 4,096, so not even both
  // meta pages are whole.
  for (const Cut cut : {Cut{used - 1, false}, Cut{used - 4096, false}, Cut{used / 2, false}, Cut{8191, false},
                        Cut{used, true}, Cut{used + 4096, true}, Cut{size - 1, true}}) {
    SCOPED_TRACE(cut.length);
    std::filesystem::remove(Path("short.dat"));
    std::filesystem::remove(Path("short.dat-lock"));
    std::filesystem::copy_file(Path("sound.dat"), Path("short.dat"));
    std::filesystem::resize_file(Path("short.dat"), cut.length);
    const Outcome run = Corvane({"verify", "short.dat"});
    EXPECT_EQ(run.signal, 0);
    if (cut.sound) {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(run.out, "short.dat: sound: 1500 records, 2 indexes\n");
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The full message is asked for only where both meta pages are still complete, because the
    // size it compares with comes from them. For 8191 bytes, status 1 without a signal is enough.
    if (cut.length > 8192) {
      EXPECT_NE(run.out.find("short.dat: the file has " + std::to_string(cut.length) + " bytes, its pages take " +
                             std::to_string(used) + ": it was cut short\n"),
                std::string::npos)
          << run.out;
    }
  }
}

TEST_F(CorvaneTool, SalvageOfASoundFileKeepsEveryRecord) {
  MakeSmallFile("sound.dat", 50);
  const Outcome run = Corvane({"salvage", "sound.dat", "rescued.dat"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "sound.dat: 50 of 50 records salvaged into rescued.dat, its indexes rebuilt\n");
  EXPECT_EQ(Succeed({"dump", "rescued.dat"}), Succeed({"dump", "sound.dat"}));
  // A second run must not write over the result of the first.
  const Outcome again = Corvane({"salvage", "sound.dat", "rescued.dat"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "corvane salvage: rescued.dat: status 59 (File already exists)\n");
}

TEST_F(CorvaneTool, CopyWhileAnotherProcessWritesOpensAndVerifies) {
  MakeSmallFile("busy.dat", 2000);
  // The pipe keeps the parent from copying before the writer has the file open.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(ready[0]);
    // The child makes its own client after the fork, so no open database is carried over from the
    // parent.
    CorvaneClient* client = nullptr;
    CorvaneFile* file = nullptr;
    CorvaneClientAllocate(&client, 1, 9);
    // Each step that fails has its own exit code, from 2 to 5. The child leaves through _exit, so
    // it never returns into the test program and runs the remaining tests a second time.
    if (CorvaneClientFileOpen(client, &file, Path("busy.dat").c_str(), nullptr, CORVANE_OPEN_MODE_NORMAL,
                              CORVANE_LOCATION_MODE_DEFAULT) != 0) {
      ::_exit(2);
    }
    if (::write(ready[1], "x", 1) != 1) ::_exit(3);
    // 500 transactions of four records each. The keys run from 100,000 to 101,999 and so cannot
    // meet the 0 to 1,999 already in the file.
    for (int i = 0; i < 2000; i += 4) {
      CorvaneClientTransactionBegin(client, CORVANE_TRANSACTION_MODE_EXCLUSIVE, CORVANE_LOCK_MODE_NONE);
      for (int k = 0; k < 4; ++k) {
        const std::string record = SmallRecord(100000 + i + k);
        if (CorvaneFileRecordCreate(file, record.data(), 24) != 0) ::_exit(4);
      }
      if (CorvaneClientTransactionEnd(client) != 0) ::_exit(5);
    }
    CorvaneClientFileClose(client, file);
    CorvaneClientFree(client);
    ::_exit(0);
  }
  ::close(ready[1]);
  char started = 0;
  // Waits for the byte. The parent has closed its own write end, so if the child ends before it
  // writes, the read returns 0 and the test fails instead of waiting for ever.
  ASSERT_EQ(::read(ready[0], &started, 1), 1);
  ::close(ready[0]);
  Succeed({"copy", "busy.dat", "plain.dat"});
  Succeed({"copy", "busy.dat", "compact.dat", "--compact"});
  int status = 0;
  // The child is collected before the copies are examined, and its exit code shows whether any of
  // its writes was refused while the copies were made.
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const char* copy : {"plain.dat", "compact.dat"}) {
    const Outcome verified = Corvane({"verify", copy});
    EXPECT_EQ(verified.status, 0) << copy << ": " << verified.out;
    const int64_t records = std::stoll(Succeed({"count", copy}));
    // The limits allow for a copy made before the first transaction or after the last, since the
    // timing of the two processes is open.
    EXPECT_GE(records, 2000) << copy;
    EXPECT_LE(records, 4000) << copy;
    // The file starts with 2,000 records and grows by four at a time, so a count such as 2,402
    // would mean that a transaction was copied in part.
    EXPECT_EQ(records % 4, 0) << copy << ": a copy holds whole transactions";
  }
  const Outcome exists = Corvane({"copy", "busy.dat", "plain.dat"});
  EXPECT_EQ(exists.status, 1);
  EXPECT_EQ(exists.err, "corvane copy: plain.dat: status 59 (File already exists)\n");
}

}  // namespace
}  // namespace corvane::tool_test
