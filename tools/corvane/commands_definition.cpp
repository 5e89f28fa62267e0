// create, index add and index drop: files and indexes from descriptions.
#include <cstdio>

#include "commands.h"

namespace corvane::tool {

namespace {

// Creates a data file, or adds an index to one or drops one from it. AddDefinitionCommands ties
// the options of a command to a shared struct that CLI11 fills while parsing; the command's
// callback then passes it to the matching Run function. Where a JSON description is needed, it is
// read first, before there is a client or an open file.
struct CreateOptions {
  std::string path;
  std::string description;
};

struct IndexAddOptions {
  std::string path;
  std::string description;
  CommonOptions common;
};

struct IndexDropOptions {
  std::string path;
  int32_t index = 0;
  CommonOptions common;
};

void RunCreate(const CreateOptions& options) {
  const Json description = ReadJsonFile(options.description);
  // Called for its check alone, before a scratch name is derived from the path.
  CheckedFileName(options.path);
  Client client;
  // Built under another name and renamed: a file under the name asked for
  // is always complete, and a file already there is never touched.
  const std::string scratch = ScratchNameBeside(options.path, "create");
  CreateFromDescription(client, description, scratch, options.description);
  const int32_t renamed = CorvaneClientFileRename(client.get(), scratch.c_str(), options.path.c_str());
  if (renamed != 0) {
    // Fail does not return, so the scratch file has to be deleted before it or it would stay
    // beside the target.
    DeleteQuietly(client, scratch);
    Fail(options.path, renamed);
  }
  std::printf("%s: created\n", options.path.c_str());
}

void RunIndexAdd(const IndexAddOptions& options) {
  const Json description = ReadJsonFile(options.description);
  // Declared before the file: locals are destroyed in reverse order, so the client outlives the
  // file that was opened through it.
  Client client;
  OpenFile file(client, options.path, CORVANE_OPEN_MODE_NORMAL, options.common);
  AddIndexFromDescription(file, description, options.description, "");
  file.Close();
}

void RunIndexDrop(const IndexDropOptions& options) {
  Client client;
  OpenFile file(client, options.path, CORVANE_OPEN_MODE_NORMAL, options.common);
  file.Check(CorvaneFileIndexDrop(file.get(), options.index), "index " + std::to_string(options.index));
  file.Close();
}

}  // namespace

void AddDefinitionCommands(CLI::App& app, Context& context) {
  // CLI11 keeps references to the members and runs the callback after this function has returned.
  // The callback's copy of the shared pointer keeps the struct alive until then; a plain local
  // would leave both dangling.
  auto create = std::make_shared<CreateOptions>();
  CLI::App* createCommand = app.add_subcommand("create", "Create a file from a JSON description");
  createCommand->add_option("FILE", create->path, "The data file to create (it must not exist)")->required();
  createCommand
      ->add_option("DESCRIPTION", create->description,
                   "A JSON description: the form of a dump's first line (see corvane(1))")
      ->required();
  createCommand->footer(
      "Example description (records of 24 bytes, a unique key of a name and a number):\n"
      "  {\"record_length\": 24, \"indexes\": [{\"segments\": [\n"
      "    {\"offset\": 4, \"length\": 16, \"type\": \"ZString\"},\n"
      "    {\"offset\": 0, \"length\": 4, \"type\": \"Integer\"}]}]}\n"
      "Example:\n  corvane create people.dat people.json");
  // The context is captured by reference and must outlive the application. The name is set before
  // the run, so that it is there for the error line if the run throws.
  createCommand->callback([create, &context] {
    context.command = "create";
    RunCreate(*create);
  });

  CLI::App* index = app.add_subcommand("index", "Add or drop an index");
  // Exactly one of add and drop must follow; "corvane index" alone is a parse error.
  index->require_subcommand(1, 1);
  index->footer("Examples:\n  corvane index add people.dat id.json\n  corvane index drop people.dat 1");
  auto add = std::make_shared<IndexAddOptions>();
  CLI::App* addCommand = index->add_subcommand("add", "Add an index described in JSON");
  addCommand->add_option("FILE", add->path, "The data file")->required();
  addCommand
      ->add_option("DESCRIPTION", add->description,
                   "A JSON description of one index, as in the \"indexes\" list of a file's")
      ->required();
  AddCommonOptions(addCommand, add->common, false);
  addCommand->footer(
      "Example:\n  echo '{\"number\": 1, \"duplicates\": \"Allowed, Repeating\", \"segments\":"
      " [{\"offset\": 0, \"length\": 4, \"type\": \"Integer\"}]}' > id.json\n"
      "  corvane index add people.dat id.json");
  addCommand->callback([add, &context] {
    context.command = "index add";
    RunIndexAdd(*add);
  });

  auto drop = std::make_shared<IndexDropOptions>();
  CLI::App* dropCommand = index->add_subcommand("drop", "Drop an index");
  dropCommand->add_option("FILE", drop->path, "The data file")->required();
  // Both bounds are included: 118 passes, while 119 and -1 are refused during parsing, before the
  // file is opened.
  dropCommand->add_option("N", drop->index, "The index number (from 0)")->required()->check(CLI::Range(0, 118));
  AddCommonOptions(dropCommand, drop->common, false);
  dropCommand->footer("Example:\n  corvane index drop people.dat 1");
  dropCommand->callback([drop, &context] {
    context.command = "index drop";
    RunIndexDrop(*drop);
  });
}

}  // namespace corvane::tool
