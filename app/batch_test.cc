/*
 * Checks how MakeJob turns the options and the settings' archiver into a job: which archiver and
 * switches it takes, when it refuses, and when directory_decides is set. Both tests walk a table,
 * copy a switch into BatchOptions where the row gives one, and start from fresh options and a
 * fresh BatchJob, so no row depends on an earlier one.
 */
#include "app/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Batch, MakeJobTakesTheSwitchesGivenElseTheKnownOnes) {
  // A null switch means the option was not given, and "" means it was given empty. The row with ""
  // for the deletion expects "" back, not the known -d, so the two must stay distinct.
  struct Case {
    std::string option_archiver;
    std::string settings_archiver;
    const char* list_switch;
    const char* delete_switch;
    std::string archiver, list, deletion;  // the job, when it can be made
    // Empty also stands for success: the loop derives the expected return value of MakeJob from
    // it.
    std::string error;
  };
  // Starts with the closing quote because the rows put the archiver's name in front of it.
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
    // After a refusal the job's fields are left unchecked, so a row with an error leaves its job
    // columns empty.
    if (!made) continue;
    EXPECT_EQ(c.archiver, job.archiver) << where;
    EXPECT_EQ(c.list, job.list_switch) << where;
    EXPECT_EQ(c.deletion, job.delete_switch) << where;
    EXPECT_TRUE(job.dry_run) << where;
  }
}

// Only zip run as the program knows it reads the archive as its directory
// says: a listing the user names, or another deletion, is run as given.
TEST(Batch, MakeJobLetsTheDirectoryDecideForZipWithItsOwnSwitches) {
  struct Case {
    const char* archiver;
    const char* list_switch;
    const char* delete_switch;
    bool directory_decides;
  };
  // The two switches differ here: -d given by the user is the known deletion and keeps true, while
  // -sf given by the user yields false although it equals the known listing. The zipx row needs
  // both switches, or MakeJob would refuse it.
  const Case cases[] = {
      {"zip", nullptr, nullptr, true},         {"/usr/bin/zip", nullptr, "-d", true},
      {"ZIP.EXE", nullptr, nullptr, true},     {"zip", "-sf", nullptr, false},
      {"zip", "-sf -v", nullptr, false},       {"zip", nullptr, "-d -T", false},
      {"7z", nullptr, nullptr, false},         {"PKZIP", nullptr, nullptr, false},
      {"zipx", "-sf", "-d", false},
  };
  for (const Case& c : cases) {
    BatchOptions options;
    options.archiver = c.archiver;
    if (c.list_switch) options.list_switch = c.list_switch;
    if (c.delete_switch) options.delete_switch = c.delete_switch;
    BatchJob job;
    std::string error;
    // Fatal, unlike the checks of the first test: directory_decides means nothing without a job,
    // so a refusal ends the test at that row.
    ASSERT_TRUE(MakeJob(options, "", job, error)) << c.archiver << ": " << error;
    EXPECT_EQ(c.directory_decides, job.directory_decides)
        << c.archiver << " " << (c.list_switch ? c.list_switch : "") << " / "
        << (c.delete_switch ? c.delete_switch : "");
  }
}

}  // namespace
