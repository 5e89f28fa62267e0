// verify, copy and salvage: the commands that read a file through the
// engine's reader, each walk in a child process, so that a damaged page the
// store faults or aborts on is reported instead of ending the tool.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "child_process.h"
#include "commands.h"
#include "progress.h"
#include "protocol/byte_order.h"
#include "reader_work.h"
#include "record_access.h"
#include "storage/file_reader.h"

namespace corvane::tool {

namespace {

// Findings printed per walk; the rest are counted.
constexpr uint64_t kShownPerWalk = 100;
// Salvage starts a walk again after one that died at most this often, the
// first restarts in a row one address further on each.
constexpr int kMostRestarts = 2000;
constexpr int kStepByOneRestarts = 512;

struct VerifyOptions {
  std::string path;
  CommonOptions common;
};

struct CopyOptions {
  std::string source;
  std::string target;
  bool compact = false;
  CommonOptions common;
};

struct SalvageOptions {
  std::string source;
  std::string target;
  CommonOptions common;
};

// What a reader child said and how it ended.
struct WalkOutcome {
  ChildEnd end;
  bool done = false;
  std::optional<std::pair<int32_t, std::string>> failure;
  Json stopped;  // why the store refused to go on, when it did (reader_work.h)
  Json summary;

  // Why a walk that did not reach its end stopped.
  std::string Reason() const {
    return stopped.is_object() ? "the store refused to read on: " + stopped.value("error", std::string())
                               : "the walk was " + end.Describe();
  }
};

struct WalkHandlers {
  std::function<void(const std::string&)> finding = [](const std::string&) {};
  std::function<void(uint64_t)> progress = [](uint64_t) {};
  std::function<void(uint32_t, std::string_view)> record = [](uint32_t, std::string_view) {};
};

WalkOutcome RunWalk(const std::function<int(int)>& work, const WalkHandlers& handlers) {
  WalkOutcome outcome;
  outcome.end = RunChildFrames(work, [&](uint8_t kind, std::string_view payload) {
    switch (kind) {
      case kFrameFailure:
        if (payload.size() >= 4) {
          outcome.failure.emplace(static_cast<int32_t>(LoadU32(payload.data(), 0)), std::string(payload.substr(4)));
        }
        break;
      case kFrameFinding:
        handlers.finding(std::string(payload));
        break;
      case kFrameProgress:
        if (payload.size() == 8) handlers.progress(LoadU64(payload.data(), 0));
        break;
      case kFrameRecord:
        if (payload.size() >= 4) handlers.record(LoadU32(payload.data(), 0), payload.substr(4));
        break;
      case kFrameSummary:
        outcome.summary = Json::parse(payload, nullptr, false);
        break;
      case kFrameDone:
        outcome.done = true;
        break;
      case kFrameStopped:
        outcome.stopped = Json::parse(payload, nullptr, false);
        break;
      default:
        break;
    }
  });
  return outcome;
}

[[noreturn]] void FailWith(const std::string& path, const std::pair<int32_t, std::string>& failure) {
  Fail(path, failure.first, failure.second);
}

// The owner name a reader child is admitted with: CORVANE_OWNER, or after a
// refusal with 51 the name asked for (--owner). The first walk runs with
// what the environment gives; `admit` runs it again with a name when the
// file needs one.
std::string InitialOwnerName() {
  const char* given = std::getenv(kOwnerVariable);
  return given != nullptr ? given : "";
}

WalkOutcome RunAdmitted(const std::string& path, const CommonOptions& options, std::string& owner,
                        const std::function<int(int, const std::string&)>& work, const WalkHandlers& handlers) {
  WalkOutcome outcome = RunWalk([&](int fd) { return work(fd, owner); }, handlers);
  if (outcome.failure && outcome.failure->first == kStatusInvalidOwner && owner.empty()) {
    owner = OwnerName(path, options.owner);
    outcome = RunWalk([&](int fd) { return work(fd, owner); }, handlers);
  }
  return outcome;
}

// Prints findings as "FILE: text", at most kShownPerWalk per walk, each
// line clear of the progress line.
class Findings {
 public:
  explicit Findings(std::string path) : path_(std::move(path)) {}

