#include "system/fields.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fault/fault.h"
#include "scan_compare.h"
#include "system/input.h"
#include "temp_folder.h"
#include "text/text.h"

namespace {

class FieldsTest : public testing::Test {
 protected:
  void TearDown() override { CloseFile(); }

  static void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  // The fields of a file, read the way the program reads a listing, and the
  // error number that stopped the reading (0 when none did).
  struct Reading {
    std::vector<std::string> fields;
    int error = 0;
  };
  static Reading ReadAll(const std::string& content) {
    Write("input.txt", content);
    OpenInputPath("input.txt", 1);
    Reading r;
    try {
      while (!AtEndOfFile()) r.fields.push_back(ReadField(2));
    } catch (const Fault& fault) {
      r.error = fault.number;
      EXPECT_EQ(2, fault.place);
    }
    CloseFile();
    return r;
  }

  TempFolder folder_;
};

using Fields = std::vector<std::string>;

TEST_F(FieldsTest, ReadField) {
  struct Case {
    std::string content;
    Fields fields;
    int error;
  } cases[] = {
      {"  x  ,y\r\n", {"x  ", "y"}, 0},
      {"a, b", {"a", "b"}, 0},
      {"\r\n", {""}, 0},
      {"\r\n\r\nz", {"", "", "z"}, 0},
      {"a\r\nb", {"a", "b"}, 0},
      {"a\nb\n", {"a", "b"}, 0},  // a line feed alone ends a line
      {"a\n\nb", {"a", "", "b"}, 0},
      {"a\r\rb", {"a", "", "b"}, 0},
      {"a,,b,", {"a", "", "b"}, 0},
      {"a\tb\t,c", {"ab", "c"}, 0},  // tabs are dropped
      {"x   ", {"x   "}, 0},
      {"\"x,y\r\nz\",w\r\n", {"x,y\r\nz", "w"}, 0},
      {"\"a\x1a\tb\"", {"a\x1a\tb"}, 0},
      {"\"q\"  \t,next", {"q", "next"}, 0},
      {"\"q\"\r\nnext", {"q", "next"}, 0},
      {"\"q\"\nnext", {"q", "next"}, 0},
      {"\"q\" tail,x", {"q", "tail", "x"}, 0},  // left for the next read
      {"\"\",\"\"", {"", ""}, 0},
      {"\"unterminated, to the end", {"unterminated, to the end"}, 0},
      {"ab\x1a" "cd", {"ab"}, 0},  // ^Z ends the text
      {"", {}, 0},
      {"a,   ", {"a"}, 62},  // only spaces left
      {"a,  \x1a", {"a"}, 62},
      {"   ", {}, 62},
  };
  for (const Case& c : cases) {
    Reading r = ReadAll(c.content);
    EXPECT_EQ(c.fields, r.fields) << "content '" << c.content << "'";
    EXPECT_EQ(c.error, r.error) << "content '" << c.content << "'";
  }
}

TEST_F(FieldsTest, FieldsUpToTheLongestString) {
  std::string longest(32750, 'x');
  EXPECT_EQ(Fields{longest}, ReadAll(longest + "\r\n").fields);
  EXPECT_EQ(Fields{longest}, ReadAll("\"" + longest + "\"").fields);

  Reading unquoted = ReadAll("a," + longest + "x,b");
  EXPECT_EQ(Fields{"a"}, unquoted.fields);
  EXPECT_EQ(15, unquoted.error);
  EXPECT_EQ(15, ReadAll("\"" + longest + "x\"").error);
}

// A listing far bigger than the reader's buffer, with fields of every kind
// falling across its boundaries, reads exactly as it was written: read into
// the buffer.
TEST_F(FieldsTest, ReadsAcrossBufferBoundaries) {
  std::string content;
  Fields expected;
  // First a carriage return as the last byte of the first buffer and its
  // line feed as the first of the next.
  while (content.size() < kInputBufferSize - 5000) {
    content += std::string(1000, 'p') + ",";
    expected.push_back(std::string(1000, 'p'));
  }
  expected.push_back(std::string(kInputBufferSize - 1 - content.size(), 'q'));
  content += expected.back() + "\r\n";
  unsigned seed = 12345;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  while (content.size() < 3 * kInputBufferSize) {
    std::string field(1 + next(3000), 'a');
    for (char& c : field) c = static_cast<char>('a' + next(26));
    bool quoted = next(4) == 0;
    if (quoted) {
      field[field.size() / 2] = ',';
      content += "\"" + field + "\"";
    } else {
      content += field;
    }
    static const char* const kEnds[] = {",", "\r\n", "\n", "\r"};
    content += kEnds[next(4)];
    expected.push_back(field);
  }
  content += "last\x1a";
  expected.push_back("last");
  Reading r = ReadAll(content);
  EXPECT_EQ(0, r.error);
  EXPECT_EQ(expected.size(), r.fields.size());
  EXPECT_TRUE(expected == r.fields);
}

TEST_F(FieldsTest, AtEndOfFileConsumesNothing) {
  Write("input.txt", "  a\r\n");
  OpenInputPath("input.txt", 1);
  EXPECT_FALSE(AtEndOfFile());
  EXPECT_FALSE(AtEndOfFile());
  EXPECT_EQ("a", ReadField(1));
  EXPECT_TRUE(AtEndOfFile());
}

TEST_F(FieldsTest, OnlySpacesLeft) {
  struct Case {
    const char* content;
    bool only_spaces;
  } cases[] = {
      {"a,   ", true}, {"a,  \x1a" "b", true}, {"a,", true}, {"a,  b", false}, {"a, \r\n", false},
  };
  for (const Case& c : cases) {
    Write("input.txt", c.content);
    OpenInputPath("input.txt", 1);
    EXPECT_EQ("a", ReadField(1));
    EXPECT_EQ(c.only_spaces, OnlySpacesLeft()) << "content '" << c.content << "'";
  }
  Write("input.txt", "a,  b");
  OpenInputPath("input.txt", 1);
  ReadField(1);
  OnlySpacesLeft();
  EXPECT_EQ("b", ReadField(1));
}

TEST_F(FieldsTest, OpenInputFindsTheNameInAnyCase) {
  ASSERT_TRUE(std::filesystem::create_directory("Conf"));
  Write("Conf/vantry.def", "one,two");
  OpenInput("conf\\Vantry.Def", 1);
  EXPECT_EQ("one", ReadField(1));

  // Opening again closes the first file.
  Write("other.txt", "three");
  OpenInput("OTHER.TXT", 1);
  EXPECT_EQ("three", ReadField(1));
  CloseFile();
  CloseFile();
  EXPECT_TRUE(AtEndOfFile());
}

}  // namespace
