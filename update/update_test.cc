#include "update/update.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "environment.h"
#include "console/console.h"
#include "fake_host.h"
#include "screen/screen.h"
#include "system/command.h"
#include "system/files.h"
#include "system/fields.h"
#include "blanked_listing.h"
#include "temp_folder.h"
#include "text/text.h"

namespace {

std::vector<std::string> g_commands;
std::string g_listing;           // what the fake archiver lists
std::string g_listing_path;      // where it was asked to list to
FakeHost* g_keyboard = nullptr;
std::vector<std::string> g_typed_while_listing;  // keys the user types meanwhile
bool g_break_while_listing = false;  // Ctrl+Break while the archiver lists

// Where a command's output is redirected, its quotes taken away as the
// shell takes them (a Windows path needs them).
std::string RedirectTarget(std::string_view text) {
  std::string target(text.substr(text.rfind(" > ") + 3));
  if (target.size() >= 2 && target.front() == '\'' && target.back() == '\'')
    target = target.substr(1, target.size() - 2);
  return target;
}

// Stands in for the interpreter: records the command and, for a listing,
// writes the scripted listing where the command redirects it; then answers
// with status, or ends as a signal would. The console is handed over and
// taken back as the interpreter's runner has it done.
struct RecordingRunner : CommandRunner {
  int status = 0;
  bool ends = false;
  int Run(std::string_view text, int) override {
    ReleaseConsole();
    g_commands.emplace_back(text);
    std::size_t at = text.rfind(" > ");
    if (at != std::string_view::npos) {
      g_listing_path = std::string(text.substr(at + 3));
      std::ofstream(RedirectTarget(text), std::ios::binary) << g_listing;
      for (const std::string& key : g_typed_while_listing) g_keyboard->typed_ahead.push_back(key);
      g_keyboard->break_pending = g_keyboard->break_pending || g_break_while_listing;
      if (ends) throw ProgramEnd{128 + 2, 2};
    }
    ReclaimConsole();
    return status;
  }
};

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsole(host);
    ProgramName = "Vantry Update";
    ProgramVersion = "Ver 8.00a";
    archive_command = "PKZIP -A";
    setenv("COMSPEC", "/bin/sh", 1);  // the quoting below, on every host
    std::filesystem::create_directory("tmp");
    setenv("TMPDIR", (folder.path / "tmp").string().c_str(), 1);
    g_commands.clear();
    g_listing.clear();
    g_listing_path.clear();
    g_keyboard = &host;
    g_typed_while_listing.clear();
    g_break_while_listing = false;
    folder.Write("book.brc", "archive");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
  }
  // Answers the four questions with the usual switches.
  void Answer(const std::string& archive, const std::string& last_key = "x") {
    host.Type(archive + "\r-d\r-v\r");
    host.Key(last_key);
  }
  bool TempFolderEmpty() const { return std::filesystem::is_empty(folder.path / "tmp"); }
  TempFolder folder;
  FakeHost host;
  RecordingRunner runner;
  std::string archive_command;
};

}  // namespace

TEST_F(UpdateTest, NewMembersInTheListingDeleteAtOnce) {
  g_listing = "  Length  Name\r\n  100  CH1.BRE\r\n  90  CH1.BRF\r\n";
  Answer("book");
  RemoveOldFiles(archive_command, runner);
  ASSERT_EQ(2u, g_commands.size());
  EXPECT_EQ("PKZIP -v book.brc > " + g_listing_path, g_commands[0]);
  EXPECT_EQ("PKZIP -d book.brc '*.BRF'", g_commands[1]);
#ifndef _WIN32  // Windows has its own temporary folder, which TMPDIR does not name
  // In a private folder of its own inside TMPDIR.
  EXPECT_EQ(std::filesystem::canonical(folder.path / "tmp"),
            std::filesystem::path(g_listing_path).parent_path().parent_path());
  EXPECT_TRUE(TempFolderEmpty());
#endif
  EXPECT_EQ(1, host.beeps);
  EXPECT_EQ("Updating", RowText(2).substr(38, 8));
  EXPECT_TRUE(host.keys.empty());
}

