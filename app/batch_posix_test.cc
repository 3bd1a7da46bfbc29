// Batch runs on a POSIX host: FIFOs and links among the archives, the
// listing in TMPDIR.
#include "app/batch.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fault/fault.h"
#include "system/command.h"
#include "system/tempfile.h"
#include "update/update.h"
#include "temp_folder.h"

namespace {

using Words = std::vector<std::string>;

// Stands in for the archiver: records the argument vectors, writes the
// scripted listing where the listing goes, answers with the scripted exit
// statuses, or as an archiver that cannot be started or a signal would.
struct ScriptedRunner : ArchiverRunner {
  enum Throw { kNone, kFault, kSignal };
  std::string listing;
  int listing_status = 0;
  int deletion_status = 0;
  Throw listing_throws = kNone;
  Throw deletion_throws = kNone;
  std::vector<Words> calls;

  ArchiverDone Run(const ArchiverCall& call) override {
    calls.push_back(call.argv);
    const bool is_listing = !call.output_path.empty();
    if (is_listing) std::ofstream(call.output_path, std::ios::binary) << listing;
    ArchiverDone done;
    done.status = is_listing ? listing_status : deletion_status;
    switch (is_listing ? listing_throws : deletion_throws) {
      case kFault:
        done.status = -1;
        done.error = "error 53: no such command interpreter: /no/sh";
        break;
      case kSignal:
        done.status = 128 + 15;
        done.signal = 15;
        break;
      case kNone: break;
    }
    return done;
  }
};

// An archiver whose listing has no layout known here, by the field rule
// (--field-rule).
TEST(Batch, UpdateArchiveDecidesFromTheListingAndTheExitStatuses) {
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
    bool deletion_run;
  };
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
      // zip's way of saying that no member matched is not PKZIP's.
      {"deletion exit 12", kNew, false, false, 0, 12, R::kNone, R::kNone, Outcome::kFailed,
       "deletion failed: exit 12", true},
      {"deletion fault", kNew, false, false, 0, 0, R::kNone, R::kFault, Outcome::kFailed,
       "deletion failed: error 53: no such command interpreter: /no/sh", true},
      {"signal in the listing", kNew, false, false, 0, 0, R::kSignal, R::kNone,
       Outcome::kInterrupted, "interrupted by SIGTERM during the listing", false},
      {"signal in the deletion", kNew, false, false, 0, 0, R::kNone, R::kSignal,
       Outcome::kInterrupted, "interrupted by SIGTERM during the deletion", true},
  };
  TempFolder folder;
  std::filesystem::create_directory("tmp");
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  unsetenv("COMSPEC");
  for (const Case& c : cases) {
    ScriptedRunner runner;
    runner.listing = c.listing;
    runner.listing_status = c.listing_status;
    runner.deletion_status = c.deletion_status;
    runner.listing_throws = c.listing_throws;
    runner.deletion_throws = c.deletion_throws;
    BatchJob job{"PKZIP", "-v", "-d", c.dry_run, c.yes};
    job.field_rule = true;
    const ArchiveResult result = UpdateArchive(job, "shelf/BOOK.BRC", runner);
    EXPECT_EQ("shelf/BOOK.BRC", result.path) << c.name;
    EXPECT_EQ(OutcomeWord(c.outcome), std::string(OutcomeWord(result.outcome))) << c.name;
    EXPECT_EQ(c.detail, result.detail) << c.name;
    EXPECT_EQ(c.outcome == Outcome::kInterrupted ? 15 : 0, result.signal) << c.name;
    ASSERT_EQ(c.deletion_run ? 2u : 1u, runner.calls.size()) << c.name;
    EXPECT_EQ((Words{"PKZIP", "-v", "shelf/BOOK.BRC"}), runner.calls[0]) << c.name;
    if (c.deletion_run) {
      EXPECT_EQ((Words{"PKZIP", "-d", "shelf/BOOK.BRC", "*.BRF"}), runner.calls[1]) << c.name;
    }
    // One listing for every archive the thread works on, whatever way out
    // the last one took.
    const auto left = std::distance(std::filesystem::directory_iterator(folder.path / "tmp"),
                                    std::filesystem::directory_iterator());
    EXPECT_EQ(1, left) << c.name;
  }
  // Without --field-rule such an archiver's archives are left alone,
  // unlisted.
  ScriptedRunner runner;
  runner.listing = kNew;
  const ArchiveResult result = UpdateArchive(BatchJob{"arj", "l", "d"}, "shelf/BOOK.BRC", runner);
  EXPECT_EQ(Outcome::kSkipped, result.outcome);
  EXPECT_EQ("the archiver's listing has no layout known here: skipped (--field-rule decides by "
            "BRE in its fields)",
            result.detail);
  EXPECT_TRUE(runner.calls.empty());
  RemoveListingFile();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path / "tmp")) << "listing file left";
  unsetenv("TMPDIR");
}

