#include "app/batch.h"

#include <cstdio>
#include <utility>

#include "app/fault_words.h"
#include "app/settings.h"
#include "fault/fault.h"
#include "fault/places.h"
#include "system/command.h"
#include "system/files.h"
#include "system/signals.h"
#include "system/tempfile.h"
#include "update/update.h"

namespace {

// More archives than this get a progress line.
constexpr std::size_t kFewArchives = 3;
constexpr std::size_t kProgressWidth = 79;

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

// A path made printable on one line; a report line splits at tabs and line ends.
std::string Escaped(std::string_view path) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

ArchiveResult Result(const std::string& path, Outcome outcome, std::string detail, int signal = 0) {
  return ArchiveResult{path, outcome, std::move(detail), signal};
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The batch's side of running a command: no terminal to hand over; the
// signals come from the batch's own handlers.
class BatchConsole : public CommandConsole {
 public:
  void Release() override {}
  void Reclaim() override {}
  int EndingSignal() override { return CaughtEndingSignal(); }
};

// The progress line on standard error, rewritten in place.
class Progress {
 public:
  explicit Progress(bool shown) : shown_(shown) {}
  void Show(const std::string& line) {
    if (!shown_) return;
    std::string text = "\r" + line;
    if (line.size() < width_) text.append(width_ - line.size(), ' ');
    std::fputs(text.c_str(), stderr);
    width_ = line.size();
  }
  void Clear() {
    if (!shown_ || width_ == 0) return;
    std::fputs(("\r" + std::string(width_, ' ') + "\r").c_str(), stderr);
    width_ = 0;
  }

 private:
  bool shown_;
  std::size_t width_ = 0;  // of the line on the terminal now
};

}  // namespace

void CleanUpFromSignal() {
  EndCommandFromSignal();
  RemoveListingFileFromSignal();
}

int UsageError(const std::string& error) {
  std::fprintf(stderr, "vantry-update: %s\nTry 'vantry-update --help' for more information.\n",
               error.c_str());
  return 2;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) return line;
  line.invocation = Invocation::kBatch;
  BatchOptions& options = line.options;
  auto usage = [&line](std::string error) {
    line.invocation = Invocation::kUsageError;
    line.error = std::move(error);
    return line;
  };
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_end || argument == "-" || !argument.starts_with('-')) {
      options.archives.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
    } else if (argument == "--help") {
      line.invocation = Invocation::kHelp;
      return line;
    } else if (argument == "--version") {
      line.invocation = Invocation::kVersion;
      return line;
    } else if (argument == "--dry-run") {
      options.dry_run = true;
    } else if (argument == "--yes") {
      options.yes = true;
    } else {
      const std::size_t equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      std::string* target = nullptr;
      if (name == "--archiver") {
        target = &options.archiver;
      } else if (name == "--list-switch") {
        target = &options.list_switch.emplace();
      } else if (name == "--delete-switch") {
        target = &options.delete_switch.emplace();
      } else {
        return usage("unknown option '" + argument + "'");
      }
      if (equals != std::string::npos) {
        *target = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        *target = arguments[++i];
      } else {
        return usage("option '" + name + "' needs a value");
      }
      if (name == "--archiver" && target->empty()) return usage("an empty --archiver");
    }
  }
  if (options.archives.empty()) return usage("no archive named");
  for (const std::string& archive : options.archives) {
    if (archive.empty()) return usage("an empty archive name");
  }
  return line;
}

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
        for (const std::string& name : names) archives.push_back(Join(argument, name));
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

const char* OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDeleted: return "deleted";
    case Outcome::kWouldDelete: return "would-delete";
    case Outcome::kSkipped: return "skipped";
    case Outcome::kFailed: return "failed";
    case Outcome::kInterrupted: return "interrupted";
  }
  return "failed";
}

