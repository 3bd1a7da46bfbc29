// What an update takes for the new generation, against the field rule it
// started from: a field holding "BRE", in any case, is a new member.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fault/fault.h"
#include "system/command.h"
#include "system/fields.h"
#include "temp_folder.h"
#include "tests/listings.h"
#include "text/text.h"
#include "system/zip_directory.h"
#include "update/update.h"

namespace {

std::string_view Captured(std::string_view name) {
  for (const CapturedListing& listing : kCapturedListings) {
    if (listing.name == name) return listing.text;
  }
  ADD_FAILURE() << "no captured listing " << name;
  return {};
}

// Writes a given listing where the listing command redirects its output.
struct ListingRunner : CommandRunner {
  std::string listing;
  int Run(std::string_view text, int) override {
    std::string target(text.substr(text.rfind(" > ") + 3));
    if (target.size() >= 2 && target.front() == '\'' && target.back() == '\'')
      target = target.substr(1, target.size() - 2);
    std::ofstream(target, std::ios::binary) << listing;
    return 0;
  }
};

// Stands in for the program's own 7-Zip table: writes the given listing.
struct WitnessRunner : ArchiverRunner {
  std::string listing;
  ArchiverDone Run(const ArchiverCall& call) override {
    std::ofstream(call.output_path, std::ios::binary | std::ios::trunc) << listing;
    return ArchiverDone{};
  }
};

// The field rule as first written: every field of the listing, read with
// ReadField, that holds "BRE" once upper-cased.
bool FieldRuleSeesNewMembers(const TempFolder& folder, std::string_view listing) {
  const std::string path = (folder.path / "fields.txt").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << listing;
  OpenInputPath(path, 1);
  bool seen = false;
  while (!AtEndOfFile() && !OnlySpacesLeft()) seen = Contains(Upper(ReadField(1)), "BRE") || seen;
  CloseFile();
  return seen;
}

// Each case is a listing the archiver may write; the new rule may say "no
// new members" where the field rule said there were, never the other way.
TEST(NewGeneration, OnlyEverAddsTheQuestion) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path / "tmp");
#ifndef _WIN32
  setenv("TMPDIR", (folder.path / "tmp").string().c_str(), 1);
#endif
  struct Case {
    const char* archiver;
    const char* list_switch;
    std::string listing;
    bool field_rule;  // what the field rule saw
    bool names;       // what an update sees now
    const char* archive = "shelf/BOOK.BRC";
    // What the program's own 7-Zip table of the archive shows, where it
    // confirms: the same listing when none is given.
    const char* witness = nullptr;
  };
  const Case cases[] = {
      // Both generations.
      {"zip", "-sf", std::string(Captured("mixed.zip-sf.txt")), true, true},
      {"7z", "l", std::string(Captured("mixed.7z-l.txt")), true, true},
      {"7z", "l -slt", std::string(Captured("mixed.7z-slt.txt")), true, true, "shelf/BOOK.BRC",
       "mixed.7z-l.txt"},
      {"7za", "l", std::string(Captured("mixed-7z.7z-l.txt")), true, true},
      {"7zr", "l -slt", std::string(Captured("mixed-7z.7z-slt.txt")), true, true, "shelf/BOOK.BRC",
       "mixed-7z.7z-l.txt"},
      // l -slt checks nothing itself: what the table does not confirm is no
      // new member.
      {"7z", "l -slt", std::string(Captured("mixed.7z-slt.txt")), true, false, "shelf/BOOK.BRC",
       "old-only.7z-l.txt"},
      {"7z", "l -slt", std::string(Captured("mixed.7z-slt.txt")), true, false, "shelf/BOOK.BRC",
       "mixed.7z-slt.txt"},
      // Other switches of known archivers: the listing is read as names.
      {"7z", "l -r", std::string(Captured("mixed.7z-l.txt")), true, true},
      {"7z", "l -bd", std::string(Captured("old-only.7z-l.txt")), true, false},
      {"7z", "l -slt -r", std::string(Captured("old-only.7z-slt.txt")), true, false},
      {"zip", "-sf -sf", std::string(Captured("old-only.zip-sf.txt")), true, false},
      {"zip", "-sf", std::string(Captured("escaped.zip-sf.txt")), true, true},
      // 7-Zip shows the line end in "new\nline.bre" as "_": a stand-in, no
      // name to trust.
      {"7z", "l", std::string(Captured("line-end.7z-l.txt")), true, false},
      // Only the old: "BRE" in BREAD.BRF, in BREVANTA/ and in the comment.
      {"zip", "-sf", std::string(Captured("old-only.zip-sf.txt")), true, false},
      {"7z", "l", std::string(Captured("old-only.7z-l.txt")), true, false},
      {"7z", "l -slt", std::string(Captured("old-only.7z-slt.txt")), true, false},
      // A comment that forges members, and zip's escapes.
      {"7z", "l", std::string(Captured("forged.7z-l.txt")), true, false},
      {"7z", "l -slt", std::string(Captured("forged.7z-slt.txt")), true, false},
      {"zip", "-sf", std::string(Captured("forged.zip-sf.txt")), false, false},
      {"zip", "-sf",
       "Archive contains:\n  ^BRE.TXT\n  #U0abbRE.TXT\n  CH1.BRF\nTotal 3 entries (3 bytes)\n",
       true, false},
      // An archiver's error instead of a listing.
      {"7z", "l", "\nERROR: shelf/BOOK.BRC\nCan not open the file as archive\n\nErrors: 1\n", false,
       false},
      {"zip", "-sf", "\n\nzip error: Zip file structure invalid (BREAD.BRC)\n", true, false},
      {"zip", "-sf", "Archive contains:\n  CH1.BRE\n", true, false},  // cut short
      {"7z", "l", std::string(Captured("empty.7z-l.txt")), false, false},
      // The program's field rule takes the archive's own name in the
      // listing for no member; that "none" stands, even where a member has
      // the same name.
      {"7z", "l", std::string(Captured("line-end.7z-l.txt")), true, false, "new_line.bre"},
      // Layouts nobody here can run keep the field rule.
      {"PKZIP", "-v", " Length  Name\r\n  100  CH1.BRE\r\n", true, true},
      // There, a "BRE" inside an old member's name counts no more.
      {"PKZIP", "-v", " Length  Name\r\n  100  BREAD.BRF\r\n", true, false},
      // Not so for a known archiver: a listing in none of its layouts
      // shows no member.
      {"7z", "l -ba", "2026-12-01 10:00:00 ....A  20  20  CH1.BRE\n", true, false},
      {"zip", "-su", "  CH1.BRE\n", true, false},
      {"zip", "-v", "  CH1.BRF\n", false, false},
  };
  ListingRunner runner;
  WitnessRunner witness;
  SetWitnessRunner(&witness);
  for (const Case& c : cases) {
    witness.listing = c.witness ? std::string(Captured(c.witness)) : c.listing;
    // zip's listing is confirmed by the archive's own directory where a
    // reader for it is (not on Windows): there is no archive here.
    bool names = c.names;
#ifndef _WIN32
    names = names && std::string_view(c.archiver) != "zip";
#endif
    const std::string shown = std::string(c.archiver) + " " + c.list_switch + ": " +
                              c.listing.substr(0, 60);
    EXPECT_EQ(c.field_rule, FieldRuleSeesNewMembers(folder, c.listing)) << shown;
    runner.listing = c.listing;
    const bool seen = ListArchive(c.archiver, c.list_switch, c.archive, runner).new_members;
    EXPECT_EQ(names, seen) << shown;
    if (!c.field_rule) {
      EXPECT_FALSE(seen) << shown;
    }
  }
  SetWitnessRunner(nullptr);
