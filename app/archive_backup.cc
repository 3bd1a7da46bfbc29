// The safety net around an archive's deletion in batch mode: the backup,
// the archive's file as it was, and the words for a deletion cut short.
#include "app/archive_run.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "system/restore.h"

namespace archive_run {

namespace {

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

}  // namespace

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
    DropBackupIfUnchanged();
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
  DropBackupIfUnchanged();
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
void ArchiveRun::DropBackupIfUnchanged() {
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
  if (!backup_.empty() && SameHostFile(work_, backup_)) DropBackupIfUnchanged();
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

}  // namespace archive_run
