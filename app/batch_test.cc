/*
 * Calls the batch functions one by one, from reading the arguments to cutting the progress line,
 * without starting a real archiver. Most tests walk a table of cases and stream the case's name,
 * path or arguments into each check, so that a failure tells which row broke. UpdateArchive is
 * given a ScriptedRunner, which writes the listing file itself and answers with set statuses or
 * exceptions; the commands it records show whether a deletion was asked for. Tests that touch
 * files work inside a TempFolder through relative paths, and those that list archives point TMPDIR
 * into it and unset it at the end.
 */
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

// Rows that do not end as kBatch fill the option fields with defaults, which are not compared.
TEST(Batch, ParseCommandLine) {
  struct Case {
    Words arguments;
    Invocation invocation;
    std::string archiver;
    // A pointer can tell an option that is missing from one given as "--list-switch=", whose value
    // is "".
    const char* list_switch;    // nullptr: not given
    const char* delete_switch;  // nullptr: not given
    bool dry_run;
    bool yes;
    Words archives;
    std::string error;
  };
  const Invocation kB = Invocation::kBatch, kE = Invocation::kUsageError;
  // Order matters in the rows with --frobnicate: after --version it is never reached, before
  // --help it is the error. "--dry-run=1" is unknown because that option takes no value.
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
    // The brackets make an empty argument visible: "a.brc" and "" print as "[a.brc] [] ".
    for (const std::string& word : c.arguments) where += "[" + word + "] ";
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(c.invocation, line.invocation) << where;
    EXPECT_EQ(c.error, line.error) << where;
    // After an error the options are whatever had been read up to then, so there is nothing fixed
    // to compare.
    if (c.invocation != kB) continue;
    EXPECT_EQ(c.archiver, line.options.archiver) << where;
    EXPECT_EQ(c.list_switch != nullptr, line.options.list_switch.has_value()) << where;
    // Reading an empty optional is undefined. A mismatch has been reported by the check above, so
    // this one can be passed over.
    if (c.list_switch && line.options.list_switch) {
      EXPECT_EQ(c.list_switch, *line.options.list_switch) << where;
    }
    EXPECT_EQ(c.delete_switch != nullptr, line.options.delete_switch.has_value()) << where;
    if (c.delete_switch && line.options.delete_switch) {
      EXPECT_EQ(c.delete_switch, *line.options.delete_switch) << where;
    }
    EXPECT_EQ(c.dry_run, line.options.dry_run) << where;
    EXPECT_EQ(c.yes, line.options.yes) << where;
    // Holds the order as well: archives are kept as typed, with the options between them taken
    // out.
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
  // Starts with the quote that closes the archiver's name; the rows supply the opening quote and
  // the name.
  const std::string unknown = "' are not known: give --list-switch and --delete-switch";
  // "ZIPPER" and "zipx" begin like zip but must stay unknown. "C:\TOOLS\PKZIP.EXE" is recognised
  // by its bare name in any case, yet the job keeps the full path, since that is what gets run. An
  // empty delete switch replaces "-d", and a single switch is not enough for arj.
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
    // Assigned only when present, since building a std::string from a null pointer is undefined.
    if (c.list_switch) options.list_switch = c.list_switch;
    if (c.delete_switch) options.delete_switch = c.delete_switch;
    // Differs from the default of false, so the check at the end proves that MakeJob copies it.
    options.dry_run = true;
    BatchJob job;
    std::string error;
    const bool made = MakeJob(options, c.settings_archiver, job, error);
    const std::string where = c.option_archiver + " / " + c.settings_archiver;
    EXPECT_EQ(c.error.empty(), made) << where;
    EXPECT_EQ(c.error, error) << where;
    // A refused job has its archiver set but no switches, so its fields say nothing.
    if (!made) continue;
    EXPECT_EQ(c.archiver, job.archiver) << where;
    EXPECT_EQ(c.list, job.list_switch) << where;
    EXPECT_EQ(c.deletion, job.delete_switch) << where;
    EXPECT_TRUE(job.dry_run) << where;
  }
}