TEST_F(UpdateTest, WithoutNewMembersOnlyYesDeletes) {
  struct Case { std::string answer; bool deletes; };
  const Case cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"", false}, {"j", false}};
  for (const Case& c : cases) {
    g_commands.clear();
    g_listing = "CH1.BRF\nCH2.BRF\nbook.brc\n";
    Answer("book");
    host.Type(c.answer + "\r");
    RemoveOldFiles(archive_command, runner);
    EXPECT_EQ(c.deletes ? 2u : 1u, g_commands.size()) << c.answer;
    EXPECT_EQ("Can't find NEW files in archive!  Continue??? {Y/N}: ", RowText(24).substr(0, 53));
    EXPECT_TRUE(TempFolderEmpty());
  }
}

TEST_F(UpdateTest, LowerCaseAndCommaSeparatedNamesCount) {
  const char* listings[] = {"x,new.bre,y", "\"a,b\",Chapter.bRe", "Length,Method\n1,abreast"};
  for (const char* listing : listings) {
    g_commands.clear();
    g_listing = listing;
    Answer("book");
    RemoveOldFiles(archive_command, runner);
    EXPECT_EQ(2u, g_commands.size()) << listing;
  }
}

TEST_F(UpdateTest, EscapeAtTheLastChanceRunsNothing) {
  Answer("book", "\x1b");
  RemoveOldFiles(archive_command, runner);
  EXPECT_TRUE(g_commands.empty());
  EXPECT_TRUE(TempFolderEmpty());
  EXPECT_EQ("Update", RowText(2).substr(39, 6));
}

TEST_F(UpdateTest, AsksForTheArchiveUntilOneIsFound) {
  g_listing = "NEW.BRE";
  host.Type("\rnosuch\r  .brc\r");
  Answer(" Book.zip ");
  RemoveOldFiles(archive_command, runner);
  ASSERT_EQ(2u, g_commands.size());
  EXPECT_EQ("PKZIP -d book.brc '*.BRF'", g_commands[1]);
}

TEST_F(UpdateTest, ArchiverIsHandedTheArchivesOwnPath) {
  struct Case { const char* file; const char* typed; std::string deletion; };
  // Windows writes the guard with its own separator, which the POSIX-style
  // quoting of these tests then quotes.
  const std::string guarded = kFolderSeparator == '/' ? "./-rf.brc" : "'.\\-rf.brc'";
  const Case cases[] = {
      // The same-named book.brc of the current folder is not the one changed.
      {"Arc/Book.brc", "arc/book", "PKZIP -d Arc/Book.brc '*.BRF'"},
      {"a;rm -rf ~;'$(x).brc", "*", "PKZIP -d 'a;rm -rf ~;'\\''$(x).brc' '*.BRF'"},
      {"-rf.brc", "*", "PKZIP -d " + guarded + " '*.BRF'"},  // not a switch
  };
  for (const Case& c : cases) {
    TempFolder here;  // the only archives: the case's, and book.brc unless '*' picks
    here.Write(c.file, "archive");
    if (std::string(c.typed) != "*") here.Write("book.brc", "archive");
    g_commands.clear();
    g_listing = "NEW.BRE";
    Answer(c.typed);
    RemoveOldFiles(archive_command, runner);
    ASSERT_EQ(2u, g_commands.size()) << c.file;
    EXPECT_EQ(c.deletion, g_commands[1]) << c.file;
  }
}

TEST_F(UpdateTest, SwitchesAreTrimmedAndSpacesOnlyGiveAnEmptySwitch) {
  g_listing = "NEW.BRE";
  host.Type("book\r\r   \r\r -l \r");
  host.Key("\r");
  RemoveOldFiles(archive_command, runner);
  ASSERT_EQ(2u, g_commands.size());
  EXPECT_EQ("PKZIP -l book.brc > " + g_listing_path, g_commands[0]);
  EXPECT_EQ("PKZIP  book.brc '*.BRF'", g_commands[1]);
}

TEST_F(UpdateTest, ArchiverIsTheFirstWordOfTheSettings) {
  archive_command = "zip";
  g_listing = "NEW.BRE";  // no zip listing: asked, and answered
  Answer("book");
  host.Type("y\r");
  RemoveOldFiles(archive_command, runner);
  EXPECT_EQ("zip -d book.brc '*.BRF'", g_commands[1]);
}

