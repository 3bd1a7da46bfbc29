#include "app/batch.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fault/fault.h"
#include "system/command.h"
#include "temp_folder.h"

namespace {

using Words = std::vector<std::string>;

TEST(Batch, ParseCommandLine) {
  struct Case {
    Words arguments;
    Invocation invocation;
    std::string archiver;
    const char* list_switch;    // nullptr: not given
    const char* delete_switch;  // nullptr: not given
    bool dry_run;
    bool yes;
    Words archives;
    std::string error;
  };
  const Invocation kB = Invocation::kBatch, kE = Invocation::kUsageError;
  const Case cases[] = {
      {{}, Invocation::kInteractive, "", nullptr, nullptr, false, false, {}, ""},
      {{"shelf"}, kB, "", nullptr, nullptr, false, false, {"shelf"}, ""},
      {{"--dry-run", "a.brc", "--yes", "shelf"}, kB, "", nullptr, nullptr, true, true,
       {"a.brc", "shelf"}, ""},
      // Values may start with "-", in either form.
      {{"--archiver", "zip", "--list-switch", "-sf", "--delete-switch=-d", "x"}, kB, "zip", "-sf",
       "-d", false, false, {"x"}, ""},
      {{"--archiver=/opt/7z/7zz", "--list-switch=", "x"}, kB, "/opt/7z/7zz", "", nullptr, false,
       false, {"x"}, ""},
      // After "--" everything is an archive; "-" alone is one too.
      {{"--", "--yes", "-x.brc"}, kB, "", nullptr, nullptr, false, false, {"--yes", "-x.brc"}, ""},
      {{"-", "--dry-run"}, kB, "", nullptr, nullptr, true, false, {"-"}, ""},
      {{"--help"}, Invocation::kHelp, "", nullptr, nullptr, false, false, {}, ""},
      {{"shelf", "--version", "--frobnicate"}, Invocation::kVersion, "", nullptr, nullptr, false,
       false, {}, ""},
      {{"--frobnicate", "--help"}, kE, "", nullptr, nullptr, false, false, {},
       "unknown option '--frobnicate'"},
      {{"-y", "shelf"}, kE, "", nullptr, nullptr, false, false, {}, "unknown option '-y'"},
      {{"--dry-run=1", "shelf"}, kE, "", nullptr, nullptr, false, false, {},
       "unknown option '--dry-run=1'"},
      {{"shelf", "--list-switch"}, kE, "", nullptr, nullptr, false, false, {},
       "option '--list-switch' needs a value"},
      {{"--archiver=", "shelf"}, kE, "", nullptr, nullptr, false, false, {}, "an empty --archiver"},
      {{"--dry-run"}, kE, "", nullptr, nullptr, false, false, {}, "no archive named"},
      {{"--"}, kE, "", nullptr, nullptr, false, false, {}, "no archive named"},
      {{"a.brc", ""}, kE, "", nullptr, nullptr, false, false, {}, "an empty archive name"},
  };
  for (const Case& c : cases) {
    std::string where;
    for (const std::string& word : c.arguments) where += "[" + word + "] ";
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(c.invocation, line.invocation) << where;
    EXPECT_EQ(c.error, line.error) << where;
    if (c.invocation != kB) continue;
    EXPECT_EQ(c.archiver, line.options.archiver) << where;
    EXPECT_EQ(c.list_switch != nullptr, line.options.list_switch.has_value()) << where;
    if (c.list_switch && line.options.list_switch) {
      EXPECT_EQ(c.list_switch, *line.options.list_switch) << where;
    }
    EXPECT_EQ(c.delete_switch != nullptr, line.options.delete_switch.has_value()) << where;
    if (c.delete_switch && line.options.delete_switch) {
      EXPECT_EQ(c.delete_switch, *line.options.delete_switch) << where;
    }
    EXPECT_EQ(c.dry_run, line.options.dry_run) << where;
    EXPECT_EQ(c.yes, line.options.yes) << where;
    EXPECT_EQ(c.archives, line.options.archives) << where;
  }
}

TEST(Batch, MakeJobTakesTheSwitchesGivenElseTheKnownOnes) {
  struct Case {
    std::string option_archiver;
    std::string settings_archiver;
    const char* list_switch;
    const char* delete_switch;
    std::string archiver, list, deletion;  // the job, when it can be made
    std::string error;
  };
  const std::string unknown = "' are not known: give --list-switch and --delete-switch";
  const Case cases[] = {
      {"", "PKZIP", nullptr, nullptr, "PKZIP", "-v", "-d", ""},
      {"", "zip", nullptr, nullptr, "zip", "-sf", "-d", ""},
      {"zip", "PKZIP", nullptr, nullptr, "zip", "-sf", "-d", ""},  // the option wins
      {"/usr/bin/7z", "", nullptr, nullptr, "/usr/bin/7z", "l", "d", ""},
      {"7za", "", nullptr, nullptr, "7za", "l", "d", ""},
      {"7zz", "", nullptr, nullptr, "7zz", "l", "d", ""},
      {"7zr", "", nullptr, nullptr, "7zr", "l", "d", ""},
      {"C:\\TOOLS\\PKZIP.EXE", "", nullptr, nullptr, "C:\\TOOLS\\PKZIP.EXE", "-v", "-d", ""},
      {"zip", "", "-l", nullptr, "zip", "-l", "-d", ""},  // one given, the other known
      {"zip", "", nullptr, "", "zip", "-sf", "", ""},
      {"arj", "", "l", "d", "arj", "l", "d", ""},
      {"arj", "", "l", nullptr, "", "", "", "the switches of the archiver 'arj" + unknown},
      {"", "ZIPPER", nullptr, "-d", "", "", "", "the switches of the archiver 'ZIPPER" + unknown},
      {"", "zipx", nullptr, nullptr, "", "", "", "the switches of the archiver 'zipx" + unknown},
      {"", "", nullptr, nullptr, "", "", "",
       "no archiver: the archive command in VANTRY.DEF has no first word"},
  };
  for (const Case& c : cases) {
    BatchOptions options;
    options.archiver = c.option_archiver;
    if (c.list_switch) options.list_switch = c.list_switch;
    if (c.delete_switch) options.delete_switch = c.delete_switch;
    options.dry_run = true;
    BatchJob job;
    std::string error;
    const bool made = MakeJob(options, c.settings_archiver, job, error);
    const std::string where = c.option_archiver + " / " + c.settings_archiver;
    EXPECT_EQ(c.error.empty(), made) << where;
    EXPECT_EQ(c.error, error) << where;
    if (!made) continue;
    EXPECT_EQ(c.archiver, job.archiver) << where;
    EXPECT_EQ(c.list, job.list_switch) << where;
    EXPECT_EQ(c.deletion, job.delete_switch) << where;
    EXPECT_TRUE(job.dry_run) << where;
  }
}

TEST(Batch, ReportLinesKeepTheirThreeFieldsWhateverThePath) {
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
      {"a\tb\nc\rd\\e.brc", Outcome::kFailed, "listing failed: exit 9",
       "a\\tb\\nc\\rd\\\\e.brc\tfailed\tlisting failed: exit 9\n"},
      {std::string("x\x01\x1b\x7f") + "bär.brc", Outcome::kWouldDelete, "d",
       "x\\x01\\x1b\\x7fbär.brc\twould-delete\td\n"},
      {"c.brc", Outcome::kFailed, "listing failed: error 76: no such folder: /tmp/a\tb\nc",
       "c.brc\tfailed\tlisting failed: error 76: no such folder: /tmp/a\\tb\\nc\n"},
      {"b.brc", Outcome::kInterrupted, "interrupted by SIGINT during the listing",
       "b.brc\tinterrupted\tinterrupted by SIGINT during the listing\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line, ReportLine(ArchiveResult{c.path, c.outcome, c.detail, 0})) << c.path;
  }
}

TEST(Batch, SummaryLineCountsEveryOutcome) {
  auto results = [](std::vector<Outcome> outcomes) {
    std::vector<ArchiveResult> list;
    for (Outcome outcome : outcomes) list.push_back(ArchiveResult{"a.brc", outcome, "", 0});
    return list;
  };
  using O = Outcome;
  EXPECT_EQ("\tsummary\t4 archives: 2 deleted, 0 would-delete, 1 skipped, 1 failed\n",
            SummaryLine(results({O::kDeleted, O::kSkipped, O::kFailed, O::kDeleted}), 4));
  EXPECT_EQ("\tsummary\t1 archive: 0 deleted, 1 would-delete, 0 skipped, 0 failed\n",
            SummaryLine(results({O::kWouldDelete}), 1));
  EXPECT_EQ("\tsummary\t5 archives: 1 deleted, 0 would-delete, 0 skipped, 0 failed, "
            "1 interrupted, 3 not started\n",
            SummaryLine(results({O::kDeleted, O::kInterrupted}), 5));
  // A signal before the first archive: nothing started.
  EXPECT_EQ("\tsummary\t2 archives: 0 deleted, 0 would-delete, 0 skipped, 0 failed, "
            "0 interrupted, 2 not started\n",
            SummaryLine({}, 2));
}

TEST(Batch, ProgressLineFitsOneLine) {
  EXPECT_EQ("[12/240] shelf/BOOK.BRC", ProgressLine(12, 240, "shelf/BOOK.BRC"));
  EXPECT_EQ("[1/4] a\\nb.brc", ProgressLine(1, 4, "a\nb.brc"));
  const std::string long_path = std::string(100, 'x') + "/BOOK.BRC";
  const std::string line = ProgressLine(3, 10, long_path);
  EXPECT_EQ(79u, line.size());
  EXPECT_EQ("[3/10] ...", line.substr(0, 10));
  EXPECT_TRUE(line.ends_with("xx/BOOK.BRC"));
  // Cut in front of a character, not inside one.
  std::string umlauts;
  for (int i = 0; i < 60; ++i) umlauts += "ä";
  const std::string cut = ProgressLine(3, 10, umlauts);
  EXPECT_LE(cut.size(), 79u);
  EXPECT_EQ("[3/10] ...ä", cut.substr(0, 12));
}

}  // namespace
