// Undoing a --backup run: each backup put back as its archive, where the
// archive is as that run left it.
#pragma once

#include <string>

#include "app/command_line.h"
#include "app/report.h"
#include "system/archiver_runner.h"

// What reads a 7-Zip archive's members for the check: the 7-Zip archiver
// to run ("" when none is found) and the runner that runs it.
struct RestoreWitness {
  std::string seven_zip;
  ArchiverRunner* runner = nullptr;
};

// Puts back the backup (path + suffix) of one archive, under the
// archive's lock: kRestored, kSkipped where there is no backup, kFailed
// (nothing changed) where the archive or the backup is no regular file or
// the archive changed after the run that made the backup: where the mark
// that run left no longer agrees, the archive must hold the backup's
// members, some or all of its old ones gone, with the same sizes and
// bytes, as a zip directory (CRCs) or 7-Zip's listings (times, CRCs) tell.
ArchiveResult RestoreArchive(const std::string& path, const std::string& suffix,
                             const RestoreWitness& witness);

// Runs --restore over the archives the options name, reporting as a batch
// run does (tab-separated or --json); the summary counts the restored.
// Returns the exit status: 0 when none failed and the report was written.
int RunRestore(const BatchOptions& options, int& ending_signal);
