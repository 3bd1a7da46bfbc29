/*
 * Checks how a list of paths is split and decoded, and which names count as archives. Lists are
 * written to a temporary file, rewound and handed to ReadPathList, whose callback gathers the
 * paths for comparison. No archive has to exist, as the functions tested here look only at bytes
 * and names.
 */
#include "app/archive_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(ArchivePaths, ReadPathListKeepsEveryByteButTheSeparators) {
  struct Case {
    std::string list;
    bool null_separated;
    Words paths;
  };
  using namespace std::string_literals;
  // Lists with a NUL inside need the s suffix, since a plain literal would end at the first NUL.
  // In the UTF-16 case, the units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, the
  // four bytes F0 9F 98 80.
  const Case cases[] = {
      {"a.brc\nshelf/b.brc\n", false, {"a.brc", "shelf/b.brc"}},
      {"a.brc\nno end", false, {"a.brc", "no end"}},
      {"\n\n a.brc \n\n", false, {" a.brc "}},          // blanks are bytes of the name
      {"a.brc\r\nb.brc\r\n", false, {"a.brc", "b.brc"}},  // a list written on Windows
      {"a\rb.brc\n", false, {"a\rb.brc"}},
      {"tab\there.brc\n", false, {"tab\there.brc"}},
      {"new\nline.brc\0plain.brc\0"s, true, {"new\nline.brc", "plain.brc"}},
      {"\0\0a.brc\0b.brc"s, true, {"a.brc", "b.brc"}},
      {"a.brc\r\0"s, true, {"a.brc\r"}},
      {"ä\x01\xff.brc\0"s, true, {"ä\x01\xff.brc"}},
      {"", false, {}},
      {""s, true, {}},
      // The encodings Windows writes: UTF-16 with its mark (PowerShell's
      // >), UTF-8 with its mark, and UTF-8 without one.
      {"\xFF\xFE" "a\0.\0b\0r\0c\0\r\0\n\0\xA9\x03\x3D\xD8\x00\xDE\n\0"s, false,
       {"a.brc", "\xCE\xA9\xF0\x9F\x98\x80"}},
      {"\xFE\xFF" "\0a\0\n\0\xE9"s, false, {"a", "\xC3\xA9"}},
      {"\xFF\xFE" "a\0\0\0b\0\0\0"s, true, {"a", "b"}},
      // A lone surrogate and an odd last byte name no file.
      {"\xFF\xFE\x00\xD8x\0\n\0y"s, false, {"\xEF\xBF\xBDx", "\xEF\xBF\xBD"}},
      {"\xEF\xBB\xBF" "a.brc\r\nb.brc\r\n", false, {"a.brc", "b.brc"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF.brc\n", false, {"\xEF\xBB\xBF.brc"}},
      {"caf\xC3\xA9.brc\n", false, {"caf\xC3\xA9.brc"}},
      // A NUL inside a line is the line's problem; the line comes whole.
      {"a.brc\nBOOK.BRC\0.txt\nb.brc"s, false, {"a.brc", "!BOOK.BRC\0.txt"s, "b.brc"}},
      {"\0\n"s, false, {"!\0"s}},
  };
  for (const Case& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    std::fwrite(c.list.data(), 1, c.list.size(), file);
    // Reading starts where writing ended unless the file is rewound, and C wants a reposition
    // between the two.
    std::rewind(file);
    Words paths = {"given"};
    std::string error;
    EXPECT_TRUE(ReadPathList(
        file, c.null_separated,
        [&paths](std::string& path, std::string_view problem) {
          // The "!" marks a path that came with a problem, so that one list of strings checks
          // both.
          paths.push_back((problem.empty() ? "" : "!") + path);
        },
        error))
        << c.list;
    std::fclose(file);
    paths.erase(paths.begin());
    EXPECT_EQ(c.paths, paths) << c.list;
  }
}

TEST(ArchivePaths, ReadPathListTakesALongListWhole) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  const std::string name = std::string(300, 'x') + ".brc";
  // About 3 MB in all, far beyond the 16 KiB read at a time, so lines run across the ends of
  // reads.
  for (int i = 0; i < 10000; ++i) std::fprintf(file, "%s%d\n", name.c_str(), i);
  std::rewind(file);
  Words paths;
  std::string error;
  ASSERT_TRUE(ReadPathList(
      file, false, [&paths](std::string& path, std::string_view) { paths.push_back(path); }, error));
  std::fclose(file);
  ASSERT_EQ(10000u, paths.size());
  EXPECT_EQ(name + "0", paths.front());
  EXPECT_EQ(name + "9999", paths.back());
}

TEST(ArchivePaths, IsArchiveName) {
  // Something must stand before the ending, so ".BRC" alone is no archive name, and "a.brc/" has
  // an empty last part.
  const std::pair<const char*, bool> cases[] = {
      {"BOOK.BRC", true},   {"shelf/book.brc", true}, {"a\\b.Brc", true}, {"x.brc.brc", true},
      {"NOEXT", false},     {".BRC", false},          {"shelf/.BRC", false}, {"a.brc/", false},
      {"book.brc~", false}, {"book.brf", false},      {"brc", false},     {"", false},
  };
  for (const auto& [path, archive] : cases) EXPECT_EQ(archive, IsArchiveName(path)) << path;
}

}  // namespace
