// dump and load: a portable text form of a file.
//
// A dump is lines of text. The first is the file's description (see
// description.h) with "corvane_dump": 1 added; every other line is one
// record: {"base64": "..."} in the jsonl form, the record's bytes in
// hexadecimal in the hex form. Records come in address order or along an
// index, each whole. Nothing in a dump depends on where the records lie, so
// a file loaded from a dump dumps to the same bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "commands.h"
#include "progress.h"
#include "record_access.h"
#include "text_codec.h"

namespace corvane::tool {

namespace {

// What the dump command line fills in. An empty output means standard output. The index is
// optional because 0 is itself a valid index number and so cannot stand for "not given"; unset,
// the records come in address order.
struct DumpOptions {
  std::string path;
  std::string output;
  std::optional<int32_t> index;
  std::string format = "jsonl";
  CommonOptions common;
};

// What the load command line fills in. Without replace, RunLoad refuses a path that already
// exists.
struct LoadOptions {
  std::string path;
  std::string dump;
  bool replace = false;
  CommonOptions common;
};

// Where a dump goes: standard output, or a scratch file renamed to the
// output's name once the dump is complete.
class DumpOutput {
 public:
  // The scratch file is opened at once, so an output that cannot be written fails before any
  // record is read. The x in the mode makes fopen fail when the scratch name is already taken,
  // instead of truncating the file that has it.
  explicit DumpOutput(std::string path) : path_(std::move(path)) {
    if (path_.empty()) {
      out_ = stdout;
      return;
    }
    scratch_ = ScratchNameBeside(path_, "dump");
    out_ = std::fopen(scratch_.c_str(), "wbx");
    if (out_ == nullptr) Fail(path_, kNoStatus, std::string("cannot be written: ") + std::strerror(errno));
  }
  // Cleans up after a dump that never reached Finish, for example when an exception ends the walk
  // halfway: the scratch file is closed and removed, and a file already at path_ keeps its
  // contents. Standard output is left open, and after Finish out_ is null for a file, so nothing
  // happens here.
  ~DumpOutput() {
    if (out_ != nullptr && out_ != stdout) {
      std::fclose(out_);
      ::unlink(scratch_.c_str());
    }
  }
  DumpOutput(const DumpOutput&) = delete;
  DumpOutput& operator=(const DumpOutput&) = delete;

  // Writes are buffered, so an error such as a full disk may show up only in Finish. Not to be
  // called after Finish, which leaves out_ null when the dump goes to a file.
  void Line(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fputc('\n', out_) == EOF) {
      Failed();
    }
  }

  // To be called once, after the last Line. Without this call the destructor throws a dump to a
  // file away.
  void Finish() {
    if (out_ == stdout) {
      if (std::fflush(stdout) != 0) Failed();
      return;
    }
    FILE* out = out_;
    // Cleared before anything below can fail: the destructor still runs when Fail leaves this
    // method by an exception, and would otherwise close the same stream a second time.
    out_ = nullptr;
    // The order matters: fsync knows nothing of bytes still in the stream's own buffer, so fflush
    // has to hand them over first. Both come before the rename, so the output's name goes only to
    // contents that were written out.
    const bool written = std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    // fclose stands first so that the stream is closed even when the flush failed. The rename is
    // reached only when everything before it succeeded, and it takes the place of a file already
    // at path_.
    if (std::fclose(out) != 0 || !written || std::rename(scratch_.c_str(), path_.c_str()) != 0) {
      ::unlink(scratch_.c_str());
      Fail(path_, kNoStatus, std::string("cannot be written: ") + std::strerror(errno));
    }
  }

 private:
  [[noreturn]] void Failed() const {
    Fail(path_.empty() ? "standard output" : path_, kNoStatus,
         std::string("cannot be written: ") + std::strerror(errno));
  }

