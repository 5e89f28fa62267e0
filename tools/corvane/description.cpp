// Definitions as JSON, both ways, through the library's attributes and
// information objects.
#include "description.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>

#include "text_codec.h"

namespace corvane::tool {

namespace {

constexpr size_t kCollationNameLength = 8;
constexpr size_t kCollationTableLength = 256;

// An enumeration of the library: its values run from 0 to count - 1 and its
// texts come from the library's text function.
struct Enumeration {
  // Gives the library's text for a value. Choice compares against it when reading, and lists these
  // texts when it refuses a value.
  const char* (*text)(int32_t);
  int32_t count;
};

// Each count is the last constant of its enumeration plus one. A value the library adds beyond
// that constant is not found by Choice until the constant named here is changed.
constexpr Enumeration kDataTypes{CorvaneDataTypeToString, CORVANE_DATA_TYPE_LEGACY_BINARY + 1};
constexpr Enumeration kDuplicateModes{CorvaneDuplicateModeToString, CORVANE_DUPLICATE_MODE_ALLOWED_REPEATING + 1};
constexpr Enumeration kNullKeyModes{CorvaneNullKeyModeToString, CORVANE_NULL_KEY_MODE_NONE + 1};
constexpr Enumeration kACSModes{CorvaneACSModeToString, CORVANE_ACS_MODE_DEFAULT + 1};
constexpr Enumeration kPageSizes{CorvanePageSizeToString, CORVANE_PAGE_SIZE_DEFAULT + 1};
constexpr Enumeration kFileVersions{CorvaneFileVersionToString, CORVANE_FILE_VERSION_DEFAULT + 1};
constexpr Enumeration kFreeSpaceThresholds{CorvaneFreeSpaceThresholdToString, CORVANE_FREE_SPACE_THRESHOLD_DEFAULT + 1};
constexpr Enumeration kRecordCompressionModes{CorvaneRecordCompressionModeToString,
                                              CORVANE_RECORD_COMPRESSION_MODE_RUN_LENGTH_ENCODING + 1};
constexpr Enumeration kSystemDataModes{CorvaneSystemDataModeToString, CORVANE_SYSTEM_DATA_MODE_DEFAULT + 1};
constexpr Enumeration kVariableRecordModes{CorvaneVariableLengthRecordsModeToString,
                                           CORVANE_VARIABLE_LENGTH_RECORDS_MODE_VARIABLE_ALLOCATION_TAILS + 1};

// Reduces a text to its lower case letters and digits, so that spelling differences in case,
// spaces and punctuation do not matter: "Run-Length", "run_length" and "RUN LENGTH" all become
// "runlength".
std::string Folded(const std::string& text) {
  std::string folded;
  for (unsigned char c : text) {
    if (std::isalnum(c)) folded.push_back(static_cast<char>(std::tolower(c)));
  }
  return folded;
}

// Reads one description, naming the place of every fault.
class Reader {
 public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  // An empty place means the fault belongs to the description as a whole, and the message then has
  // no prefix. Otherwise it reads like "index 0, segment 2: ...", after the name of the source.
  [[noreturn]] void Refuse(const std::string& where, const std::string& what) const {
    Fail(source_, kNoStatus, where.empty() ? what : where + ": " + what);
  }

