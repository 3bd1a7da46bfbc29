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

// More archives than this get a progress line.
constexpr std::size_t kFewArchives = 3;

// More old members than this, or longer names together, go to the
// archiver in a list file rather than as arguments, which a command line
// (cmd.exe's: 8191 characters) has no room for.
constexpr std::size_t kMostNamedMembers = 64;
constexpr std::size_t kMostNamedBytes = 4000;

// What the program knows of an archiver: its usual switches, the exit
// status with which it says a deletion found nothing to delete (-1: none),
// how it is made to take names as they are, and how it writes a changed
// archive.
struct KnownArchiver {
  const char* name;
  const char* list_switch;
  const char* delete_switch;
  int nothing_to_delete;
  // Added to a listing so that a "*" or "?" in the archive's name is not
  // expanded to other archives: "" when it never is, nullptr when no switch
  // is known.
  const char* literal_archive;
  // Added to a deletion by name, so that the names are taken as they are,
  // case included.
  const char* literal_members;
  // Whether a deletion writes a new file and renames it over the archive,
  // leaving the old file whole under any other name it has. zip does not:
  // when the archive has a second name it copies the new archive into it.
  bool renames_new_file;
  bool list_file_on_input;  // the names of a list file on standard input (zip -@), else @file
  // Added to a listing so that names come as they are stored, not in the
  // console's code page with look-alikes for what it lacks.
  const char* names_as_stored;
};

constexpr KnownArchiver kKnownArchivers[] = {
    {"zip", "-sf", "-d", 12, "", "-nw", false, true, ""},
    {"7z", "l", "d", -1, "-spd", "-spd -ssc", true, false, "-sccUTF-8"},
    {"7za", "l", "d", -1, "-spd", "-spd -ssc", true, false, "-sccUTF-8"},
    {"7zz", "l", "d", -1, "-spd", "-spd -ssc", true, false, "-sccUTF-8"},
    {"7zr", "l", "d", -1, "-spd", "-spd -ssc", true, false, "-sccUTF-8"},
    {"pkzip", "-v", "-d", -1, nullptr, nullptr, false, false, nullptr},
};

const KnownArchiver* FindKnownArchiver(std::string_view archiver) {
  const std::string_view name = ArchiverName(archiver);
  for (const KnownArchiver& known : kKnownArchivers) {
    if (SameIgnoringCase(name, known.name)) return &known;
  }
  return nullptr;
}

// Whether the archiver is of 7-Zip's family, which reads its command line
// as UTF-16 on Windows.
bool IsSevenZip(const KnownArchiver* known) {
  return known != nullptr && known->name[0] == '7';
}

// Why the archiver cannot be handed the archive's path as it is, or "".
std::string HandedProblem(const std::string& path, bool wide_reader) {
  const std::string problem = NameProblem(ArchiverPath(path), wide_reader);
  return problem.empty() ? "" : "cannot be handed to the archiver as it is: " + problem;
}

ArchiveResult Result(const std::string& path, Outcome outcome, std::string detail, int signal = 0) {
  return ArchiveResult{path, outcome, std::move(detail), signal};
}

// File 1 is free again for the next archive on every way out; the listing
// file stays for it, until the thread's work is done.
struct ListingGuard {
  ~ListingGuard() { CloseFile(); }
};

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

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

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

