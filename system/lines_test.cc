#include "system/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "system/fields.h"
#include "system/input.h"

namespace {

using Lines = std::vector<std::string>;

bool Keep(void* context, std::string_view line) {
  static_cast<Lines*>(context)->emplace_back(line);
  return true;
}

// Text handed out in pieces of one size, as a listing written that many
// bytes at a time reads.
struct Pieces {
  std::string_view text;
  std::size_t size;
};

std::size_t ReadPiece(void* context, unsigned char* buffer, std::size_t size, int) {
  Pieces& pieces = *static_cast<Pieces*>(context);
  const std::size_t n = std::min({size, pieces.size, pieces.text.size()});
  std::memcpy(buffer, pieces.text.data(), n);
  pieces.text.remove_prefix(n);
  return n;
}

struct Case {
  const char* what;
  std::string text;
  std::size_t limit;
  bool read;
  Lines lines;  // what the taker was handed, also when the text is refused
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"empty", "", 10, true, {}},
      {"lines", "ab\n\ncd\r\n", 10, true, {"ab", "", "cd\r"}},
      {"^Z and NUL are a line's bytes", std::string("a\x1a\0b\n", 5), 10, true,
       {std::string("a\x1a\0b", 4)}},
      {"last line unended", "ab\ncd", 10, false, {"ab"}},
      {"a line at the limit", "abcd\nx\n", 4, true, {"abcd", "x"}},
      {"a line over the limit", "ab\nabcde\nx\n", 4, false, {"ab"}},
      {"an unended line over the limit", "ab\nabcde", 4, false, {"ab"}},
  };
  return cases;
}

// Every piece size, from one byte up to the whole text: a line across a
// piece's end reads as the same line.
TEST(Lines, FileInPiecesReadsAsItsText) {
  for (const Case& c : Cases()) {
    Lines whole;
    EXPECT_EQ(c.read, ReadLinesOf(c.text, {Keep, &whole}, c.limit)) << c.what;
    EXPECT_EQ(c.lines, whole) << c.what;
    for (std::size_t size = 1; size <= c.text.size(); ++size) {
      Pieces pieces{c.text, size};
      OpenInputReader({ReadPiece, &pieces}, 1);
      Lines lines;
      EXPECT_EQ(c.read, ReadLines({Keep, &lines}, c.limit, 1)) << c.what << " in " << size;
      EXPECT_EQ(c.lines, lines) << c.what << " in " << size;
      CloseFile();
    }
  }
}

bool StopAtX(void* context, std::string_view line) {
  ++*static_cast<int*>(context);
  return line != "x";
}

TEST(Lines, TakerStopsTheRead) {
  int taken = 0;
  EXPECT_FALSE(ReadLinesOf("a\nx\nb\n", {StopAtX, &taken}, 10));
  EXPECT_EQ(2, taken);
}

}  // namespace
