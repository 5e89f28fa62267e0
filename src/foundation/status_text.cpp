// Display texts of the status codes.
//
// The known codes lie in five nearly dense ranges. A code is first placed in
// its range and then looked up in that range's table, so every lookup costs
// the same few comparisons. A gap inside a range is a null entry; gaps, the
// numbers between the ranges and every negative number give "Unknown".
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "corvaneC.h"

namespace {

// The one fallback for both a null entry and a code outside every range, so the text does not tell
// a caller which of the two occurred. The array is private to this translation unit and separate
// from the constant of the same name behind the enumeration texts. Comparing returned pointers is
// therefore no test for an unknown value; compare the characters instead.
constexpr const char kUnknown[] = "Unknown";

// Codes 0 to 178: the engine's own statuses, with gaps.
constexpr const char* kGeneralTexts[] = {
    "No error",                                                     // 0
    "Invalid function",                                             // 1
    "Input/Output error",                                           // 2
    "File not open",                                                // 3
    "Key value not found",                                          // 4
    "Duplicate key value",                                          // 5
    "Invalid index number",                                         // 6
    "Different index number",                                       // 7
    "Position not set",                                             // 8
    "End of file",                                                  // 9
    "Modifiable key value error",                                   // 10
    "File name bad",                                                // 11
    "File not found",                                               // 12
    "Extended file error",                                          // 13
    "Preimage open error",                                          // 14
    "Preimage input/output error",                                  // 15
    "Expansion error",                                              // 16
    "Close error",                                                  // 17
    "Disk full",                                                    // 18
    "Unrecoverable error",                                          // 19
    "Record manager inactive",                                      // 20
    "Key buffer too short",                                         // 21
    "Data length error",                                            // 22
    "Position block length",                                        // 23
    "Page size error",                                              // 24
    "Create input/output error",                                    // 25
    "Number of indexes",                                            // 26
    "Invalid key position",                                         // 27
    "Invalid record length",                                        // 28
    "Invalid keylength",                                            // 29
    "Not a %Corvane file",                                          // 30
    "File already extended",                                        // 31
    "Extend input/output error",                                    // 32
    "%Corvane cannot unload",                                       // 33
    "Invalid extension name",                                       // 34
    "Directory error",                                              // 35
    "Transaction error",                                            // 36
    "Transaction is active",                                        // 37
    "Transaction file input/output error",                          // 38
    "End transaction error",                                        // 39
    "Transaction maximum files",                                    // 40
    "Operation not allowed",                                        // 41
    "Incomplete accelerated access",                                // 42
    "Invalid record address",                                       // 43
    "Null key path",                                                // 44
    "Inconsistent key flags",                                       // 45
    "Access to file denied",                                        // 46
    "Maximum open files",                                           // 47
    "Invalid alternate collating sequence definition",              // 48
    "Key type error",                                               // 49
    "Owner already set",                                            // 50
    "Invalid owner",                                                // 51
    "Error writing cache",                                          // 52
    "Invalid interface",                                            // 53
    "Variable page error",                                          // 54
    "Autoincrement error",                                          // 55
    "Incomplete index",                                             // 56
    "Expaned memory error",                                         // 57
    "Compress buffer too short",                                    // 58
    "File already exists",                                          // 59
    "Reject count reached",                                         // 60
    "Small extended get buffer error",                              // 61
    "Invalid get expression",                                       // 62
    "Invalid extended insert buffer",                               // 63
    "Optimize limit reached",                                       // 64
    "Invalid extractor",                                            // 65
    "Referential integrity too many databases",                     // 66
    "Referential integrity SQL data dictionary files cannot open",  // 67
    "Referential integrity cascade too deep",                       // 68
    "Referential integrity cascade error",                          // 69
    nullptr,                                                        // 70
    "Referential integrity violation",                              // 71
    "Referential integrity referenced file cannot open",            // 72
    "Referential integrity out of sync",                            // 73
    "End changed to abort",                                         // 74
    nullptr,                                                        // 75
    "Referential integrity conflict",                               // 76
    "Can't loop in server",                                         // 77
    "Dead lock",                                                    // 78
    "Programming error",                                            // 79
    "Conflict",                                                     // 80
    "Lock error",                                                   // 81
    "Lost position",                                                // 82
    "Read outside transaction",                                     // 83
    "Record in use",                                                // 84
    "File in use",                                                  // 85
    "File table full",                                              // 86
    "No handles available",                                         // 87
    "Incompatible mode error",                                      // 88
    nullptr,                                                        // 89
    "Device table full",                                            // 90
    "Server error",                                                 // 91
    "Transaction table full",                                       // 92
    "Incompatible lock type",                                       // 93
    "Permission error",                                             // 94
    "Session no longer valid",                                      // 95
    "Communications error",                                         // 96
    "Data message too small",                                       // 97
    "Internal transaction error",                                   // 98
    "Requester can't access runtime",                               // 99
    "No cache buffers available",                                   // 100
    "No operating system memory available",                         // 101
    "No stack available",                                           // 102
    "Chunk offset too long",                                        // 103
    "Locale error",                                                 // 104
    "Cannot create with variable tail allocation table",            // 105
    "Chunk cannot get next",                                        // 106
    "Chunk incompatible file",                                      // 107
    nullptr,                                                        // 108
    "Transaction too complex",                                      // 109
    "Archival CLOG open error",                                     // 110
    "Archival file not logged",                                     // 111
    "Archival file in use",                                         // 112
    "Archival log file not found",                                  // 113
    "Archival log file invalid",                                    // 114
    "Archival dump file access error",                              // 115
    "Locator file indicator",                                       // 116
    nullptr,                                                        // 117
    nullptr,                                                        // 118
    nullptr,                                                        // 119
    nullptr,                                                        // 120
    nullptr,                                                        // 121
    nullptr,                                                        // 122
    nullptr,                                                        // 123
    nullptr,                                                        // 124
    nullptr,                                                        // 125
    nullptr,                                                        // 126
    nullptr,                                                        // 127
    nullptr,                                                        // 128
    nullptr,                                                        // 129
    "No system locks available",                                    // 130
    nullptr,                                                        // 131
    "File full",                                                    // 132
    nullptr,                                                        // 133
    "International sorting rule not found",                         // 134
    "International sorting rule invalid",                           // 135
    "Alternate collating sequence not found",                       // 136
    "Cannot convert RP",                                            // 137
    "Invalid null indicator",                                       // 138
    "Invalid key option",                                           // 139
    "Incompatible close",                                           // 140
    "Invalid user name",                                            // 141
    "Invalid database",                                             // 142
    "No ZSQL rights",                                               // 143
    "Already logged in",                                            // 144
    "No database services",                                         // 145
    "Duplicate system key",                                         // 146
    "Log segment missing",                                          // 147
    "Roll forward error",                                           // 148
    "System key internal",                                          // 149
    "DBS internal error",                                           // 150
    "Nesting depth error",                                          // 151
    nullptr,                                                        // 152
    nullptr,                                                        // 153
    nullptr,                                                        // 154
    nullptr,                                                        // 155
    nullptr,                                                        // 156
    nullptr,                                                        // 157
    nullptr,                                                        // 158
    nullptr,                                                        // 159
    "Invalid parameter to Nucleon",                                 // 160
    nullptr,                                                        // 161
    "Client table full",                                            // 162
    "Last segment error",                                           // 163
    nullptr,                                                        // 164
    nullptr,                                                        // 165
    nullptr,                                                        // 166
    nullptr,                                                        // 167
    nullptr,                                                        // 168
    nullptr,                                                        // 169
    "Login failed bad user name",                                   // 170
    "Login failed bad password",                                    // 171
    "Login failed bad database",                                    // 172
    "Login already logged in",                                      // 173
    "Login logout failed",                                          // 174
    "Login wrong uniform resource indicator format",                // 175
    "Login file and table not found",                               // 176
    "Login table not in database",                                  // 177
    "Login directory not in database",                              // 178
};

// Codes 1001 to 1022: engine start-up and parameter statuses.
constexpr const char* kStartupTexts[] = {
    "Lock parameter out of range",                                // 1001
    "Memory allocation error",                                    // 1002
    "Memory parameter too small",                                 // 1003
    "Page size parameter out of range",                           // 1004
    "Invalid preimage parameter",                                 // 1005
    "Preimage buffer parameter out of range",                     // 1006
    "Files parameter out of range",                               // 1007
    "Invalid initialization parameter",                           // 1008
    "Invalid transaction parameter",                              // 1009
    "Error access transaction control file",                      // 1010
    "Compression buffer parameter out of range",                  // 1011
    "Invalid 'Maximum Number Of Files In A Transaction' option",  // 1012
    "Task list full",                                             // 1013
    "Stop warning",                                               // 1014
    "Pointer parameter invalid",                                  // 1015
    "Already initialized",                                        // 1016
    "%Corvane Requester can't find resource DLL",                 // 1017
    "Already inside %Corvane function",                           // 1018
    "Callback abort",                                             // 1019
    "Interface communications error",                             // 1020
    "Failed to initialize",                                       // 1021
    "Nucleon shutting down",                                      // 1022
};

// Codes 2000 to 2012: requester statuses; the library makes 2000, 2002 and 2007 itself.
constexpr const char* kRequesterTexts[] = {
    "Internal error",                  // 2000
    "Insufficient memory allocation",  // 2001
    "Invalid option",                  // 2002
    "No local access allowed",         // 2003
    "SPX not installed",               // 2004
    "Incorrect SPX version",           // 2005
    "No available SPX connection",     // 2006
    "Invalid pointer parameter",       // 2007
    "Can't connect to 615",            // 2008
    "Can't load Nucleon router",       // 2009
    "UT thunk not loaded",             // 2010
    "No resource DLL",                 // 2011
    "Operating system error",          // 2012
};

// Codes 3000 to 3028: the Nucleon router.
constexpr const char* kNucleonTexts[] = {
    "Nucleon router memory error",                     // 3000
    "Nucleon no local access allowed",                 // 3001
    "Nucleon no resource DLL",                         // 3002
    "Nucleon incompatible component",                  // 3003
    "Nucleon timeout error",                           // 3004
    "Nucleon operating system error",                  // 3005
    "Nucleon invalid session",                         // 3006
    "Nucleon server not found",                        // 3007
    "Nucleon invalid configuration",                   // 3008
    "Nucleon NETAPI not loaded",                       // 3009
    "Nucleon NWAPI not loaded",                        // 3010
    "Nucleon thunk not loaded",                        // 3011
    "Nucleon local not loaded",                        // 3012
    "Nucleon Tarq Network Services Layer not loaded",  // 3013
    "Nucleon can't find engine",                       // 3014
    "Nucleon initialization error",                    // 3015
    "Nucleon internal error",                          // 3016
    "Nucleon local Nucleon data buffer too small",     // 3017
    "Nucleon closed error",                            // 3018
    "Nucleon semaphore error",                         // 3019
    "Nucleon loading error",                           // 3020
    "Nucleon bad SRB format",                          // 3021
    "Nucleon data buffer length too large",            // 3022
    "Nucleon task table full",                         // 3023
    "Nucleon invalid operation on remote",             // 3024
    "Nucleon KVRs not loaded",                         // 3025
    "Nucleon bad KVRs",                                // 3026
    "Nucleon QDS connect failure",                     // 3027
    "Nucleon QDS login failure",                       // 3028
};

// Codes 3101 to 3128: the network layer.
constexpr const char* kNetworkTexts[] = {
    "Network layer failure",                              // 3101
    "Network layer not initialized",                      // 3102
    "Network layer name not found",                       // 3103
    "Network layer permission error",                     // 3104
    "Network layer no available transport",               // 3105
    "Network layer connection failure",                   // 3106
    "Network layer out of memory",                        // 3107
    "Network layer invalid session",                      // 3108
    "Network layer more data",                            // 3109
    "Network layer not connected",                        // 3110
    "Network layer send failure",                         // 3111
    "Network layer receive failure",                      // 3112
    "Network layer invalid server type",                  // 3113
    "Network layer server routing table full",            // 3114
    "Network layer transport failure",                    // 3115
    "Network layer receive data overflow",                // 3116
    "Network layer CST full",                             // 3117
    "Network layer invalid address family",               // 3118
    "Network layer no authentication context available",  // 3119
    "Network layer invalid authentication type",          // 3120
    "Network layer invalid authentication object",        // 3121
    "Network layer authentication length too small",      // 3122
    "Network layer invalid session level parameter",      // 3123
    "Network layer task table full",                      // 3124
    "Network layer NDS name resolution error",            // 3125
    "Network layer file name resolution error",           // 3126
    "Network layer QDS send failure",                     // 3127
    "Network layer QDS receive failure",                  // 3128
};
// One run of consecutive codes: the text of code c is texts[c - first], as long as c - first is at
// least 0 and below count. The struct owns nothing, so the table it points to must outlive it; the
// tables used here are static constants. It has no constructor, and MakeRange fills it by
// position, so a change in the order of the fields has to be made there as well.
struct TextRange {
  // The status code of entry 0, subtracted from a code to get its index. It has to agree with the
  // number beside the table's first row, and no static check covers that. With 1001 for the
  // start-up table, code 1002 is entry 1, "Memory allocation error". With 1000 instead, code 1001
  // would land on entry 1 and show the text that belongs to 1002, and so on down the table.
  int32_t first;
  // Points to the first entry of the table. The array's length is lost in this form, which is why
  // count travels with it. An entry may itself be null where the range has a gap, so it must be
  // tested before it is used as a string.
  const char* const* texts;
  // The number of entries with gaps included, not the number of known codes. The last code of a
  // range is first + count - 1: for the network table that is 3101 + 28 - 1 = 3128.
  size_t count;
};

// Takes the array by reference so that N comes from its type and the count cannot drift away from
// the table. A plain pointer parameter would lose the length and force each caller to state it. As
// a constexpr function it can initialize the constant list of ranges, so no setup runs at program
// start.
template <size_t N>
constexpr TextRange MakeRange(int32_t first, const char* const (&texts)[N]) {
  // The array turns into a pointer to its first entry here, and no texts are copied. The pointer
  // refers to the caller's own table, not to something local to this function, so it stays good
  // after the return. An array that ends its life before the range does must not be passed in.
  return TextRange{first, texts, N};
}

// The ranges do not overlap: 0 to 178, 1001 to 1022, 2000 to 2012, 3000 to 3028 and 3101 to 3128.
// The first match is therefore the only one, and the order decides just how many ranges are tried
// before it. If a new range overlapped one listed earlier, the earlier table would answer for the
// shared codes, even where its entry is null. A further table needs only a row here; the lookup
// takes first and count from it.
constexpr TextRange kRanges[] = {
    MakeRange(0, kGeneralTexts),    MakeRange(1001, kStartupTexts), MakeRange(2000, kRequesterTexts),
    MakeRange(3000, kNucleonTexts), MakeRange(3101, kNetworkTexts),
};

// Codes 0 to 178 make 179 entries. A row lost or added in the middle would otherwise compile and
// move the later texts to wrong codes: without the null entry for 70, code 71 would show the text
// of 72. The count cannot notice two swapped rows, or one row removed and another added elsewhere,
// so the number beside each row still has to be kept right by hand.
static_assert(std::size(kGeneralTexts) == 179);
// Both ends count: 1022 - 1001 + 1 = 22. The range starts at 1001, not at the round thousand, so
// code 1000 has no entry and a null row for it would be one too many.
static_assert(std::size(kStartupTexts) == 22);
// 2012 - 2000 + 1 = 13. Codes that the library returns itself must keep their places here: 2002 is
// entry 2, "Invalid option", and 2007 is entry 7, "Invalid pointer parameter". A shifted row would
// make the library misreport its own argument checks.
static_assert(std::size(kRequesterTexts) == 13);
// 3028 - 3000 + 1 = 29. The table stops well short of the network codes: 3029 to 3100 are 72
// numbers without a text. Keeping two ranges leaves them out, where a single joined table would
// need 72 null rows to give the same answers.
static_assert(std::size(kNucleonTexts) == 29);
// 3128 - 3101 + 1 = 28, so code 3109 is entry 8, "Network layer more data". When a row is appended
// to a table, MakeRange picks up the new length by itself, but the number in the matching check
// has to be raised too or the build stops.
static_assert(std::size(kNetworkTexts) == 28);

}  // namespace

