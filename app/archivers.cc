/*
 * Answers questions about archivers from one fixed table: the lookup gives a row or nullptr, and
 * the family test accepts either, so the two chain without a check between them.
 */
#include "app/archivers.h"

#include "system/files.h"
#include "text/text.h"
#include "update/members.h"
#include "update/update.h"

namespace {

// Rows are filled by position, so their values must keep the order of KnownArchiver's fields.
constexpr KnownArchiver kKnownArchivers[] = {
    {"zip", "-sf", "-d", 12, "", "-nw", false, true, ""},
    {"7z", "l", "d", -1, "-spd", "-spd -ssc", true, false, "-sccUTF-8"},
    {"7za", "l", "d", -1, "-spd", "-spd -ssc", true, false, "-sccUTF-8"},
    {"7zz", "l", "d", -1, "-spd", "-spd -ssc", true, false, "-sccUTF-8"},
    {"7zr", "l", "d", -1, "-spd", "-spd -ssc", true, false, "-sccUTF-8"},
    {"pkzip", "-v", "-d", -1, nullptr, nullptr, false, false, nullptr},
};

}  // namespace

const KnownArchiver* FindKnownArchiver(std::string_view archiver) {
  const std::string_view name = ArchiverName(archiver);
  for (const KnownArchiver& known : kKnownArchivers) {
    // The row has static storage, so a caller may keep the pointer.
    if (SameIgnoringCase(name, known.name)) return &known;
  }
  return nullptr;
}

bool IsSevenZip(const KnownArchiver* known) {
  // Relies on only 7-Zip's rows starting with '7'; any new row that does would count too.
  return known != nullptr && known->name[0] == '7';
}

std::string HandedProblem(const std::string& path, bool wide_reader) {
  // Judges the path as ArchiverPath rewrites it, not as the user gave it.
  const std::string problem = NameProblem(ArchiverPath(path), wide_reader);
  return problem.empty() ? "" : "cannot be handed to the archiver as it is: " + problem;
}