// Answers each call of the archiver with the next scripted step, writing
// its listing where the listing goes; records each call, and the list of
// names a call reads from a file.
struct SequenceRunner : ArchiverRunner {
  struct Step {
    std::string listing;
    int status = 0;
    int signal = 0;
    std::string last_words = {};
  };
  std::vector<Step> steps;
  std::vector<Words> calls;
  std::string names_read;  // from the input or an @file

  ArchiverDone Run(const ArchiverCall& call) override {
    calls.push_back(call.argv);
    std::string from = call.input_path;
    for (const std::string& word : call.argv) {
      if (word.starts_with("@")) from = word.substr(1);
    }
    if (!from.empty()) {
      std::ifstream in(from, std::ios::binary);
      names_read.assign(std::istreambuf_iterator<char>(in), {});
    }
    ArchiverDone done;
    if (calls.size() > steps.size()) {
      done.status = -1;
      done.error = "not scripted";
      return done;
    }
    const Step& step = steps[calls.size() - 1];
    if (!call.output_path.empty()) std::ofstream(call.output_path, std::ios::binary) << step.listing;
    done.status = step.signal != 0 ? 128 + step.signal : step.status;
    done.signal = step.signal;
    done.last_words = step.last_words;
    return done;
  }
};

// A listing as 7z l writes it, every member a file of 10 bytes.
std::string SevenZipTable(const Words& names) {
  const std::string rule =
      "------------------- ----- ------------ ------------  ------------------------\n";
  std::string text = "\n7-Zip [64] 16.02\n\nListing archive: BOOK.BRC\n\n--\nPath = BOOK.BRC\n"
                     "Type = 7z\n\n   Date      Time    Attr         Size   Compressed  Name\n" + rule;
  for (const std::string& name : names)
    text += "2026-01-01 00:00:00 ....A           10           10  " + name + "\n";
  const std::string size = std::to_string(10 * names.size());
  return text + rule + "2026-01-01 00:00:00       " + std::string(12 - size.size(), ' ') + size +
         " " + std::string(12 - size.size(), ' ') + size + "  " + std::to_string(names.size()) +
         " files\n";
}

std::string ZipListing(const Words& names) {
  std::string text = "Archive contains:\n";
  for (const std::string& name : names) text += "  " + name + "\n";
  return text + "Total " + std::to_string(names.size()) + " entries (100 bytes)\n";
}

// As the interactive program has it: the "./" in front of a leading dash,
// and the archive's own name not taken for a new member.
TEST(Batch, UpdateArchiveGivesTheArchiverThePathAsTheInteractiveProgramDoes) {
  TempFolder folder;
  std::filesystem::create_directory("tmp");
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  unsetenv("COMSPEC");
  const BatchJob job{"7z", "l", "d", false, false};

  SequenceRunner dash;
  dash.steps = {{SevenZipTable({"CH1.BRE", "CH1.BRF"})}, {""}, {SevenZipTable({"CH1.BRE"})}};
  EXPECT_EQ(Outcome::kDeleted, UpdateArchive(job, "-r it's.brc", dash).outcome);
  ASSERT_EQ(3u, dash.calls.size());
  EXPECT_EQ((Words{"7z", "l", "-sccUTF-8", "-spd", "./-r it's.brc"}), dash.calls[0]);
  EXPECT_EQ((Words{"7z", "d", "-spd", "-ssc", "./-r it's.brc", "--", "CH1.BRF"}), dash.calls[1]);

  SequenceRunner own;
  own.steps = {{SevenZipTable({"CH1.BRF"})}};
  const ArchiveResult result = UpdateArchive(job, "bremen/BREAKS.BRC", own);
  EXPECT_EQ(Outcome::kSkipped, result.outcome) << result.detail;
  EXPECT_EQ(1u, own.calls.size());
  RemoveListingFile();
  unsetenv("TMPDIR");
}

