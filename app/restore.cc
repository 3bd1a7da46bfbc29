#include "app/restore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "app/archive_run.h"
#include "app/batch.h"
#include "app/fault_words.h"
#include "app/formats.h"
#include "fault/fault.h"
#include "fault/places.h"
#include "system/archive_lock.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/restore.h"
#include "system/shelf.h"
#include "system/signals.h"
#include "system/spawn.h"
#include "system/tempfile.h"
#include "system/zip_directory.h"
#include "update/members.h"
#include "update/update.h"

namespace {

using archive_run::Result;

std::string LastPart(const std::string& path) {
  const std::size_t slash = path.find_last_of(kFolderSeparator == '\\' ? "/\\" : "/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A member as the check compares it: its name, its size, and what else
// the witness shows of its bytes (a zip directory's CRC; 7-Zip's time, and
// its CRC in a row of its own).
using Held = std::tuple<std::string, unsigned long long, std::string>;

// What the archiver's words would tell here: nothing, the report says why.
class NoWords : public WordsOut {
 public:
  void Line(std::string_view) override {}
};

// The members of the archive at path as the deletion reads them: a zip
// archive's directory, else the program's own 7-Zip listings (by the
// witness's 7-Zip, "" when there is none). "" or why they are not known;
// signal set when one came meanwhile.
std::string MembersOf(const std::string& path, ArchiveFormat format, const RestoreWitness& witness,
                      std::vector<Held>& held, int& signal) {
  held.clear();
  if (format == ArchiveFormat::kUnknown) return "it is no zip or 7-Zip archive";
  if (format == ArchiveFormat::kZip) {
    const ZipDirectory directory = ReadZipDirectory(path);
    if (directory.state == ZipDirectoryState::kRefused)
      return "its directory cannot be read: " + directory.problem;
    if (directory.state == ZipDirectoryState::kRead) {
      for (const ZipEntry& entry : directory.entries)
        held.emplace_back(entry.name, entry.size, std::to_string(entry.crc));
      return "";
    }
    // No zip reader here: 7-Zip reads a zip archive's directory too.
  }
  if (witness.seven_zip.empty())
    return format == ArchiveFormat::kZip
               ? "no reader of its directory here, and no 7-Zip to list it (give --archiver 7z)"
               : "no 7-Zip to list it (give --archiver 7z)";
  const std::string target = ArchiverPath(path);
  if (const std::string problem = NameProblem(target); !problem.empty())
    return "7-Zip cannot be handed its name as it is: " + problem;
  const std::string listing = ReuseListingFile(kListingFile);
  // The table, which checks itself, names the members, their sizes and
  // times; l -slt adds their CRCs, a second row for each: a misread only
  // ever adds a difference.
  ArchiverCall technical = WitnessListing(witness.seven_zip, target, listing);
  technical.argv.insert(technical.argv.begin() + 2, "-slt");
  const struct {
    ArchiverCall call;
    ListingLayout layout;
    const char* what;
  } listings[] = {
      {WitnessListing(witness.seven_zip, target, listing), ListingLayout::k7zTable,
       "7-Zip's table of it"},
      {technical, ListingLayout::k7zTechnical, "7-Zip's technical listing of it"},
  };
  for (const auto& [call, expected, what] : listings) {
    const ArchiverDone done = witness.runner->Run(call);
    signal = done.signal != 0 ? done.signal : CaughtEndingSignal();
    if (signal != 0) return "interrupted";
    if (done.status == -1) return std::string(what) + " failed: " + done.error;
    if (done.status != 0) {
      std::string detail = std::string(what) + " failed: exit " + std::to_string(done.status);
      return done.last_words.empty() ? detail : detail + ": " + done.last_words;
    }
    std::vector<ListedMember> members;
    ListingLayout layout = ListingLayout::kFields;
    if (!ReadListingAt(ArchiverKind::k7Zip, listing, members, layout, kWitnessListingRead) ||
        layout != expected)
      return std::string(what) + " is not of its layout";
    for (ListedMember& member : members) {
      if (member.anti) return std::string(what) + " shows a deletion to come";
      held.emplace_back(std::move(member.name), member.size,
                        expected == ListingLayout::k7zTable ? "time " + member.time
                                                            : "crc " + member.crc);
    }
  }
  return "";
}

// How the archive differs from what the run left of the backup's members,
// the backup's old members gone (some or all: a deletion may have been
// cut short); "" where it does not.
std::string Changes(std::vector<Held> backup, std::vector<Held> archive) {
  std::sort(backup.begin(), backup.end());
  std::sort(archive.begin(), archive.end());
  std::vector<Held> added, missing;
  std::set_difference(archive.begin(), archive.end(), backup.begin(), backup.end(),
                      std::back_inserter(added));
  std::set_difference(backup.begin(), backup.end(), archive.begin(), archive.end(),
                      std::back_inserter(missing));
  std::erase_if(missing, [](const Held& member) { return IsOldMember(std::get<0>(member)); });
  const auto named = [](const std::vector<Held>& members, const std::string& name) {
    return std::any_of(members.begin(), members.end(),
                       [&name](const Held& member) { return std::get<0>(member) == name; });
  };
  for (const Held& member : added) {
    const std::string& name = std::get<0>(member);
    // The same name in the backup but not these bytes: changed in place.
    if (named(backup, name)) return name + " changed";
  }
  if (!added.empty()) return std::get<0>(added.front()) + " added";
  if (!missing.empty()) return std::get<0>(missing.front()) + " gone";
  return "";
}

}  // namespace

ArchiveResult RestoreArchive(const std::string& path, const std::string& suffix,
                             const RestoreWitness& witness) {
  const std::string backup = path + suffix;
  const std::string name = LastPart(backup);
  ArchiveLock lock;
  if (std::optional<ArchiveResult> refused = archive_run::NotLocked(lock, path)) return *refused;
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
  // The run records the archive's modification time in its backup: while
  // they agree the archive is as it left it. Any read of the backup may
  // move that record, so where they differ the members tell: the archive
  // must hold the backup's, its old ones gone, each of the same size and
  // bytes, or putting the backup back would lose a change made since.
  if (kept.marked < 0 || now.written != kept.marked) {
    const ArchiveFormat format = FormatOfFile(backup);
    if (FormatOfFile(path) != format)
      return Result(path, Outcome::kFailed,
                    "the archive is no longer of the format of " + name + ": left alone");
    std::vector<Held> backup_members, archive_members;
    int signal = 0;
    std::string unknown;
    try {
      unknown = MembersOf(backup, format, witness, backup_members, signal);
      if (unknown.empty()) unknown = MembersOf(path, format, witness, archive_members, signal);
    } catch (const Fault& fault) {
      CloseFile();  // the listing, free for the next archive
      unknown = FaultSaid(fault);
    }
    if (signal != 0)
      return ArchiveResult{path, Outcome::kInterrupted,
                           "interrupted by " + SignalName(signal) + " during the check", signal};
    if (!unknown.empty())
      return Result(path, Outcome::kFailed,
                    "whether the archive changed after the run that made " + name +
                        " is not known: " + unknown + ": left alone");
    if (const std::string changes = Changes(std::move(backup_members), std::move(archive_members));
        !changes.empty())
      return Result(path, Outcome::kFailed,
                    "the archive changed after the run that made " + name + " (" + changes +
                        "): left alone");
  }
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
  // 7-Zip's own table reads a 7-Zip archive's members (and a zip archive's
  // where no reader of its directory is): the one --archiver names, else
  // the first found on PATH.
  RestoreWitness witness;
  std::vector<std::string> named = ArchiversNamed(options.archiver, &ProgramFound);
  if (named.empty()) named = {"7z", "7za", "7zz"};
  for (const std::string& archiver : named) {
    if (KindOf(archiver) == ArchiverKind::k7Zip && ProgramFound(archiver)) {
      witness.seven_zip = archiver;
      break;
    }
  }
  NoWords words;
  SpawnRunner runner(words);
  witness.runner = &runner;
  // 7-Zip's listings go to this thread's listing file: gone with the run.
  struct ListingGone {
    ~ListingGone() { RemoveListingFile(); }
  } listing_gone;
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
                                     ? RestoreArchive(entry.path, options.suffix, witness)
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
    if (const std::size_t interrupted = tally.Count(Outcome::kInterrupted); interrupted > 0)
      line += ", " + std::to_string(interrupted) + " interrupted";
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