  void ShowProgress(Progress* progress) { progress_ = progress; }

  void BeginWalk(std::string name) {
    walk_ = std::move(name);
    inWalk_ = 0;
  }
  void Add(const std::string& text) {
    ++total_;
    if (++inWalk_ > kShownPerWalk) return;
    if (progress_ != nullptr) progress_->Interrupt();
    std::printf("%s: %s\n", path_.c_str(), text.c_str());
    std::fflush(stdout);
  }
  void EndWalk() {
    if (inWalk_ > kShownPerWalk) {
      std::printf("%s: %s: %llu more findings\n", path_.c_str(), walk_.c_str(),
                  static_cast<unsigned long long>(inWalk_ - kShownPerWalk));
    }
  }
  uint64_t total() const { return total_; }

 private:
  Progress* progress_ = nullptr;
  std::string path_;
  std::string walk_;
  uint64_t inWalk_ = 0;
  uint64_t total_ = 0;
};

int RunVerify(const VerifyOptions& options) {
  const std::string& path = options.path;
  std::string owner = InitialOwnerName();
  Findings findings(path);
  WalkHandlers handlers;
  handlers.finding = [&findings](const std::string& text) { findings.Add(text); };
  findings.BeginWalk("the header");
  WalkOutcome header = RunAdmitted(
      path, options.common, owner, [&path](int fd, const std::string& name) { return CheckHeader(fd, path, name); },
      handlers);
  if (header.failure) FailWith(path, *header.failure);
  if (!header.done) findings.Add("the check of the header was " + header.end.Describe() + ": a damaged page");
  findings.EndWalk();

  uint64_t total = 0;
  std::vector<int32_t> indexes;
  const bool definition = header.done && header.summary.value("definition", false);
  const uint64_t versions = header.done ? header.summary.value("versions", uint64_t{0}) : 0;
  const uint64_t ranks = header.done ? header.summary.value("ranks", uint64_t{0}) : 0;
  if (header.done) {
    total = header.summary.value("records", uint64_t{0}) + versions + ranks;
    for (const auto& index : header.summary["indexes"]) {
      indexes.push_back(index["number"].get<int32_t>());
      total += index["entries"].get<uint64_t>();
    }
  }
  Progress progress("verify", "entries", total, options.common.quiet);
  findings.ShowProgress(&progress);
  uint64_t before = 0;
  handlers.progress = [&](uint64_t done) { progress.Set(before + done); };
  auto walk = [&](const std::string& name, const std::function<int(int)>& work, const char* unit) {
    findings.BeginWalk(name);
    uint64_t done = 0;
    WalkHandlers counted = handlers;
    counted.progress = [&](uint64_t n) {
      done = n;
      handlers.progress(n);
    };
    const WalkOutcome outcome = RunWalk(work, counted);
    if (outcome.failure) findings.Add(name + ": " + FailureLine({"", outcome.failure->first, outcome.failure->second}));
    if (!outcome.done && !outcome.failure) {
      findings.Add(name + ": the walk was " + outcome.end.Describe() + " after " + std::to_string(done) + " " + unit +
                   ": a damaged page");
    }
    findings.EndWalk();
    before += done;
  };
  if (definition) {
    // A look-up an index refuses (a damaged page of that index) makes the
    // store unusable for the rest of that walk: it starts again at the
    // record, without the index, whose own walk reports its damage.
    std::set<int32_t> leftOut;
    uint32_t start = 0;
    findings.BeginWalk("records");
    for (bool again = true; again;) {
      again = false;
      const WalkOutcome outcome =
          RunWalk([&](int fd) { return CheckRecords(fd, path, owner, start, leftOut); }, handlers);
      if (outcome.stopped.is_object() && outcome.stopped.contains("index")) {
        const auto index = outcome.stopped["index"].get<int32_t>();
        start = outcome.stopped["address"].get<uint32_t>();
        findings.Add("the walk of the records stopped at record " + std::to_string(start) +
                     ", looking up its key in index " + std::to_string(index) + ": " +
                     outcome.stopped.value("error", std::string()) + "; it goes on without index " +
                     std::to_string(index));
        again = leftOut.insert(index).second;
      } else if (outcome.failure) {
        findings.Add("records: " + FailureLine({"", outcome.failure->first, outcome.failure->second}));
      } else if (!outcome.done) {
        findings.Add("records: the walk was " + outcome.end.Describe() + ": a damaged page");
      }
    }
    findings.EndWalk();
    before += header.summary.value("records", uint64_t{0});
    for (int32_t number : indexes) {
      walk(
          "index " + std::to_string(number), [&](int fd) { return CheckIndex(fd, path, owner, number); }, "entries");
    }
  }
  if (versions != 0) {
    walk(
        "versions", [&](int fd) { return CheckVersions(fd, path, owner); }, "entries");
  }
  if (ranks != 0) {
    walk(
        "ranks", [&](int fd) { return CheckRanks(fd, path, owner); }, "entries");
  }
  progress.Finish();
  if (findings.total() != 0) {
    std::printf("%s: %llu findings\n", path.c_str(), static_cast<unsigned long long>(findings.total()));
    return kExitFinding;
  }
  std::printf("%s: sound: %llu records, %zu indexes\n", path.c_str(),
              static_cast<unsigned long long>(header.summary.value("records", uint64_t{0})), indexes.size());
  return kExitSound;
}

void RefuseExisting(const std::string& target) {
  CheckedFileName(target);
  if (PathExists(target)) Fail(target, CORVANE_STATUS_FILE_ALREADY_EXISTS);
}

// Opens a copy that was just put in place and reads its information: what
// a user would do first with it. The owner name is used when the
// environment gives one; without it, a file whose owner refuses such an
// open answers 51 only after the engine has read the meta pages, the
// definition and the owner, which is the check wanted here, so a copy needs
// no owner name.
void CheckOpens(Client& client, const std::string& path) {
  const char* given = std::getenv(kOwnerVariable);
  CorvaneFile* file = nullptr;
  const int32_t status =
      CorvaneClientFileOpen(client.get(), &file, path.c_str(), given != nullptr && given[0] != 0 ? given : nullptr,
                            CORVANE_OPEN_MODE_READ_ONLY, CORVANE_LOCATION_MODE_DEFAULT);
  if (status == kStatusInvalidOwner) return;
  Check(status, path, "the copy does not open");
  LibraryObject<CorvaneFileInformation, CorvaneFileInformationAllocate, CorvaneFileInformationFree> information;
  const int32_t read = CorvaneFileGetInformation(file, information.get());
  const int32_t closed = CorvaneClientFileClose(client.get(), file);
  Check(read, path, "the copy's information");
  Check(closed, path, "close");
}

// Puts the finished copy under `target` without replacing anything there:
// a rename that refuses an existing name, or a link and an unlink where the
// file system has no such rename. The copy is this command's own file and
// nothing has opened it yet, so it has no companion files to move with it
// and no owner to prove, as the library's rename would ask of an owned file.
void MoveIntoPlace(const std::string& scratch, const std::string& target) {
  int rc = ::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    rc = ::link(scratch.c_str(), target.c_str());
    if (rc == 0) ::unlink(scratch.c_str());
  }
  if (rc == 0) return;
  if (errno == EEXIST) Fail(target, CORVANE_STATUS_FILE_ALREADY_EXISTS);
  Fail(target, kNoStatus, std::string("cannot be written: ") + std::strerror(errno));
}

void RunCopy(const CopyOptions& options) {
  RefuseExisting(options.target);
  // What the copy writes: the pages in use, not the zeros ahead of them.
  // Measured here, not in a child: only the meta pages are read, and this
  // process has no environment of the file open that closing one could harm.
  uint64_t fileBytes = 0;
  uint64_t pageBytes = 0;
  if (engine::FileReader::MeasurePages(options.source, fileBytes, pageBytes) != 0) pageBytes = 0;
  const std::string scratch = ScratchNameBeside(options.target, "copy");
  int out = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) Fail(options.target, kNoStatus, std::string("cannot be written: ") + std::strerror(errno));
  Client client;
  try {
    Progress progress("copy", "bytes", options.compact ? 0 : pageBytes, options.common.quiet);
    WalkHandlers handlers;
    handlers.progress = [&progress](uint64_t bytes) { progress.Set(bytes); };
    const WalkOutcome outcome =
        RunWalk([&](int fd) { return CopyFile(fd, options.source, out, options.compact); }, handlers);
    progress.Finish();
    if (outcome.failure) FailWith(options.source, *outcome.failure);
    if (!outcome.done) Fail(options.source, kStatusInputOutput, "the copy was " + outcome.end.Describe());
    const bool written = ::fsync(out) == 0;
    const bool closed = ::close(out) == 0;
    out = -1;
    if (!written || !closed) Fail(options.target, kNoStatus, std::string("cannot be written: ") + std::strerror(errno));
    MoveIntoPlace(scratch, options.target);
  } catch (...) {
    if (out >= 0) ::close(out);
    ::unlink(scratch.c_str());
    throw;
  }
  try {
    CheckOpens(client, options.target);
  } catch (...) {
    RemoveOwnFile(options.target);
    throw;
  }
  std::printf("%s: copied to %s\n", options.source.c_str(), options.target.c_str());
}

