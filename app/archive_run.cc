#include "app/archive_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "app/fault_words.h"
#include "fault/fault.h"
#include "fault/places.h"
#include "system/fields.h"
#include "system/spawn.h"
#include "system/tempfile.h"
#include "system/zip_directory.h"

namespace archive_run {

ArchiveResult Result(const std::string& path, Outcome outcome, std::string detail, int signal) {
  return ArchiveResult{path, outcome, std::move(detail), signal};
}

std::string ExitDetail(const ArchiverDone& done) {
  std::string detail = "exit " + std::to_string(done.status);
  if (!done.last_words.empty()) detail += ": " + done.last_words;
  return detail;
}

std::string RunFailure(const ArchiverDone& done) {
  if (done.status == -1) return done.error;
  if (done.status != 0) return ExitDetail(done);
  return "";
}

ArchiveResult Interrupted(const std::string& path, int signal, const char* during) {
  return Result(path, Outcome::kInterrupted,
                "interrupted by " + SignalName(signal) + " during the " + during, signal);
}

std::optional<ArchiveResult> NotLocked(ArchiveLock& lock, const std::string& path) {
  std::string error;
  switch (lock.Take(path, error)) {
    case LockState::kBusy:
      return Result(path, Outcome::kSkipped, "busy: another run is working on it: skipped");
    case LockState::kFailed:
      return Result(path, Outcome::kFailed, error);
    case LockState::kTaken:
      break;
  }
  return std::nullopt;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

// More old members than this, or longer names together, go to the
// archiver in a list file rather than as arguments, which a command line
// (cmd.exe's: 8191 characters) has no room for.
constexpr std::size_t kMostNamedMembers = 64;
constexpr std::size_t kMostNamedBytes = 4000;

// File 1 is free again for the next archive on every way out; the listing
// file stays for it, until the thread's work is done.
struct ListingGuard {
  ~ListingGuard() { CloseFile(); }
};

// A few names for a detail: "(CH1.BRF, ch1.brf, ...)".
std::string SomeNames(const std::vector<std::string>& names) {
  std::string text = " (";
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) text += (i ? ", " : "") + names[i];
  return text + (names.size() > 3 ? ", ...)" : ")");
}

std::vector<std::string> SortedDifference(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b) {
  std::vector<std::string> difference;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(difference));
  return difference;
}