  // Run on each object before its members are read. It refuses anything that is not an object,
  // which the other methods take for granted, and any key not in the list, so a misspelt optional
  // setting is reported instead of quietly taking its default.
  void Keys(const Json& object, const std::string& where, std::initializer_list<const char*> allowed) const {
    if (!object.is_object()) Refuse(where, "must be a JSON object");
    for (const auto& item : object.items()) {
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* key) { return item.key() == key; })) {
        Refuse(where, "unknown key \"" + item.key() + "\"");
      }
    }
  }

  // Without a value for otherwise the key is required. The bounds are inclusive, and a default is
  // returned as it is, without being held against them.
  int64_t Number(const Json& object, const char* key, const std::string& where, int64_t lowest, int64_t highest,
                 std::optional<int64_t> otherwise = std::nullopt) const {
    if (!object.contains(key)) {
      if (otherwise) return *otherwise;
      Refuse(where, std::string("\"") + key + "\" is required");
    }
    const Json& value = object.at(key);
    // A number written with a fraction, such as 5.0, is not an integer to the JSON library and is
    // refused. One too large for a signed 64-bit integer turns negative in the conversion, and so
    // falls below the lowest bound, which is 0 or 1 for all callers here.
    if (!value.is_number_integer() || value.get<int64_t>() < lowest || value.get<int64_t>() > highest) {
      Refuse(where, std::string("\"") + key + "\" must be a whole number from " + std::to_string(lowest) + " to " +
                        std::to_string(highest));
    }
    return value.get<int64_t>();
  }

  bool Flag(const Json& object, const char* key, const std::string& where, bool otherwise) const {
    if (!object.contains(key)) return otherwise;
    if (!object.at(key).is_boolean()) Refuse(where, std::string("\"") + key + "\" must be true or false");
    return object.at(key).get<bool>();
  }

  // As in Number, a missing key is a fault unless the caller gives a default.
  std::string Text(const Json& object, const char* key, const std::string& where,
                   std::optional<std::string> otherwise = std::nullopt) const {
    if (!object.contains(key)) {
      if (otherwise) return *otherwise;
      Refuse(where, std::string("\"") + key + "\" is required");
    }
    const Json& value = object.at(key);
    // A whole number is taken as its digits, so "page_size": 4096 and "page_size": "4096" read the
    // same. DescribeDefinition relies on this when it writes a page size as a number.
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    if (!value.is_string()) Refuse(where, std::string("\"") + key + "\" must be a text");
    return value.get<std::string>();
  }

  // Finds the value by trying the library's text for each one, so the accepted spellings are those
  // that DescribeDefinition writes. The default is used only when the key is missing; a text that
  // matches nothing is refused, with all known texts in the message.
  int32_t Choice(const Json& object, const char* key, const std::string& where, const Enumeration& enumeration,
                 int32_t otherwise) const {
    if (!object.contains(key)) return otherwise;
    const std::string given = Text(object, key, where);
    const std::string folded = Folded(given);
    std::string known;
    for (int32_t value = 0; value < enumeration.count; ++value) {
      // Both sides are folded, so the library's own punctuation does not have to be repeated in a
      // description. The first match in value order wins.
      if (Folded(enumeration.text(value)) == folded) return value;
      known += std::string(known.empty() ? "" : ", ") + enumeration.text(value);
    }
    Refuse(where, "\"" + given + "\" is not a " + key + " (" + known + ")");
  }

 private:
  std::string source_;
};

using IndexAttributes =
    LibraryObject<CorvaneIndexAttributes, CorvaneIndexAttributesAllocate, CorvaneIndexAttributesFree>;
using FileAttributes = LibraryObject<CorvaneFileAttributes, CorvaneFileAttributesAllocate, CorvaneFileAttributesFree>;
using KeySegment = LibraryObject<CorvaneKeySegment, CorvaneKeySegmentAllocate, CorvaneKeySegmentFree>;

// Applies a setter's status: a refused value is the description's fault.
void Apply(const Reader& reader, CorvaneStatusCode status, const std::string& where, const char* what) {
  // Covers what the range checks of Reader cannot know: the library may still turn down a value
  // that is in range. The message carries the place, the setting and the library's own text for
  // the status.
  if (status != 0) reader.Refuse(where, std::string(what) + " refused: " + StatusText(status));
}

void BuildCollation(const Reader& reader, const Json& collation, const std::string& where,
                    CorvaneIndexAttributes* attributes) {
  reader.Keys(collation, where, {"mode", "name", "table", "number"});
  // A collation object without "mode" means no collating sequence, whatever else it holds. Keys
  // accepts all four members in every mode, and those the mode does not use are not read.
  const auto mode = reader.Choice(collation, "mode", where, kACSModes, CORVANE_ACS_MODE_NONE);
  if (mode == CORVANE_ACS_MODE_NAMED) {
    // Required in this mode, as no default is passed. The length test counts bytes, not
    // characters, so a name with letters outside ASCII reaches the limit of 8 sooner.
    const std::string name = reader.Text(collation, "name", where);
    if (name.empty() || name.size() > kCollationNameLength) {
      reader.Refuse(where, "a collating sequence name has 1 to 8 bytes");
    }
    // A name alone is passed on as a reference to a sequence. With a table, the sequence itself is
    // handed over, which is the form DescribeIndex writes, so a dump does not depend on where its
    // sequences came from.
    if (!collation.contains("table")) {
      Apply(reader, CorvaneIndexAttributesSetACSName(attributes, name.c_str()), where, "name");
      return;
    }
    // FromHex returns an empty optional for malformed text, so both tests are needed. The 256
    // bytes, one for each byte value, are 512 hexadecimal digits in the description.
    const auto table = FromHex(reader.Text(collation, "table", where));
    if (!table || table->size() != kCollationTableLength) {
      reader.Refuse(where, "\"table\" must be 256 bytes in hexadecimal");
    }
    Apply(reader,
          CorvaneIndexAttributesSetACSUserDefined(attributes, name.c_str(), table->data(),
                                                  static_cast<int32_t>(table->size())),
          where, "collating sequence");
  } else if (mode == CORVANE_ACS_MODE_NUMBERED) {
    const auto number = reader.Number(collation, "number", where, 0, 255);
    Apply(reader, CorvaneIndexAttributesSetACSNumber(attributes, static_cast<uint32_t>(number)), where, "number");
  } else {
    // Reached for every mode that needs no further member, including the default of none.
    Apply(reader, CorvaneIndexAttributesSetACSMode(attributes, mode), where, "mode");
  }
}