bool SameBytes(const std::string& a, const std::string& b) {
  int error = 0;
  std::FILE* fa = OpenHostFile(a, false, error);
  std::FILE* fb = fa ? OpenHostFile(b, false, error) : nullptr;
  bool same = fa && fb;
  // One pair of buffers for each archive at work: runs may be side by side.
  constexpr std::size_t kChunk = 16 * 1024;
  std::vector<char> ba(kChunk), bb(kChunk);
  while (same) {
    const std::size_t na = std::fread(ba.data(), 1, kChunk, fa);
    const std::size_t nb = std::fread(bb.data(), 1, kChunk, fb);
    same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0 && !std::ferror(fa) &&
           !std::ferror(fb);
    if (na < kChunk) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

// One archive's run: the archiver's calls for it and what they leave.
class ArchiveRun {
 public:
  ArchiveRun(const BatchJob& job, const std::string& path, ArchiverRunner& runner)
      : job_(job), path_(path), work_(FollowedPath(path)), target_(ArchiverPath(work_)),
        runner_(runner), known_(FindKnownArchiver(job.archiver)) {}

  ArchiveResult Update();

 private:
  ArchiverCall Call(const std::string& switch_text, const char* extra) const {
    ArchiverCall call;
    call.argv.push_back(job_.archiver);
    for (std::string& word : SwitchWords(switch_text)) call.argv.push_back(std::move(word));
    if (extra != nullptr) {
      for (std::string& word : SwitchWords(extra)) call.argv.push_back(std::move(word));
    }
    call.argv.push_back(target_);
    return call;
  }
  // Lists the archive into the listing file; "" or why it failed.
  std::string List(ArchiverDone& done) {
    std::string extra = known_ && known_->names_as_stored ? known_->names_as_stored : "";
    if (known_ && known_->literal_archive) extra += std::string(" ") + known_->literal_archive;
    ArchiverCall call = Call(job_.list_switch, extra.c_str());
    call.output_path = listing_;
    done = runner_.Run(call);
    if (done.signal == 0 && CaughtEndingSignal() != 0) done.signal = CaughtEndingSignal();
    return RunFailure(done);
  }
  // The first listing: nothing when it went well, else the archive's result.
  std::optional<ArchiveResult> FirstListingFailed(ArchiverDone& done) {
    const std::string failure = List(done);
    if (done.signal != 0) return Interrupted(path_, done.signal, "listing");
    if (!failure.empty()) return Failed("listing failed: " + failure);
    return std::nullopt;
  }
  std::optional<ArchiveResult> NotReadyToDelete(bool renames_new_file);
  std::optional<ArchiveResult> NotWritable() const;
  ArchiveResult InterruptedDeletion(const ArchiverDone& deleted, const std::string& done_detail);
  ArchiveResult Settled(ArchiveResult result);
  ArchiveResult ByFieldRule();
  ArchiveResult ByNames();
  // The members as the deletion will see them, listed into the listing
  // file; "" or why they are not known, and then done says whether a
  // signal came.
  std::string Witnessed(std::vector<ListedMember>& members, ArchiverDone& done);
  bool FromDirectory(std::vector<ListedMember>& members, std::string& problem) const;
  ArchiverCall DeletionByName(const std::vector<std::string>& old, std::string& failure);
  void DropBackupIfUnchanged(bool nothing_deleted);
  ArchiveResult Failed(std::string detail) const {
    return Result(path_, Outcome::kFailed, std::move(detail));
  }

  const BatchJob& job_;
  const std::string& path_;
  const std::string work_;  // the file a symbolic link leads to, or path_
  const std::string target_;
  ArchiverRunner& runner_;
  const KnownArchiver* known_;
  std::string listing_;
  std::string backup_;  // made, or ""
  bool backup_lost_ = false;
  FileState before_;  // the archive's file before the deletion
  long long members_before_ = -1;  // as the listings showed them
  long long members_after_ = -1;
};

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
    DropBackupIfUnchanged(false);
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
    DropBackupIfUnchanged(true);
    return Result(path_, Outcome::kSkipped, seen + "no old members to delete");
  }
  if (std::string failure = RunFailure(done); !failure.empty()) {
    DropBackupIfUnchanged(false);
    return Failed("deletion failed: " + failure);
  }
  // Nothing tells whether the pattern matched: a backup of an archive left
  // as it was would be a backup of nothing.
  DropBackupIfUnchanged(false);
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
    DropBackupIfUnchanged(false);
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
      DropBackupIfUnchanged(false);
      return Interrupted(path_, done.signal, "listing after the deletion");
    } else if (!relisting.empty()) {
      return Failed("deletion not checked: listing failed: " + relisting);
    }
    unknown = Witnessed(left, done);
  }
  if (!unknown.empty()) {
    if (done.signal != 0) {
      DropBackupIfUnchanged(false);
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
    const bool nothing_deleted =
        std::all_of(old.begin(), old.end(), [&after](const std::string& name) {
          return std::binary_search(after.begin(), after.end(), name);
        });
    DropBackupIfUnchanged(nothing_deleted);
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

// Makes the backup asked for; then a signal caught meanwhile still stops
// the run before anything is deleted. Nothing when the deletion may go on.
std::optional<ArchiveResult> ArchiveRun::NotReadyToDelete(bool renames_new_file) {
  if (std::optional<ArchiveResult> not_writable = NotWritable()) return *not_writable;
  before_ = StateOf(work_);
  if (job_.backup) {
    // Beside the file itself, where a symbolic link leads to one; a second
    // name only for an archiver that puts a new file in the old one's
    // place, and never of a file with other names already, which some
    // archivers write in place to keep them.
    backup_ = work_ + job_.suffix;
    const bool link = renames_new_file && work_ == path_ && before_.links == 1;
    if (std::string failure = MakeBackup(work_, backup_, link); !failure.empty()) {
      backup_.clear();
      before_ = FileState();
      return Failed("backup failed: " + failure);
    }
  }
  if (int signal = CaughtEndingSignal()) {
    DropBackupIfUnchanged(true);
    before_ = FileState();
    return Interrupted(path_, signal, "listing");
  }
  return std::nullopt;
}

// What the real run needs of the archive's file and folder, and of the
// backup's place: the dry run asks the same before it promises.
std::optional<ArchiveResult> ArchiveRun::NotWritable() const {
  const std::string problem = WriteProblem(work_, job_.backup ? work_ + job_.suffix : "");
  if (problem.empty()) return std::nullopt;
  return Failed(problem);
}

// A deletion a signal came to: the line says what the archive's file
// shows. One that ended well and changed the archive was done.
ArchiveResult ArchiveRun::InterruptedDeletion(const ArchiverDone& deleted,
                                              const std::string& done_detail) {
  const bool changed = before_.known && ChangedSince(work_, before_);
  DropBackupIfUnchanged(false);
  if (changed && deleted.status == 0)
    return Result(path_, Outcome::kDeleted,
                  done_detail + " (not checked: interrupted by " + SignalName(deleted.signal) +
                      " after the deletion)",
                  deleted.signal);
  ArchiveResult result = Interrupted(path_, deleted.signal, "deletion");
  if (changed) result.detail += "; the archive has changed: not checked";
  return result;
}

// The backup goes only when the archive is byte for byte as it was; one
// that is still the archive's own file was written in place with it.
void ArchiveRun::DropBackupIfUnchanged(bool) {
  if (backup_.empty()) return;
  if (SameHostFile(work_, backup_)) {
    if (before_.known && ChangedSince(work_, before_)) backup_lost_ = true;
    RemoveHostFile(backup_);
  } else if (SameBytes(work_, backup_)) {
    RemoveHostFile(backup_);
  } else {
    MarkBackup(backup_, work_);  // --restore puts it back only while the archive is as left now
  }
  backup_.clear();
}

// What a deletion leaves besides its members: the archive's mode, owner
// and group on a new file, a word for its other names, and a backup that
// went with the archive.
ArchiveResult ArchiveRun::Settled(ArchiveResult result) {
  if (!before_.known) return result;
  if (!backup_.empty() && SameHostFile(work_, backup_)) DropBackupIfUnchanged(false);
  const FileState now = StateOf(work_);
  const bool replaced = now.known && (now.device != before_.device || now.inode != before_.inode);
  if (replaced) RestoreAttributes(work_, before_);
  std::string notes;
  if (replaced && before_.links > 1)
    notes += "; its " +
             Plural(static_cast<std::size_t>(before_.links - 1), "other name keeps",
                    "other names keep") +
             " the old content";
  if (backup_lost_) {
    notes += "; the backup is lost: the archiver wrote the archive in place";
    if (result.outcome == Outcome::kDeleted) result.outcome = Outcome::kFailed;
  }
  result.detail += notes;
  return result;
}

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
    std::string error;
    switch (lock.Take(path, error)) {
      case LockState::kBusy:
        return Result(path, Outcome::kSkipped, "busy: another run is working on it: skipped");
      case LockState::kFailed:
        return Result(path, Outcome::kFailed, error);
      case LockState::kTaken:
        break;
    }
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

ArchiveResult UpdateArchive(const BatchJob& job, const std::string& path, ArchiverRunner& runner) {
  return ArchiveRun(job, path, runner).Update();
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
