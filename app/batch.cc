#include "app/batch.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/archive_paths.h"
#include "app/archive_run.h"
#include "app/archivers.h"
#include "app/formats.h"
#include "app/restore.h"
#include "app/fault_words.h"
#include "app/jobs.h"
#include "app/settings.h"
#include "fault/fault.h"
#include "fault/places.h"
#include "system/archive_lock.h"
#include "system/restore.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/shelf.h"
#include "system/signals.h"
#include "system/spawn.h"
#include "system/tempfile.h"
#include "update/members.h"
#include "update/update.h"

namespace {

using archive_run::Result;

// More archives than this get a progress line.
constexpr std::size_t kFewArchives = 3;

// Where the report goes: standard output, each line flushed at once, so
// that a script reading it sees each archive as it is done.
bool WriteReport(const std::string& text) {
  return WriteText(stdout, text) && std::fflush(stdout) == 0;
}

// The progress line's counts and time left: the outcomes reported so far,
// read by the thread that starts the next archive.
class ProgressClock {
 public:
  explicit ProgressClock(std::size_t total)
      : total_(total), start_(std::chrono::steady_clock::now()) {}
  void Done(Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    tally_.Add(outcome);
  }
  std::string Line(std::size_t index, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t done = tally_.Started();
    long long left = -1;
    if (done > 0) {
      const auto spent = std::chrono::steady_clock::now() - start_;
      const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(spent).count();
      left = ms * static_cast<long long>(total_ - done) / static_cast<long long>(done) / 1000;
    }
    return ProgressLine(index, total_, path, tally_, left);
  }

 private:
  std::mutex mutex_;
  Tally tally_;
  const std::size_t total_;
  const std::chrono::steady_clock::time_point start_;
};

// One thread's share of the run: its archiver runner, and the words of
// the archive it works on for standard error.
class Worker : public WordsOut {
 public:
  Worker(Progress& progress, bool said, bool prefixed)
      : progress_(progress), said_(said), prefixed_(prefixed), runner_(*this) {}

  // Under the archive's lock: a second run, or another job of this one,
  // finds it busy and leaves it alone.
  ArchiveResult Update(const std::vector<BatchJob>& jobs, const std::string& path) {
    prefix_ = prefixed_ ? Escaped(Utf8FromName(path)) + ": " : "";
    // Not even its lock for a name no archiver of the run can be handed;
    // the one chosen looks again.
    bool any_wide = false;
    for (const BatchJob& job : jobs) any_wide = any_wide || IsSevenZip(FindKnownArchiver(job.archiver));
    if (const std::string problem = HandedProblem(path, any_wide); !problem.empty())
      return Result(path, Outcome::kFailed, problem);
    ArchiveLock lock;
    if (std::optional<ArchiveResult> refused = archive_run::NotLocked(lock, path)) return *refused;
    std::vector<std::string> archivers;
    for (const BatchJob& job : jobs) archivers.push_back(job.archiver);
    std::string refusal;
    const std::size_t chosen = ArchiverFor(archivers, FormatOfFile(path), refusal);
    if (chosen >= jobs.size()) return Result(path, Outcome::kFailed, refusal);
    const long long bytes_before = FactsOf(path, true).size;
    const BatchJob& job = jobs[chosen];
    ArchiveResult result = UpdateArchive(job, path, runner_);
    // A backup this run made for a deletion: --restore may put it back
    // while the archive stays as it is now.
    if (job.backup && !job.dry_run && result.outcome == Outcome::kDeleted) {
      const std::string work = FollowedPath(path);  // the backup is beside a link's file
      MarkBackup(work + job.suffix, work);
    }
    result.bytes_before = bytes_before;
    result.bytes_after = FactsOf(path, true).size;
    return result;
  }

  void Line(std::string_view line) override {
    if (said_) progress_.Say(prefix_ + std::string(line));
  }

 private:
  Progress& progress_;
  const bool said_;
  const bool prefixed_;
  SpawnRunner runner_;
  std::string prefix_;
};

}  // namespace

bool MakeJob(const BatchOptions& options, const std::string& settings_archiver, BatchJob& job,
             std::string& error) {
  job.archiver = options.archiver.empty() ? settings_archiver : options.archiver;
  job.dry_run = options.dry_run;
  job.yes = options.yes;
  job.backup = options.backup;
  job.suffix = options.suffix;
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
  job.layout = LayoutFor(job.archiver, job.list_switch);
  job.field_rule = options.field_rule;
  // A listing the user names is the user's, run as given.
  job.directory_decides = known != nullptr && std::string_view(known->name) == "zip" &&
                          !options.list_switch && job.delete_switch == known->delete_switch;
  return true;
}

