#include "system/listing_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fault/fault.h"
#include "scans_alike.h"
#include "system/fields.h"
#include "temp_folder.h"
#include "text/text.h"

namespace {

TEST_F(ListingScanTest, ReadsAsTheFieldLoop) {
  const std::string longest(kMaxString, 'x');
  // Lines up to 2 bytes before the first refill: what follows crosses it.
  std::string edge;
  while (edge.size() + 100 <= (kInputBufferSize - 2)) edge += std::string(99, 'p') + "\n";
  edge += std::string((kInputBufferSize - 2) - edge.size() - 1, 'q') + "\n";
  struct Case {
    std::string content;
    std::string key;
  } cases[] = {
      {"", "BRE"},
      {"   ", "BRE"},
      {"a,b bre,c   ", "BRE"},
      {"a\r\nCH1.Bre\r\n  \x1a  ", "BRE"},
      {"\"x,B\r\nRE\",\"a,bre\" \t ,z", "BRE"},
      {"\"B\"RE,B,RE,B\rRE,B\nRE,B\r\nRE", "BRE"},
      {"B\tR\tE", "BRE"},
      {"x\tBRE\t", "BRE"},
      {"BR\x1a" "E", "BRE"},
      {"\"BR\x1a" "E\"\x1a" "BRE", "BRE"},
      {"\"q\"BRE", "BRE"},
      {"\"unterminated bre", "BRE"},
      {"a\rBRE\r\r\n\n,\"\"", "BRE"},
      {longest + "\r\nbre", "BRE"},
      {"   " + longest + "\t\t\r\n", "BRE"},
      {"\"" + longest + "\"  ,bre", "BRE"},
      {longest + "x", "BRE"},
      {"a," + longest + "x,BRE", "BRE"},
      {"BRE\r\n" + longest + "\r\n" + longest + "x\r\n", "BRE"},
      {"BRE," + longest + "\tx", "BRE"},
      {"\"" + longest + "x\"", "BRE"},
      {"BRE\x1a" + longest + "x", "BRE"},
      {edge + "BRE", "BRE"},
      {edge + "xBRE", "BRE"},
      {edge + "\"BRE\"", "BRE"},
      {edge + "x\r\nBRE", "BRE"},
      {edge + "\"x\"\r\nBRE", "BRE"},
      {edge + "x\t" + longest + ",BRE", "BRE"},
      {edge + "  \x1a" "BRE", "BRE"},
      {"x,b,y", "b"},
      {"a, b,c", " b"},
      {"x,\"a,b\",a,b", "a,b"},
      {"x, y", ""},
      {"\"q\" \t,\"r\"\t\r\n\"s\"\n,\"t\"\tu", ""},
  };
  const std::size_t caps[] = {0, 1, 2, 7, 4093};  // 0: whole buffers
  for (const Case& c : cases) {
    for (std::size_t yes_at : {0, 1, 2}) {
      for (std::size_t cap : caps) {
        if (cap != 0 && cap < 4093 && c.content.size() > 5000) continue;
        ReadPlan plan;
        if (cap != 0) plan.caps = {cap};
        EXPECT_TRUE(ScansAlike(c.content, c.key, yes_at, plan));
      }
    }
  }
}

// Texts hidden in the whole listing: blanked wherever they stand, across
// commas, line ends, tabs, quotes and refills, with the fields where they
// stood.
TEST_F(ListingScanTest, ShowsTheFieldsWithTextsHiddenAsTheFieldLoop) {
  std::string edge;  // lines up to 5 bytes before the first refill
  while (edge.size() + 100 <= (kInputBufferSize - 5)) edge += std::string(99, 'p') + "\n";
  edge += std::string((kInputBufferSize - 5) - edge.size() - 1, 'q') + "\n";
  const std::string longest(kMaxString, 'x');
  struct Case {
    std::string content;
    std::vector<std::string> hidden;
  } cases[] = {
      {"Listing archive: arc/Brevanta, old/BOOK.BRC\r\nCH1.BRE", {"arc/Brevanta, old/BOOK.BRC"}},
      {"Listing archive: ARC\\BREVANTA, OLD\\book.brc\r\nCH1.BRF", {"arc/Brevanta, old/BOOK.BRC"}},
      {"Path = Brevanta\told/BOOK.BRC\r\nx", {"Brevanta\told/BOOK.BRC", "BOOK.BRC"}},
      {"a,\"x\"BRE\",y", {"\"BRE"}},
      {"BREBREBRE,BRE", {"EBR"}},  // overlapping occurrences
      {"bre", {"BREAD"}},          // longer than the file
      {"b\x1a" "re,bre", {"b\x1a" "re"}},  // a ^Z in a text: nothing hidden
      {"BRE\x1a" "BRE", {"E\x1a" "B", "RE"}},
      {"CH1.BRE\r\n", {""}},
      {"  BRE  ", {" BRE "}},
      {longest + "BRE,BRE", {"xBRE", "xx"}},
      {edge + "Brevanta, old,BRE", {"Brevanta, old"}},
      {edge + "\"Bre\tvanta\",BRE", {"bre\tvanta"}},
      {edge + "ab\tBRE", {"AB"}},
      {edge + "BR", {"qqq\nBR"}},
      {edge + "BRE", {"qqqqq\nB"}},
  };
  const std::size_t caps[] = {0, 1, 2, 7, 4093};
  for (const Case& c : cases) {
    for (std::size_t yes_at : {0, 1}) {
      for (std::size_t cap : caps) {
        if (cap != 0 && cap < 4093 && c.content.size() > 5000) continue;
        ReadPlan plan;
        if (cap != 0) plan.caps = {cap};
        EXPECT_TRUE(ScansAlike(c.content, "BRE", yes_at, plan, c.hidden));
        EXPECT_TRUE(ScansAlike(c.content, "b", yes_at, plan, c.hidden));
      }
    }
  }
}

// Long plain stretches, as most of a listing is, are passed over a block at
// a time: a piece put at every place around the first block ends and the
// stretch's end, in a stretch read whole or in short reads, and around the
// first refill.
TEST_F(ListingScanTest, ReadsAsTheFieldLoopInLongPlainStretches) {
  const std::string longest(kMaxString, '0');
  struct Piece {
    std::string text;
    std::string key;
  } pieces[] = {
      {"BRE", "BRE"},
      {"xbRe", "BRE"},
      {"RE", "BRE"},  // the last two bytes alone
      {"BR", "BRE"},
      {"B\r\nRE,BR\nE,B,RE", "BRE"},
      {"\"BRE\"", "BRE"},
      {"B\tRE", "BRE"},
      {"\x1a" "BRE", "BRE"},
      {"  bre  ", "BRE"},
      {"b", "b"},
      {"E,B", "e,b"},
      // Tabs are dropped from an unquoted field, so they may join a key.
      {"BR\t\tE", "BRE"},
      {"x\tB\tR\tE\ty", "BRE"},
      {"\tbre\t", "BRE"},
      {"R\tE", "rE"},
      {"B\t,RE", "BRE"},
      // A quote inside a field is a byte like any other; one after a
      // separator and spaces opens a field that commas do not split.
      {"x \"BRE\"", "BRE"},
      {"x\"y,BRE\",z", "BRE"},
      {"  \"a,BRE\"  \t,", "BRE"},
      {",\"a\"BRE,", "BRE"},
      {"\t\"a,BRE\"", "BRE"},
      {",\"xb\" ,", "b"},
      {",\"a\"\r\n\"b\"\r\n", "b"},
      {",\"a\"x,BRE", "BRE"},
      {",\"a\"  \"BRE\"", "BRE"},
      {",\"" + std::string(20000, 'x') + "BRE\",", "BRE"},
      // Quoted fields closed soon after are passed over in bulk, also
      // into the next block, with what may happen inside and after them.
      {",\"" + std::string(70, 'x') + "\" \t,BRE", "BRE"},
      {",\"" + std::string(60, 'x') + "BRE\",", "BRE"},
      {",\"a\x1a" "b\",BRE", "BRE"},
      {",\"a\"\t\t\r\nBRE", "BRE"},
      {",\"a\",\"b\",\"BRE\",\"c\"", "BRE"},
      {",\"a\" x,BRE", "BRE"},
      {",\"a\"\"b,BRE\"", "BRE"},
      {"PREFACE0000001.BRF", "BRE"},
      {"x\x1a,BRE", "BRE"},
      // No line feed for longer than the bulk search goes without one.
      {[] {
         std::string lines;
         while (lines.size() < 24000) lines += "a,b\r";
         return lines + "BRE";
       }(),
       "BRE"},
      {longest + "BRE", "BRE"},
      {longest + "0BRE", "BRE"},
  };
  const std::size_t size = 1100;
  std::vector<std::size_t> places;
  for (std::size_t block_end : {256, 512, 768, 1024})
    for (std::size_t at = block_end - 4; at <= block_end + 4; ++at) places.push_back(at);
  for (std::size_t at = size - 262; at <= size; ++at) places.push_back(at);
  const std::string plain = PlainLines(size);
  for (const Piece& p : pieces) {
    for (std::size_t at : places) {
      const std::string content = plain.substr(0, at) + p.text + plain.substr(at);
      for (const std::vector<std::size_t>& caps :
           {std::vector<std::size_t>{}, std::vector<std::size_t>{300, 1000}}) {
        ReadPlan plan;
        plan.caps = caps;
        EXPECT_TRUE(ScansAlike(content, p.key, 1, plan)) << "at " << at;
      }
      EXPECT_TRUE(ScansAlike(content + "   ", p.key, 0, ReadPlan{})) << "at " << at;
    }
  }
  const std::string big = PlainLines(kInputBufferSize + 5000);
  for (const Piece& p : pieces) {
    for (std::size_t at = kInputBufferSize - 6; at <= kInputBufferSize + 2; ++at) {
      EXPECT_TRUE(ScansAlike(big.substr(0, at) + p.text + big.substr(at), p.key, 1, ReadPlan{}))
          << "at " << at;
    }
  }
}

// Listings made from the bytes that matter and plain lines, some far larger
// than the buffer, read with buffer ends falling anywhere.
TEST_F(ListingScanTest, MatchesTheFieldLoopOnRandomListings) {
  std::mt19937 random(20261222);
  auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const std::string alphabet = std::string("xxxxxxxxbBrReE,,\"  \t\r\n\n\x01\xe2`@") + '\0';
  const std::string plain = "xxxxxxxxbBrReE,,  \r\n\n";  // as most listings are
  const std::string tabbed = "xxxxxxxxxxxxbBrReE,  \t\t\"\r\n\n";  // tabs and quotes in fields
  const char* const keys[] = {"BRE", "BRE", "BRE", "BRE", "b", "rE", "e,b", " b", "\"b", ""};
  for (int round = 0; round < 3000; ++round) {
    const bool big = round % 200 == 0;
    const std::size_t size = big ? kInputBufferSize + below(2 * kInputBufferSize) : below(round % 10 == 0 ? 3000 : 200);
    const std::size_t which = below(3);
    const std::string& bytes = which == 0 ? alphabet : which == 1 ? plain : tabbed;
    std::string content;
    while (content.size() < size) {
      const std::size_t kind = below(100);
      if (kind < 2 && &bytes == &alphabet) {
        content += '\x1a';
      } else if (kind < 4) {  // a long run: near the longest string or past it
        content += std::string(big ? 8000 + below(30000) : below(600), 'x');
      } else if (kind < 6) {
        content += std::string(below(big ? 2000 : 20), ' ');
      } else if (kind < 8) {  // passed over in blocks
        content += PlainLines(below(big ? 3000 : 600));
      } else {
        content += bytes[below(bytes.size())];
      }
    }
    ReadPlan plan;
    if (below(3) == 0) {
      for (std::size_t n = 1 + below(3); n > 0; --n)
        plan.caps.push_back(1 + below(big ? kInputBufferSize + 4096 : 50));
    }
    if (below(5) == 0) {
      std::size_t reads = size / (plan.caps.empty() ? kInputBufferSize : plan.caps[0]) + 2;
      plan.fail_on = 1 + static_cast<int>(below(reads));
    }
    const char* key = keys[below(std::size(keys))];
    const std::size_t yes_at = below(4);
    std::vector<std::string> hidden;  // a piece of the listing, and a few bytes that matter
    if (below(2) == 0 && !content.empty()) {
      hidden.push_back(content.substr(below(content.size()), 1 + below(big ? 300 : 12)));
      hidden.push_back(std::string(1, bytes[below(bytes.size())]) + bytes[below(bytes.size())]);
    }
    ASSERT_TRUE(ScansAlike(content, key, yes_at, plan, hidden)) << "round " << round;
    if (round % 3 == 0 && plan.caps.empty() && plan.fail_on == 0) {  // as archivers write
      plan.caps = {PageSize() * (1 + below(3))};
      ASSERT_TRUE(ScansAlike(content, key, yes_at, plan, hidden)) << "round " << round << ", in pages";
    }
  }
}

}  // namespace