// Fills index attributes from one element of "indexes".
void BuildIndex(const Reader& reader, const Json& index, const std::string& where, CorvaneIndexAttributes* attributes) {
  reader.Keys(index, where, {"number", "duplicates", "modifiable", "collation", "segments"});
  // The number is optional. When it is missing the setter is not called, and the attributes keep
  // the state in which they were allocated.
  if (index.contains("number")) {
    const auto number = reader.Number(index, "number", where, 0, 118);
    Apply(reader, CorvaneIndexAttributesSetIndex(attributes, static_cast<int32_t>(number)), where, "number");
  }
  // A missing "duplicates" is set explicitly to not allowed, so the result does not rest on the
  // library's own default.
  Apply(reader,
        CorvaneIndexAttributesSetDuplicateMode(
            attributes, reader.Choice(index, "duplicates", where, kDuplicateModes, CORVANE_DUPLICATE_MODE_NOT_ALLOWED)),
        where, "duplicates");
  Apply(reader, CorvaneIndexAttributesSetModifiable(attributes, reader.Flag(index, "modifiable", where, true) ? 1 : 0),
        where, "modifiable");
  // DescribeIndex leaves the member out when an index has no collating sequence, so its absence is
  // ordinary and the attributes are left alone.
  if (index.contains("collation")) {
    BuildCollation(reader, index.at("collation"), where + ", collation", attributes);
  }
  if (!index.contains("segments") || !index.at("segments").is_array() || index.at("segments").empty()) {
    reader.Refuse(where, "\"segments\" must be a list of at least one segment");
  }
  size_t number = 0;
  for (const Json& segment : index.at("segments")) {
    // Segments are numbered from 0 in messages, as indexes are: the second segment of the first
    // index is "index 0, segment 1".
    const std::string at = where + ", segment " + std::to_string(number++);
    reader.Keys(segment, at, {"offset", "length", "type", "descending", "null_keys", "null_value"});
    // A new segment object for each round, so that no setting carries over from the segment
    // before.
    KeySegment built;
    // The highest offset is 61439 because offsets count from 0 and BuildFile accepts a
    // record_length of at most 61440.
    const auto offset = reader.Number(segment, "offset", at, 0, 61439);
    const auto length = reader.Number(segment, "length", at, 1, 255);
    // Choice has no way to make a key required, so a value meaning "none" serves as the default
    // and the next line turns it into a fault.
    const auto type = reader.Choice(segment, "type", at, kDataTypes, CORVANE_NO_VALUE);
    if (type == CORVANE_NO_VALUE) reader.Refuse(at, "\"type\" is required");
    Apply(reader,
          CorvaneKeySegmentSetField(built.get(), static_cast<uint32_t>(offset), static_cast<uint32_t>(length), type),
          at, "field");
    Apply(reader,
          CorvaneKeySegmentSetDescendingSortOrder(built.get(), reader.Flag(segment, "descending", at, false) ? 1 : 0),
          at, "order");
    Apply(reader,
          CorvaneKeySegmentSetNullKeyMode(
              built.get(), reader.Choice(segment, "null_keys", at, kNullKeyModes, CORVANE_NULL_KEY_MODE_NONE)),
          at, "null keys");
    Apply(reader,
          CorvaneKeySegmentSetNullValue(built.get(),
                                        static_cast<uint32_t>(reader.Number(segment, "null_value", at, 0, 255, 0))),
          at, "null value");
    // Added only once all its fields are set. The order of the list is the order of the segments
    // in the key, so it must be kept.
    Apply(reader, CorvaneIndexAttributesAddKeySegment(attributes, built.get()), at, "segment");
  }
}