TEST(Batch, ExpandArchivesTakesFilesAsGivenAndEachFoldersArchivesInNameOrder) {
  TempFolder folder;
  // Next to the archives stand names to be passed over: a wrong ending, a leading dot, a file one
  // folder deeper and "brc" without its dot. The "a b;$(x).brc" must come through as a plain name
  // although sh would give it a meaning.
  for (const char* name : {"shelf/b.brc", "shelf/BOOK.BRC", "shelf/Mixed.Brc", "shelf/a b;$(x).brc",
                           "shelf/notes.txt", "shelf/.hidden.brc", "shelf/inner/deep.brc",
                           "shelf/brc", "notes.txt", "empty/readme"})
    folder.Write(name, "archive");
  // Matching names that are not regular files: the folder and the FIFO inside shelf are left out
  // without an error, whereas "pipe", named directly, is one.
  std::filesystem::create_directory("shelf/folder.brc");
  ASSERT_EQ(0, mkfifo("shelf/pipe.brc", 0644));
  ASSERT_EQ(0, mkfifo("pipe", 0644));
  // The link leads to a file and is listed under its own name, so BOOK.BRC is reached by two
  // paths. The link to "nowhere" counts as missing.
  ASSERT_EQ(0, symlink("BOOK.BRC", "shelf/link.brc"));
  ASSERT_EQ(0, symlink("nowhere", "shelf/dead.brc"));

  // Sorted by byte value: "B" and "M" come before "a", "b" and "l".
  const Words shelf = {"shelf/BOOK.BRC", "shelf/Mixed.Brc", "shelf/a b;$(x).brc", "shelf/b.brc",
                       "shelf/link.brc"};
  Words slash_shelf;
  // Cutting six bytes and adding "shelf/" again yields the same paths, so "shelf" and "shelf/"
  // have to give the same list.
  for (const std::string& path : shelf) slash_shelf.push_back("shelf/" + path.substr(6));
  struct Case {
    Words arguments;
    Words archives;
    std::string error;
  };
  // In the row with "shelf" and "empty" the good folder does not save the call: one bad argument
  // fails it, and the error names that argument. The row with ".." shows that paths are joined,
  // not simplified.
  const Case cases[] = {
      {{"shelf"}, shelf, ""},
      {{"shelf/"}, slash_shelf, ""},
      {{"notes.txt", "shelf/inner"}, {"notes.txt", "shelf/inner/deep.brc"}, ""},
      {{"shelf/inner/../inner"}, {"shelf/inner/../inner/deep.brc"}, ""},
      {{"shelf/book.brc"}, {}, "no such archive or folder: 'shelf/book.brc'"},
      {{"shelf", "empty"}, {}, "no archives (*.BRC) in the folder 'empty'"},
      {{"pipe"}, {}, "neither an archive nor a folder: 'pipe'"},
      {{"shelf/dead.brc"}, {}, "no such archive or folder: 'shelf/dead.brc'"},
  };
  for (const Case& c : cases) {
    Words archives;
    std::string error;
    const bool expanded = ExpandArchives(c.arguments, archives, error);
    EXPECT_EQ(c.error.empty(), expanded) << c.arguments[0];
    EXPECT_EQ(c.error, error) << c.arguments[0];
    // A failed call may have added paths before it met the bad argument, so the list is not looked
    // at then.
    if (expanded) {
      EXPECT_EQ(c.archives, archives) << c.arguments[0];
    }
  }
}

