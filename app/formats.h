// Which archiver reads an archive: its format told from its first bytes,
// and the archivers of a run (--archiver zip,7z) matched to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class ArchiveFormat { kUnknown, kZip, kSevenZip };

// The format whose signature the bytes start with: zip "PK\3\4" (or
// "PK\5\6", an empty one), 7-Zip "7z\xBC\xAF\x27\x1C".
ArchiveFormat FormatOfBytes(std::string_view first);

// The format of the file at a host path; kUnknown when it cannot be read.
ArchiveFormat FormatOfFile(const std::string& path);

// The archivers --archiver names: separated by commas, each in the
// settings' form, its first word the archiver and the rest its adding
// switches ("zip -A", as VANTRY.DEF has it), which batch mode never uses
// and drops. A whole item that is_program takes (a path with a space) is
// one archiver. Empty items are passed over.
std::vector<std::string> ArchiversNamed(const std::string& value,
                                        bool (*is_program)(const std::string& word));

// Which of the archivers (in the order named) is to get an archive of the
// format: the first that reads it; the first of all for kUnknown, or for
// an archiver whose formats are not known. npos with refusal set ("a 7-Zip
// archive: give --archiver 7z") when none reads it.
std::size_t ArchiverFor(const std::vector<std::string>& archivers, ArchiveFormat format,
                        std::string& refusal);
