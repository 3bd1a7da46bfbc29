// One archive's update in batch mode, in the files that make it up: the
// decision, the deletion and its check (archive_run.cc), and the safety net
// around the deletion (archive_backup.cc). Only batch mode's own files
// include it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/archivers.h"
#include "app/batch.h"
#include "app/report.h"
#include "system/archive_lock.h"
#include "system/archiver_runner.h"
#include "system/files.h"
#include "system/shelf.h"
#include "system/signals.h"
#include "text/text.h"
#include "update/members.h"
#include "update/update.h"

namespace archive_run {

ArchiveResult Result(const std::string& path, Outcome outcome, std::string detail, int signal = 0);

// "exit 3", and the archiver's last words when it said any.
std::string ExitDetail(const ArchiverDone& done);

// Why a run of the archiver failed, or "" when it did not.
std::string RunFailure(const ArchiverDone& done);

// "interrupted by SIGTERM during the listing".
ArchiveResult Interrupted(const std::string& path, int signal, const char* during);

// Takes the archive's lock; nothing when it is taken, else the archive's
// line: skipped when another run holds it, failed when it cannot be had.
std::optional<ArchiveResult> NotLocked(ArchiveLock& lock, const std::string& path);

// "1 old member", "2 old members".
std::string Plural(std::size_t count, const char* one, const char* many);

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
  void DropBackupIfUnchanged();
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

}  // namespace archive_run
