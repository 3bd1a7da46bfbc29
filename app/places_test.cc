// Each place the program can fail at, reached the way a user reaches it and
// read back from the report on the screen: a call site that hands on
// another place than its own fails here.

#include <stdlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "app/menu.h"
#include "console/console.h"
#include "environment.h"
#include "fake_host.h"
#include "fault/fault.h"
#include "fault/places.h"
#include "screen/screen.h"
#include "system/archive_lock.h"
#include "system/archiver_runner.h"
#include "system/command.h"
#include "system/fields.h"
#include "system/tempfile.h"
#include "temp_folder.h"
#include "tests/listings.h"
#include "update/update.h"

namespace {

// An archiver whose listing the program knows no layout of: the field rule
// decides, and a listed CH1.BRE is a new member.
constexpr char kSettings[] = "Brevanta\nPKZIP -A\nC:\\BREVANTA\n1\n2\n";

// The row of the screen that holds the report, "" when none does.
std::string ReportOnScreen() {
  for (int row = 1; row <= 25; ++row) {
    const std::string text = RowText(row);
    if (text.starts_with("Error ")) return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  return "";
}

// Stands in for the interpreter: a listing command gets the listing (or
// none at all), and the command numbered fail_on fails as a missing
// interpreter does, at the place it was handed.
struct PlacesRunner : CommandRunner {
  std::string listing = "CH1.BRF\n";
  bool no_listing = false;
  int fail_on = 0;
  int commands = 0;
  int Run(std::string_view text, int place) override {
    if (++commands == fail_on) Fail(kFileNotFound, place, "/no/sh");
    const std::size_t at = text.rfind(" > ");
    if (at != std::string_view::npos) {
      std::string target(text.substr(at + 3));
      if (target.size() >= 2 && target.front() == '\'') target = target.substr(1, target.size() - 2);
      if (no_listing) std::remove(target.c_str());
      else std::ofstream(target, std::ios::binary) << listing;
    }
    return 0;
  }
};

// The program's own 7-Zip table that comes to nothing: the file for it
// taken away.
struct NoTableWritten : ArchiverRunner {
  ArchiverDone Run(const ArchiverCall& call) override {
    std::remove(call.output_path.c_str());
    return ArchiverDone{};
  }
};

std::string_view Captured(std::string_view name) {
  for (const CapturedListing& listing : kCapturedListings) {
    if (listing.name == name) return listing.text;
  }
  ADD_FAILURE() << "no captured listing " << name;
  return {};
}

// Public: the routes below are handed the fixture.
class Places : public ::testing::Test {
 public:
  void SetUp() override {
    ResetConsole(host);
    std::filesystem::create_directory("tmp");
    setenv(kTempFolderVariable, (folder.path / "tmp").string().c_str(), 1);
    folder.Write("book.brc", "archive");
  }
  void TearDown() override { unsetenv(kTempFolderVariable); }

  // The update of BOOK as far as the last chance, answered.
  void AnswerUpdate() { host.Type("1\rbook\r-d\r-v\rx"); }

  // Runs the program as main does: a fault is reported on the screen.
  // Returns the report's row, "" when there was none.
  std::string Report() {
    try {
      try {
        RunProgram(runner);
      } catch (const Fault& fault) {
        FatalError(fault.number, fault.place);
      }
    } catch (const ProgramEnd&) {
    } catch (const OutOfKeys&) {
      return "";
    }
    return ReportOnScreen();
  }

  TempFolder folder;
  FakeHost host;
  PlacesRunner runner;
  ArchiveLock other_run;
  bool reachable = true;  // false: the route does not reach its place here
};

// place -> how a test reaches it, the error it meets there and its route.
struct Route {
  int error;
  std::function<void(Places&)> set_up;
};

TEST_F(Places, EachCallSiteReportsItsOwnPlace) {
  const std::map<int, Route> routes = {
#ifndef _WIN32
      // Found, but not to be read; root reads it all the same.
      {kSettingsOpen,
       {kPathFileAccessError,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          chmod("VANTRY.DEF", 0);
          t.reachable = geteuid() != 0;
        }}},
#endif
      {kSettingsField1, {kInputPastEnd, [](Places& t) { t.folder.Write("VANTRY.DEF", ""); }}},
      {kSettingsArchiveCommand, {kInputPastEnd, [](Places& t) { t.folder.Write("VANTRY.DEF", "Brevanta\n"); }}},
      {kSettingsField3, {kInputPastEnd, [](Places& t) { t.folder.Write("VANTRY.DEF", "Brevanta\nzip -A\n"); }}},
      {kSettingsField4, {kInputPastEnd, [](Places& t) { t.folder.Write("VANTRY.DEF", "Brevanta\nzip -A\nC:\\B\n"); }}},
      {kSettingsField5,
       {kInputPastEnd, [](Places& t) { t.folder.Write("VANTRY.DEF", "Brevanta\nzip -A\nC:\\B\n1\n"); }}},
#ifndef _WIN32
      {kSettingsTrust,
       {kPathFileAccessError,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          chmod("VANTRY.DEF", 0666);
        }}},
#endif
      {kListingCommand,
       {kStringTooLong,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", "Brevanta\n" + std::string(32700, 'z') + " -A\nC:\\B\n1\n2\n");
          t.AnswerUpdate();
        }}},
#ifndef _WIN32  // the listing's folder there is not the variable's alone
      {kListingFile,
       {kPathNotFound,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          setenv(kTempFolderVariable, (t.folder.path / "none").string().c_str(), 1);
          t.AnswerUpdate();
        }}},