// The file settings that are one enumeration value, one flag or one count
// each: a row per setting.
struct ChoiceSetting {
  // The member's name in the description, used also to name the setting when the library refuses
  // it.
  const char* key;
  const Enumeration* values;
  // The value set when the description lacks the key.
  int32_t otherwise;
  CorvaneStatusCode (*set)(CorvaneFileAttributes*, int32_t);
};
struct FlagSetting {
  const char* key;
  CorvaneStatusCode (*set)(CorvaneFileAttributes*, int32_t);
};
struct CountSetting {
  const char* key;
  // The highest count accepted; the lowest is 0 for every row.
  int64_t highest;
  CorvaneStatusCode (*set)(CorvaneFileAttributes*, uint32_t);
};

// To add a setting of this kind, add a row here and its key to the list in BuildFile, which
// otherwise refuses it as unknown. DescribeDefinition has to write it too if dumps are to carry
// it.
constexpr ChoiceSetting kChoiceSettings[] = {
    {"variable_records", &kVariableRecordModes, CORVANE_VARIABLE_LENGTH_RECORDS_MODE_NONE,
     CorvaneFileAttributesSetVariableLengthRecordsMode},
    {"file_version", &kFileVersions, CORVANE_FILE_VERSION_DEFAULT, CorvaneFileAttributesSetFileVersion},
    {"free_space_threshold", &kFreeSpaceThresholds, CORVANE_FREE_SPACE_THRESHOLD_DEFAULT,
     CorvaneFileAttributesSetFreeSpaceThreshold},
    {"record_compression", &kRecordCompressionModes, CORVANE_RECORD_COMPRESSION_MODE_NONE,
     CorvaneFileAttributesSetRecordCompressionMode},
    {"system_data", &kSystemDataModes, CORVANE_SYSTEM_DATA_MODE_DEFAULT, CorvaneFileAttributesSetSystemDataMode},
};
// Both flags count as false when the description lacks them.
constexpr FlagSetting kFlagSettings[] = {
    {"key_only", CorvaneFileAttributesSetKeyOnly},
    {"balanced_indexes", CorvaneFileAttributesSetBalancedIndexes},
};
// These two are not written by DescribeDefinition, so they come only from descriptions made in
// another way.
constexpr CountSetting kCountSettings[] = {
    {"preallocated_pages", 65535, CorvaneFileAttributesSetPreallocatedPageCount},
    {"duplicate_pointers", 119, CorvaneFileAttributesSetReservedDuplicatePointerCount},
};

// Fills the attributes of the file itself. The list of indexes is only admitted as a key here;
// IndexList and BuildIndex read it.
void BuildFile(const Reader& reader, const Json& description, CorvaneFileAttributes* attributes) {
  const std::string where;
  reader.Keys(description, where,
              {"record_length", "variable_records", "page_size", "file_version", "free_space_threshold",
               "record_compression", "system_data", "key_only", "balanced_indexes", "page_compression",
               "preallocated_pages", "duplicate_pointers", "indexes", "corvane_dump"});
  // The dump marker is allowed so that the first line of a dump can serve as a description
  // unchanged. The result is dropped: the call is there to refuse any version other than 1.
  if (description.contains("corvane_dump")) reader.Number(description, "corvane_dump", where, 1, 1);
  Apply(reader,
        CorvaneFileAttributesSetFixedRecordLength(
            attributes, static_cast<uint32_t>(reader.Number(description, "record_length", where, 1, 61440))),
        where, "record_length");
  // Page size and page compression go to the library in one call, so they cannot be rows of the
  // tables above.
  Apply(reader,
        CorvaneFileAttributesSetPageSize(
            attributes, reader.Choice(description, "page_size", where, kPageSizes, CORVANE_PAGE_SIZE_DEFAULT),
            reader.Flag(description, "page_compression", where, false) ? 1 : 0),
        where, "page_size");
  for (const ChoiceSetting& setting : kChoiceSettings) {
    Apply(reader,
          setting.set(attributes, reader.Choice(description, setting.key, where, *setting.values, setting.otherwise)),
          where, setting.key);
  }
  for (const FlagSetting& setting : kFlagSettings) {
    Apply(reader, setting.set(attributes, reader.Flag(description, setting.key, where, false) ? 1 : 0), where,
          setting.key);
  }
  for (const CountSetting& setting : kCountSettings) {
    // Unlike the choices and flags, a missing count is not replaced by a default: its setter is
    // not called at all.
    if (!description.contains(setting.key)) continue;
    Apply(reader,
          setting.set(attributes,
                      static_cast<uint32_t>(reader.Number(description, setting.key, where, 0, setting.highest))),
          where, setting.key);
  }
}

