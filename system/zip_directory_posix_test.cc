// A zip archive's directory, read as zip reads it, refused wherever its
// readers may see different members.
#include "system/zip_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

// The crafted archive of a kind, by the fixture script in tests/helpers.
std::string Crafted(const std::string& kind) {
  const char* helpers = std::getenv("VANTRY_TEST_HELPERS");
  const std::string path = kind + ".zip";
  const std::string command = std::string("python3 '") + (helpers ? helpers : "tests/helpers") +
                              "/craft-zip' " + kind + " " + path;
  EXPECT_EQ(0, std::system(command.c_str())) << command;
  return path;
}

TEST(ZipDirectory, ReadsTheCentralDirectoryAndRefusesWhatReadersSeeDifferently) {
  TempFolder folder;
  struct Case {
    const char* kind;
    ZipDirectoryState state;
    std::vector<std::string> names;  // kRead: in the directory's order
    const char* problem;             // kRefused: the start of it
  };
  const Case cases[] = {
      {"clean", ZipDirectoryState::kRead, {"CH1.BRF", "NEW.BRE"}, ""},
      // What the fault is here is for the caller to see: a folder, an
      // empty member.
      {"folder-brf", ZipDirectoryState::kRead, {"CH1.BRF", "BOOK.BRF/", "BOOK.BRF/BRENEW.TXT"}, ""},
      {"empty-new", ZipDirectoryState::kRead, {"CH1.BRF", "BRENEW.TXT"}, ""},
      {"local-differs", ZipDirectoryState::kRefused, {}, "its directory is not sound"},
      {"twice", ZipDirectoryState::kRefused, {}, "its directory is not sound"},
      {"unicode-path", ZipDirectoryState::kRefused, {}, "a member's Unicode Path field differs"},
      {"data-before", ZipDirectoryState::kRefused, {}, "data before the archive"},
      {"nul-name", ZipDirectoryState::kRefused, {}, "a member's name holds a NUL"},
  };
  for (const Case& c : cases) {
    const ZipDirectory directory = ReadZipDirectory(Crafted(c.kind));
    EXPECT_EQ(static_cast<int>(c.state), static_cast<int>(directory.state)) << c.kind;
    std::vector<std::string> names;
    for (const ZipEntry& entry : directory.entries) names.push_back(entry.name);
    if (c.state == ZipDirectoryState::kRead) {
      EXPECT_EQ(c.names, names) << c.kind;
    }
    EXPECT_EQ(c.problem, directory.problem.substr(0, std::string(c.problem).size())) << c.kind;
  }
  const ZipDirectory empty = ReadZipDirectory(Crafted("empty-new"));
  ASSERT_EQ(2u, empty.entries.size());
  EXPECT_EQ(0u, empty.entries[1].size);
  EXPECT_EQ(16u, empty.entries[0].size);
  // The CRCs the directory records, which a restore compares.
  EXPECT_EQ(0u, empty.entries[1].crc);
  EXPECT_EQ(0x7413B1UL, empty.entries[0].crc);  // "the old chapter\n"
}

// What is no archive is refused; a link to one is read as the archivers
// read it, through the link.
TEST(ZipDirectory, NoArchiveIsRefusedALinkIsFollowed) {
  TempFolder folder;
  std::ofstream("text.zip") << "PK\x03\x04 and then nothing of an archive";
  EXPECT_EQ(ZipDirectoryState::kRefused, ReadZipDirectory("text.zip").state);
  EXPECT_EQ(ZipDirectoryState::kRefused, ReadZipDirectory("missing.zip").state);
  Crafted("clean");
  std::filesystem::create_symlink("clean.zip", "link.zip");
  const ZipDirectory linked = ReadZipDirectory("link.zip");
  EXPECT_EQ(ZipDirectoryState::kRead, linked.state) << linked.problem;
  EXPECT_EQ(2u, linked.entries.size());
  std::filesystem::create_directory("folder.zip");
  EXPECT_EQ(ZipDirectoryState::kRefused, ReadZipDirectory("folder.zip").state);
}

}  // namespace