ArchiveResult UpdateArchive(const BatchJob& job, const std::string& path, CommandRunner& runner) {
  const std::string target = ArchiverPath(path);
  Listing listing;
  try {
    listing = ListArchive(job.archiver, job.list_switch, target, runner);
  } catch (const Fault& fault) {
    return Result(path, Outcome::kFailed, "listing failed: " + FaultSaid(fault));
  } catch (const ProgramEnd& end) {
    return Result(path, Outcome::kInterrupted,
                  "interrupted by " + SignalName(end.signal) + " during the listing", end.signal);
  }
  if (listing.status != 0)
    return Result(path, Outcome::kFailed, "listing failed: exit " + std::to_string(listing.status));
  if (!listing.new_members && !job.yes)
    return Result(path, Outcome::kSkipped, "no new members: skipped");

  const std::string seen = listing.new_members ? "new members: " : "no new members: ";
  const std::string because = listing.new_members ? "" : " (--yes)";
  if (job.dry_run)
    return Result(path, Outcome::kWouldDelete, seen + "would delete old members" + because);
  int status = 0;
  try {
    status = runner.Run(DeletionCommand(job.archiver, job.delete_switch, target), kBatchDeletionRun);
  } catch (const Fault& fault) {
    return Result(path, Outcome::kFailed, "deletion failed: " + FaultSaid(fault));
  } catch (const ProgramEnd& end) {
    return Result(path, Outcome::kInterrupted,
                  "interrupted by " + SignalName(end.signal) + " during the deletion", end.signal);
  }
  // A second run over a shelf already done must not read as a failure.
  const KnownArchiver* known = FindKnownArchiver(job.archiver);
  if (status != 0 && known != nullptr && status == known->nothing_to_delete)
    return Result(path, Outcome::kSkipped, seen + "no old members to delete");
  if (status != 0)
    return Result(path, Outcome::kFailed, "deletion failed: exit " + std::to_string(status));
  return Result(path, Outcome::kDeleted, seen + "deleted old members" + because);
}

std::string ReportLine(const ArchiveResult& result) {
  return Escaped(result.path) + "\t" + OutcomeWord(result.outcome) + "\t" + Escaped(result.detail) +
         "\n";
}

std::string SummaryLine(const std::vector<ArchiveResult>& results, std::size_t archives_named) {
  std::size_t counts[5] = {};
  for (const ArchiveResult& result : results) ++counts[static_cast<int>(result.outcome)];
  auto count = [&counts](Outcome outcome) {
    return std::to_string(counts[static_cast<int>(outcome)]) + " " + OutcomeWord(outcome);
  };
  std::string line = "\tsummary\t" + std::to_string(archives_named) +
                     (archives_named == 1 ? " archive: " : " archives: ") +
                     count(Outcome::kDeleted) + ", " + count(Outcome::kWouldDelete) + ", " +
                     count(Outcome::kSkipped) + ", " + count(Outcome::kFailed);
  const std::size_t started = results.size();
  if (counts[static_cast<int>(Outcome::kInterrupted)] != 0 || started < archives_named) {
    line += ", " + count(Outcome::kInterrupted) + ", " +
            std::to_string(archives_named - started) + " not started";
  }
  return line + "\n";
}

std::string ProgressLine(std::size_t index, std::size_t total, const std::string& path) {
  const std::string counter = "[" + std::to_string(index) + "/" + std::to_string(total) + "] ";
  std::string name = Escaped(path);
  if (counter.size() + name.size() > kProgressWidth) {
    const std::size_t room = kProgressWidth - counter.size() - 3;
    std::size_t from = name.size() - room;
    // Not in the middle of a UTF-8 character.
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xc0) == 0x80) ++from;
    name = "..." + name.substr(from);
  }
  return counter + name;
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

  CatchEndingSignals(&CleanUpFromSignal);
  BatchConsole console;
  DetachedRunner runner(console);
  Progress progress(archives.size() > kFewArchives && StandardErrorIsTerminal());
  std::vector<ArchiveResult> results;
  for (std::size_t i = 0; i < archives.size() && CaughtEndingSignal() == 0; ++i) {
    progress.Show(ProgressLine(i + 1, archives.size(), archives[i]));
    results.push_back(UpdateArchive(job, archives[i], runner));
    progress.Clear();
    std::fputs(ReportLine(results.back()).c_str(), stdout);
    std::fflush(stdout);
    if (results.back().outcome == Outcome::kInterrupted) break;
  }
  progress.Clear();
  std::fputs(SummaryLine(results, archives.size()).c_str(), stdout);
  std::fflush(stdout);
  ending_signal = CaughtEndingSignal();
  for (const ArchiveResult& result : results) {
    if (result.outcome == Outcome::kFailed) return 1;
  }
  return 0;
}
