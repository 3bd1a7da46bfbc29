#include "app/batch.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "app/fault_words.h"
#include "app/settings.h"
#include "fault/fault.h"
#include "fault/places.h"
#include "system/command.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/signals.h"
#include "system/tempfile.h"
#include "update/update.h"

namespace {

// More archives than this get a progress line.
constexpr std::size_t kFewArchives = 3;

// The switches of the archivers the program knows, and the exit status
// with which one says a deletion found nothing to delete (-1: none).
struct KnownArchiver {
  const char* name;
  const char* list_switch;
  const char* delete_switch;
  int nothing_to_delete = -1;
};

constexpr KnownArchiver kKnownArchivers[] = {
    {"zip", "-sf", "-d", 12}, {"7z", "l", "d"},  {"7za", "l", "d"},
    {"7zz", "l", "d"},        {"7zr", "l", "d"}, {"pkzip", "-v", "-d"},
};

// The archiver's name without its folder and without ".exe".
std::string_view ArchiverName(std::string_view archiver) {
  const std::size_t slash = archiver.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? archiver : archiver.substr(slash + 1);
  if (name.size() > 4 && SameIgnoringCase(name.substr(name.size() - 4), ".exe"))
    name.remove_suffix(4);
  return name;
}

const KnownArchiver* FindKnownArchiver(std::string_view archiver) {
  const std::string_view name = ArchiverName(archiver);
  for (const KnownArchiver& known : kKnownArchivers) {
    if (SameIgnoringCase(name, known.name)) return &known;
  }
  return nullptr;
}

ArchiveResult Result(const std::string& path, Outcome outcome, std::string detail, int signal = 0) {
  return ArchiveResult{path, outcome, std::move(detail), signal};
}

// The batch's side of running a command: no terminal to hand over.
class BatchConsole : public CommandConsole {
 public:
  void Release() override {}
  void Reclaim() override {}
};

// Runs the archiver through the command interpreter, the argument vector
// quoted word by word.
class InterpreterRunner : public ArchiverRunner {
 public:
  explicit InterpreterRunner(CommandRunner& commands) : commands_(commands) {}
  ArchiverDone Run(const ArchiverCall& call) override {
    std::string text;
    for (const std::string& word : call.argv) {
      if (!text.empty()) text += ' ';
      text += QuoteWord(word);
    }
    if (!call.output_path.empty()) text += " > " + QuoteWord(call.output_path);
    ArchiverDone done;
    try {
      done.status = commands_.Run(text, call.output_path.empty() ? kBatchDeletionRun : kListingRun);
    } catch (const Fault& fault) {
      done.status = -1;
      done.error = FaultSaid(fault);
    } catch (const ProgramEnd& end) {
      done.status = end.status;
      done.signal = end.signal;
    }
    return done;
  }

 private:
  CommandRunner& commands_;
};

// The listing file goes away on every way out, and file 1 is free again
// for the next archive.
struct ListingGuard {
  ~ListingGuard() {
    CloseFile();
    RemoveListingFile();
  }
};

ArchiverCall ArchiverCallFor(const BatchJob& job, const std::string& switch_text,
                             const std::string& target) {
  ArchiverCall call;
  call.argv.push_back(job.archiver);
  for (std::string& word : SwitchWords(switch_text)) call.argv.push_back(std::move(word));
  call.argv.push_back(target);
  return call;
}

// "exit 3", and the archiver's last words when it said any.
std::string ExitDetail(const ArchiverDone& done) {
  std::string detail = "exit " + std::to_string(done.status);
  if (!done.last_words.empty()) detail += ": " + done.last_words;
  return detail;
}

// Why a run of the archiver failed, or "" when it did not.
std::string RunFailure(const ArchiverDone& done) {
  if (done.status == -1) return done.error;
  if (done.status != 0) return ExitDetail(done);
  return "";
}

ArchiveResult Interrupted(const std::string& path, int signal, const char* during) {
  return Result(path, Outcome::kInterrupted,
                "interrupted by " + SignalName(signal) + " during the " + during, signal);
}

}  // namespace

bool MakeJob(const BatchOptions& options, const std::string& settings_archiver, BatchJob& job,
             std::string& error) {
  job.archiver = options.archiver.empty() ? settings_archiver : options.archiver;
  job.dry_run = options.dry_run;
  job.yes = options.yes;
  if (job.archiver.empty()) {
    error = "no archiver: the archive command in VANTRY.DEF has no first word";
    return false;
  }
  const KnownArchiver* known = FindKnownArchiver(job.archiver);
  if (known == nullptr && !(options.list_switch && options.delete_switch)) {
    error = "the switches of the archiver '" + job.archiver +
            "' are not known: give --list-switch and --delete-switch";
    return false;
  }
  job.list_switch = options.list_switch ? *options.list_switch : known->list_switch;
  job.delete_switch = options.delete_switch ? *options.delete_switch : known->delete_switch;
  return true;
}

