#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, ParseCommandLine) {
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

}  // namespace
