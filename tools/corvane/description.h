// A data file's definition as JSON: what stat shows, what a dump's first
// line holds and what create and index add take.
//
// Form (every enumeration is the library's text of the value, matched
// without regard to case, spaces or punctuation, so "ZString", "zstring" and
// "Z-String" name one type):
//
//   { "record_length": 24, "variable_records": "None", "page_size": 4096,
//     "file_version": "Default", "free_space_threshold": "Default",
//     "record_compression": "None", "system_data": "Default",
//     "key_only": false, "balanced_indexes": false, "page_compression": false,
//     "indexes": [
//       { "number": 0, "duplicates": "Not Allowed", "modifiable": true,
//         "collation": { "mode": "Named", "name": "upper", "table": "<512 hex digits>" },
//         "segments": [ { "offset": 4, "length": 16, "type": "ZString",
//                         "descending": false, "null_keys": "None", "null_value": 0 } ] } ] }
//
// Only "record_length" is required, and for an index only "segments" and
// for a segment "offset", "length" and "type"; "number" left out gives the
// next free index number. "preallocated_pages" and "duplicate_pointers" are
// taken on input; the library does not report them back. "collation" is
// left out for none; its modes are "Named" (a user-defined sequence: name
// of up to 8 bytes and its 256-byte table), "Numbered" (with "number"),
// "Case Insensitive" and "Default". A key that is not part of the form is
// refused, so a misspelt one never passes unnoticed. A dump's first line is
// a description with "corvane_dump": 1 added, and is taken as one.
#ifndef CORVANE_TOOL_DESCRIPTION_H
#define CORVANE_TOOL_DESCRIPTION_H

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tool.h"

namespace corvane::tool {

using Json = nlohmann::ordered_json;

// A user-defined collating sequence as the file keeps it.
struct CollationTable {
  std::string name;   // up to 8 bytes
  std::string table;  // 256 bytes
};
// By index number.
using CollationTables = std::map<int32_t, CollationTable>;

// The definition of an open file. The collating sequences of indexes with
// one come from `tables` (the library does not report them); an index whose
// sequence is missing there fails with 2 for `subject`.
Json DescribeDefinition(const Information& information, const CollationTables& tables, const std::string& subject);

// Whether any index of the file collates through a user-defined sequence.
bool NeedsCollationTables(const Information& information);

// Creates the data file `path` from a description: the file without an
// index, then each index with its number. Throws, with `source` (where the
// description came from) as subject for a malformed description, and with
// `path` for a refusal of the library. On failure nothing is left at `path`.
void CreateFromDescription(Client& client, const Json& description, const std::string& path, const std::string& source);

// Adds the index an element of "indexes" describes to an open file.
void AddIndexFromDescription(const OpenFile& file, const Json& index, const std::string& source,
                             const std::string& where);

// The JSON document in a file; a file that cannot be read or is not JSON
// fails with the parser's message.
Json ReadJsonFile(const std::string& path);

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_DESCRIPTION_H