// Returns a reference into the description, which must therefore outlive it. A file without
// indexes is valid, so a missing list reads as an empty one.
const Json& IndexList(const Reader& reader, const Json& description) {
  // Static because the function returns a reference, which would dangle if the empty list were a
  // local object.
  static const Json kNone = Json::array();
  if (!description.contains("indexes")) return kNone;
  if (!description.at("indexes").is_array()) reader.Refuse("", "\"indexes\" must be a list");
  return description.at("indexes");
}

Json DescribeIndex(const std::vector<Information::Segment>& segments, const CollationTables& tables,
                   const std::string& subject) {
  // The segments must all belong to one index and there must be at least one. What holds for the
  // index as a whole, such as its number and collating sequence, is read from the first.
  const Information::Segment& first = segments.front();
  Json index;
  index["number"] = first.index;
  index["duplicates"] = CorvaneDuplicateModeToString(first.duplicates);
  index["modifiable"] = first.modifiable;
  if (first.acsMode != CORVANE_ACS_MODE_NONE) {
    Json collation;
    collation["mode"] = CorvaneACSModeToString(first.acsMode);
    if (first.acsMode == CORVANE_ACS_MODE_NAMED) {
      const auto found = tables.find(first.index);
      // Fails rather than writing the mode without its table, since a description without it could
      // not rebuild the same key order on its own.
      if (found == tables.end()) {
        Fail(subject, kStatusInputOutput,
             "the collating sequence of index " + std::to_string(first.index) + " cannot be read");
      }
      collation["name"] = found->second.name;
      // The table goes out as hexadecimal text, which BuildCollation turns back into bytes with
      // FromHex.
      collation["table"] = ToHex(found->second.table.data(), found->second.table.size());
    } else if (first.acsMode == CORVANE_ACS_MODE_NUMBERED) {
      collation["number"] = first.acsNumber;
    }
    index["collation"] = collation;
  }
  Json list = Json::array();
  // The list keeps the order of the segments, which BuildIndex relies on when it adds them again.
  for (const Information::Segment& segment : segments) {
    Json one;
    one["offset"] = segment.offset;
    one["length"] = segment.length;
    one["type"] = CorvaneDataTypeToString(segment.type);
    one["descending"] = segment.descending;
    one["null_keys"] = CorvaneNullKeyModeToString(segment.nullKeys);
    one["null_value"] = segment.nullValue;
    list.push_back(one);
  }
  index["segments"] = list;
  return index;
}

}  // namespace

// Lets a caller find out whether the tables are needed at all: DescribeIndex looks one up only for
// an index with a named collating sequence.
bool NeedsCollationTables(const Information& information) {
  return std::any_of(information.segments().begin(), information.segments().end(),
                     [](const Information::Segment& s) { return s.acsMode == CORVANE_ACS_MODE_NAMED; });
}

