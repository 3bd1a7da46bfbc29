/*
 * Checks the report's text forms byte by byte: the tab-separated and JSON lines, both summaries
 * and the progress lines. Most tests build results or a Tally by hand and compare the whole text,
 * so any change of wording or order shows up here. Expectations that depend on the backslash
 * branch on kFolderSeparator, because it is an escape on one platform and a folder separator on
 * the other.
 */
#include "app/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/files.h"

namespace {

// Paths and details hold tabs, line feeds and shell characters; the shell characters must come out
// unchanged, as the report quotes for its own reader and not for a shell.
TEST(Report, ReportLinesKeepTheirThreeFieldsWhateverThePath) {
  struct Case {
    std::string path;
    Outcome outcome;
    std::string detail;
    std::string line;
  };
  const Case cases[] = {
      {"shelf/BOOK.BRC", Outcome::kDeleted, "new members: deleted old members",
       "shelf/BOOK.BRC\tdeleted\tnew members: deleted old members\n"},
      {"it's $(x); b.brc", Outcome::kSkipped, "no new members: skipped",
       "it's $(x); b.brc\tskipped\tno new members: skipped\n"},
      // On Windows a backslash is the folders' separator, written as it is.
      {"a\tb\nc\rd\\e.brc", Outcome::kFailed, "listing failed: exit 9",
       kFolderSeparator == '\\' ? "a\\tb\\nc\\rd\\e.brc\tfailed\tlisting failed: exit 9\n"
                                 : "a\\tb\\nc\\rd\\\\e.brc\tfailed\tlisting failed: exit 9\n"},
      {"shelf\\new\\tom.brc", Outcome::kFailed, "cannot lock the archive: C:\\x\\tom.brc.lock",
       kFolderSeparator == '\\'
           ? "shelf\\new\\tom.brc\tfailed\tcannot lock the archive: C:\\x\\tom.brc.lock\n"
           : "shelf\\\\new\\\\tom.brc\tfailed\tcannot lock the archive: C:\\\\x\\\\tom.brc.lock\n"},
      // The name as the host gives it (CP437 on Windows), the report in UTF-8.
      {std::string("x\x01\x1b\x7f") + NameFromUtf8("bär.brc"), Outcome::kWouldDelete, "d",
       "x\\x01\\x1b\\x7fbär.brc\twould-delete\td\n"},
      {"c.brc", Outcome::kFailed, "listing failed: error 76: no such folder: /tmp/a\tb\nc",
       "c.brc\tfailed\tlisting failed: error 76: no such folder: /tmp/a\\tb\\nc\n"},
      {"b.brc", Outcome::kInterrupted, "interrupted by SIGINT during the listing",
       "b.brc\tinterrupted\tinterrupted by SIGINT during the listing\n"},
  };
  for (const Case& c : cases) {
    // The last 0 is the signal; the figures keep their -1, which this form of the line does not
    // show.
    EXPECT_EQ(c.line, ReportLine(ArchiveResult{c.path, c.outcome, c.detail, 0})) << c.path;
  }
}

TEST(Report, SummaryLineCountsEveryOutcome) {
  // Builds a Tally from a list, in which the order of the outcomes makes no difference.
  auto results = [](std::vector<Outcome> outcomes) {
    Tally tally;
    for (Outcome outcome : outcomes) tally.Add(outcome);
    return tally;
  };
  using O = Outcome;
  // All four archives have started and none was interrupted, so the two extra counts stay away.
  EXPECT_EQ("\tsummary\t4 archives: 2 deleted, 0 would-delete, 1 skipped, 1 failed\n",
            SummaryLine(results({O::kDeleted, O::kSkipped, O::kFailed, O::kDeleted}), 4));
  EXPECT_EQ("\tsummary\t1 archive: 0 deleted, 1 would-delete, 0 skipped, 0 failed\n",
            SummaryLine(results({O::kWouldDelete}), 1));
  // Two of five started, which leaves three.
  EXPECT_EQ("\tsummary\t5 archives: 1 deleted, 0 would-delete, 0 skipped, 0 failed, "
            "1 interrupted, 3 not started\n",
            SummaryLine(results({O::kDeleted, O::kInterrupted}), 5));
  // A signal before the first archive: nothing started.
  EXPECT_EQ("\tsummary\t2 archives: 0 deleted, 0 would-delete, 0 skipped, 0 failed, "
            "0 interrupted, 2 not started\n",
            SummaryLine(Tally(), 2));
}

// Covers a path that fits, one that needs escaping, and two that are cut.
TEST(Report, ProgressLineFitsOneLine) {
  EXPECT_EQ("[12/240] shelf/BOOK.BRC", ProgressLine(12, 240, "shelf/BOOK.BRC"));
  EXPECT_EQ("[1/4] a\\nb.brc", ProgressLine(1, 4, "a\nb.brc"));
  const std::string long_path = std::string(100, 'x') + "/BOOK.BRC";
  const std::string line = ProgressLine(3, 10, long_path);
  // One-byte characters fill the line exactly: 7 bytes of counter, 3 dots and the last 69 bytes of
  // the path.
  EXPECT_EQ(79u, line.size());
  EXPECT_EQ("[3/10] ...", line.substr(0, 10));
  EXPECT_TRUE(line.ends_with("xx/BOOK.BRC"));
  // Cut in front of a character, not inside one.
  std::string umlauts;
  for (int i = 0; i < 60; ++i) umlauts += NameFromUtf8("ä");
  const std::string cut = ProgressLine(3, 10, umlauts);
  // May fall short of 79: the name has 120 bytes, the cut at byte 51 lands inside a character and
  // moves on to 52, which gives 7 + 3 + 68 = 78.
  EXPECT_LE(cut.size(), 79u);
  // Twelve bytes, as the character after the dots takes two in UTF-8.
  EXPECT_EQ("[3/10] ...ä", cut.substr(0, 12));
}

TEST(Report, ProgressLineCountsOutcomesAndTimeLeft) {
  Tally tally;
  // An empty tally gives the plain form, without counts or time.
  EXPECT_EQ("[1/240] shelf/A.BRC", ProgressLine(1, 240, "shelf/A.BRC", tally, -1));
  for (Outcome o : {Outcome::kDeleted, Outcome::kDeleted, Outcome::kSkipped}) tally.Add(o);
  EXPECT_EQ("[4/240] 2 deleted 1 skipped 0 failed, 40 s left: shelf/D.BRC",
            ProgressLine(4, 240, "shelf/D.BRC", tally, 40));
  // 121 seconds are just over two minutes and round up to three.
  EXPECT_EQ("[4/240] 2 deleted 1 skipped 0 failed, 3 min left: shelf/D.BRC",
            ProgressLine(4, 240, "shelf/D.BRC", tally, 121));
  const std::string line = ProgressLine(4, 240, std::string(100, 'x') + "/BOOK.BRC", tally, 9);
  // The counts take 48 bytes here, so 79 - 48 - 3 = 28 bytes of the path remain after the dots.
  EXPECT_EQ(79u, line.size());
  EXPECT_TRUE(line.starts_with("[4/240] 2 deleted 1 skipped 0 failed, 9 s left: ...")) << line;
}

// Every path and detail comes back exactly from the JSON line, whatever
// its bytes, and from the tab-separated line by Unescaped.
TEST(Report, JsonAndTabbedLinesKeepEveryByte) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"shelf/BOOK.BRC", "\"shelf/BOOK.BRC\""},
      {"a\tb\nc\"d\\e", "\"a\\u0009b\\u000ac\\\"d\\\\e\""},
      {"\x01\x7f", "\"\\u0001\\u007f\""},
      {"b\xc3\xa4r \xe6\x97\xa5 \xf0\x9f\x98\x80", "\"b\xc3\xa4r \xe6\x97\xa5 \xf0\x9f\x98\x80\""},
      // No UTF-8: lone bytes, a cut character, an overlong form, a surrogate.
      {"\xff\xc3", "\"\\udcff\\udcc3\""},
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
  };
  const bool windows = kFolderSeparator == '\\';
  for (const auto& c : cases) {
    EXPECT_EQ(c.json, JsonString(c.text));
    // On Windows, where no name holds one, a control character comes back
    // as its escape.
    const bool control = c.text.find_first_of("\t\n\x01") != std::string::npos;
    // JsonString has been checked by now; just the way back through Unescaped is left out for
    // these.
    if (windows && control) continue;
    std::string back;
    EXPECT_TRUE(Unescaped(Escaped(c.text), back));
    EXPECT_EQ(c.text, back);
  }
  // Every backslash as it is on Windows: C:\new\tom is no line feed.
  std::string back;
  // Elsewhere \n and \t in the same text are read as escapes, and the result holds a line feed and
  // a tab.
  EXPECT_TRUE(Unescaped("C:\\new\\tom", back));
  EXPECT_EQ(windows ? "C:\\new\\tom" : "C:\new\tom", back);
  // In order: a backslash with nothing after it, an unknown letter, one digit missing, an escape
  // for a printable byte, digits that are not hex, and a raw tab.
  for (const char* bad : {"a\\", "\\q", "\\x4", "\\x41", "\\xzz", "a\tb"}) {
    const bool raw_control = bad[1] == '\t';
    // Where the backslash is an ordinary character the first five are plain text and accepted; the
    // raw tab is refused on both platforms.
    EXPECT_EQ(windows && !raw_control, Unescaped(bad, back)) << bad;
  }
  ArchiveResult result{"B.BRC", Outcome::kDeleted, "new members: deleted 2 old members", 0};
  // bytes_after is left at -1 on purpose, to show that an unknown figure becomes null and not a
  // number.
  result.members_before = 7;
  result.members_after = 5;
  result.bytes_before = 4096;
  EXPECT_EQ("{\"path\":\"B.BRC\",\"outcome\":\"deleted\",\"detail\":\"new members: deleted 2 old "
            "members\",\"members_before\":7,\"members_after\":5,\"bytes_before\":4096,"
            "\"bytes_after\":null}\n",
            JsonLine(result));
  Tally tally;
  tally.Add(Outcome::kDeleted);
  // One of three archives started, so not_started is 2. The key would_delete has an underscore
  // where the report word has a hyphen.
  EXPECT_EQ("{\"summary\":true,\"archives\":3,\"deleted\":1,\"would_delete\":0,\"skipped\":0,"
            "\"failed\":0,\"interrupted\":0,\"restored\":0,\"not_started\":2,\"bytes_saved\":512}\n",
            JsonSummary(tally, 3, 512));
}

}  // namespace