// Gives a text for every 32-bit value and never null, so the result can be printed without a
// check. It reads constants only and keeps no state, so threads may call it at the same time; the
// caller must neither free nor change the text. The C linkage lets C programs call it by its plain
// name. For 3014 the offsets 3014, 2013 and 1014 miss the first three ranges, then 3014 - 3000 =
// 14 picks "Nucleon can't find engine".
extern "C" const char* CorvaneStatusCodeToString(CorvaneStatusCode code) {
  // Tries at most five ranges, whatever the code. An engine status such as 84 is answered by the
  // first one, a network code such as 3101 only by the last, and a negative code fails the lower
  // bound in each.
  for (const TextRange& range : kRanges) {
    // Compared in 64 bits so that no code near the 32-bit limits wraps.
    int64_t offset = static_cast<int64_t>(code) - range.first;
    // Both bounds are needed. Code 500 against the range from 1001 gives -501, which is below
    // count and would read in front of the table if only the upper bound were tested. The upper
    // bound is exclusive: 178 passes against 179 entries, while 179 is one past the end and moves
    // on. Casting count keeps the comparison signed on both sides, in the same 64-bit type as the
    // offset.
    if (offset >= 0 && offset < static_cast<int64_t>(range.count)) {
      // In bounds only because of the test just made, since the table itself checks nothing. The
      // offset counts from zero within its range: code 1016 gives 1016 - 1001 = 15, the sixteenth
      // row, "Already initialized".
      const char* text = range.texts[offset];
      // A gap ends the search at once, because no later range can hold the same code. The null
      // test keeps the gap marker inside this function, as a C caller may hand the result straight
      // to printf or strlen, which need a real string. Code 70, for example, is inside the first
      // range, finds null there and gives "Unknown".
      return text != nullptr ? text : kUnknown;
    }
  }
  // Reached by codes that lie in no range: the negative ones, 179 to 1000, 1023 to 1999, 2013 to
  // 2999, 3029 to 3100, and those above 3128. InvokeEngine sign-extends the low 16 bits of the
  // engine's result, so a raw 0xFFFF arrives as -1 and ends here too. The -7 that stands for "no
  // value" elsewhere in the library takes the same path if it is passed as a status.
  return kUnknown;
}