// No reader of a zip archive's directory, as on Windows: zip's listing is
// the one witness.
ZipDirectory NoDirectory(const std::string&) { return ZipDirectory{}; }

// From member names: the traps of the field rule skip, and a deletion is
// reported done only when the listing after it shows it done.
TEST(Batch, UpdateArchiveDecidesFromMemberNamesAndChecksTheDeletion) {
  const Words kBook = {"CH1.BRE", "CH1.BRF", "DATA/", "DATA/CH1.BRF", "README.TXT", "ch1.brf"};
  const Words kBookAfter = {"CH1.BRE", "DATA/", "README.TXT"};
  const Words kOld = {"CH1.BRF", "DATA/CH1.BRF", "ch1.brf"};
  using Step = SequenceRunner::Step;
  const Step kListed{ZipListing(kBook)};
  const Step kDeleted{""};
  const Step kRelisted{ZipListing(kBookAfter)};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool dry_run, yes;
    Outcome outcome;
    std::string detail;
  };
  const std::string kStill = "3 old members still there (CH1.BRF, DATA/CH1.BRF, ch1.brf)";
  const Case cases[] = {
      {"new members", {kListed, kDeleted, kRelisted}, false, false, Outcome::kDeleted,
       "new members: deleted 3 old members"},
      {"dry run", {kListed}, true, false, Outcome::kWouldDelete,
       "new members: would delete 3 old members"},
      // The old members' own names do not count, nor their folders.
      {"only old members", {{ZipListing({"BREAD.BRF", "TOAST.BRF"})}}, false, false,
       Outcome::kSkipped, "no new members: skipped"},
      {"old members in BREVANTA/", {{ZipListing({"BREVANTA/", "BREVANTA/CH1.BRF", "READ.ME"})}},
       false, false, Outcome::kSkipped, "no new members: skipped"},
      {"a folder BREVANTA/ alone", {{ZipListing({"BREVANTA/", "CH1.BRF"})}}, false, false,
       Outcome::kSkipped, "no new members: skipped"},
      {"only old members, --yes", {{ZipListing({"BREAD.BRF", "TOAST.BRF"})}, kDeleted,
       {ZipListing({})}}, false, true, Outcome::kDeleted,
       "no new members: deleted 2 old members (--yes)"},
      {"only old members, --yes --dry-run", {{ZipListing({"BREAD.BRF"})}}, true, true,
       Outcome::kWouldDelete, "no new members: would delete 1 old member (--yes)"},
      {"new members, no old ones", {{ZipListing({"CH1.BRE", "README.TXT"})}}, false, false,
       Outcome::kSkipped, "new members: no old members to delete"},
      {"nothing, --yes", {{ZipListing({})}}, false, true, Outcome::kSkipped,
       "no new members: no old members to delete"},
      // 7-Zip's exit status 0 for a deletion that matched nothing.
      {"nothing deleted", {kListed, kDeleted, kListed}, false, false, Outcome::kFailed,
       "deletion failed: " + kStill},
      {"one left", {kListed, kDeleted, {ZipListing({"CH1.BRE", "DATA/", "README.TXT", "ch1.brf"})}},
       false, false, Outcome::kFailed,
       "deletion failed: 1 old member still there (ch1.brf)"},
      {"too much deleted", {kListed, kDeleted, {ZipListing({"CH1.BRE", "DATA/"})}}, false, false,
       Outcome::kFailed, "deletion failed: 1 other member gone (README.TXT)"},
      {"something new", {kListed, kDeleted, {ZipListing({"CH1.BRE", "DATA/", "README.TXT", "X"})}},
       false, false, Outcome::kFailed, "deletion failed: 1 member not there before (X)"},
      {"deletion exit 2", {kListed, {"", 2, 0, "zip error: Out of memory"}, kListed}, false, false,
       Outcome::kFailed, "deletion failed: exit 2: zip error: Out of memory; " + kStill},
      {"deletion exit 2, yet done", {kListed, {"", 2}, kRelisted}, false, false, Outcome::kFailed,
       "deletion failed: exit 2"},
      {"listing exit 3", {{"", 3, 0, "zip error: Zip file structure invalid (BOOK.BRC)"}}, false,
       false, Outcome::kFailed,
       "listing failed: exit 3: zip error: Zip file structure invalid (BOOK.BRC)"},
      {"listing not understood", {{"  CH1.BRE\n  CH1.BRF\n"}}, false, true, Outcome::kFailed,
       "listing failed: not the layout this archiver's listing has: left alone"},
      {"listing after it fails", {kListed, kDeleted, {"", 9}}, false, false, Outcome::kFailed,
       "deletion not checked: listing failed: exit 9"},
      {"signal in the listing", {{ZipListing(kBook), 0, 15}}, false, false, Outcome::kInterrupted,
       "interrupted by SIGTERM during the listing"},
      {"signal in the deletion", {kListed, {"", 0, 1}}, false, false, Outcome::kInterrupted,
       "interrupted by SIGHUP during the deletion"},
      {"signal in the listing after it", {kListed, kDeleted, {ZipListing(kBookAfter), 0, 2}}, false,
       false, Outcome::kInterrupted, "interrupted by SIGINT during the listing after the deletion"},
  };
  TempFolder folder;
  std::filesystem::create_directory("tmp");
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  SetDirectoryReader(NoDirectory);
  for (const Case& c : cases) {
    SequenceRunner runner;
    runner.steps = c.steps;
    BatchJob job{"zip", "-sf", "-d", c.dry_run, c.yes};
    job.layout = ListingLayout::kZipShortList;
    const ArchiveResult result = UpdateArchive(job, "shelf/BOOK.BRC", runner);
    EXPECT_EQ(OutcomeWord(c.outcome), std::string(OutcomeWord(result.outcome))) << c.name;
    EXPECT_EQ(c.detail, result.detail) << c.name;
    // Every step scripted is taken, and no more.
    EXPECT_EQ(c.steps.size(), runner.calls.size()) << c.name;
    const Words listing = {"zip", "-sf", "shelf/BOOK.BRC"};
    for (std::size_t i = 0; i < runner.calls.size(); i += 2) {
      EXPECT_EQ(listing, runner.calls[i]) << c.name << ": call " << i;
    }
    if (runner.calls.size() >= 2 && c.steps[0].listing == kListed.listing) {
      EXPECT_EQ((Words{"zip", "-d", "-nw", "shelf/BOOK.BRC", "--", "CH1.BRF", "DATA/CH1.BRF",
                       "ch1.brf"}),
                runner.calls[1])
          << c.name;
    }
    // Nothing left but the thread's listing, which the run removes at its end.
    RemoveListingFile();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path / "tmp")) << c.name << ": listing file left";
  }
  SetDirectoryReader(nullptr);
  unsetenv("TMPDIR");
}