TEST_F(UpdateTest, TrailingSpacesEndTheListingNormally) {
  const char* listings[] = {"CH1.BRF\r\n   ", "CH1.BRF,   \x1a junk", "", "   "};
  for (const char* listing : listings) {
    g_commands.clear();
    g_listing = listing;
    Answer("book");
    host.Type("n\r");
    RemoveOldFiles(archive_command, runner);
    EXPECT_EQ(1u, g_commands.size()) << listing;
  }
}

TEST_F(UpdateTest, TheArchivesOwnNameIsNoNewMember) {
  std::filesystem::remove("book.brc");
  folder.Write("BREAKS.BRC", "archive");
  g_listing = "Listing archive: BREAKS.BRC\n--\nPath = BREAKS.BRC\nCH1.BRF\n";
  Answer("breaks");
  host.Type("n\r");
  RemoveOldFiles(archive_command, runner);
  EXPECT_EQ(1u, g_commands.size());
  EXPECT_EQ("Can't find NEW files in archive!  Continue??? {Y/N}: ", RowText(24).substr(0, 53));
}

TEST_F(UpdateTest, TheArchivesBareNameIsNoNewMemberEither) {
  folder.Write("arc/BREAD.BRC", "archive");
  g_listing = "Archive:  BREAD.BRC\n  CH1.BRF\n  CH2.BRF\n";
  Answer("arc/bread");
  host.Type("n\r");
  RemoveOldFiles(archive_command, runner);
  ASSERT_EQ(1u, g_commands.size());
  EXPECT_EQ("PKZIP -v arc/BREAD.BRC > " + g_listing_path, g_commands[0]);
  EXPECT_EQ("Can't find NEW files in archive!  Continue??? {Y/N}: ", RowText(24).substr(0, 53));
}

// Keys typed while the archiver listed, or during the beep, answer neither
// safety question: each is answered by what is typed once it is asked.
TEST_F(UpdateTest, TypeAheadAnswersNoSafetyQuestion) {
  struct Case {
    std::vector<std::string> while_listing;
    std::vector<std::string> during_beep;
    std::string last_key;  // typed once the last chance is asked
    std::string answer;    // typed once the confirmation is asked
    std::size_t commands;
  };
  const Case cases[] = {
      {{"y", "\r"}, {}, "x", "n\r", 1},      // no deletion without a fresh yes
      {{"n", "\r"}, {}, "x", "y\r", 2},      // nor does a typed-ahead no stop one
      {{}, {"x"}, "\x1b", "", 0},           // Escape still abandons
      {{}, {"\x1b"}, "x", "n\r", 1},         // an Escape typed early is no answer
      {{}, {"\r", "y", "\r"}, "x", "n\r", 1},
  };
  for (const Case& c : cases) {
    g_commands.clear();
    g_listing = "CH1.BRF\nCH2.BRF\n";
    g_typed_while_listing = c.while_listing;
    host.typed_during_beep.assign(c.during_beep.begin(), c.during_beep.end());
    Answer("book", c.last_key);
    host.Type(c.answer);
    RemoveOldFiles(archive_command, runner);
    EXPECT_EQ(c.commands, g_commands.size()) << c.last_key << " " << c.answer;
    EXPECT_TRUE(host.keys.empty());
    EXPECT_TRUE(host.typed_ahead.empty());
  }
}

TEST_F(UpdateTest, CtrlBreakTypedAheadStillEnds) {
  g_listing = "CH1.BRF\n";
  g_typed_while_listing = {FakeHost::kBreak};
  Answer("book");
  EXPECT_THROW(RemoveOldFiles(archive_command, runner), ProgramEnd);
  EXPECT_EQ(1u, g_commands.size());
}