  std::string path_;
  std::string scratch_;
  // Standard output, the open scratch file, or null once Finish has taken the file over.
  FILE* out_ = nullptr;
};

void RunDump(const DumpOptions& options) {
  const CollationTables tables = FetchCollationTables(options.path);
  Client client;
  OpenFile file(client, options.path, CORVANE_OPEN_MODE_READ_ONLY, options.common);
  Json header;
  uint64_t total = 0;
  {
    Information information(file);
    if (options.index) information.IndexSegments(*options.index, options.path);
    header[kDumpMarker] = kDumpVersion;
    header.update(DescribeDefinition(information, tables, options.path));
    // The count covers the whole file. Along an index that leaves records out, fewer lines than
    // this are written and the progress ends below its total.
    total = static_cast<uint64_t>(CorvaneFileInformationGetRecordCount(information.get()));
  }
  // Created only now, so that a failure to open or describe the file leaves no scratch file behind
  // and prints no partial dump.
  DumpOutput output(options.output);
  output.Line(header.dump());
  const bool hex = options.format == "hex";
  Progress progress("dump", "records", total, options.common.quiet);
  std::string line;
  WalkRecords(file, options.index.value_or(CORVANE_INDEX_NONE), true, [&](std::string_view record) {
    if (hex) {
      output.Line(ToHex(record.data(), record.size()));
    } else {
      // The JSON is put together by hand, which works because base64 text holds no character that
      // JSON would need escaped.
      output.Line("{\"base64\":\"" + ToBase64(record.data(), record.size()) + "\"}");
    }
    progress.Add(1);
  });
  progress.Finish();
  output.Finish();
}

// The record a dump line holds; fails for anything else.
std::string DecodeRecordLine(const std::string& line, const std::string& dump, uint64_t number) {
  const std::string where = "line " + std::to_string(number);
  std::optional<std::string> bytes;
  // The form is told from each line by itself, not from the header, so one dump may mix both. A
  // hexadecimal line cannot begin with a brace, so the first character decides.
  if (!line.empty() && line.front() == '{') {
    Json object;
    try {
      object = Json::parse(line);
    } catch (const nlohmann::json::exception& error) {
      Fail(dump, kNoStatus, where + ": not JSON: " + error.what());
    }
    // The size test refuses an object with further members, so a line carrying something this tool
    // would ignore fails instead of losing it. The "hex" member below is accepted as well,
    // although RunDump writes hexadecimal without JSON around it.
    if (object.is_object() && object.size() == 1 && object.contains("base64") && object["base64"].is_string()) {
      bytes = FromBase64(object["base64"].get<std::string>());
    } else if (object.is_object() && object.size() == 1 && object.contains("hex") && object["hex"].is_string()) {
      bytes = FromHex(object["hex"].get<std::string>());
    } else {
      Fail(dump, kNoStatus, where + ": a record line holds one \"base64\" or \"hex\" member");
    }
  } else {
    bytes = FromHex(line);
  }
  // Both decoders return an empty optional for malformed text, so one test serves all the forms
  // above.
  if (!bytes) Fail(dump, kNoStatus, where + ": the record's bytes are not well formed");
  return *bytes;
}

// Counts newline characters, to give the progress of a load its total. A file that cannot be
// opened counts as 0 lines, since the first read then delivers nothing.
uint64_t CountLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t lines = 0;
  std::vector<char> buffer(1 << 16);
  // The last block is usually short, and read then reports failure although it delivered bytes;
  // gcount catches that. A file of 70000 bytes is counted as a block of 65536 and one of 4464, and
  // the next read, with nothing delivered, ends the loop.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    lines += static_cast<uint64_t>(std::count(buffer.data(), buffer.data() + in.gcount(), '\n'));
  }
  return lines;
}

// A file with an owner is deleted (and so replaced) only by a client that
// proved the owner name, by opening the file with it. The name is asked for
// before the load, not after it: an open without it tells whether the file
// has an owner (51, or the owner mode of a file that allows reading).
void ProveOwnerToReplace(Client& client, const std::string& path, const CommonOptions& options) {
  CorvaneFile* file = nullptr;
  int32_t status = CorvaneClientFileOpen(client.get(), &file, path.c_str(), nullptr, CORVANE_OPEN_MODE_READ_ONLY,
                                         CORVANE_LOCATION_MODE_DEFAULT);
  if (status == 0) {
    LibraryObject<CorvaneFileInformation, CorvaneFileInformationAllocate, CorvaneFileInformationFree> information;
    status = CorvaneFileGetInformation(file, information.get());
    const bool owned = status == 0 && CorvaneFileInformationGetOwnerMode(information.get()) != CORVANE_OWNER_MODE_NONE;
    // Closed before the status is checked, because a failing Check would otherwise leave the file
    // open.
    CorvaneClientFileClose(client.get(), file);
    Check(status, path, "file information");
    if (!owned) return;
  } else if (status != kStatusInvalidOwner) {
    // Only the invalid owner status leads on to asking for the name. Any other failure to open
    // ends the load here, before a scratch file exists.
    Fail(path, status);
  }
  std::string name = OwnerName(path, options.owner);
  status = CorvaneClientFileOpen(client.get(), &file, path.c_str(), name.c_str(), CORVANE_OPEN_MODE_READ_ONLY,
                                 CORVANE_LOCATION_MODE_DEFAULT);
  std::fill(name.begin(), name.end(), '\0');
  Check(status, path, status == kStatusInvalidOwner ? "not the file's owner name" : "");
  CorvaneClientFileClose(client.get(), file);
}