// A zip archive's directory, as a test sets it: one for each reading, the
// last one again after them.
std::vector<ZipDirectory> g_directories;
std::size_t g_directories_read = 0;
ZipDirectory SetDirectory(const std::string&) {
  const std::size_t at = std::min(g_directories_read++, g_directories.size() - 1);
  return g_directories[at];
}

// The archive's directories stand in for the real reader, and the
// listing file goes to a temporary folder of the test's own, while it lasts.
struct StandInDirectories {
  StandInDirectories() {
    std::filesystem::create_directory("tmp");
    setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
    SetDirectoryReader(SetDirectory);
  }
  ~StandInDirectories() {
    SetDirectoryReader(nullptr);
    unsetenv("TMPDIR");
  }
  // One archive's update with these directories, one for each reading.
  ArchiveResult Update(const BatchJob& job, const std::vector<ZipDirectory>& directories,
                       SequenceRunner& runner) {
    g_directories = directories;
    g_directories_read = 0;
    return UpdateArchive(job, "BOOK.BRC", runner);
  }
  TempFolder folder;
};

ZipDirectory Directory(const std::vector<std::pair<std::string, unsigned long long>>& entries) {
  ZipDirectory directory;
  directory.state = ZipDirectoryState::kRead;
  for (const auto& [name, size] : entries) directory.entries.push_back(ZipEntry{name, size});
  return directory;
}