// Ctrl+Break while the archiver lists ends the program before anything
// further: a listing cut short that still shows a new member deletes
// nothing, and no question is asked.
TEST_F(UpdateTest, CtrlBreakWhileListingRunsNothingFurther) {
  for (const char* listing : {"CH1.BRE\nCH1.BRF\n", "CH1.BRF\n"}) {
    g_commands.clear();
    g_listing = listing;
    g_break_while_listing = true;
    Answer("book");
    host.Type("y\r");  // would answer the question
    EXPECT_THROW(RemoveOldFiles(archive_command, runner), ProgramEnd) << listing;
    EXPECT_EQ(1u, g_commands.size()) << listing;
    EXPECT_NE("Can't find NEW files in archive!  Continue??? {Y/N}: ", RowText(24).substr(0, 53))
        << listing;
    EXPECT_TRUE(TempFolderEmpty()) << listing;
    host.keys.clear();
  }
}

TEST_F(UpdateTest, ListingFileIsRemovedWhenTheScanFails) {
  g_listing = std::string(40000, 'x');
  Answer("book");
  try {
    RemoveOldFiles(archive_command, runner);
    FAIL();
  } catch (const Fault& fault) {
    EXPECT_EQ(15, fault.number);
  }
  EXPECT_EQ(1u, g_commands.size());
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(UpdateTest, AFileNamedLikeTheOldListingIsLeftAlone) {
  folder.Write("abcdef.ghi", "mine");
  g_listing = "NEW.BRE";
  Answer("book");
  RemoveOldFiles(archive_command, runner);
  EXPECT_EQ("mine", folder.Read("abcdef.ghi"));
}

TEST(Update, ArchiverOfAndArchiverPath) {
  EXPECT_EQ("PKZIP", ArchiverOf("PKZIP -A"));
  EXPECT_EQ("7z", ArchiverOf("7z"));
  EXPECT_EQ("", ArchiverOf(" zip -A"));  // the text before the first space
  EXPECT_EQ(std::string(".") + kFolderSeparator + "-r.brc", ArchiverPath("-r.brc"));
  EXPECT_EQ("shelf/-r.brc", ArchiverPath("shelf/-r.brc"));
  EXPECT_EQ("BOOK.BRC", ArchiverPath("BOOK.BRC"));
}

TEST_F(UpdateTest, ListArchiveGivesTheStatusAndRemovesTheListingOnEveryWayOut) {
  RecordingRunner status_runner;
  status_runner.status = 9;
  g_listing = "  CH1.BRE\n";
  const Listing listed = ListArchive("pkzip", "-v", "shelf/BOOK.BRC", status_runner);
  EXPECT_EQ(9, listed.status);
  EXPECT_TRUE(listed.new_members);
  EXPECT_TRUE(g_commands[0].starts_with("pkzip -v shelf/BOOK.BRC > ")) << g_commands[0];
  EXPECT_TRUE(TempFolderEmpty());

  status_runner.ends = true;
  EXPECT_THROW(ListArchive("pkzip", "-v", "shelf/BOOK.BRC", status_runner), ProgramEnd);
  EXPECT_TRUE(TempFolderEmpty());

  status_runner.ends = false;
  g_listing = std::string(40000, 'x');  // a field too long
  EXPECT_THROW(ListArchive("pkzip", "-v", "shelf/BOOK.BRC", status_runner), Fault);
  EXPECT_TRUE(TempFolderEmpty());
  g_listing = "  CH1.BRF\n";
  EXPECT_FALSE(ListArchive("pkzip", "-v", "shelf/BOOK.BRC", status_runner).new_members);
}

TEST(UpdateScan, OwnNameIsSkippedButOnlyWhereItStands) {
  struct Case { const char* field; const char* archive; bool shows; };
  const Case cases[] = {
      {"Listing archive: BREAKS.BRC", "BREAKS.BRC", false},
      {"listing archive: arc/breaks.brc", "arc/BREAKS.brc", false},
      {"BREAKS.BRC BREAKS.BRC", "BREAKS.BRC", false},
      {"BREAKS.BRC ch1.bre", "BREAKS.BRC", true},
      {"XBBREAKS.BRCRE", "BREAKS.BRC", false},  // no "BRE" across the gap
      {"Archive:  BREAD.BRC", "arc/BREAD.BRC", false},  // the bare name
      {"Listing archive: arc/bread.brc", "arc/BREAD.BRC", false},
      {"BREAD.BRC arc/BREAD.BRC BREAD.BRC", "arc/BREAD.BRC", false},
      {"BREAD.BRC ch1.bre", "arc/BREAD.BRC", true},
      {"arc/BREAD.BRCE", "arc/BREAD.BRC", false},
      {"bremen/book.brc", "bremen/BOOK.BRC", false},  // a folder's name in the path
      {"bremen", "bremen/BOOK.BRC", true},  // but not the folder alone
      // Windows paths, and the other separator in the listing.
      {"Listing archive: ARC\\BREAD.BRC", "ARC\\BREAD.BRC", false},
      {"Searching: BREAD.BRC", "ARC\\BREAD.BRC", false},
      {"bremen/book.brc", "BREMEN\\BOOK.BRC", false},
      {"bremen\\book.brc", "bremen/BOOK.BRC", false},
      {"C:\\BREMEN\\BOOK.BRC ch1.bre", "C:\\BREMEN\\BOOK.BRC", true},
      {"CH1.BRE", "", true},
      {"CH1.BRF", "book.brc", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.shows, ShowsNewMember(c.field, c.field, c.archive)) << c.field;
}

// A "BRE" in an old member's name (a word ending in ".BRF", "/" and "\"
// inside the word) is no new member; one the listing showed blanked (inside
// the archive's own path there) is none either.
TEST(UpdateScan, OldMembersAndHiddenPlacesShowNoNewMember) {
  struct Case { const char* field; const char* shown; bool shows; };
  const Case cases[] = {
      {"BREAD.BRF", "BREAD.BRF", false},
      {"  bread.brf  ", "  bread.brf  ", false},
      {"BREVANTA/TOAST.BRF", "BREVANTA/TOAST.BRF", false},
      {"old\\BREVANTA\\TOAST.Brf", "old\\BREVANTA\\TOAST.Brf", false},
      {"\"BREAD.BRF\"", "\"BREAD.BRF\"", false},
      {"BREAD.BRF CH1.BRE", "BREAD.BRF CH1.BRE", true},  // each word on its own
      {"BREAD.BRF\tBREW.TXT", "BREAD.BRF\tBREW.TXT", true},
      {"CH1.BRE", "CH1.BRE", true},
      {"BREAD.BRFX", "BREAD.BRFX", true},  // no old member's name
      {"X.BRF.BRE", "X.BRF.BRE", true},
      {"BRE.BRF", "BRE.BRF", false},
      {".BRF", ".BRF", false},
      {"Brevanta", "////////", false},  // hidden where the listing showed it
      {"Brevanta ch1.bre", "//////// ch1.bre", true},
      {"old/BRE", "old/B/E", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.shows, ShowsNewMember(c.field, c.shown, "BOOK.BRC")) << c.field;
}

// Every field of content as the field loop reads it.
std::vector<std::string> FieldsOf(TempFolder& folder, const std::string& content) {
  folder.Write("fields.txt", content);
  std::vector<std::string> fields;
  try {
    OpenInputPath((folder.path / "fields.txt").string(), 405);
    while (!AtEndOfFile() && !OnlySpacesLeft()) fields.push_back(ReadField(406));
  } catch (const Fault&) {
  }
  CloseFile();
  return fields;
}

// The listing scan of an update against the plain field loop it stands
// for: the same answer, and the same fault number and place.
TEST(UpdateScan, ListingScanReadsAsTheFieldLoop) {
  TempFolder folder;
  struct Outcome {
    bool found = false;
    int fault = 0;
    int place = 0;
  };
  auto scan = [&folder](const std::string& listing, const std::string& archive, bool loop) {
    folder.Write("listing.txt", listing);
    Outcome out;
    try {
      if (loop) {
        // Each field shown as it reads with the archive's path, as handed
        // and bare, blanked in the whole listing.
        const std::string bare = archive.substr(archive.find_last_of("/\\") + 1);
        const std::vector<std::string> shown =
            FieldsOf(folder, BlankedListing(listing, {archive, bare}));
        OpenInputPath((folder.path / "listing.txt").string(), 405);
        for (std::size_t i = 0; !AtEndOfFile() && !OnlySpacesLeft(); ++i) {
          const std::string field = ReadField(406);
          if (ShowsNewMember(field, i < shown.size() ? shown[i] : field, archive)) out.found = true;
        }
      } else {
        OpenInputPath((folder.path / "listing.txt").string(), 405);
        out.found = ListingShowsNewMembers(archive, 406);
      }
    } catch (const Fault& fault) {
      out = Outcome{false, fault.number, fault.place};
    }
    CloseFile();
    return out;
  };
  const std::string longest(kMaxString, 'x');
  // Lines up to 2 bytes before the first refill (of 256 KB): what follows crosses it.
  std::string edge;
  while (edge.size() + 100 <= 262142) edge += std::string(99, 'p') + "\n";
  edge += std::string(262142 - edge.size() - 1, 'q') + "\n";
  struct Case {
    std::string listing;
    bool found;
    int fault;
    std::string archive = "BOOK.BRC";
  };
  const Case cases[] = {
      {"", false, 0},
      {"   ", false, 0},  // only spaces
      {"CH1.BRF,   ", false, 0},  // trailing spaces end it
      {"CH1.BRF\r\n  \x1a  ", false, 0},
      {"\r\n\r\n\n\nch1.bre", true, 0},  // empty lines first
      {"\"a,b\r\nCH1.BRE\",x", true, 0},  // quoted: commas and lines inside
      {"\"CH1.B\",RE", false, 0},
      {"CH1.B,RE", false, 0},
      {"CH1.B\tRE", true, 0},  // the tab is dropped
      {"CH1.B\rRE", false, 0},
      {"CH1.B\nRE", false, 0},
      {"CH1.B\r\nRE", false, 0},
      {"a\rCH1.BRE", true, 0},  // CR without LF
      {"CH1.BR\x1a" "E", false, 0},  // ^Z ends the text
      {"\"\x1a" "CH1.BRE\"", true, 0},  // but not in quotes
      {"\"q\"CH1.BRE", true, 0},  // left for the next field
      {longest + "\r\nCH1.BRE", true, 0},
      {longest + "x\r\nCH1.BRE", false, 15},
      {"CH1.BRE\r\n" + longest + "x", false, 15},  // a later long field still fails
      {"CH1.BRE\r\n\"" + longest + "x\"", false, 15},
      {"  " + longest + "\t\r\n", false, 0},  // leading spaces and tabs do not count
      {edge + "BRE", true, 0},  // across the refill
      {edge + "B,RE", false, 0},
      {edge + "B\tRE", true, 0},
      {edge + "x\r\nBRE", true, 0},
      {edge + "BREAKS.BRC", false, 0, "BREAKS.BRC"},
      {"Listing archive: BREAKS.BRC\r\nCH1.BRF\r\n", false, 0, "BREAKS.BRC"},
      {"Listing archive: BREAKS.BRC\r\nCH1.BRE\r\n", true, 0, "BREAKS.BRC"},
      // The own path hidden in the whole listing, whatever splits it.
      {"Listing archive: arc/Brevanta, old/BOOK.BRC\r\nCH1.BRF\r\n", false, 0,
       "arc/Brevanta, old/BOOK.BRC"},
      {"Path = Brevanta\told/BOOK.BRC\r\nCH1.BRF\r\n", false, 0, "Brevanta\told/BOOK.BRC"},
      {"Path = Brevanta\nold/BOOK.BRC\nCH1.BRE\n", true, 0, "Brevanta\nold/BOOK.BRC"},
      {edge + "Brevanta,old/BOOK.BRC", false, 0, "Brevanta,old/BOOK.BRC"},
      {"BREAD.BRF,TOAST.BRF\r\n", false, 0},
      {"BREVANTA/TOAST.BRF\r\nBREVANTA/CH1.BRE\r\n", true, 0},
  };

  for (const Case& c : cases) {
    const std::string shown = c.listing.substr(0, 40) + "... (" + std::to_string(c.listing.size()) + ")";
    for (bool loop : {true, false}) {
      Outcome out = scan(c.listing, c.archive, loop);
      EXPECT_EQ(c.found, out.found) << shown << (loop ? " loop" : " scan");
      EXPECT_EQ(c.fault, out.fault) << shown << (loop ? " loop" : " scan");
      EXPECT_EQ(c.fault == 0 ? 0 : 406, out.place) << shown << (loop ? " loop" : " scan");
    }
  }
}

// The field rule as it stood before: each field alone, the archive's path
// (as handed and bare) blanked in it, then any "BRE".
bool OldRuleShowsNewMembers(TempFolder& folder, const std::string& listing,
                            const std::string& archive) {
  auto fold = [](std::string text) {
    for (char& c : text) c = c == '\\' ? '/' : c;
    return text;
  };
  const std::string path = fold(Upper(archive));
  const std::string name = path.substr(path.rfind('/') + 1);
  for (const std::string& field : FieldsOf(folder, listing)) {
    std::string text = fold(Upper(field));
    for (const std::string& own : {path, name}) {
      if (own.empty()) continue;
      for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + own.size()))
        text.replace(at, own.size(), own.size(), '/');
    }
    if (Contains(text, "BRE")) return true;
  }
  return false;
}

bool NewRuleShowsNewMembers(TempFolder& folder, const std::string& listing,
                            const std::string& archive) {
  folder.Write("listing.txt", listing);
  OpenInputPath((folder.path / "listing.txt").string(), 405);
  const bool found = ListingShowsNewMembers(archive, 406);
  CloseFile();
  return found;
}

// The rule may only ever see fewer new members than before, so that it
// asks (or skips) in more cases, never in fewer: the old rule and the new
// one side by side on the traps it mends and on listings made at random.
TEST(UpdateScan, SeesNewMembersOnlyWhereTheOldRuleDid) {
  TempFolder folder;
  struct Case { std::string listing; std::string archive; bool old_rule; bool new_rule; };
  const Case cases[] = {
      {"  CH1.BRE\r\n", "BOOK.BRC", true, true},
      {"BREAD.BRF\r\nTOAST.BRF\r\n", "BOOK.BRC", true, false},  // old members' names
      {"  adding: BREVANTA/TOAST.BRF\n", "BOOK.BRC", true, false},
      {"BREVANTA/TOAST.BRF,BREVANTA/CH1.BRE\n", "BOOK.BRC", true, true},
      {"Listing archive: arc/Brevanta, old/BOOK.BRC\nCH1.BRF\n", "arc/Brevanta, old/BOOK.BRC",
       true, false},  // the comma split the path
      {"Path = Brevanta\told/BOOK.BRC\nCH1.BRF\n", "Brevanta\told/BOOK.BRC", true, false},
      {"Path = Brevanta\r\nold/BOOK.BRC\r\nCH1.BRF\r\n", "Brevanta\r\nold/BOOK.BRC", true, false},
      {"\"Brevanta, old\\BOOK.BRC\"\nCH1.BRF\n", "Brevanta, old/BOOK.BRC", false, false},
      {"Path = Brevanta, old/BOOK.BRC\nCH1.BRE\n", "Brevanta, old/BOOK.BRC", true, true},
      {"CH1.BRF\n", "BOOK.BRC", false, false},
      {"", "BOOK.BRC", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.old_rule, OldRuleShowsNewMembers(folder, c.listing, c.archive)) << c.listing;
    EXPECT_EQ(c.new_rule, NewRuleShowsNewMembers(folder, c.listing, c.archive)) << c.listing;
  }
  const std::string pieces[] = {"BRE", "bre", "B", "RE", ".BRF", ".brf", "/", "\\", ",", "\t",
                                "\r\n", "\n", " ", "\"", "x", "BOOK.BRC", "Brevanta, old",
                                "arc"};
  const std::string archives[] = {"BOOK.BRC", "arc/BREAD.BRC", "Brevanta, old/BOOK.BRC",
                                  "arc\\B\tRE.BRC", "\"BRE.BRC"};
  std::mt19937 random(20261226);
  auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 2000; ++round) {
    std::string listing;
    for (std::size_t n = below(30); n > 0; --n) listing += pieces[below(std::size(pieces))];
    const std::string& archive = archives[below(std::size(archives))];
    if (NewRuleShowsNewMembers(folder, listing, archive)) {
      EXPECT_TRUE(OldRuleShowsNewMembers(folder, listing, archive))
          << "the new rule sees a new member the old one did not: [" << listing << "] " << archive;
    }
  }
}
