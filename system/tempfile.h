// The listing file: created by the program itself, exclusively, in a new
// folder of its own that only the user may enter, in $TMPDIR or /tmp, and
// removed with that folder on every way out.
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

// Removes the file and its folder if they were created and not removed yet.
void RemoveListingFile();

// The same, async-signal-safe, for signal and crash handlers.
void RemoveListingFileFromSignal();