// Nothing is deleted but what was confirmed: l -slt by the program's own
// table, zip's listing by the archive's directory, and a deletion that
// would take more than old members fails before it runs.
TEST(Batch, UpdateArchiveDeletesOnlyWhatIsConfirmed) {
  using Step = SequenceRunner::Step;
  const std::string kSlt =
      "\nListing archive: BOOK.BRC\n\n--\nPath = BOOK.BRC\nType = 7z\n\n----------\n"
      "Path = CH1.BRF\nSize = 10\n\nPath = CH1.BRE\nSize = 10\n\n";
  const Words kZipBook = {"CH1.BRE", "CH1.BRF"};
  ZipDirectory refused;
  refused.state = ZipDirectoryState::kRefused;
  refused.problem = "a member's name holds a NUL";
  struct Case {
    const char* name;
    const char* archiver;
    const char* list_switch;
    std::vector<ZipDirectory> directories;
    std::vector<Step> steps;
    Outcome outcome;
    std::string detail;
  };
  const ZipDirectory kBefore = Directory({{"CH1.BRE", 5}, {"CH1.BRF", 5}});
  const ZipDirectory kAfter = Directory({{"CH1.BRE", 5}});
  const Case cases[] = {
      {"l -slt confirmed by the table", "7z", "l -slt", {{}},
       {{kSlt}, {SevenZipTable({"CH1.BRE", "CH1.BRF"})}, {""}, {kSlt}, {SevenZipTable({"CH1.BRE"})}},
       Outcome::kDeleted,
       "new members: deleted 1 old member"},
      {"l -slt, the table shows old members only", "7z", "l -slt", {{}},
       {{kSlt}, {SevenZipTable({"CH1.BRF"})}}, Outcome::kSkipped, "no new members: skipped"},
      {"l -slt, the table is not one", "7z", "l -slt", {{}}, {{kSlt}, {kSlt}}, Outcome::kSkipped,
       "members not confirmed: the program's own 7-Zip table of it is not of its layout: skipped"},
      {"l -slt, the table fails", "7z", "l -slt", {{}}, {{kSlt}, {"", 2}}, Outcome::kSkipped,
       "members not confirmed: the program's own 7-Zip table of it failed: exit 2: skipped"},
      {"7-Zip takes all below a name", "7z", "l", {{}},
       {{SevenZipTable({"CH1.BRE", "X.BRF", "X.BRF/BRENEW.TXT"})}}, Outcome::kFailed,
       "the deletion would also take X.BRF/BRENEW.TXT, no old member: left alone"},
      {"zip: the directory agrees", "zip", "-sf", {kBefore, kAfter},
       {{ZipListing(kZipBook)}, {""}, {ZipListing({"CH1.BRE"})}}, Outcome::kDeleted,
       "new members: deleted 1 old member"},
      {"zip: the directory names others", "zip", "-sf",
       {Directory({{"CH1.BRX", 5}, {"CH1.BRF", 5}})},
       {{ZipListing(kZipBook)}}, Outcome::kSkipped,
       "members not confirmed: zip's listing and the archive's directory name different members: "
       "skipped"},
      {"zip: the new member is empty", "zip", "-sf", {Directory({{"CH1.BRE", 0}, {"CH1.BRF", 5}})},
       {{ZipListing(kZipBook)}}, Outcome::kSkipped,
       "members not confirmed: its only new members are empty: skipped"},
      {"zip: the directory refused", "zip", "-sf", {refused}, {{ZipListing(kZipBook)}},
       Outcome::kSkipped, "members not confirmed: a member's name holds a NUL: skipped"},
      // The check after the deletion reads the same witnesses again.
      {"zip: the directory after it disagrees", "zip", "-sf", {kBefore, kBefore},
       {{ZipListing(kZipBook)}, {""}, {ZipListing({"CH1.BRE"})}}, Outcome::kFailed,
       "deletion not checked: zip's listing and the archive's directory name different members"},
  };
  StandInDirectories directories;
  for (const Case& c : cases) {
    SequenceRunner runner;
    runner.steps = c.steps;
    const BatchJob job{c.archiver, c.list_switch, c.archiver == std::string("zip") ? "-d" : "d"};
    const ArchiveResult result = directories.Update(job, c.directories, runner);
    EXPECT_EQ(OutcomeWord(c.outcome), std::string(OutcomeWord(result.outcome))) << c.name;
    EXPECT_EQ(c.detail, result.detail) << c.name;
    EXPECT_EQ(c.steps.size(), runner.calls.size()) << c.name;
    // The program's own table: UTF-8, the archive's name as it is.
    if (std::string_view(c.list_switch) == "l -slt" && runner.calls.size() >= 2) {
      EXPECT_EQ((Words{"7z", "l", "-sccUTF-8", "-spd", "BOOK.BRC"}), runner.calls[1]) << c.name;
    }
    RemoveListingFile();
  }
}

