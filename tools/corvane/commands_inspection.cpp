// stat, get and count: what a user looks up at a prompt.
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>

#include "commands.h"
#include "record_access.h"
#include "text_codec.h"

namespace corvane::tool {

namespace {

// Answers questions about one data file, which it opens read-only: its definition and figures, the
// record with a given key, or a count. For stat, the definition is built once as JSON, and both
// the text and the JSON output are made from it. For get, the option's text becomes key bytes laid
// out by the index's segments, and the record found is printed as hexadecimal rows or as JSON. A
// count comes from the file's information, or from a walk along an index when one is named.
constexpr size_t kDumpRowBytes = 16;

struct StatOptions {
  std::string path;
  bool json = false;
  CommonOptions common;
};

// By the time RunGet sees this, exactly one of text and hex is set: the parser refuses both
// together and the callback refuses neither. BuildKey relies on it when it dereferences them.
struct GetOptions {
  std::string path;
  int32_t index = 0;
  std::optional<std::string> text;
  std::optional<std::string> hex;
  bool json = false;
  CommonOptions common;
};

struct CountOptions {
  std::string path;
  // Optional because 0 is a real index number; unset means the records of the file are counted
  // without an index.
  std::optional<int32_t> index;
  CommonOptions common;
};

// Gives -1 when the file cannot be examined, and both forms of the output show that number as it
// is.
int64_t SizeOnDisk(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Apart from the members tested with contains, the definition must have every key read here:
// operator[] on a const JSON object is undefined for a missing key. The distinct-key figures are
// not in the definition, so they are fetched from the information by index number.
void PrintStatText(const std::string& path, const Json& definition, const Information& information, int64_t records,
                   const char* owner) {
  std::printf("file                  %s\n", path.c_str());
  std::printf("size                  %lld bytes\n", static_cast<long long>(SizeOnDisk(path)));
  std::printf("records               %lld\n", static_cast<long long>(records));
  const bool variable = definition["variable_records"] != "None";
  std::printf("record length         %d bytes%s\n", definition["record_length"].get<int>(),
              variable ? " and more (variable length)" : " (fixed)");
  std::printf("variable records      %s\n", definition["variable_records"].get<std::string>().c_str());
  // dump() prints whatever JSON type the page size has, where get with a fixed type would throw on
  // another one; a string would show its quotes.
  std::printf("page size             %s\n", definition["page_size"].dump().c_str());
  std::printf("file version          %s\n", definition["file_version"].get<std::string>().c_str());
  std::printf("free space threshold  %s\n", definition["free_space_threshold"].get<std::string>().c_str());
  std::printf("record compression    %s\n", definition["record_compression"].get<std::string>().c_str());
  std::printf("system data           %s\n", definition["system_data"].get<std::string>().c_str());
  std::printf("key only              %s\n", YesNo(definition["key_only"].get<bool>()));
  std::printf("balanced indexes      %s\n", YesNo(definition["balanced_indexes"].get<bool>()));
  std::printf("page compression      %s\n", YesNo(definition["page_compression"].get<bool>()));
  std::printf("owner                 %s\n", owner);
  std::printf("indexes               %zu\n", definition["indexes"].size());
  for (const Json& index : definition["indexes"]) {
    const int number = index["number"].get<int>();
    const auto segments = information.IndexSegments(number, path);
    std::printf("index %d: duplicates %s, %s, %lld distinct keys", number,
                index["duplicates"].get<std::string>().c_str(),
                index["modifiable"].get<bool>() ? "modifiable" : "not modifiable",
                static_cast<long long>(segments.front().uniqueKeys));
    if (index.contains("collation")) {
      const Json& collation = index["collation"];
      std::printf(", collation %s", collation["mode"].get<std::string>().c_str());
      if (collation.contains("name")) std::printf(" \"%s\"", collation["name"].get<std::string>().c_str());
      if (collation.contains("number")) std::printf(" %d", collation["number"].get<int>());
    }
    std::printf("\n");
    int n = 0;
    for (const Json& segment : index["segments"]) {
      const std::string type = segment["type"];
      std::printf("  segment %d: offset %d, length %d, %s, %s, null keys %s, null value %d\n", n++,
                  segment["offset"].get<int>(), segment["length"].get<int>(), type.c_str(),
                  segment["descending"].get<bool>() ? "descending" : "ascending",
                  segment["null_keys"].get<std::string>().c_str(), segment["null_value"].get<int>());
    }
  }
}

void RunStat(const StatOptions& options) {
  const CollationTables tables = FetchCollationTables(options.path);
  Client client;
  OpenFile file(client, options.path, CORVANE_OPEN_MODE_READ_ONLY, options.common);
  Information information(file);
  const Json definition = DescribeDefinition(information, tables, options.path);
  const int64_t records = CorvaneFileInformationGetRecordCount(information.get());
  const char* owner = CorvaneOwnerModeToString(CorvaneFileInformationGetOwnerMode(information.get()));
  if (!options.json) {
    PrintStatText(options.path, definition, information, records, owner);
    return;
  }
  // The figures stay outside the definition, in a list of their own; the index number links an
  // entry to its index there.
  Json statistics = Json::array();
  for (const Json& index : definition["indexes"]) {
    const int number = index["number"].get<int>();
    statistics.push_back(
        {{"number", number}, {"distinct_keys", information.IndexSegments(number, options.path).front().uniqueKeys}});
  }
  Json document;
  document["file"] = options.path;
  document["size_bytes"] = SizeOnDisk(options.path);
  document["record_count"] = records;
  document["owner_mode"] = owner;
  document["definition"] = definition;
  document["index_statistics"] = statistics;
  std::cout << document.dump(2) << "\n";
}

// Types whose key BuildKey reads as a decimal number. Of the three, INTEGER alone is parsed as
// signed, so a minus sign is refused for the other two.
bool IsWholeNumberType(CorvaneDataType type) {
  return type == CORVANE_DATA_TYPE_INTEGER || type == CORVANE_DATA_TYPE_UNSIGNED_BINARY ||
         type == CORVANE_DATA_TYPE_AUTOINCREMENT;
}

// The key buffer for a look-up: hexadecimal bytes as given, a decimal
// number for a key of one whole-number segment, else the text's bytes; what
// is given is padded with zero bytes to the key's length.
std::string BuildKey(const GetOptions& options, const std::vector<Information::Segment>& segments) {
  // The key spans all segments of the index: with one of 16 bytes and one of 4, length is 20.
  size_t length = 0;
  for (const Information::Segment& segment : segments) length += static_cast<size_t>(segment.length);
  std::string key;
  const Information::Segment& only = segments.front();
  if (options.hex) {
    key = *FromHex(*options.hex);  // checked when the option was parsed
  } else if (segments.size() == 1 && IsWholeNumberType(only.type) && only.length <= 8) {
    const std::string& text = *options.text;
    const bool isSigned = only.type == CORVANE_DATA_TYPE_INTEGER;
    int64_t value = 0;
    uint64_t unsignedValue = 0;
    const char* end = text.data() + text.size();
    const auto parsed =
        isSigned ? std::from_chars(text.data(), end, value) : std::from_chars(text.data(), end, unsignedValue);
    // The error code catches empty text and values beyond 64 bits; the end pointer catches
    // trailing characters, as in "7x", where parsing stops after the 7. A leading plus sign is
    // refused too.
    if (parsed.ec != std::errc() || parsed.ptr != end) {
      Fail(options.path, CORVANE_STATUS_INVALID_OPTION,
           "index " + std::to_string(options.index) + " takes a whole number as its key");
    }
    const uint64_t bits = isSigned ? static_cast<uint64_t>(value) : unsignedValue;
    // Lowest byte first, and negative numbers in two's complement: in a 4-byte segment 300 becomes
    // 2c 01 00 00 and -2 becomes fe ff ff ff.
    for (int32_t i = 0; i < only.length; ++i) key.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  } else {
    key = *options.text;
  }
  // Must come before the resize, which would silently cut a longer key and look up a different
  // one. A shorter key is filled up: "Ada" for a 20-byte key is followed by 17 zero bytes.
  if (key.size() > length) {
    Fail(options.path, CORVANE_STATUS_INVALID_OPTION,
         "the key has " + std::to_string(key.size()) + " bytes, index " + std::to_string(options.index) + " keys " +
             std::to_string(length));
  }
  key.resize(length, '\0');
  return key;
}

// Prints offset, bytes and text, 16 bytes to a row. A record of 20 bytes gives rows 00000000 and
// 00000010, the second with 4 bytes and 12 blanks; an empty record prints no row.
void PrintRecordRows(const std::string& record) {
  for (size_t row = 0; row < record.size(); row += kDumpRowBytes) {
    std::printf("%08zx ", row);
    std::string shown;
    for (size_t i = row; i < row + kDumpRowBytes; ++i) {
      if (i == row + kDumpRowBytes / 2) std::printf(" ");
      if (i < record.size()) {
        // Where char is signed, a byte from 0x80 up would otherwise be negative and print as
        // ffffff80 instead of 80.
        const auto byte = static_cast<unsigned char>(record[i]);
        std::printf(" %02x", byte);
        shown.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
      } else {
        // As wide as a printed byte, so that the text column of a short last row lines up with the
        // rows above.
        std::printf("   ");
      }
    }
    std::printf("  |%s|\n", shown.c_str());
  }
}

void RunGet(const GetOptions& options) {
  Client client;
  OpenFile file(client, options.path, CORVANE_OPEN_MODE_READ_ONLY, options.common);
  std::string key;
  {
    // The information is needed just for the segments and is released at the end of this block,
    // before the look-up; the key is declared outside to outlive it.
    Information information(file);
    key = BuildKey(options, information.IndexSegments(options.index, options.path));
  }
  std::string record(kRecordBuffer, '\0');
  const int32_t length = CorvaneFileRecordRetrieve(file.get(), CORVANE_COMPARISON_EQUAL, options.index, key.data(),
                                                   static_cast<int32_t>(key.size()), record.data(), kRecordBuffer, 0);
  // Read right after the retrieve, since it is the status of the file's last operation and a later
  // call may replace it.
  const int32_t status = CorvaneFileGetLastStatusCode(file.get());
  if (length < 0) file.Check(status, "index " + std::to_string(options.index));
  // With a length that is not negative, this status means that the record was found but did not
  // fit the buffer, so it is read again in full. Otherwise the buffer is cut to the bytes
  // received.
  if (status == CORVANE_STATUS_DATA_LENGTH_ERROR) {
    record = ReadWholeRecord(file);
  } else {
    record.resize(static_cast<size_t>(length));
  }
  const int64_t address = CorvaneFileGetCursorPosition(file.get());
  if (options.json) {
    Json document;
    document["address"] = address;
    document["length"] = record.size();
    document["hex"] = ToHex(record.data(), record.size());
    std::cout << document.dump() << "\n";
    return;
  }
  std::printf("record %lld, %zu bytes\n", static_cast<long long>(address), record.size());
  PrintRecordRows(record);
}

void RunCount(const CountOptions& options) {
  Client client;
  OpenFile file(client, options.path, CORVANE_OPEN_MODE_READ_ONLY, options.common);
  // Without an index the stored record count is enough, and no record is read.
  if (!options.index) {
    Information information(file);
    std::printf("%lld\n", static_cast<long long>(CorvaneFileInformationGetRecordCount(information.get())));
    return;
  }
  {
    Information information(file);
    information.IndexSegments(*options.index, options.path);  // 6 for no such index
  }
  // The records themselves are ignored; the walk's return value is the count, so the time taken
  // grows with the index.
  const uint64_t count = WalkRecords(file, *options.index, false, [](std::string_view) {});
  std::printf("%llu\n", static_cast<unsigned long long>(count));
}

}  // namespace

void AddInspectionCommands(CLI::App& app, Context& context) {
  // As the parser holds references into this struct, the callback shares its ownership; the same
  // goes for the two commands below.
  auto stat = std::make_shared<StatOptions>();
  CLI::App* statCommand =
      app.add_subcommand("stat", "Show a file's definition, indexes, record count, owner mode and size");
  statCommand->add_option("FILE", stat->path, "The data file")->required();
  statCommand->add_flag("--json", stat->json, "One JSON document instead of text");
  AddCommonOptions(statCommand, stat->common, false);
  statCommand->footer("Example:\n  corvane stat people.dat --json");
  statCommand->callback([stat, &context] {
    context.command = "stat";
    RunStat(*stat);
  });

  auto get = std::make_shared<GetOptions>();
  CLI::App* getCommand = app.add_subcommand("get", "Show the record that has a key");
  getCommand->add_option("FILE", get->path, "The data file")->required();
  // Required although the member starts at 0, so an index left out is an error and not a search of
  // index 0.
  getCommand->add_option("--index", get->index, "The index searched (from 0)")->required()->check(CLI::Range(0, 118));
  CLI::Option* text = getCommand->add_option("--key", get->text,
                                             "The key: a whole number for an index of one integer segment, else text; "
                                             "padded with zero bytes to the key's length");
  CLI::Option* hex =
      getCommand->add_option("--key-hex", get->hex, "The key's bytes in hexadecimal")
          ->check(CLI::Validator(
              [](std::string& value) { return FromHex(value) ? std::string() : "not hexadecimal bytes"; }, "HEX"));
  text->excludes(hex);
  getCommand->add_flag("--json", get->json, "The record as JSON: address, length and hex bytes");
  AddCommonOptions(getCommand, get->common, false);
  getCommand->footer(
      "Examples:\n  corvane get people.dat --index 0 --key Ada\n"
      "  corvane get people.dat --index 1 --key 7 --json");
  getCommand->callback([get, &context] {
    context.command = "get";
    // Neither option can be marked as required, since either one will do, so the case of both
    // missing is caught here, before the file is opened.
    if (!get->text && !get->hex) throw CLI::RequiredError("--key or --key-hex");
    RunGet(*get);
  });

  auto count = std::make_shared<CountOptions>();
  CLI::App* countCommand = app.add_subcommand("count", "Count the records, or the entries of an index");
  countCommand->add_option("FILE", count->path, "The data file")->required();
  countCommand->add_option("--index", count->index, "Count along this index (records with null keys are not in it)")
      ->check(CLI::Range(0, 118));
  AddCommonOptions(countCommand, count->common, false);
  countCommand->footer("Example:\n  corvane count people.dat --index 1");
  countCommand->callback([count, &context] {
    context.command = "count";
    RunCount(*count);
  });
}

}  // namespace corvane::tool
