// Undoing a --backup run: each backup put back as its archive, where the
// archive is as that run left it.
#pragma once

#include "app/command_line.h"
#include "app/report.h"

// Puts back the backup (path + suffix) of one archive, under the
// archive's lock: kRestored, kSkipped where there is no backup, kFailed
// (nothing changed) where the archive or the backup is no regular file or
// the archive changed after the run marked its backup.
ArchiveResult RestoreArchive(const std::string& path, const std::string& suffix);

// Runs --restore over the archives the options name, reporting as a batch
// run does (tab-separated or --json); the summary counts the restored.
// Returns the exit status: 0 when none failed and the report was written.
int RunRestore(const BatchOptions& options, int& ending_signal);