// zip with its own switches reads the archive's directory for itself: a
// clean one decides and checks the deletion with no listing run, with the
// same questions and skips; one refused or not there brings both
// witnesses back.
TEST(Batch, UpdateArchiveDecidesZipFromACleanDirectoryAlone) {
  using Step = SequenceRunner::Step;
  ZipDirectory refused;
  refused.state = ZipDirectoryState::kRefused;
  refused.problem = "data before the archive";
  const ZipDirectory kNone;
  const ZipDirectory kBefore = Directory({{"CH1.BRE", 5}, {"CH1.BRF", 5}, {"DATA/CH1.BRF", 5}});
  const ZipDirectory kAfter = Directory({{"CH1.BRE", 5}});
  const Words kDeletion = {"zip", "-d", "-nw", "BOOK.BRC", "--", "CH1.BRF", "DATA/CH1.BRF"};
  const Words kListing = {"zip", "-sf", "BOOK.BRC"};
  struct Case {
    const char* name;
    std::vector<ZipDirectory> directories;
    std::vector<Step> steps;
    std::vector<Words> calls;
    bool dry_run, yes;
    Outcome outcome;
    std::string detail;
    long long before, after;  // the members, as --json tells them
  };
  const Case cases[] = {
      {"new members", {kBefore, kAfter}, {{""}}, {kDeletion}, false, false, Outcome::kDeleted,
       "new members: deleted 2 old members", 3, 1},
      {"new members, --dry-run", {kBefore}, {}, {}, true, false, Outcome::kWouldDelete,
       "new members: would delete 2 old members", 3, 3},
      {"old members only", {Directory({{"CH1.BRF", 5}, {"BREVANTA/", 0}})}, {}, {}, false, false,
       Outcome::kSkipped, "no new members: skipped", 2, 2},
      {"old members only, --yes", {Directory({{"CH1.BRF", 5}}), Directory({})}, {{""}},
       {{"zip", "-d", "-nw", "BOOK.BRC", "--", "CH1.BRF"}}, false, true, Outcome::kDeleted,
       "no new members: deleted 1 old member (--yes)", 1, 0},
      {"the only new member is empty, --yes", {Directory({{"CH1.BRE", 0}, {"CH1.BRF", 5}})}, {},
       {}, false, true, Outcome::kSkipped,
       "members not confirmed: its only new members are empty: skipped", -1, -1},
      {"an old member still there after", {kBefore, Directory({{"CH1.BRE", 5}, {"CH1.BRF", 5}})},
       {{""}}, {kDeletion}, false, false, Outcome::kFailed,
       "deletion failed: 1 old member still there (CH1.BRF)", 3, 2},
      {"zip's exit 12, nothing deleted", {kBefore}, {{"", 12}}, {kDeletion}, false, false,
       Outcome::kFailed, "deletion failed: exit 12; 2 old members still there (CH1.BRF, "
       "DATA/CH1.BRF)", 3, 3},
      // Refused: the listing runs as before, and the directory still says no.
      {"refused", {refused}, {{ZipListing({"CH1.BRE", "CH1.BRF"})}}, {kListing}, false, false,
       Outcome::kSkipped, "members not confirmed: data before the archive: skipped", -1, -1},
      {"refused after the deletion", {kBefore, refused}, {{""}, {ZipListing({"CH1.BRE"})}},
       {kDeletion, kListing}, false, false, Outcome::kFailed,
       "deletion not checked: data before the archive", 3, -1},
      // Names zip lists with an escape, or that read as one: the listing
      // runs, before and after, and decides with the directory as before.
      {"a name zip lists escaped",
       {Directory({{"caf\xc3\xa9.BRE", 5}, {"CH1.BRF", 5}}),
        Directory({{"caf\xc3\xa9.BRE", 5}, {"CH1.BRF", 5}}), Directory({{"caf\xc3\xa9.BRE", 5}})},
       {{ZipListing({"caf#U00e9.BRE", "CH1.BRF"})}, {""}, {ZipListing({"caf#U00e9.BRE"})}},
       {kListing, {"zip", "-d", "-nw", "BOOK.BRC", "--", "CH1.BRF"}, kListing}, false, false,
       Outcome::kDeleted, "new members: deleted 1 old member", 2, 1},
      {"a name that reads as an escape", {Directory({{"#U00e9BRE.TXT", 5}, {"CH1.BRF", 5}})},
       {{ZipListing({"#U00e9BRE.TXT", "CH1.BRF"})}}, {kListing}, false, false, Outcome::kSkipped,
       "members not confirmed: zip's listing and the archive's directory name different members: "
       "skipped", -1, -1},
      // No reader here (Windows): the listing is the witness, before and after.
      {"no directory", {kNone},
       {{ZipListing({"CH1.BRE", "CH1.BRF", "DATA/CH1.BRF"})}, {""}, {ZipListing({"CH1.BRE"})}},
       {kListing, kDeletion, kListing}, false, false, Outcome::kDeleted,
       "new members: deleted 2 old members", 3, 1},
  };
  StandInDirectories directories;
  for (const Case& c : cases) {
    SequenceRunner runner;
    runner.steps = c.steps;
    BatchJob job{"zip", "-sf", "-d", c.dry_run, c.yes};
    job.layout = ListingLayout::kZipShortList;
    job.directory_decides = true;
    const ArchiveResult result = directories.Update(job, c.directories, runner);
    EXPECT_EQ(OutcomeWord(c.outcome), std::string(OutcomeWord(result.outcome))) << c.name;
    EXPECT_EQ(c.detail, result.detail) << c.name;
    EXPECT_EQ(c.calls, runner.calls) << c.name;
    EXPECT_EQ(c.before, result.members_before) << c.name;
    EXPECT_EQ(c.after, result.members_after) << c.name;
    RemoveListingFile();
    EXPECT_TRUE(std::filesystem::is_empty(directories.folder.path / "tmp"))
        << c.name << ": listing file left";
  }
}

