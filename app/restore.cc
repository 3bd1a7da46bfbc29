#include "app/restore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/batch.h"
#include "fault/fault.h"
#include "system/archive_lock.h"
#include "system/files.h"
#include "system/restore.h"
#include "system/shelf.h"
#include "system/signals.h"

namespace {

ArchiveResult Result(const std::string& path, Outcome outcome, std::string detail) {
  return ArchiveResult{path, outcome, std::move(detail), 0};
}

std::string LastPart(const std::string& path) {
  const std::size_t slash = path.find_last_of(kFolderSeparator == '\\' ? "/\\" : "/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ArchiveResult RestoreArchive(const std::string& path, const std::string& suffix) {
  const std::string backup = path + suffix;
  const std::string name = LastPart(backup);
  ArchiveLock lock;
  std::string error;
  switch (lock.Take(path, error)) {
    case LockState::kBusy:
      return Result(path, Outcome::kSkipped, "busy: another run is working on it: skipped");
    case LockState::kFailed:
      return Result(path, Outcome::kFailed, error);
    case LockState::kTaken:
      break;
  }
  const FileFacts kept = FactsOf(backup, false);
  if (!kept.found) return Result(path, Outcome::kSkipped, "no backup " + name + ": skipped");
  if (!kept.regular)
    return Result(path, Outcome::kFailed, "the backup " + name + " is no regular file: left alone");
  const FileFacts now = FactsOf(path, false);
  if (!now.found)
    return Result(path, Outcome::kFailed, "the archive is gone: " + name + " left alone");
  if (!now.regular)
    return Result(path, Outcome::kFailed,
                  std::string("the archive is ") + (now.link ? "a symbolic link" : "no regular file") +
                      ": " + name + " left alone");
  if (SameHostFile(path, backup))
    return Result(path, Outcome::kSkipped, name + " is the archive itself: skipped");
  // The run records the archive's modification time in its backup; bytes
  // written after that are another change, which putting it back would lose.
  if (kept.marked < 0)
    return Result(path, Outcome::kFailed,
                  "whether the archive changed since its backup was made is not known here: " +
                      name + " left alone");
  if (now.written != kept.marked)
    return Result(path, Outcome::kFailed,
                  "the archive changed after the run that made " + name + ": left alone");
  ArchiveResult result = Result(path, Outcome::kRestored, "put back from " + name);
  result.bytes_before = now.size;
  result.bytes_after = kept.size;
  if (const int number = PutBack(backup, path); number != 0)
    return Result(path, Outcome::kFailed,
                  "cannot put " + name + " back: " + std::string(ErrorMeaning(number)));
  return result;
}

int RunRestore(const BatchOptions& options, int& ending_signal) {
  ending_signal = 0;
  ArchiveList archives;
  std::string error;
  if (!NamedArchives(options, archives, error)) return UsageError(error);
  CatchEndingSignals();
  Tally tally;
  long long saved = 0;
  bool written = true;
  int write_error = 0;
  auto write = [&](const std::string& text) {
    if (!written) return;
    written = WriteText(stdout, text) && std::fflush(stdout) == 0;
    if (!written) write_error = errno;
  };
  std::size_t index = 0;
  for (; index < archives.size() && written && CaughtEndingSignal() == 0; ++index) {
    const ArchiveEntry entry = archives.At(index);
    const ArchiveResult result = entry.problem.empty()
                                     ? RestoreArchive(entry.path, options.suffix)
                                     : Result(entry.path, Outcome::kFailed, entry.problem);
    tally.Add(result.outcome);
    saved += BytesSaved(result);
    write(options.json ? JsonLine(result) : ReportLine(result));
  }
  if (options.json) {
    write(JsonSummary(tally, archives.size(), saved));
  } else {
    std::string line = "\tsummary\t" + std::to_string(archives.size()) +
                       (archives.size() == 1 ? " archive: " : " archives: ");
    for (Outcome outcome : {Outcome::kRestored, Outcome::kSkipped, Outcome::kFailed})
      line += std::to_string(tally.Count(outcome)) + " " + OutcomeWord(outcome) +
              (outcome == Outcome::kFailed ? "" : ", ");
    if (tally.Started() < archives.size())
      line += ", " + std::to_string(archives.size() - tally.Started()) + " not started";
    write(line + "\n");
  }
  // A reader that went (| head) ends the program as it ends other commands:
  // by SIGPIPE, without words.
  if (!written && write_error != EPIPE)
    std::fprintf(stderr, "vantry-update: cannot write the report: %s\n", std::strerror(write_error));
  ending_signal = CaughtEndingSignal();
  return written && tally.Count(Outcome::kFailed) == 0 ? 0 : 1;
}
