// Batch runs on a POSIX host: FIFOs and links among the archives, the
// listing in TMPDIR.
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
#include "system/tempfile.h"
#include "temp_folder.h"

namespace {

using Words = std::vector<std::string>;

TEST(Batch, ExpandArchivesTakesFilesAsGivenAndEachFoldersArchivesInNameOrder) {
  TempFolder folder;
  for (const char* name : {"shelf/b.brc", "shelf/BOOK.BRC", "shelf/Mixed.Brc", "shelf/a b;$(x).brc",
                           "shelf/notes.txt", "shelf/.hidden.brc", "shelf/inner/deep.brc",
                           "shelf/brc", "notes.txt", "empty/readme"})
    folder.Write(name, "archive");
  std::filesystem::create_directory("shelf/folder.brc");
  ASSERT_EQ(0, mkfifo("shelf/pipe.brc", 0644));
  ASSERT_EQ(0, mkfifo("pipe", 0644));
  ASSERT_EQ(0, symlink("BOOK.BRC", "shelf/link.brc"));
  ASSERT_EQ(0, symlink("nowhere", "shelf/dead.brc"));

  const Words shelf = {"shelf/BOOK.BRC", "shelf/Mixed.Brc", "shelf/a b;$(x).brc", "shelf/b.brc",
                       "shelf/link.brc"};
  Words slash_shelf;
  for (const std::string& path : shelf) slash_shelf.push_back("shelf/" + path.substr(6));
  struct Case {
    Words arguments;
    Words archives;
    std::string error;
  };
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
    if (expanded) {
      EXPECT_EQ(c.archives, archives) << c.arguments[0];
    }
  }
}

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
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  unsetenv("COMSPEC");
  for (const Case& c : cases) {
    ScriptedRunner runner;
    runner.listing = c.listing;
    runner.listing_status = c.listing_status;
    runner.deletion_status = c.deletion_status;
    runner.listing_throws = c.listing_throws;
    runner.deletion_throws = c.deletion_throws;
    const BatchJob job{"zip", "-sf", "-d", c.dry_run, c.yes};
    const ArchiveResult result = UpdateArchive(job, "shelf/BOOK.BRC", runner);
    EXPECT_EQ("shelf/BOOK.BRC", result.path) << c.name;
    EXPECT_EQ(OutcomeWord(c.outcome), std::string(OutcomeWord(result.outcome))) << c.name;
    EXPECT_EQ(c.detail, result.detail) << c.name;
    EXPECT_EQ(c.outcome == Outcome::kInterrupted ? 15 : 0, result.signal) << c.name;
    ASSERT_EQ(c.deletion_run ? 2u : 1u, runner.calls.size()) << c.name;
    EXPECT_EQ((Words{"zip", "-sf", "shelf/BOOK.BRC"}), runner.calls[0]) << c.name;
    if (c.deletion_run) {
      EXPECT_EQ((Words{"zip", "-d", "shelf/BOOK.BRC", "*.BRF"}), runner.calls[1]) << c.name;
    }
    // One listing for every archive the thread works on, whatever way out
    // the last one took.
    const auto left = std::distance(std::filesystem::directory_iterator(folder.path / "tmp"),
                                    std::filesystem::directory_iterator());
    EXPECT_EQ(1, left) << c.name;
  }
  RemoveListingFile();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path / "tmp")) << "listing file left";
  unsetenv("TMPDIR");
}

// The same words as the interactive program's: the "./" in front of a
// leading dash, and the archive's own name not taken for a new member.
TEST(Batch, UpdateArchiveGivesTheArchiverThePathAsTheInteractiveProgramDoes) {
  TempFolder folder;
  std::filesystem::create_directory("tmp");
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  unsetenv("COMSPEC");
  const BatchJob job{"7z", "l", "d", false, false};

  ScriptedRunner dash;
  dash.listing = "Listing archive: ./-r it's.brc\n  CH1.BRE\n";
  EXPECT_EQ(Outcome::kDeleted, UpdateArchive(job, "-r it's.brc", dash).outcome);
  ASSERT_EQ(2u, dash.calls.size());
  EXPECT_EQ((Words{"7z", "l", "./-r it's.brc"}), dash.calls[0]);
  EXPECT_EQ((Words{"7z", "d", "./-r it's.brc", "*.BRF"}), dash.calls[1]);

  ScriptedRunner own;
  own.listing = "Listing archive: bremen/BREAKS.BRC\n  CH1.BRF\n";
  const ArchiveResult result = UpdateArchive(job, "bremen/BREAKS.BRC", own);
  EXPECT_EQ(Outcome::kSkipped, result.outcome) << result.detail;
  EXPECT_EQ(1u, own.calls.size());
  unsetenv("TMPDIR");
}

}  // namespace
