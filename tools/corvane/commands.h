// The subcommands. Each Add... function registers its commands on the
// program's CLI11 application; a command's callback runs it and leaves its
// exit status in the context (a Failure thrown by it is main's to print).
#ifndef CORVANE_TOOL_COMMANDS_H
#define CORVANE_TOOL_COMMANDS_H

#include <CLI/CLI.hpp>
#include <string>

#include "description.h"
#include "tool.h"

namespace corvane::tool {

struct Context {
  std::string command;  // the running command's name, for its error line
  int exitStatus = kExitSound;
};

void AddInspectionCommands(CLI::App& app, Context& context);   // stat, get, count
void AddTransferCommands(CLI::App& app, Context& context);     // dump, load
void AddDefinitionCommands(CLI::App& app, Context& context);   // create, index add, index drop
void AddMaintenanceCommands(CLI::App& app, Context& context);  // verify, copy, salvage

// --quiet (when the command shows progress) and --owner.
void AddCommonOptions(CLI::App* command, CommonOptions& options, bool showsProgress);

// The user-defined collating sequences of a file, read by the engine's
// reader in a child process; empty when the file cannot be read that way.
// Called before the file is opened through the library (one environment per
// file and process: the reader never runs beside an open of the library).
CollationTables FetchCollationTables(const std::string& path);

// The key that marks a dump's first line (a description with it added),
// and the version of the dump's form.
inline constexpr char kDumpMarker[] = "corvane_dump";
inline constexpr int kDumpVersion = 1;

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_COMMANDS_H