#endif
      {kListingRun,
       {kFileNotFound,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          t.runner.fail_on = 1;
          t.AnswerUpdate();
        }}},
      {kListingOpen,
       {kFileNotFound,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          t.runner.no_listing = true;
          t.AnswerUpdate();
        }}},
      {kListingRead,
       {kStringTooLong,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          t.runner.listing = std::string(40000, 'x');
          t.AnswerUpdate();
        }}},
      // Another run holds the archive.
      {kArchiveLock,
       {kPermissionDenied,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          std::string error;
          t.reachable = t.other_run.Take("book.brc", error) == LockState::kTaken;
          t.AnswerUpdate();
        }}},
      {kDeletionRun,
       {kFileNotFound,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          t.runner.listing = "CH1.BRE\nCH1.BRF\n";
          t.runner.fail_on = 2;
          t.AnswerUpdate();
        }}},
      {kConfirmedDeletionRun,
       {kFileNotFound,
        [](Places& t) {
          t.folder.Write("VANTRY.DEF", kSettings);
          t.runner.fail_on = 2;
          t.AnswerUpdate();
          t.host.Type("y\r");
        }}},
  };
  for (const auto& [place, route] : routes) {
    SetUp();
    reachable = true;
    route.set_up(*this);
    if (!reachable) std::printf("place %d: not reachable here, left out\n", place);
    else EXPECT_EQ("Error " + std::to_string(route.error) + " at pgm-ctr: " + std::to_string(place), Report())
        << "place " << place;
    TearDown();
    CloseFile();  // a fault leaves file 1 open, as the program ends then
    std::filesystem::remove("VANTRY.DEF");
    host = FakeHost{};
    runner = PlacesRunner{};
    other_run.Release();
  }
  // Every other place, and why no test reaches it.
  const std::map<int, const char*> unreachable = {
#ifdef _WIN32
      {kSettingsOpen, "a settings file found is one that opens"},
      {kSettingsTrust, "Windows does not tell who owns a file"},
      {kListingFile, "the listing's folder there is not the variable's alone"},
#endif
      {kDeletionCommand, "reached by DirectCallsReportTheirOwnPlace"},
      {kTitleGap, "reached by DirectCallsReportTheirOwnPlace"},
      {kWitnessListingRead, "reached by DirectCallsReportTheirOwnPlace"},
      {kBatchDeletionRun, "batch mode starts its archivers itself, without a report"},
  };
  for (const Place place : kEveryPlace) {
    // Drawn at fixed rows and columns, in fixed colours, past the checks
    // before them.
    if (place > kTitleGap && place <= kBackspaceTextColour) continue;
    EXPECT_TRUE(routes.contains(place) || unreachable.contains(place))
        << "place " << place << ": add how a test reaches it, or why none can";
  }
}

// Places no run of the program here reaches, reached by calling what
// reports them: the deletion's command is built once the listing's, which
// is the longer, has passed; the title box's gap goes below nothing only
// for a title that no screen of the program has; the program's own 7-Zip
// table needs 7-Zip's listing of a real archive.
TEST_F(Places, DirectCallsReportTheirOwnPlace) {
  struct Case {
    int place;
    int error;
    std::function<void()> call;
  };
  const Case cases[] = {
      {kDeletionCommand, kStringTooLong, [] { DeletionCommand(std::string(32750, 'z'), "-d", "book.brc"); }},
      {kTitleGap, kIllegalFunctionCall, [] { ShowTitleBox(std::string(60, 't')); }},
      // 7-Zip's l -slt, read again in the program's own table, which its
      // runner never wrote.
      {kWitnessListingRead, kFileNotFound,
       [this] {
         runner.listing = std::string(Captured("mixed.7z-slt.txt"));
         ListArchive("7z", "l -slt", "shelf/BOOK.BRC", runner);
       }},
  };
  NoTableWritten no_table;
  SetWitnessRunner(&no_table);
  for (const Case& c : cases) {
    ResetConsole(host);
    ProgramName = "Vantry Update";
    ProgramVersion = "Ver 8.00a";
    try {
      try {
        c.call();
      } catch (const Fault& fault) {
        FatalError(fault.number, fault.place);
      }
      ADD_FAILURE() << "place " << c.place << ": no fault";
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ("Error " + std::to_string(c.error) + " at pgm-ctr: " + std::to_string(c.place),
              ReportOnScreen())
        << "place " << c.place;
  }
  SetWitnessRunner(nullptr);
}

}  // namespace