// What differs between the members a deletion should have left and the
// ones it did, both sorted; "" when nothing does.
std::string Differences(const std::vector<std::string>& expected,
                        const std::vector<std::string>& after) {
  const std::vector<std::string> gone = SortedDifference(expected, after);
  std::vector<std::string> old, appeared;
  for (std::string& name : SortedDifference(after, expected))
    (IsOldMember(name) ? old : appeared).push_back(std::move(name));
  std::vector<std::string> parts;
  if (!old.empty()) parts.push_back(Plural(old.size(), "old member", "old members") +
                                    " still there" + SomeNames(old));
  if (!gone.empty()) parts.push_back(Plural(gone.size(), "other member", "other members") +
                                     " gone" + SomeNames(gone));
  if (!appeared.empty()) parts.push_back(Plural(appeared.size(), "member", "members") +
                                         " not there before" + SomeNames(appeared));
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

ArchiveResult ArchiveRun::Update() {
  if (const std::string problem = HandedProblem(path_, IsSevenZip(known_)); !problem.empty())
    return Failed(problem);
  if (work_.empty()) return Failed("a symbolic link that leads to no file: left alone");
  const bool wildcard = path_.find_first_of("*?") != std::string::npos;
  if (wildcard && (known_ == nullptr || known_->literal_archive == nullptr))
    return Failed("its name holds a wildcard (* or ?), which the archiver may expand: left alone");
  try {
    ListingGuard guard;
    listing_ = ReuseListingFile(kListingFile);
    ArchiveResult result = Result(
        path_, Outcome::kSkipped,
        "the archiver's listing has no layout known here: skipped (--field-rule decides by BRE "
        "in its fields)");
    if (KindOf(job_.archiver) != ArchiverKind::kOther) {
      result = Settled(ByNames());
    } else if (job_.field_rule) {
      result = Settled(ByFieldRule());
    }
    result.members_before = members_before_;
    result.members_after = members_after_;
    return result;
  } catch (const Fault& fault) {
    const char* during = before_.known ? "deletion failed: " : "listing failed: ";
    DropBackupIfUnchanged();
    return Settled(Failed(during + FaultSaid(fault)));
  }
}

// A layout nobody here can read: "BRE" in a field, and the archiver's own
// pattern for the old members, unchecked.
ArchiveResult ArchiveRun::ByFieldRule() {
  ArchiverDone done;
  if (std::optional<ArchiveResult> failed = FirstListingFailed(done)) return *failed;
  OpenInputPath(listing_, kListingOpen);
  const bool new_members = ListingShowsNewMembers(target_, kListingRead);
  CloseFile();
  if (!new_members && !job_.yes) return Result(path_, Outcome::kSkipped, "no new members: skipped");
  const std::string seen = new_members ? "new members: " : "no new members: ";
  const std::string because = new_members ? "" : " (--yes)";
  if (job_.dry_run) {
    if (std::optional<ArchiveResult> not_writable = NotWritable()) return *not_writable;
    return Result(path_, Outcome::kWouldDelete, seen + "would delete old members" + because);
  }
  // The archiver expands the pattern; a "*" in the archive's name would be
  // expanded too where a switch keeps it literal.
  if (path_.find_first_of("*?") != std::string::npos && std::strlen(known_->literal_archive) != 0)
    return Failed("its name holds a wildcard (* or ?), which the archiver may expand: left alone");
  if (std::optional<ArchiveResult> not_ready =
          NotReadyToDelete(known_ != nullptr && known_->renames_new_file))
    return *not_ready;
  ArchiverCall deletion = Call(job_.delete_switch, nullptr);
  deletion.argv.push_back("*.BRF");
  done = runner_.Run(deletion);
  if (done.signal != 0) return InterruptedDeletion(done, seen + "deleted old members" + because);
  // A second run over a shelf already done must not read as a failure.
  // -1 is also an archiver that could not be started: no word of its own.
  if (done.status > 0 && known_ != nullptr && done.status == known_->nothing_to_delete) {
    DropBackupIfUnchanged();
    return Result(path_, Outcome::kSkipped, seen + "no old members to delete");
  }
  if (std::string failure = RunFailure(done); !failure.empty()) {
    DropBackupIfUnchanged();
    return Failed("deletion failed: " + failure);
  }
  // Nothing tells whether the pattern matched: a backup of an archive left
  // as it was would be a backup of nothing.
  DropBackupIfUnchanged();
  return Result(path_, Outcome::kDeleted, seen + "deleted old members" + because);
}

// Why a listing is no witness at all: no archiver's listing of the archive.
constexpr std::string_view kNotItsLayout = "not the layout this archiver's listing has";

std::string ArchiveRun::Witnessed(std::vector<ListedMember>& members, ArchiverDone& done) {
  const ArchiverKind kind = KindOf(job_.archiver);
  ListingLayout layout = ListingLayout::kFields;
  if (!ReadListingAt(kind, listing_, members, layout, kListingRead))
    return std::string(kNotItsLayout);
  if (layout == ListingLayout::k7zTechnical) {
    // l -slt checks nothing itself: the table, which does, is what counts.
    done = runner_.Run(WitnessListing(job_.archiver, target_, listing_));
    if (done.signal == 0 && CaughtEndingSignal() != 0) done.signal = CaughtEndingSignal();
    if (done.signal != 0) return "interrupted";
    if (const std::string failure = RunFailure(done); !failure.empty())
      return "the program's own 7-Zip table of it failed: " + failure;
    if (!ReadListingAt(kind, listing_, members, layout, kWitnessListingRead) ||
        layout != ListingLayout::k7zTable)
      return "the program's own 7-Zip table of it is not of its layout";
  }
  if (kind == ArchiverKind::kZip) {
    std::string problem;
    if (!DirectoryAgrees(path_, members, problem)) return problem;
  }
  // Names listed as they are stored (7-Zip's -sccUTF-8) are UTF-8; the
  // program's names are the host's bytes (CP437 and its escapes on
  // Windows), as they are handed to the archiver and reported.
  if (known_ != nullptr && known_->names_as_stored != nullptr && *known_->names_as_stored != '\0')
    for (ListedMember& member : members) member.name = NameFromUtf8(member.name);
  return "";
}

// Whether zip -sf shows the name as it is stored, and it reads back so:
// zip writes what is not printable ASCII as an escape ("#U00e9", "^I"),
// and a name that holds such text itself does not read back as it is.
bool ListedAsStored(std::string_view name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f && c != '#' && c != '^'; });
}