// Loads into a scratch file and gives it the final name at the end, so a bad record line found
// midway stops the load while the file at options.path is still as it was.
void RunLoad(const LoadOptions& options) {
  CheckedFileName(options.path);
  std::ifstream in(options.dump, std::ios::binary);
  if (!in) Fail(options.dump, kNoStatus, std::string("cannot be read: ") + std::strerror(errno));
  std::string line;
  if (!std::getline(in, line)) Fail(options.dump, kNoStatus, "empty: no definition line");
  Json header;
  try {
    header = Json::parse(line);
  } catch (const nlohmann::json::exception& error) {
    Fail(options.dump, kNoStatus, std::string("line 1: not JSON: ") + error.what());
  }
  if (!header.is_object() || !header.contains(kDumpMarker)) {
    Fail(options.dump, kNoStatus, "line 1: not the definition line of a dump");
  }
  if (PathExists(options.path) && !options.replace) {
    Fail(options.path, CORVANE_STATUS_FILE_ALREADY_EXISTS, "give --replace to replace it");
  }
  Client client;
  // The same client has to make this proof and the later delete, since the proof belongs to the
  // client that opened the file.
  if (options.replace && PathExists(options.path)) ProveOwnerToReplace(client, options.path, options.common);
  const std::string scratch = ScratchNameBeside(options.path, "load");
  uint64_t loaded = 0;
  // From here on the scratch file may exist, so every failure passes through the catch below,
  // which deletes it and hands the same exception on.
  try {
    CreateFromDescription(client, header, scratch, options.dump);
    {
      // The block ends the life of the inserter and the open file before the scratch file is
      // renamed.
      OpenFile file(client, scratch, CORVANE_OPEN_MODE_NORMAL, options.common);
      const std::string& dump = options.dump;
      // Each record is added with its line number in the dump, so an insert that fails can be
      // reported against that line.
      RecordInserter inserter(
          file, [&dump](uint64_t number, int32_t status) { Fail(dump, status, "line " + std::to_string(number)); });
      // Counting reads the whole dump one extra time, so it is done only when standard error is a
      // terminal and the progress is wanted; otherwise the total is 0.
      const bool counting = !options.common.quiet && ::isatty(STDERR_FILENO) == 1;
      Progress progress("load", "records", counting ? CountLines(options.dump) : 0, options.common.quiet);
      for (uint64_t number = 2; std::getline(in, line); ++number) {
        // Accepts dumps whose line ends were turned into carriage return and newline. The header
        // needs no such step, as a JSON parser takes a trailing carriage return for white space.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        inserter.Add(DecodeRecordLine(line, options.dump, number), number);
        progress.Set(++loaded);
      }
      // getline stops in the same way at the end of the file and at a read error. Without this
      // test a dump that broke off on a read error would pass for a complete one.
      if (in.bad()) Fail(options.dump, kNoStatus, "cannot be read to its end");
      inserter.Flush();
      progress.Finish();
      file.Close();
    }
    if (options.replace && PathExists(options.path)) {
      Check(CorvaneClientFileDelete(client.get(), options.path.c_str()), options.path, "replace");
    }
    Check(CorvaneClientFileRename(client.get(), scratch.c_str(), options.path.c_str()), options.path);
  } catch (...) {
    DeleteQuietly(client, scratch);
    throw;
  }
  std::printf("%s: %llu records loaded\n", options.path.c_str(), static_cast<unsigned long long>(loaded));
}

}  // namespace

void AddTransferCommands(CLI::App& app, Context& context) {
  // Held by a shared pointer that the callback copies, because the parser fills the options and
  // runs the callback after this function has returned. The context is captured by reference and
  // must outlive the app.
  auto dump = std::make_shared<DumpOptions>();
  CLI::App* dumpCommand = app.add_subcommand("dump", "Write a portable dump: the definition, then one line per record");
  dumpCommand->add_option("FILE", dump->path, "The data file")->required();
  dumpCommand->add_option("-o,--output", dump->output, "Write the dump here instead of standard output");
  dumpCommand
      ->add_option("--index", dump->index,
                   "Records in the order of this index (records it leaves out are not dumped); "
                   "default: address order")
      ->check(CLI::Range(0, 118));
  dumpCommand->add_option("--format", dump->format, "Record lines as JSON with base64, or hexadecimal")
      ->check(CLI::IsMember({"jsonl", "hex"}));
  AddCommonOptions(dumpCommand, dump->common, true);
  dumpCommand->footer(
      "Examples:\n  corvane dump people.dat -o people.dump\n"
      "  CORVANE_OWNER=secret corvane dump owned.dat --index 1 --format hex");
  dumpCommand->callback([dump, &context] {
    context.command = "dump";
    RunDump(*dump);
  });

  auto load = std::make_shared<LoadOptions>();
  CLI::App* loadCommand = app.add_subcommand("load", "Create a file from a dump and insert its records");
  loadCommand->add_option("FILE", load->path, "The data file to create")->required();
  loadCommand->add_option("DUMP", load->dump, "The dump")->required();
  loadCommand->add_flag("--replace", load->replace, "Replace FILE when it exists");
  AddCommonOptions(loadCommand, load->common, true);
  loadCommand->footer("Example:\n  corvane load copy.dat people.dump --replace");
  loadCommand->callback([load, &context] {
    context.command = "load";
    RunLoad(*load);
  });
}

}  // namespace corvane::tool