bool NamedArchives(const BatchOptions& options, ArchiveList& archives, std::string& error) {
  for (const std::string& path : options.archives) AddArchives(path, options.recursive, archives);
  if (options.files_from) {
    const bool standard_input = *options.files_from == "-";
    int number = 0;
    std::FILE* list = standard_input ? stdin : OpenHostFile(*options.files_from, false, number);
    if (list == nullptr) {
      error = "cannot read the list '" + *options.files_from + "': " + ErrorMeaning(number);
      return false;
    }
    // A list holds UTF-8, whatever the host's names are.
    const bool read = ReadPathList(
        list, options.null_separated,
        [&](std::string& path, std::string_view problem) {
          path = NameFromUtf8(path);
          if (problem.empty()) {
            AddArchives(path, options.recursive, archives);
          } else {
            archives.Add(path, problem);
          }
        },
        error);
    if (!standard_input) std::fclose(list);
    if (!read) {
      error = "cannot read the list '" + *options.files_from + "': " + error;
      return false;
    }
  }
  if (options.from_report) {
    const bool standard_input = *options.from_report == "-";
    int number = 0;
    std::FILE* report = standard_input ? stdin : OpenHostFile(*options.from_report, false, number);
    if (report == nullptr) {
      error = "cannot read the report '" + *options.from_report + "': " + ErrorMeaning(number);
      return false;
    }
    const bool read = ReadReport(
        report, options.only_failed,
        [&](std::string& path) { AddArchives(path, options.recursive, archives); }, error);
    if (!standard_input) std::fclose(report);
    if (!read) {
      error = "cannot read the report '" + *options.from_report + "': " + error;
      return false;
    }
  }
  return true;
}

int RunBatch(const BatchOptions& options, int& ending_signal) {
  if (options.restore) return RunRestore(options, ending_signal);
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
  // One job for each archiver named; each archive goes to the one that
  // reads its format.
  std::vector<std::string> archivers = ArchiversNamed(options.archiver, &ProgramFound);
  if (archivers.empty()) archivers.push_back(settings_archiver);
  if (archivers.size() > 1 && (options.list_switch || options.delete_switch))
    return UsageError("--list-switch and --delete-switch are one archiver's: give one --archiver");
  std::vector<BatchJob> jobs(archivers.size());
  std::string error;
  for (std::size_t i = 0; i < archivers.size(); ++i) {
    BatchOptions one = options;
    one.archiver = archivers[i];
    if (!MakeJob(one, settings_archiver, jobs[i], error)) return UsageError(error);
    const std::string& archiver = jobs[i].archiver;
    if (!ProgramFound(archiver))
      return UsageError("the archiver '" + archiver + "' is not found" +
                        (archiver.find_first_of("/\\") == std::string::npos
                             ? " on PATH: give the one you have, as --archiver zip or --archiver 7z "
                               "(both: --archiver zip,7z)"
                             : " or may not be run"));
  }
  ArchiveList archives;
  if (!NamedArchives(options, archives, error)) return UsageError(error);

  CatchEndingSignals();
  Progress progress(archives.size() > kFewArchives && StandardErrorIsTerminal());
  std::vector<std::unique_ptr<Worker>> pool;
  const std::size_t workers = options.jobs > 1 ? static_cast<std::size_t>(options.jobs) : 1;
  for (std::size_t i = 0; i < workers && i < archives.size(); ++i)
    pool.push_back(std::make_unique<Worker>(progress, !options.quiet, archives.size() > 1));
  Tally tally;
  ProgressClock clock(archives.size());
  long long saved = 0;
  bool written = true;
  int write_error = 0;
  auto report = [&](const std::string& text) {
    // A script that cannot be told what was done is told nothing more
    // is; what was started is still finished.
    if (written) written = WriteReport(text);
    if (!written && write_error == 0) write_error = errno;
  };
  RunInOrder(
      archives.size(), pool.size(),
      [&](std::size_t worker, std::size_t index) {
        const ArchiveEntry entry = archives.At(index);
        progress.Show(clock.Line(index + 1, entry.path));
        return entry.problem.empty() ? pool[worker]->Update(jobs, entry.path)
                                     : Result(entry.path, Outcome::kFailed, entry.problem);
      },
      [&](std::size_t, ArchiveResult& result) {
        progress.Clear();
        tally.Add(result.outcome);
        clock.Done(result.outcome);
        saved += BytesSaved(result);
        report(options.json ? JsonLine(result) : ReportLine(result));
        return written && result.outcome != Outcome::kInterrupted;
      },
      [] { return CaughtEndingSignal() == 0; });
  RemoveListingFile();  // the calling thread's; the other threads' went with them
  progress.Clear();
  report(options.json ? JsonSummary(tally, archives.size(), saved)
                      : SummaryLine(tally, archives.size()));
  // A reader that went (| head -2) ends the program as it ends other
  // commands: by SIGPIPE, without words.
  if (!written && write_error != EPIPE) {
    std::fprintf(stderr, "vantry-update: cannot write the report: %s\n",
                 std::strerror(write_error));
  }
  ending_signal = CaughtEndingSignal();
  return written && tally.Count(Outcome::kFailed) == 0 ? 0 : 1;
}
