#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kept_words.h"
#include "system/word_lines.h"

namespace {

// The archiver's output as the pipe hands it over, in pieces anywhere.
TEST(WordLines, CutsThePiecesIntoLines) {
  struct Case {
    std::vector<std::string> pieces;
    Words lines;
    std::string last;
  };
  const std::string longest(WordLines::kLongestLine, 'x');
  const Case cases[] = {
      {{"zip error: Zip file structure invalid (B.BRC)\n"},
       {"zip error: Zip file structure invalid (B.BRC)"},
       "zip error: Zip file structure invalid (B.BRC)"},
      {{"dele", "ting: CH1.BRF\nde", "leting: CH2.BRF\n"},
       {"deleting: CH1.BRF", "deleting: CH2.BRF"},
       "deleting: CH2.BRF"},
      {{"Everything is Ok\r\n\r\n   \r\n"}, {"Everything is Ok", "", "   "}, "Everything is Ok"},
      {{"first\n", "  no line end  "}, {"first", "  no line end  "}, "no line end"},
      {{"\n\n"}, {"", ""}, ""},
      {{}, {}, ""},
      {{longest + "tail\n"}, {longest + "tail"}, longest + "tail"},
      {{longest, "tail\n"}, {longest, "tail"}, "tail"},
  };
  for (const Case& c : cases) {
    KeptWords out;
    WordLines lines(out);
    for (const std::string& piece : c.pieces) lines.Add(piece);
    lines.Finish();
    EXPECT_EQ(c.lines, out.lines) << testing::PrintToString(c.pieces);
    EXPECT_EQ(c.last, lines.last()) << testing::PrintToString(c.pieces);
  }
}

// What zip says of a broken archive goes to its listing.
// 7-Zip names a list file it cannot read after its words about it: those
// words are the detail, with the name.
TEST(WordLines, AListFilesNameComesAfterTheWordsAboutIt) {
  class Dropped : public WordsOut {
    void Line(std::string_view) override {}
  } dropped;
  const std::vector<std::string> argv = {"7za", "d", "BOOK.BRC", "-scsUTF-8", "@C:\\T\\list.lst"};
  struct Case {
    std::string output;
    std::string said;
  } cases[] = {
      {"Incorrect item in listfile.\r\nCheck charset encoding and -scs switch.\r\n"
       "C:\\T\\list.lst\r\n",
       "Check charset encoding and -scs switch. (C:\\T\\list.lst)"},
      {"Everything is Ok\n", "Everything is Ok"},
      {"C:\\T\\list.lst\n", "C:\\T\\list.lst"},
      {"error\nBOOK.BRC\n", "BOOK.BRC"},
      {"", ""},
  };
  for (const Case& c : cases) {
    WordLines lines(dropped);
    lines.Add(c.output);
    lines.Finish();
    EXPECT_EQ(c.said, lines.Said(argv)) << c.output;
  }
}

TEST(WordLines, TheLastLineOfAFilesEnd) {
  const std::string longest(WordLines::kLongestLine, 'x');
  const struct {
    std::string tail;
    std::string last;
  } cases[] = {
      {"\tzip warning: missing end signature\n\nzip error: Zip file structure invalid (B.BRC)\n",
       "zip error: Zip file structure invalid (B.BRC)"},
      {"Everything is Ok\r\n  \r\n", "Everything is Ok"},
      {"", ""},
      {"no line end", "no line end"},
      // Cut at the front: its first line is not whole.
      {longest.substr(0, WordLines::kLongestLine - 6) + "\nlast\n", "last"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.last, WordLines::LastOf(c.tail)) << c.tail;
}

}  // namespace