// Many old members go to the archiver in a list: zip reads it from its
// standard input, 7-Zip from the file named after "@".
TEST(Batch, UpdateArchiveNamesManyOldMembersInAList) {
  Words members = {"CH1.BRE", "-dash.BRF", "@at.BRF", "a*b.BRF"};
  for (int i = 0; i < 100; ++i) members.push_back("PART" + std::to_string(i) + ".BRF");
  std::string names;
  for (const std::string& name : members) {
    if (name != "CH1.BRE") names += name + "\n";
  }
  TempFolder folder;
  std::filesystem::create_directory("tmp");
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  SetDirectoryReader(NoDirectory);
  struct Case {
    const char* archiver;
    const char* list_switch;
    ListingLayout layout;
    std::string listing, after;
    Words deletion;  // the call's words but the first two
  };
  const std::string seven = SevenZipTable(members);
  const std::string seven_after = SevenZipTable({"CH1.BRE"});
  const Case cases[] = {
      {"zip", "-sf", ListingLayout::kZipShortList, ZipListing(members), ZipListing({"CH1.BRE"}),
       {"-nw", "BOOK.BRC", "-@"}},
      {"7z", "l", ListingLayout::k7zTable, seven, seven_after,
       {"-spd", "-ssc", "BOOK.BRC", "-scsUTF-8", "@"}},
  };
  for (const Case& c : cases) {
    SequenceRunner runner;
    runner.steps = {{c.listing}, {""}, {c.after}};
    BatchJob job{c.archiver, c.list_switch, "d", false, false};
    job.layout = c.layout;
    const ArchiveResult result = UpdateArchive(job, "BOOK.BRC", runner);
    EXPECT_EQ("new members: deleted 103 old members", result.detail) << c.archiver;
    ASSERT_EQ(3u, runner.calls.size()) << c.archiver;
    Words deletion(runner.calls[1].begin() + 2, runner.calls[1].end());
    if (deletion.back().starts_with("@")) deletion.back() = "@";
    EXPECT_EQ(c.deletion, deletion) << c.archiver;
    EXPECT_EQ(names, runner.names_read) << c.archiver;
    // Nothing left but the thread's listing, which the run removes at its end.
    RemoveListingFile();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path / "tmp")) << c.archiver;
  }
  SetDirectoryReader(nullptr);
  unsetenv("TMPDIR");
}

