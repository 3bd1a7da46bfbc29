// A zip archive's central directory, as zip, unzip and 7-Zip read it: the
// second witness of what an archive holds, beside the archiver's listing.
#pragma once

#include <string>
#include <vector>

struct ZipEntry {
  std::string name;  // the stored bytes; a folder's end in "/"
  unsigned long long size = 0;
  unsigned long crc = 0;  // of the member's bytes, as the directory records it
};

enum class ZipDirectoryState {
  kNone,     // no reader here (Windows): the listing is the only witness
  kRead,     // read whole, consistent and clean
  kRefused,  // not readable, not consistent, or holding a trap: problem says
};

struct ZipDirectory {
  ZipDirectoryState state = ZipDirectoryState::kNone;
  std::vector<ZipEntry> entries;  // kRead: in the directory's order
  std::string problem;            // kRefused: why, in a few words
};

// Reads the directory of the zip archive at path, checked against every
// member's local header. Refused also where readers may see different
// names: data before the archive, a name twice, a name with a control
// character, a Unicode Path field (0x7075) that differs from the name.
ZipDirectory ReadZipDirectory(const std::string& path);
