/*
 * Runs ParseCommandLine over a table of argument lists and checks the kind of invocation, the
 * error text and, for a batch run, the options. Described turns a BatchOptions into one line of
 * text, so a row can state its expected options as a short string and a mismatch shows both lines.
 * A second test captures standard error around UsageError, because the parser leaves control
 * characters in its error as they came and the escaping happens when the error is printed.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// The options in one line, only those that differ from the defaults, and
// the archives in brackets.
std::string Described(const BatchOptions& o) {
  // The words come out in the fixed order of the checks below, whatever the order of the
  // arguments: "-nyqr0b" reads back as "dry-run yes null recursive quiet backup".
  std::string text;
  // The blank goes before a word unless it is the first, so the expected strings need none at the
  // end.
  auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
  // A plain string cannot tell absent from empty; the table expects the parser to refuse an
  // explicit empty --archiver, so empty here means none was given.
  if (!o.archiver.empty()) add("archiver=" + o.archiver);
  // Tested for presence, not for content: "--list-switch=" gives "list=", while leaving the option
  // out gives no word.
  if (o.list_switch) add("list=" + *o.list_switch);
  if (o.delete_switch) add("delete=" + *o.delete_switch);
  if (o.dry_run) add("dry-run");
  if (o.yes) add("yes");
  // An explicit --jobs=1 would read the same as none. Where the option is repeated the last one
  // counts: "-j 4 x -j8" gives "jobs=8".
  if (o.jobs != 1) add("jobs=" + std::to_string(o.jobs));
  if (o.files_from) add("files-from=" + *o.files_from);
  if (o.null_separated) add("null");
  if (o.recursive) add("recursive");
  if (o.quiet) add("quiet");
  if (o.backup) add("backup");
  if (o.suffix != "~") add("suffix=" + o.suffix);
  if (o.json) add("json");
  if (o.from_report) add("from-report=" + *o.from_report);
  if (o.only_failed) add("only-failed");
  if (o.restore) add("restore");
  // The brackets keep an archive apart from an option of the same spelling: after "--", the name
  // "--yes" reads "[--yes]", not "yes".
  for (const std::string& archive : o.archives) add("[" + archive + "]");
  return text;
}

TEST(CommandLine, ParseCommandLine) {
  struct Case {
    Words arguments;
    Invocation invocation;
    std::string options;  // as Described, for kBatch
    std::string error;
  };
  const Invocation kB = Invocation::kBatch, kE = Invocation::kUsageError;
  // Ends inside the opening quote; a row adds the refused suffix and the closing quote, so ".'"
  // stands for the suffix "." and " '" for a single blank.
  const std::string kSuffixWindows =
      "a --suffix may not hold ':' nor end in a dot or a space, as Windows would read the backup "
      "as the archive itself: not '";
  // The rows also fix the order of reading, left to right until something settles the outcome: "-h
  // --frobnicate" is help, but "--frobnicate --help" is an error. The same holds inside a group of
  // short options, where "-nxy" complains of "-x" and not of "-y".
  const Case cases[] = {
      {{}, Invocation::kInteractive, "", ""},
      {{"shelf"}, kB, "[shelf]", ""},
      {{"--dry-run", "a.brc", "--yes", "shelf"}, kB, "dry-run yes [a.brc] [shelf]", ""},
      // Values may start with "-", in either form.
      {{"--archiver", "zip", "--list-switch", "-sf", "--delete-switch=-d", "x"}, kB,
       "archiver=zip list=-sf delete=-d [x]", ""},
      {{"--archiver=/opt/7z/7zz", "--list-switch=", "x"}, kB, "archiver=/opt/7z/7zz list= [x]", ""},
      {{"--list-switch", "l -slt", "--suffix=.old", "x"}, kB, "list=l -slt suffix=.old [x]", ""},
      // After "--" everything is an archive; "-" alone is one too.
      {{"--", "--yes", "-x.brc"}, kB, "[--yes] [-x.brc]", ""},
      {{"-", "--dry-run"}, kB, "dry-run [-]", ""},
      // Short options, alone, together, with a value attached or next.
      {{"-n", "-y", "-q", "-r", "-0", "-b", "x"}, kB, "dry-run yes null recursive quiet backup [x]",
       ""},
      {{"-nyqr0b", "x"}, kB, "dry-run yes null recursive quiet backup [x]", ""},
      {{"-j", "4", "x", "-j8"}, kB, "jobs=8 [x]", ""},
      {{"-nj", "16", "x"}, kB, "dry-run jobs=16 [x]", ""},
      {{"--jobs=3", "--jobs", "1024", "x"}, kB, "jobs=1024 [x]", ""},
      {{"-j-1"}, kE, "", "--jobs takes a number from 1 to 1024, not '-1'"},
      {{"--jobs", "0", "x"}, kE, "", "--jobs takes a number from 1 to 1024, not '0'"},
      {{"--jobs=1025", "x"}, kE, "", "--jobs takes a number from 1 to 1024, not '1025'"},
      {{"-j", "four", "x"}, kE, "", "--jobs takes a number from 1 to 1024, not 'four'"},
      {{"--jobs=", "x"}, kE, "", "--jobs takes a number from 1 to 1024, not ''"},
      // Names from a file need no archive on the command line.
      {{"--files-from", "-", "--null"}, kB, "files-from=- null", ""},
      {{"--files-from=list", "-r", "shelf"}, kB, "files-from=list recursive [shelf]", ""},
      {{"--files-from="}, kE, "", "an empty --files-from"},
      {{"-0"}, kE, "", "no archive named"},
      {{"-b", "--suffix", "", "x"}, kE, "", "a --suffix must be a name's end, not ''"},
      {{"--suffix=/tmp/x", "x"}, kE, "", "a --suffix must be a name's end, not '/tmp/x'"},
      // Names Windows would take for the archive's own.
      {{"--suffix=.", "x"}, kE, "", kSuffixWindows + ".'"},
      {{"--suffix", "..", "x"}, kE, "", kSuffixWindows + "..'"},
      {{"--suffix", " ", "x"}, kE, "", kSuffixWindows + " '"},
      {{"--suffix=. ", "x"}, kE, "", kSuffixWindows + ". '"},
      {{"--suffix=~.", "x"}, kE, "", kSuffixWindows + "~.'"},
      {{"--suffix=::$DATA", "x"}, kE, "", kSuffixWindows + "::$DATA'"},
      {{"--suffix=:old", "x"}, kE, "", kSuffixWindows + ":old'"},
      {{"--suffix=.old.bak", "--suffix= ~", "x"}, kB, "suffix= ~ [x]", ""},
      {{"--help"}, Invocation::kHelp, "", ""},
      {{"-h", "--frobnicate"}, Invocation::kHelp, "", ""},
      {{"shelf", "--version", "--frobnicate"}, Invocation::kVersion, "", ""},
      {{"-nV"}, Invocation::kVersion, "", ""},
      {{"--frobnicate", "--help"}, kE, "", "unknown option '--frobnicate'"},
      {{"-x", "shelf"}, kE, "", "unknown option '-x'"},
      {{"-nxy", "shelf"}, kE, "", "unknown option '-x'"},
      {{"--dry-run=1", "shelf"}, kE, "", "option '--dry-run' takes no value"},
      {{"--dry", "shelf"}, kE, "", "unknown option '--dry'"},
      {{"shelf", "--list-switch"}, kE, "", "option '--list-switch' needs a value"},
      {{"shelf", "-j"}, kE, "", "option '-j' needs a value"},
      {{"--archiver=", "shelf"}, kE, "", "an empty --archiver"},
      {{"--dry-run"}, kE, "", "no archive named"},
      {{"--"}, kE, "", "no archive named"},
      {{"a.brc", ""}, kE, "", "an empty archive name"},
      // A report read back, whole or its failed lines; a restore.
      {{"--from-report", "run.tsv"}, kB, "from-report=run.tsv", ""},
      {{"--from-report=-", "--only-failed", "--json"}, kB, "json from-report=- only-failed", ""},
      {{"--only-failed", "shelf"}, kE, "",
       "--only-failed picks lines of a report: give --from-report FILE"},
      {{"--from-report="}, kE, "", "an empty --from-report"},
      {{"--files-from=-", "--from-report", "-"}, kE, "",
       "--files-from and --from-report cannot both read standard input"},
      {{"--restore", "--suffix=.old", "shelf"}, kB, "suffix=.old restore [shelf]", ""},
      {{"--restore", "-n", "shelf"}, kE, "",
       "--restore changes no archive but by its backup: it takes no --dry-run"},
      {{"--archiver", "zip -A,7z a", "x"}, kB, "archiver=zip -A,7z a [x]", ""},
      // The error holds the argument as given; UsageError escapes it.
      {{"--a\x1b[2J"}, kE, "", "unknown option '--a\x1b[2J'"},
  };
  for (const Case& c : cases) {
    // Names the failing row by its arguments; the brackets make an empty argument visible as "[]".
    std::string where;
    for (const std::string& word : c.arguments) where += "[" + word + "] ";
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(c.invocation, line.invocation) << where;
    // Compared in every row, so an invocation that succeeds must leave the error empty.
    EXPECT_EQ(c.error, line.error) << where;
    // Other outcomes may come after some options were already read, as in "-nV", and what the
    // options then hold is left open.
    if (c.invocation == kB) {
      EXPECT_EQ(c.options, Described(line.options)) << where;
    }
  }
}

TEST(CommandLine, UsageErrorsEscapeControlCharacters) {
  // Capturing has to start before UsageError writes; GetCapturedStderr ends it and hands over the
  // text.
  testing::internal::CaptureStderr();
  EXPECT_EQ(2, UsageError("unknown option '--a\x1b[2J\tb\n'"));
  // The doubled backslashes stand for single ones in the output: the escape character becomes the
  // four characters \x1b, and the tab and line feed become two each. The real line ends are the
  // two that close the message and the hint.
  EXPECT_EQ("vantry-update: unknown option '--a\\x1b[2J\\tb\\n'\n"
            "Try 'vantry-update --help' for more information.\n",
            testing::internal::GetCapturedStderr());
}

}  // namespace