// Writes the members that BuildFile and BuildIndex read, with the same keys and the library's own
// texts, so the result can be given to CreateFromDescription. The subject is the name used in a
// failure message.
Json DescribeDefinition(const Information& information, const CollationTables& tables, const std::string& subject) {
  CorvaneFileInformation* info = information.get();
  Json description;
  description["record_length"] = CorvaneFileInformationGetFixedRecordLength(info);
  description["variable_records"] =
      CorvaneVariableLengthRecordsModeToString(CorvaneFileInformationGetVariableLengthRecordsMode(info));
  const std::string pageSize = CorvanePageSizeToString(CorvaneFileInformationGetPageSize(info));
  // A size whose text starts with a digit is written as a JSON number; any other text, such as one
  // for a default, stays a text. The test also keeps stoi from throwing on a text without a
  // leading number.
  if (!pageSize.empty() && std::isdigit(static_cast<unsigned char>(pageSize[0]))) {
    description["page_size"] = std::stoi(pageSize);
  } else {
    description["page_size"] = pageSize;
  }
  description["file_version"] = CorvaneFileVersionToString(CorvaneFileInformationGetFileVersion(info));
  description["free_space_threshold"] =
      CorvaneFreeSpaceThresholdToString(CorvaneFileInformationGetFreeSpaceThreshold(info));
  description["record_compression"] =
      CorvaneRecordCompressionModeToString(CorvaneFileInformationGetRecordCompressionMode(info));
  description["system_data"] = CorvaneSystemDataModeToString(CorvaneFileInformationGetSystemDataMode(info));
  // The getter returns a number; only 1 becomes true, and any other result is written as false.
  description["key_only"] = CorvaneFileInformationGetKeyOnly(info) == 1;
  description["balanced_indexes"] = CorvaneFileInformationGetBalancedIndexes(info) == 1;
  description["page_compression"] = CorvaneFileInformationGetPageCompression(info) == 1;
  Json indexes = Json::array();
  const auto& segments = information.segments();
  // Splits the flat list of segments into runs with the same index number. With the numbers 0, 0,
  // 1 the first round takes positions 0 and 1, the second takes position 2. A run has at least one
  // segment, since its first always matches itself. Segments of one index must stand together, or
  // the index would be described twice.
  for (size_t i = 0; i < segments.size();) {
    size_t end = i;
    while (end < segments.size() && segments[end].index == segments[i].index) ++end;
    indexes.push_back(DescribeIndex(
        {segments.begin() + static_cast<std::ptrdiff_t>(i), segments.begin() + static_cast<std::ptrdiff_t>(end)},
        tables, subject));
    i = end;
  }
  description["indexes"] = indexes;
  return description;
}

// Works in three steps: check the whole description, create the file without indexes, then open it
// and add the indexes one by one. A fault in the description is thus reported before anything is
// on disk.
void CreateFromDescription(Client& client, const Json& description, const std::string& path,
                           const std::string& source) {
  const Reader reader(source);
  FileAttributes attributes;
  BuildFile(reader, description, attributes.get());
  const Json& indexes = IndexList(reader, description);
  // Every index is checked before anything is created.
  for (size_t i = 0; i < indexes.size(); ++i) {
    // Built only for the checks on the way and then dropped. AddIndexFromDescription builds the
    // same attributes again once the file exists.
    IndexAttributes built;
    BuildIndex(reader, indexes[i], "index " + std::to_string(i), built.get());
  }
  CheckedFileName(path);
  // Kept outside the try block: with no overwriting, creation fails when the path is taken, and
  // the catch below would then delete a file that this call did not create.
  Check(CorvaneClientFileCreate(client.get(), attributes.get(), nullptr, path.c_str(), CORVANE_CREATE_MODE_NO_OVERWRITE,
                                CORVANE_LOCATION_MODE_DEFAULT),
        path, "create");
  try {
    // Default options are enough here, as the file was created a moment ago by this same function.
    CommonOptions none;
    OpenFile file(client, path, CORVANE_OPEN_MODE_NORMAL, none);
    // Indexes are added in the order of the list, with the same place names as in the check above,
    // so messages from both passes agree.
    for (size_t i = 0; i < indexes.size(); ++i) {
      AddIndexFromDescription(file, indexes[i], source, "index " + std::to_string(i));
    }
    // Closed explicitly, inside the try block, so that a failure to close also leads to the new
    // file being deleted.
    file.Close();
  } catch (...) {
    DeleteQuietly(client, path);
    throw;
  }
}

// Also usable by itself on a file that is already open. The place both prefixes the faults found
// in the description and names the index when the library refuses to create it.
void AddIndexFromDescription(const OpenFile& file, const Json& index, const std::string& source,
                             const std::string& where) {
  const Reader reader(source);
  IndexAttributes attributes;
  BuildIndex(reader, index, where, attributes.get());
  file.Check(CorvaneFileIndexCreate(file.get(), attributes.get()), where);
}

Json ReadJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, kNoStatus, "cannot be read");
  try {
    // Parses the stream to its end, so text after the first JSON value is an error and not
    // ignored.
    return Json::parse(in);
  } catch (const nlohmann::json::exception& error) {
    Fail(path, kNoStatus, std::string("not a JSON document: ") + error.what());
  }
}

}  // namespace corvane::tool