TEST(Batch, ReportLinesKeepTheirThreeFieldsWhateverThePath) {
  struct Case {
    std::string path;
    Outcome outcome;
    std::string detail;
    std::string line;
  };
  // In the expected lines "\t" is a real separator and "\\t" the two characters of an escape, so
  // each has exactly two real tabs. The name with \x7f is joined from two literals because a hex
  // escape runs on through all hex digits and would swallow the "b" of "bär". The bytes of "ä"
  // stay as they are.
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
  // Path and detail are the same throughout, as the summary depends on the outcomes and the number
  // named.
  auto results = [](std::vector<Outcome> outcomes) {
    std::vector<ArchiveResult> list;
    for (Outcome outcome : outcomes) list.push_back(ArchiveResult{"a.brc", outcome, "", 0});
    return list;
  };
  using O = Outcome;
  // Four results for four archives and none interrupted, so the line ends after the failed count.
  EXPECT_EQ("\tsummary\t4 archives: 2 deleted, 0 would-delete, 1 skipped, 1 failed\n",
            SummaryLine(results({O::kDeleted, O::kSkipped, O::kFailed, O::kDeleted}), 4));
  EXPECT_EQ("\tsummary\t1 archive: 0 deleted, 1 would-delete, 0 skipped, 0 failed\n",
            SummaryLine(results({O::kWouldDelete}), 1));
  // An interrupted archive counts as started: 5 named less 2 results leaves 3.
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
  // The line feed is escaped before the length is measured; left as it is, it would break the line
  // in two.
  EXPECT_EQ("[1/4] a\\nb.brc", ProgressLine(1, 4, "a\nb.brc"));
  // 100 + 9 = 109 bytes. The counter "[3/10] " takes 7 and the dots 3, which leaves 69 for the end
  // of the path: 60 times "x" and "/BOOK.BRC".
  const std::string long_path = std::string(100, 'x') + "/BOOK.BRC";
  const std::string line = ProgressLine(3, 10, long_path);
  EXPECT_EQ(79u, line.size());
  EXPECT_EQ("[3/10] ...", line.substr(0, 10));
  EXPECT_TRUE(line.ends_with("xx/BOOK.BRC"));
  // Cut in front of a character, not inside one.
  std::string umlauts;
  // "ä" has two bytes in UTF-8, 120 in all. The cut would fall at 120 - 69 = 51, the second byte
  // of a character, and moves on to 52.
  for (int i = 0; i < 60; ++i) umlauts += "ä";
  const std::string cut = ProgressLine(3, 10, umlauts);
  // Not exactly 79: moving the cut costs one byte, so 7 + 3 + 68 = 78 remain.
  EXPECT_LE(cut.size(), 79u);
  // Twelve bytes: 7 for the counter, 3 for the dots and 2 for one whole "ä".
  EXPECT_EQ("[3/10] ...ä", cut.substr(0, 12));
}

// Stands in for the interpreter: records the commands, writes the scripted
// listing where the listing command redirects it, answers with the scripted
// exit statuses, or throws as a missing interpreter or a signal would.
struct ScriptedRunner : CommandRunner {
  // kNone is the default for both commands, so a test that scripts just a listing gets two runs
  // with status 0.
  enum Throw { kNone, kFault, kSignal };
  std::string listing;
  int listing_status = 0;
  int deletion_status = 0;
  Throw listing_throws = kNone;
  Throw deletion_throws = kNone;
  Words commands;

  int Run(std::string_view text, int place) override {
    // Recorded before anything can throw, so a command that fails still counts as asked for.
    commands.emplace_back(text);
    // The redirection marks the listing command. The last " > " is taken, since what follows it is
    // the file name up to the end of the text.
    const std::size_t at = text.rfind(" > ");
    const bool is_listing = at != std::string_view::npos;
    // The name is used without undoing any quoting, so the temporary folder's path must be plain.
    // The stream is a temporary and closes with this statement, so the listing is complete before
    // Run returns or throws.
    if (is_listing) std::ofstream(std::string(text.substr(at + 3)), std::ios::binary) << listing;
    switch (is_listing ? listing_throws : deletion_throws) {
      // Fail has to throw here: after a mere return, Run would answer with the scripted status 0
      // and the row would not fail.
      case kFault: Fail(kFileNotFound, place, "/no/sh"); break;
      // Status first, 143 by the shell's rule of 128 plus the signal, then the signal itself,
      // which UpdateArchive names in the detail and passes on.
      case kSignal: throw ProgramEnd{128 + 15, 15};
      case kNone: break;
    }
    return is_listing ? listing_status : deletion_status;
  }
};