// What zip reads is the archive's directory: where libzip reads it whole,
// consistent and clean, and zip would list its names as stored, they are
// the names zip -sf would list, and no listing is run. False otherwise (the
// listing and the directory decide together then); else true, with problem
// set where the members are not confirmed.
bool ArchiveRun::FromDirectory(std::vector<ListedMember>& members, std::string& problem) const {
  if (!job_.directory_decides) return false;
  const ZipDirectory directory = DirectoryOf(path_);
  if (directory.state != ZipDirectoryState::kRead) return false;
  for (const ZipEntry& entry : directory.entries) {
    if (!ListedAsStored(entry.name)) {
      members.clear();
      return false;
    }
    members.push_back(ListedMember{entry.name});
  }
  DirectoryAgrees(directory, members, problem);
  return true;
}

ArchiveResult ArchiveRun::ByNames() {
  ArchiverDone done;
  const ArchiverKind kind = KindOf(job_.archiver);
  std::vector<ListedMember> members;
  std::string unknown;
  if (!FromDirectory(members, unknown)) {
    if (std::optional<ArchiveResult> failed = FirstListingFailed(done)) return *failed;
    unknown = Witnessed(members, done);
  }
  if (!unknown.empty()) {
    if (done.signal != 0) return Interrupted(path_, done.signal, "listing");
    if (unknown == kNotItsLayout) return Failed("listing failed: " + unknown + ": left alone");
    return Result(path_, Outcome::kSkipped, "members not confirmed: " + unknown + ": skipped");
  }
  members_before_ = members_after_ = static_cast<long long>(members.size());
  const bool new_members = AnyCountsAsNew(members, kind);
  std::vector<std::string> old, others;
  for (const ListedMember& member : members)
    (IsOldMember(member.name) ? old : others).push_back(member.name);
  const std::string seen = new_members ? "new members: " : "no new members: ";
  const std::string because = new_members ? "" : " (--yes)";
  if (!new_members && !job_.yes) return Result(path_, Outcome::kSkipped, "no new members: skipped");
  if (old.empty()) return Result(path_, Outcome::kSkipped, seen + "no old members to delete");
  // 7-Zip deletes a name with everything below it.
  if (const std::string taken = TakenBesideOld(kind, members, old); !taken.empty())
    return Failed("the deletion would also take " + taken + ", no old member: left alone");
  members.clear();
  const std::string count = Plural(old.size(), "old member", "old members");
  if (job_.dry_run) {
    if (std::optional<ArchiveResult> not_writable = NotWritable()) return *not_writable;
    return Result(path_, Outcome::kWouldDelete, seen + "would delete " + count + because);
  }

  std::string failure;
  ArchiverCall deletion = DeletionByName(old, failure);
  if (!failure.empty()) return Failed(failure);
  if (std::optional<ArchiveResult> not_ready = NotReadyToDelete(known_->renames_new_file))
    return *not_ready;
  members_after_ = -1;  // until the listing after the deletion tells
  const ArchiverDone deleted = runner_.Run(deletion);
  if (deleted.signal != 0) return InterruptedDeletion(deleted, seen + "deleted " + count + because);
  if (deleted.status == -1) {
    DropBackupIfUnchanged();
    return Failed("deletion failed: " + deleted.error);
  }

  // What the archiver's exit status cannot tell (7-Zip's is 0 when no name
  // matched): whether the old members are gone, and only they, by the same
  // witnesses again.
  std::vector<ListedMember> left;
  if (!FromDirectory(left, unknown)) {
    if (std::string relisting = List(done); done.signal != 0) {
      if (deleted.status == 0 && before_.known && ChangedSince(work_, before_))
        return InterruptedDeletion(deleted, seen + "deleted " + count + because);
      DropBackupIfUnchanged();
      return Interrupted(path_, done.signal, "listing after the deletion");
    } else if (!relisting.empty()) {
      return Failed("deletion not checked: listing failed: " + relisting);
    }
    unknown = Witnessed(left, done);
  }
  if (!unknown.empty()) {
    if (done.signal != 0) {
      DropBackupIfUnchanged();
      return Interrupted(path_, done.signal, "listing after the deletion");
    }
    if (unknown == kNotItsLayout)
      return Failed("deletion not checked: the listing after it is not of its layout");
    return Failed("deletion not checked: " + unknown);
  }
  std::vector<std::string> after;
  for (ListedMember& member : left) after.push_back(std::move(member.name));
  members_after_ = static_cast<long long>(after.size());
  std::sort(after.begin(), after.end());
  std::sort(others.begin(), others.end());
  const std::string differences = Differences(others, after);
  if (deleted.status != 0 || !differences.empty()) {
    DropBackupIfUnchanged();
    std::string detail = "deletion failed: ";
    if (deleted.status != 0) detail += ExitDetail(deleted) + (differences.empty() ? "" : "; ");
    return Failed(detail + differences);
  }
  return Result(path_, Outcome::kDeleted, seen + "deleted " + count + because);
}