bool ExpandArchives(const std::vector<std::string>& arguments, std::vector<std::string>& archives,
                    std::string& error) {
  archives.clear();
  for (const std::string& argument : arguments) {
    switch (KindOfPath(argument)) {
      case PathKind::kFile:
        archives.push_back(argument);
        break;
      case PathKind::kFolder: {
        std::vector<std::string> names;
        if (int number = FilesMatching(argument, "*.BRC", names); number != 0) {
          error = "cannot read the folder '" + argument + "': " + ErrorMeaning(number);
          return false;
        }
        if (names.empty()) {
          error = "no archives (*.BRC) in the folder '" + argument + "'";
          return false;
        }
        for (const std::string& name : names) archives.push_back(JoinPath(argument, name));
        break;
      }
      case PathKind::kMissing:
        error = "no such archive or folder: '" + argument + "'";
        return false;
      case PathKind::kOther:
        error = "neither an archive nor a folder: '" + argument + "'";
        return false;
    }
  }
  return true;
}

std::vector<std::string> SwitchWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t space = text.find(' ', from);
    const std::size_t end = space == std::string::npos ? text.size() : space;
    if (end > from) words.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return words;
}

ArchiveResult UpdateArchive(const BatchJob& job, const std::string& path, ArchiverRunner& runner) {
  const std::string target = ArchiverPath(path);
  if (const std::string problem = NameProblem(target); !problem.empty())
    return Result(path, Outcome::kFailed, "cannot be handed to the archiver as it is: " + problem);
  bool new_members = false;
  try {
    ListingGuard guard;
    const std::string listing_path = CreateListingFile(kListingFile);
    ArchiverCall call = ArchiverCallFor(job, job.list_switch, target);
    call.output_path = listing_path;
    const ArchiverDone done = runner.Run(call);
    if (done.signal != 0) return Interrupted(path, done.signal, "listing");
    if (const std::string failure = RunFailure(done); !failure.empty())
      return Result(path, Outcome::kFailed, "listing failed: " + failure);
    OpenInputPath(listing_path, kListingOpen);
    new_members = ListingShowsNewMembers(target, kListingRead);
  } catch (const Fault& fault) {
    return Result(path, Outcome::kFailed, "listing failed: " + FaultSaid(fault));
  }
  if (!new_members && !job.yes)
    return Result(path, Outcome::kSkipped, "no new members: skipped");

  const std::string seen = new_members ? "new members: " : "no new members: ";
  const std::string because = new_members ? "" : " (--yes)";
  if (job.dry_run)
    return Result(path, Outcome::kWouldDelete, seen + "would delete old members" + because);
  ArchiverCall deletion = ArchiverCallFor(job, job.delete_switch, target);
  deletion.argv.push_back("*.BRF");
  const ArchiverDone done = runner.Run(deletion);
  if (done.signal != 0) return Interrupted(path, done.signal, "deletion");
  // A second run over a shelf already done must not read as a failure.
  const KnownArchiver* known = FindKnownArchiver(job.archiver);
  if (done.status != 0 && known != nullptr && done.status == known->nothing_to_delete)
    return Result(path, Outcome::kSkipped, seen + "no old members to delete");
  if (const std::string failure = RunFailure(done); !failure.empty())
    return Result(path, Outcome::kFailed, "deletion failed: " + failure);
  return Result(path, Outcome::kDeleted, seen + "deleted old members" + because);
}

int RunBatch(const BatchOptions& options, int& ending_signal) {
  ending_signal = 0;
  std::string settings_archiver;
  if (options.archiver.empty()) {
    try {
      LoadSettings();
    } catch (const Fault& fault) {
      return UsageError(FaultSaid(fault));
    }
    settings_archiver = ArchiverOf(ArchiveCommand);
  }
  BatchJob job;
  std::vector<std::string> archives;
  std::string error;
  if (!MakeJob(options, settings_archiver, job, error)) return UsageError(error);
  if (!ExpandArchives(options.archives, archives, error)) return UsageError(error);

  CatchEndingSignals();
  BatchConsole console;
  DetachedRunner commands(console);
  InterpreterRunner runner(commands);
  Progress progress(archives.size() > kFewArchives && StandardErrorIsTerminal());
  std::vector<ArchiveResult> results;
  for (std::size_t i = 0; i < archives.size() && CaughtEndingSignal() == 0; ++i) {
    progress.Show(ProgressLine(i + 1, archives.size(), archives[i]));
    results.push_back(UpdateArchive(job, archives[i], runner));
    progress.Clear();
    WriteText(stdout, ReportLine(results.back()));
    std::fflush(stdout);
    if (results.back().outcome == Outcome::kInterrupted) break;
  }
  progress.Clear();
  WriteText(stdout, SummaryLine(results, archives.size()));
  std::fflush(stdout);
  ending_signal = CaughtEndingSignal();
  for (const ArchiveResult& result : results) {
    if (result.outcome == Outcome::kFailed) return 1;
  }
  return 0;
}
