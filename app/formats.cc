/*
 * Matches an archive to a program that can read it. A format found from a file's leading bytes and
 * a list split from the --archiver value meet in ArchiverFor, which looks names up in a fixed
 * table and answers with an index into that same list. No state is kept between calls; trouble
 * shows as kUnknown, an empty list or npos.
 */
#include "app/formats.h"

#include <cstdio>

#include "system/files.h"
#include "system/shelf.h"
#include "update/members.h"

namespace {

// What the known archivers read; one not here may read anything.
struct Reader {
  const char* name;
  bool zip;
  bool seven_zip;
};

constexpr Reader kReaders[] = {
    {"zip", true, false}, {"pkzip", true, false}, {"7z", true, true},
    {"7za", true, true},  {"7zz", true, true},    {"7zr", false, true},
};

// Null means an archiver not in the table, which ArchiverFor takes as able to read the format.
const Reader* ReaderOf(std::string_view archiver) {
  const std::string_view name = ArchiverName(archiver);
  for (const Reader& reader : kReaders) {
    if (SameIgnoringCase(name, reader.name)) return &reader;
  }
  return nullptr;
}

std::string Trimmed(std::string_view text) {
  const std::size_t from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) return "";
  return std::string(text.substr(from, text.find_last_not_of(' ') + 1 - from));
}

}  // namespace

ArchiveFormat FormatOfBytes(std::string_view first) {
  using namespace std::string_view_literals;
  if (first.starts_with("PK\x03\x04"sv) || first.starts_with("PK\x05\x06"sv))
    return ArchiveFormat::kZip;
  if (first.starts_with("7z\xBC\xAF\x27\x1C"sv)) return ArchiveFormat::kSevenZip;
  return ArchiveFormat::kUnknown;
}

ArchiveFormat FormatOfFile(const std::string& path) {
  // Only a regular file: reading a FIFO would wait for a writer.
  if (KindOfPath(path) != PathKind::kFile) return ArchiveFormat::kUnknown;
  int error = 0;
  std::FILE* file = OpenHostFile(path, false, error);
  if (file == nullptr) return ArchiveFormat::kUnknown;
  // Six bytes hold the longest signature, 7-Zip's; a shorter file is judged on the bytes it has.
  char bytes[6];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  return FormatOfBytes(std::string_view(bytes, got));
}

std::vector<std::string> ArchiversNamed(const std::string& value,
                                        bool (*is_program)(const std::string& word)) {
  std::vector<std::string> archivers;
  const std::string whole = Trimmed(value);
  // The whole value is tried before any split, so that a program path with a comma in it stays one
  // archiver.
  if (!whole.empty() && is_program != nullptr && is_program(whole)) return {whole};
  std::size_t from = 0;
  // With <=, "zip," gives one last empty item at 4, which is dropped; once no comma is left, from
  // becomes size + 1 and the loop ends.
  while (from <= value.size()) {
    const std::size_t comma = value.find(',', from);
    const std::size_t end = comma == std::string::npos ? value.size() : comma;
    const std::string item = Trimmed(std::string_view(value).substr(from, end - from));
    if (!item.empty()) {
      const bool program = is_program != nullptr && is_program(item);
      archivers.push_back(program ? item : item.substr(0, item.find(' ')));
    }
    from = end + 1;
  }
  return archivers;
}

std::size_t ArchiverFor(const std::vector<std::string>& archivers, ArchiveFormat format,
                        std::string& refusal) {
  if (archivers.empty()) return std::string::npos;
  if (format == ArchiveFormat::kUnknown) return 0;
  for (std::size_t i = 0; i < archivers.size(); ++i) {
    const Reader* reader = ReaderOf(archivers[i]);
    // An unknown archiver takes the archive at its own turn: for "myarc,7z" and a 7-Zip archive
    // the answer is 0, not 1.
    if (reader == nullptr) return i;
    if (format == ArchiveFormat::kZip ? reader->zip : reader->seven_zip) return i;
  }
  std::string names;
  for (const std::string& archiver : archivers) names += (names.empty() ? "" : " nor ") + archiver;
  refusal = format == ArchiveFormat::kZip
                ? "a zip archive, which " + names + " cannot read: give --archiver zip"
                : "a 7-Zip archive, which " + names + " cannot read: give --archiver 7z";
  return std::string::npos;
}
