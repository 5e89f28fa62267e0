// What several commands share: their common options and the collating
// sequences the library cannot report.
#include "child_process.h"
#include "commands.h"
#include "reader_work.h"

namespace corvane::tool {

// Common flags are bound by reference to the caller's options, which must outlive parsing, and
// collating sequences arrive as frames from a reader child, to be gathered here into a map.
void AddCommonOptions(CLI::App* command, CommonOptions& options, bool showsProgress) {
  if (showsProgress) {
    command->add_flag("-q,--quiet", options.quiet, "No progress line on a terminal");
  }
  command->add_flag("--owner", options.owner,
                    std::string("Ask for the owner name on the terminal when the file needs it "
                                "(without echo; ") +
                        kOwnerVariable + " is used when set)");
}

CollationTables FetchCollationTables(const std::string& path) {
  constexpr size_t kTableFrame = 1 + 8 + 256;
  CollationTables tables;
  // How the child ended is not looked at: the result holds the tables that arrived before its end,
  // perhaps none.
  RunChildFrames([&path](int fd) { return SendCollationTables(fd, path); },
                 [&tables](uint8_t kind, std::string_view payload) {
                   if (kind != kFrameTable || payload.size() != kTableFrame) return;
                   CollationTable table;
                   table.name.assign(payload.substr(1, 8));
                   // Zero padding is cut off; for a name of eight zeros npos + 1 wraps to 0 and
                   // the name becomes empty.
                   table.name.erase(table.name.find_last_not_of('\0') + 1);
                   table.table.assign(payload.substr(9));
                   tables[static_cast<uint8_t>(payload[0])] = table;
                 });
  return tables;
}

}  // namespace corvane::tool