ArchiverCall ArchiveRun::DeletionByName(const std::vector<std::string>& old, std::string& failure) {
  ArchiverCall call = Call(job_.delete_switch, known_->literal_members);
  std::size_t bytes = 0;
  for (const std::string& name : old) bytes += name.size() + 1;
  if (old.size() <= kMostNamedMembers && bytes <= kMostNamedBytes) {
    call.argv.push_back("--");
    call.argv.insert(call.argv.end(), old.begin(), old.end());
    return call;
  }
  // The listing is read; its file holds the names now. A line end cannot
  // be in a list, and 7-Zip drops a name's leading blanks there: such
  // names, few in any real archive, go as arguments.
  int error = 0;
  std::FILE* file = OpenHostFile(listing_, true, error);
  if (file == nullptr) {
    failure = std::string("deletion failed: cannot write the list of names: ") + ErrorMeaning(error);
    return call;
  }
  std::vector<std::string> as_arguments;
  bool written = true;
  for (const std::string& name : old) {
    if (name.find_first_of("\r\n") != std::string::npos || name.starts_with(' ') ||
        name.starts_with('\t')) {
      as_arguments.push_back(name);
      continue;
    }
    // 7-Zip is told the list is UTF-8 (-scsUTF-8); zip reads its own way.
    const std::string line = (known_->list_file_on_input ? name : Utf8FromName(name)) + "\n";
    written = written && std::fputs(line.c_str(), file) >= 0;
  }
  written = std::fclose(file) == 0 && written;
  if (!written) failure = "deletion failed: cannot write the list of names";
  if (known_->list_file_on_input) {
    call.argv.push_back("-@");
    call.input_path = listing_;
  } else {
    call.argv.push_back("-scsUTF-8");
    call.argv.push_back("@" + listing_);
  }
  if (!as_arguments.empty()) {
    call.argv.push_back("--");
    for (std::string& name : as_arguments) call.argv.push_back(std::move(name));
  }
  return call;
}

}  // namespace archive_run

ArchiveResult UpdateArchive(const BatchJob& job, const std::string& path, ArchiverRunner& runner) {
  return archive_run::ArchiveRun(job, path, runner).Update();
}