TEST(Batch, UpdateArchiveDecidesFromTheListingAndTheExitStatuses) {
  // The .BRE member is what sets this listing apart from the next one; both hold a .BRF file for
  // the deletion to match.
  const std::string kNew = "  CH1.BRE\n  CH1.BRF\n  README.TXT\n";
  const std::string kOld = "  CH1.BRF\n  README.TXT\n";
  using R = ScriptedRunner;
  struct Case {
    const char* name;
    std::string listing;
    bool dry_run, yes;
    int listing_status, deletion_status;
    R::Throw listing_throws, deletion_throws;
    Outcome outcome;
    std::string detail;
    // Tells one recorded command from two. A deletion that fails or throws still counts as run.
    bool deletion_run;
  };
  // The rows pair the listing with dry_run and yes first, then let one command at a time fail. 128
  // + 9 is a shell's status for a command killed by signal 9; it fails the archive but does not
  // interrupt the run, as no ProgramEnd is thrown.
  const Case cases[] = {
      {"new members", kNew, false, false, 0, 0, R::kNone, R::kNone, Outcome::kDeleted,
       "new members: deleted old members", true},
      {"none", kOld, false, false, 0, 0, R::kNone, R::kNone, Outcome::kSkipped,
       "no new members: skipped", false},
      {"none, --yes", kOld, false, true, 0, 0, R::kNone, R::kNone, Outcome::kDeleted,
       "no new members: deleted old members (--yes)", true},
      {"empty listing", "", false, false, 0, 0, R::kNone, R::kNone, Outcome::kSkipped,
       "no new members: skipped", false},
      {"dry run, new members", kNew, true, false, 0, 0, R::kNone, R::kNone, Outcome::kWouldDelete,
       "new members: would delete old members", false},
      {"dry run, none", kOld, true, false, 0, 0, R::kNone, R::kNone, Outcome::kSkipped,
       "no new members: skipped", false},
      {"dry run, none, --yes", kOld, true, true, 0, 0, R::kNone, R::kNone, Outcome::kWouldDelete,
       "no new members: would delete old members (--yes)", false},
      // A failed listing counts for nothing, even when it shows new members.
      {"listing exit 9", kNew, false, true, 9, 0, R::kNone, R::kNone, Outcome::kFailed,
       "listing failed: exit 9", false},
      {"listing killed", kNew, false, false, 128 + 9, 0, R::kNone, R::kNone, Outcome::kFailed,
       "listing failed: exit 137", false},
      {"no interpreter", kNew, false, false, 0, 0, R::kFault, R::kNone, Outcome::kFailed,
       "listing failed: error 53: no such command interpreter: /no/sh", false},
      {"deletion exit 2", kNew, false, false, 0, 2, R::kNone, R::kNone, Outcome::kFailed,
       "deletion failed: exit 2", true},
      // zip's way of saying that no member matched: a shelf already done.
      {"deletion exit 12", kNew, false, false, 0, 12, R::kNone, R::kNone, Outcome::kSkipped,
       "new members: no old members to delete", true},
      {"deletion fault", kNew, false, false, 0, 0, R::kNone, R::kFault, Outcome::kFailed,
       "deletion failed: error 53: no such command interpreter: /no/sh", true},
      {"signal in the listing", kNew, false, false, 0, 0, R::kSignal, R::kNone,
       Outcome::kInterrupted, "interrupted by SIGTERM during the listing", false},
      {"signal in the deletion", kNew, false, false, 0, 0, R::kNone, R::kSignal,
       Outcome::kInterrupted, "interrupted by SIGTERM during the deletion", true},
  };
  TempFolder folder;
  std::filesystem::create_directory("tmp");
  // The listing file goes to this folder, which is empty before each case. COMSPEC is cleared
  // because the commands are compared as sh would read them.
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  unsetenv("COMSPEC");
  for (const Case& c : cases) {
    ScriptedRunner runner;
    runner.listing = c.listing;
    runner.listing_status = c.listing_status;
    runner.deletion_status = c.deletion_status;
    runner.listing_throws = c.listing_throws;
    runner.deletion_throws = c.deletion_throws;
    // The archiver must be one whose nothing_to_delete is 12, or the row with that status would be
    // a failure.
    const BatchJob job{"zip", "-sf", "-d", c.dry_run, c.yes};
    const ArchiveResult result = UpdateArchive(job, "shelf/BOOK.BRC", runner);
    EXPECT_EQ("shelf/BOOK.BRC", result.path) << c.name;
    // Text against text: a failure prints "deleted" or "skipped" instead of a number.
    EXPECT_EQ(OutcomeWord(c.outcome), std::string(OutcomeWord(result.outcome))) << c.name;
    EXPECT_EQ(c.detail, result.detail) << c.name;
    EXPECT_EQ(c.outcome == Outcome::kInterrupted ? 15 : 0, result.signal) << c.name;
    // Stops the test on a mismatch, because the checks below index the recorded commands.
    ASSERT_EQ(c.deletion_run ? 2u : 1u, runner.commands.size()) << c.name;
    // The rest is the listing file's path, which the test does not know beforehand.
    EXPECT_TRUE(runner.commands[0].starts_with("zip -sf shelf/BOOK.BRC > ")) << c.name;
    if (c.deletion_run) {
      // The pattern is quoted so that it reaches zip unexpanded, even if .BRF files lie in the
      // current folder.
      EXPECT_EQ("zip -d shelf/BOOK.BRC '*.BRF'", runner.commands[1]) << c.name;
    }
    // The runner writes a file in each case, even when it throws, so this shows that UpdateArchive
    // leaves none behind on any of these ways out.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path / "tmp")) << c.name << ": listing file left";
  }
  // The variable belongs to the whole process and would otherwise carry this test's folder into
  // the next one.
  unsetenv("TMPDIR");
}

