#include "system/zip_directory.h"

// No zip library among the Windows build's: zip's own listing, which
// checks itself, is the witness there.
ZipDirectory ReadZipDirectory(const std::string&) { return ZipDirectory{}; }
