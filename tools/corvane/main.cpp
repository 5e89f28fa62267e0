// corvane: inspect, dump, load, verify, copy and create data files.
//
// One program with subcommands. Exit status 0 for success, 1 for a finding
// or a refused request (one line on standard error: the file, the status
// code and its text), 2 for a usage error.
#include <cstdio>
#include <functional>
#include <iostream>
#include <new>

#include "commands.h"

namespace {

using namespace corvane::tool;

// Builds the command line from four groups of subcommands that share one Context, lets CLI11 parse
// it and turns the outcome into an exit status. The commands' exceptions are caught around the
// parse, and the handlers take the command's name from the Context for the error line. A run that
// throws nothing returns the Context's exitStatus. The version text is passed as a function, so
// the library is asked for it only on --version.
std::string VersionText() {
  std::string text = std::string("corvane ") + CORVANE_TOOL_VERSION;
  CorvaneClient* client = nullptr;
  CorvaneVersion* version = nullptr;
  // The query needs both objects, so the chain stops at the first call that fails, and the tool's
  // own version is still shown.
  if (CorvaneClientAllocate(&client, 1, 1) == 0 && CorvaneVersionAllocate(&version) == 0 &&
      CorvaneClientGetVersion(client, version, nullptr) == 0) {
    text += "\nlibrary corvaneC " + std::to_string(CorvaneVersionGetClientVersionNumber(version)) + "." +
            std::to_string(CorvaneVersionGetClientRevisionNumber(version)) + " (" +
            CorvaneVersionTypeToString(CorvaneVersionGetClientVersionType(version)) + ")";
    text += "\nengine " + std::to_string(CorvaneVersionGetLocalVersionNumber(version)) + "." +
            std::to_string(CorvaneVersionGetLocalRevisionNumber(version)) + " (" +
            CorvaneVersionTypeToString(CorvaneVersionGetLocalVersionType(version)) + ")";
  } else {
    text += "\nthe library's version cannot be read";
  }
  CorvaneVersionFree(version);
  CorvaneClientFree(client);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Inspect, dump, load, verify, copy and create Corvane data files.", "corvane"};
  app.require_subcommand(1, 1);
  app.set_version_flag("--version", VersionText, "Show the versions of the tool, library and engine");
  app.footer(
      "Example:\n"
      "  corvane create people.dat people.json\n"
      "  corvane stat people.dat --json\n"
      "  corvane load copy.dat people.dump && corvane verify copy.dat\n"
      "See 'corvane COMMAND --help' and corvane(1).");
  Context context;
  AddInspectionCommands(app, context);
  AddTransferCommands(app, context);
  AddDefinitionCommands(app, context);
  AddMaintenanceCommands(app, context);
  // CLI11 would answer an unknown command with "a subcommand is required".
  if (argc > 1 && argv[1][0] != '-') {
    const std::function<bool(const CLI::App*)> named = [&](const CLI::App* command) {
      return command->get_name() == argv[1];
    };
    // Given a filter, get_subcommands searches all registered commands; without one, as in the
    // handler below, it returns only those parsed.
    const auto known = static_cast<const CLI::App&>(app).get_subcommands(named);
    if (known.empty()) {
      std::cerr << "corvane: \"" << argv[1] << "\" is not a command (see corvane --help)" << std::endl;
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    std::string where = "corvane";
    // Follows the parsed commands down to the innermost, so a bad option after "load" is reported
    // as "corvane load" and points to that command's help.
    for (const CLI::App* command = &app; !command->get_subcommands().empty();) {
      command = command->get_subcommands().front();
      where += " " + command->get_name();
    }
    std::cerr << where << ": " << error.what() << " (see " << where << " --help)" << std::endl;
    return kExitUsage;
  } catch (const Failure& failure) {
    // Puts output already written ahead of the error line when both go to one terminal.
    std::cout.flush();
    std::cerr << "corvane " << context.command << ": " << FailureLine(failure) << std::endl;
    return kExitFinding;
  } catch (const std::bad_alloc&) {
    // Must be caught before std::exception, its base, or the library's status text would give way
    // to what().
    std::cerr << "corvane " << context.command << ": " << StatusText(CORVANE_STATUS_OUT_OF_MEMORY) << std::endl;
    return kExitFinding;
  } catch (const std::exception& error) {
    std::cerr << "corvane " << context.command << ": " << error.what() << std::endl;
    return kExitFinding;
  }
  // Buffered output may fail only when flushed, on a full disk for instance; without this check a
  // truncated dump could still exit with 0.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "corvane " << context.command << ": standard output could not be written" << std::endl;
    return kExitFinding;
  }
  return context.exitStatus;
}
