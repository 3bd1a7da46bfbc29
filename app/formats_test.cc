#include "app/formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_view_literals;

TEST(Formats, FirstBytesTellZipFrom7Zip) {
  const struct {
    std::string_view bytes;
    ArchiveFormat format;
  } cases[] = {
      {"PK\x03\x04\x14\x00"sv, ArchiveFormat::kZip},
      {"PK\x05\x06\0\0"sv, ArchiveFormat::kZip},  // an empty zip archive
      {"7z\xBC\xAF\x27\x1C\0\x04"sv, ArchiveFormat::kSevenZip},
      {"7z\xBC\xAF\x27"sv, ArchiveFormat::kUnknown},  // cut short
      {"PK\x07\x08"sv, ArchiveFormat::kUnknown},
      {"MZ\x90\0"sv, ArchiveFormat::kUnknown},  // a self-extracting one: its archiver's call
      {""sv, ArchiveFormat::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format, FormatOfBytes(c.bytes)) << c.bytes.size();
}

bool OnlyOptZip(const std::string& word) { return word == "/opt/my tools/zip"; }

TEST(Formats, ArchiversNamedInTheSettingsForm) {
  const struct {
    std::string value;
    std::vector<std::string> archivers;
  } cases[] = {
      {"zip", {"zip"}},
      {"zip -A", {"zip"}},  // VANTRY.DEF's form: its adding switch dropped
      {"zip,7z", {"zip", "7z"}},
      {" zip -A , 7z a ,", {"zip", "7z"}},
      {"/opt/my tools/zip", {"/opt/my tools/zip"}},  // a path with a space, found
      {"/opt/my tools/zip,7z", {"/opt/my tools/zip", "7z"}},
      {"/opt/other tools/zip", {"/opt/other"}},  // not found: its first word, reported so
      {",", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.archivers, ArchiversNamed(c.value, &OnlyOptZip)) << c.value;
}

TEST(Formats, EachArchiveGoesToTheFirstArchiverThatReadsIt) {
  const ArchiveFormat kZ = ArchiveFormat::kZip, k7 = ArchiveFormat::kSevenZip,
                      kU = ArchiveFormat::kUnknown;
  const std::size_t kNone = std::string::npos;
  const struct {
    std::vector<std::string> archivers;
    ArchiveFormat format;
    std::size_t chosen;
    std::string refusal;
  } cases[] = {
      {{"zip", "7z"}, kZ, 0, ""},
      {{"zip", "7z"}, k7, 1, ""},
      {{"7z", "zip"}, kZ, 0, ""},  // 7-Zip reads zip too: the order named decides
      {{"/usr/bin/zip", "/usr/bin/7za"}, k7, 1, ""},
      {{"zip"}, k7, kNone, "a 7-Zip archive, which zip cannot read: give --archiver 7z"},
      {{"ZIP.EXE", "pkzip"}, k7, kNone,
       "a 7-Zip archive, which ZIP.EXE nor pkzip cannot read: give --archiver 7z"},
      {{"7zr"}, kZ, kNone, "a zip archive, which 7zr cannot read: give --archiver zip"},
      {{"zip"}, kU, 0, ""},  // a broken one: the archiver says what is wrong
      {{"zip", "myarc"}, k7, 1, ""},  // an archiver whose formats are not known
  };
  for (const auto& c : cases) {
    std::string refusal;
    EXPECT_EQ(c.chosen, ArchiverFor(c.archivers, c.format, refusal)) << c.archivers[0];
    EXPECT_EQ(c.refusal, refusal) << c.archivers[0];
  }
}

}  // namespace