#ifndef _WIN32
  unsetenv("TMPDIR");
#endif
}

// The directory a test hands the update in place of the archive's.
ZipDirectory g_directory;
ZipDirectory GivenDirectory(const std::string&) { return g_directory; }

ZipDirectory Directory(ZipDirectoryState state, std::vector<ZipEntry> entries) {
  ZipDirectory directory;
  directory.state = state;
  directory.entries = std::move(entries);
  if (state == ZipDirectoryState::kRefused) directory.problem = "refused";
  return directory;
}

// zip's listing counts only as the archive's directory has it, name for
// name, the new members not all empty there.
TEST(NewGeneration, ZipListingHeldAgainstTheDirectory) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path / "tmp");
#ifndef _WIN32
  setenv("TMPDIR", (folder.path / "tmp").string().c_str(), 1);
#endif
  using State = ZipDirectoryState;
  struct Case {
    const char* what;
    ZipDirectory directory;
    bool seen;
  };
  const Case cases[] = {
      {"the same members", Directory(State::kRead, {{"CH1.BRF", 5}, {"DIR/", 0}, {"CH1.BRE", 5}}),
       true},
      {"no reader", Directory(State::kNone, {}), true},
      {"refused", Directory(State::kRefused, {}), false},
      {"one member fewer", Directory(State::kRead, {{"CH1.BRF", 5}, {"CH1.BRE", 5}}), false},
      {"one member more",
       Directory(State::kRead, {{"CH1.BRF", 5}, {"DIR/", 0}, {"CH1.BRE", 5}, {"CH2.BRF", 5}}),
       false},
      {"another name", Directory(State::kRead, {{"CH1.BRF", 5}, {"DIR/", 0}, {"CH2.BRE", 5}}),
       false},
      {"the new member empty",
       Directory(State::kRead, {{"CH1.BRF", 5}, {"DIR/", 0}, {"CH1.BRE", 0}}), false},
  };
  ListingRunner runner;
  runner.listing = "Archive contains:\n  CH1.BRF\n  DIR/\n  CH1.BRE\nTotal 3 entries (10 bytes)\n";
  SetDirectoryReader(GivenDirectory);
  for (const Case& c : cases) {
    g_directory = c.directory;
    EXPECT_EQ(c.seen, ListArchive("zip", "-sf", "shelf/BOOK.BRC", runner).new_members) << c.what;
  }
  SetDirectoryReader(nullptr);
#ifndef _WIN32
  unsetenv("TMPDIR");
#endif
}

}  // namespace