// Only an archiver known to take it as it is gets a name with a wildcard.
TEST(Batch, UpdateArchiveKeepsWildcardsInArchiveNamesFromTheArchiver) {
  TempFolder folder;
  std::filesystem::create_directory("tmp");
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  struct Case {
    BatchJob job;
    Words listing;  // the listing call, "" when none is made
    std::string detail;
  };
  const std::string refused =
      "its name holds a wildcard (* or ?), which the archiver may expand: left alone";
  BatchJob zip{"zip", "-sf", "-d"};
  zip.layout = ListingLayout::kZipShortList;
  BatchJob seven{"7z", "l", "d"};
  seven.layout = ListingLayout::k7zTable;
  const Case cases[] = {
      {zip, {"zip", "-sf", "?.BRC"}, "listing failed: exit 9"},
      {seven, {"7z", "l", "-sccUTF-8", "-spd", "?.BRC"}, "listing failed: exit 9"},
      {BatchJob{"7z", "l -ba", "d"}, {"7z", "l", "-ba", "-sccUTF-8", "-spd", "?.BRC"},
       "listing failed: exit 9"},
      {BatchJob{"PKZIP", "-v", "-d"}, {}, refused},
      {BatchJob{"arj", "l", "d"}, {}, refused},
  };
  for (const Case& c : cases) {
    SequenceRunner runner;
    runner.steps = {{"", 9}};
    const ArchiveResult result = UpdateArchive(c.job, "?.BRC", runner);
    EXPECT_EQ(c.detail, result.detail) << c.job.archiver;
    EXPECT_EQ(c.listing.empty() ? 0u : 1u, runner.calls.size()) << c.job.archiver;
    if (!c.listing.empty() && !runner.calls.empty()) {
      EXPECT_EQ(c.listing, runner.calls[0]) << c.job.archiver;
    }
  }
  // A 7-Zip listing in none of its layouts shows no member, and no
  // pattern is handed over in its stead.
  SequenceRunner runner;
  runner.steps = {{"  CH1.BRE\n"}};
  EXPECT_EQ("listing failed: not the layout this archiver's listing has: left alone",
            UpdateArchive(BatchJob{"7z", "l -ba", "d"}, "a*.BRC", runner).detail);
  EXPECT_EQ(1u, runner.calls.size());
  unsetenv("TMPDIR");
}

}  // namespace