int RunSalvage(const SalvageOptions& options) {
  const std::string& source = options.source;
  RefuseExisting(options.target);
  std::string owner = InitialOwnerName();
  const std::string scratch = ScratchNameBeside(options.target, "salvage");
  Findings findings(source);
  WalkHandlers handlers;
  handlers.finding = [&findings](const std::string& text) { findings.Add(text); };
  findings.BeginWalk("the header");
  const WalkOutcome prepared = RunAdmitted(
      source, options.common, owner,
      [&](int fd, const std::string& name) { return PrepareSalvage(fd, source, name, scratch); }, handlers);
  Client client;
  if (prepared.failure || !prepared.done) {
    DeleteQuietly(client, scratch);
    if (prepared.failure) FailWith(source, *prepared.failure);
    Fail(source, kStatusInputOutput, "reading the definition was " + prepared.end.Describe());
  }
  const uint64_t records = prepared.summary.value("records", uint64_t{0});
  const uint32_t end = prepared.summary.value("end", uint32_t{0});
  uint64_t copied = 0;
  try {
    {
      OpenFile file(client, scratch, CORVANE_OPEN_MODE_NORMAL, options.common);
      RecordInserter inserter(file, [&findings](uint64_t address, int32_t status) {
        findings.Add("record " + std::to_string(address) + " was not copied: " + StatusText(status));
      });
      Progress progress("salvage", "records", records, options.common.quiet);
      findings.ShowProgress(&progress);
      uint64_t received = 0;
      std::optional<uint32_t> last;
      handlers.record = [&](uint32_t address, std::string_view bytes) {
        inserter.Add(bytes, address);
        last = address;
        progress.Set(++received);
      };
      findings.BeginWalk("records");
      // A walk that dies goes on after the last record it sent. One that
      // dies again before sending any starts one address further on, so
      // that no record past a damaged leaf is given up; after
      // kStepByOneRestarts such restarts in a row (a damaged branch page
      // hides a whole subtree) the step doubles each time.
      uint32_t start = 0;
      uint64_t step = 0;
      int inRow = 0;
      std::optional<uint32_t> lostFrom;  // the first address of the run given up so far
      std::string lostReason;
      auto reportLost = [&](uint32_t to) {
        findings.Add("records at addresses " + std::to_string(*lostFrom) + " to " + std::to_string(to) +
                     " could not be read: " + lostReason);
        lostFrom.reset();
      };
      for (int restarts = 0;; ++restarts) {
        const std::optional<uint32_t> before = last;
        const WalkOutcome outcome = RunWalk([&](int fd) { return SendRecords(fd, source, owner, start); }, handlers);
        if (outcome.failure) FailWith(source, *outcome.failure);
        const bool moved = last != before;
        if (moved && lostFrom) reportLost(start - 1);
        if (outcome.done) break;
        inRow = moved ? 0 : inRow + 1;
        const uint32_t from = moved ? *last + 1 : start;
        step = inRow == 0 ? 0 : (inRow <= kStepByOneRestarts ? 1 : step * 2);
        if (step != 0 && !lostFrom) {
          lostFrom = from;
          lostReason = outcome.Reason();
        }
        const uint64_t next = uint64_t{from} + step;
        if (next >= end || restarts == kMostRestarts) {
          findings.Add("records from address " + std::to_string(lostFrom.value_or(from)) +
                       " on could not be read: " + outcome.Reason());
          lostFrom.reset();
          break;
        }
        start = static_cast<uint32_t>(next);
      }
      if (lostFrom) reportLost(start - 1);
      findings.EndWalk();
      inserter.Flush();
      progress.Finish();
      findings.ShowProgress(nullptr);  // the line goes with this block
      copied = inserter.inserted();
      file.Close();
    }
    Check(CorvaneClientFileRename(client.get(), scratch.c_str(), options.target.c_str()), options.target);
  } catch (...) {
    DeleteQuietly(client, scratch);
    throw;
  }
  // The count of the source is what its records sub-database says, which
  // damage may have made wrong.
  const std::string of = records >= copied ? " of " + std::to_string(records) : "";
  std::printf("%s: %llu%s records salvaged into %s, its indexes rebuilt\n", source.c_str(),
              static_cast<unsigned long long>(copied), of.c_str(), options.target.c_str());
  if (prepared.summary.value("owner_mode", 0) != 0) {
    std::printf("%s: has no owner; set it again\n", options.target.c_str());
  }
  return findings.total() == 0 ? kExitSound : kExitFinding;
}

}  // namespace

