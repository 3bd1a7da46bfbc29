// The listing file: created by the program itself, exclusively, readable by
// the user alone, in $TMPDIR or /tmp, and removed on every way out.
#pragma once

#include <string>

// Creates a new empty file and returns its path; the file name needs no
// quoting (the folder from $TMPDIR may). Fails with the mapped error (76 for
// a missing folder, 75 for one that cannot be written), naming the folder.
std::string CreateListingFile(int place);

// Removes the file if it was created and not removed yet.
void RemoveListingFile();

// The same, async-signal-safe, for signal and crash handlers.
void RemoveListingFileFromSignal();