// The same commands as the interactive program's: the "./" in front of a
// leading dash, the quoting, and the archive's own name not taken for a
// new member.
TEST(Batch, UpdateArchiveGivesTheArchiverThePathAsTheInteractiveProgramDoes) {
  TempFolder folder;
  std::filesystem::create_directory("tmp");
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  unsetenv("COMSPEC");
  const BatchJob job{"7z", "l", "d", false, false};

  ScriptedRunner dash;
  // The listing repeats the path as the archiver got it, with "./", and holds one new member, so
  // the deletion has to follow.
  dash.listing = "Listing archive: ./-r it's.brc\n  CH1.BRE\n";
  EXPECT_EQ(Outcome::kDeleted, UpdateArchive(job, "-r it's.brc", dash).outcome);
  ASSERT_EQ(2u, dash.commands.size());
  // The single quote in the name becomes '\'' for sh: close, an escaped quote, open again. The
  // blank needs nothing more than the surrounding quotes.
  EXPECT_TRUE(dash.commands[0].starts_with("7z l './-r it'\\''s.brc' > ")) << dash.commands[0];
  EXPECT_EQ("7z d './-r it'\\''s.brc' '*.BRF'", dash.commands[1]);

  ScriptedRunner own;
  // Folder and file name both begin with "bre" in some case, but they belong to the archive's own
  // path; the only member is an old one.
  own.listing = "Listing archive: bremen/BREAKS.BRC\n  CH1.BRF\n";
  const ArchiveResult result = UpdateArchive(job, "bremen/BREAKS.BRC", own);
  EXPECT_EQ(Outcome::kSkipped, result.outcome) << result.detail;
  // One command means the listing alone: no deletion was started.
  EXPECT_EQ(1u, own.commands.size());
  unsetenv("TMPDIR");
}

}  // namespace
