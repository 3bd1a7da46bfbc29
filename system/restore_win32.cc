/*
 * Answers the same calls through the Windows API, with paths widened first and without a record of
 * the mark.
 */
#include "system/restore.h"

#include <windows.h>

#include "system/files.h"
#include "system/host_text_win32.h"

namespace {

long long Nanoseconds(const FILETIME& t) {
  const unsigned long long ticks =
      (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<long long>(ticks) * 100;
}

}  // namespace

// No mark is kept here: marked stays -1, and a restore goes by the
// archive's members alone.
FileFacts FactsOf(const std::string& path, bool follow) {
  FileFacts facts;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return facts;
  facts.found = true;
  facts.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !follow;
  // A reparse point reported as a link is not also regular, so at most one of the two is true.
  facts.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !facts.link;
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  facts.size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                      data.nFileSizeLow);
  facts.written = Nanoseconds(data.ftLastWriteTime);
  return facts;
}

// Returns 0, as for a mark made, so a caller meets no error here.
int MarkBackup(const std::string&, const std::string&) { return 0; }

int PutBack(const std::string& backup, const std::string& path) {
  // Without the flag the call fails where path exists.
  if (MoveFileExW(Widen(backup).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  return ErrorNumber(static_cast<int>(GetLastError()));
}