void AddMaintenanceCommands(CLI::App& app, Context& context) {
  auto verify = std::make_shared<VerifyOptions>();
  CLI::App* verifyCommand = app.add_subcommand("verify", "Check every record and every index; list each disagreement");
  verifyCommand->add_option("FILE", verify->path, "The data file")->required();
  AddCommonOptions(verifyCommand, verify->common, true);
  verifyCommand->footer(
      "Exit status 0 for a sound file, 1 with the list of findings otherwise.\n"
      "Example:\n  corvane verify people.dat");
  verifyCommand->callback([verify, &context] {
    context.command = "verify";
    context.exitStatus = RunVerify(*verify);
  });

  auto copy = std::make_shared<CopyOptions>();
  CLI::App* copyCommand =
      app.add_subcommand("copy", "Make a consistent copy, also while other processes read and write the file");
  copyCommand->add_option("SRC", copy->source, "The data file")->required();
  copyCommand->add_option("DST", copy->target, "The copy (it must not exist)")->required();
  copyCommand->add_flag("--compact", copy->compact, "Leave out free pages");
  AddCommonOptions(copyCommand, copy->common, true);
  copyCommand->footer("Example:\n  corvane copy people.dat backup/people.dat --compact");
  copyCommand->callback([copy, &context] {
    context.command = "copy";
    RunCopy(*copy);
  });

  auto salvage = std::make_shared<SalvageOptions>();
  CLI::App* salvageCommand =
      app.add_subcommand("salvage", "Copy every record that can still be read into a new file with rebuilt indexes");
  salvageCommand->add_option("SRC", salvage->source, "The damaged data file")->required();
  salvageCommand->add_option("DST", salvage->target, "The new file (it must not exist)")->required();
  AddCommonOptions(salvageCommand, salvage->common, true);
  salvageCommand->footer(
      "Exit status 0 when every record was copied, 1 with the list of what was lost.\n"
      "Example:\n  corvane salvage damaged.dat rescued.dat");
  salvageCommand->callback([salvage, &context] {
    context.command = "salvage";
    context.exitStatus = RunSalvage(*salvage);
  });
}

}  // namespace corvane::tool
