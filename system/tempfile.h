// The listing file: created by the program itself, exclusively, in a new
// folder of its own that only the user may enter, in $TMPDIR or /tmp, and
// removed with that folder on every way out. Each thread has one listing
// of its own, up to kMostArchivers at once.
#pragma once

#include <string>

// Creates a new private folder (mode 0700) holding a new empty file and
// returns the file's path, free of symbolic links; the names need no
// quoting (the folder from $TMPDIR may). The folder is made in $TMPDIR
// only when nobody else can rename or replace what stands in it or above
// it (each folder the user's or root's, and sticky where others may
// write), else in /tmp. Fails with the mapped error (76 for a missing
// folder, 75 for one that cannot be written or an unsafe /tmp), naming the
// folder.
std::string CreateListingFile(int place);

// The environment variable that names the folder the listing's folder is
// made in: "TMPDIR", or "TMP" on Windows.
extern const char kTempFolderVariable[];

// For one more archive of a batch run: the file this thread made before,
// when it has not been removed, else a new one as CreateListingFile makes
// it. Each archiver's listing empties it first; making a file and a folder
// for every archive would cost more than the archiver's own run.
std::string ReuseListingFile(int place);

// Removes the thread's file and its folder if they were created and not
// removed yet.
void RemoveListingFile();

// The same for every thread's, async-signal-safe, for signal and crash
// handlers.
void RemoveListingFileFromSignal();
