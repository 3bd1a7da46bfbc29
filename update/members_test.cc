#include "update/members.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "tests/listings.h"

namespace {

using Names = std::vector<std::string>;

std::string_view Captured(std::string_view name) {
  for (const CapturedListing& listing : kCapturedListings) {
    if (listing.name == name) return listing.text;
  }
  ADD_FAILURE() << "no captured listing " << name;
  return {};
}

TEST(Members, LayoutByArchiverAndListSwitch) {
  struct Case {
    const char* archiver;
    const char* list_switch;
    ListingLayout layout;
  };
  const Case cases[] = {
      {"zip", "-sf", ListingLayout::kZipShortList},
      {"/usr/bin/zip", "-sf", ListingLayout::kZipShortList},
      {"C:\\Tools\\ZIP.EXE", "--show-files", ListingLayout::kZipShortList},
      {"zip", "-SF", ListingLayout::kFields},  // zip's options know case
      {"zip", "-sf -v", ListingLayout::kFields},
      {"zip", "-v", ListingLayout::kFields},
      {"7z", "l", ListingLayout::k7zTable},
      {"7za", "L", ListingLayout::k7zTable},
      {"/opt/7zz", "l", ListingLayout::k7zTable},
      {"7zr.exe", "l -slt", ListingLayout::k7zTechnical},
      {"7Z", "l\t -SLT", ListingLayout::k7zTechnical},
      {"7z", "l -ba", ListingLayout::kFields},
      {"7z", "l -slt -ba", ListingLayout::kFields},
      {"7z", "v", ListingLayout::kFields},
      {"7z", "", ListingLayout::kFields},
      {"p7zip", "l", ListingLayout::kFields},
      {"zip7", "-sf", ListingLayout::kFields},
      {"unzip", "-l", ListingLayout::kFields},
      {"PKZIP", "-v", ListingLayout::kFields},
      {"", "-sf", ListingLayout::kFields},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.layout, LayoutFor(c.archiver, c.list_switch))
        << c.archiver << " " << c.list_switch;
  }
}

TEST(Members, OldAndNewByTheMembersOwnName) {
  struct Case {
    const char* name;
    bool old_member;
    bool new_member;
  };
  const Case cases[] = {
      {"CH1.BRE", false, true},
      {"lower.bre", false, true},
      {"BREW.TXT", false, true},
      {"sub/Bread.txt", false, true},
      {"BREAD.BRF", true, false},  // holds BRE, but is the old generation
      {"ch3.brf", true, false},
      {"BREVANTA/CH1.BRF", true, false},
      {"Brevanta, old/ch2.brf", true, false},
      {"BREVANTA\\CH1.TXT", false, false},  // the folder's name is no member's
      {"BREVANTA/README.TXT", false, false},
      {"BREVANTA/", false, false},  // a folder entry
      {"a/BREVANTA/", false, false},
      {"x\\BREAD.BRF", true, false},
      {".BRF", true, false},
      {"BREAD.BRF.OLD", false, true},
      {"BREAD.BRF ", false, true},  // "*.BRF" takes no trailing space
      {"BREADBRF", false, true},
      {"README.TXT", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.old_member, IsOldMember(c.name)) << c.name;
    EXPECT_EQ(c.new_member, IsNewMember(c.name)) << c.name;
  }
}

// The archives of tests/listings/capture, as zip and 7-Zip listed them.
const Names kMixedZip = {"README.TXT",
                         "CH1.BRE",
                         "BREAD.BRF",
                         "TOAST.BRF",
                         "BREVANTA/",
                         "BREVANTA/CH1.BRF",
                         "Brevanta, old/",
                         "Brevanta, old/ch2.brf",
                         "a, b.txt",
                         "tab\tname.bre",
                         "  spaced.bre  ",
                         "lower.bre",
                         "ch3.brf"};
// 7-Zip's own format keeps folders first and the rest in name order.
const Names kMixed7z = {"BREVANTA/",
                        "Brevanta, old/",
                        "  spaced.bre  ",
                        "BREAD.BRF",
                        "BREVANTA/CH1.BRF",
                        "Brevanta, old/ch2.brf",
                        "CH1.BRE",
                        "README.TXT",
                        "TOAST.BRF",
                        "a, b.txt",
                        "ch3.brf",
                        "lower.bre",
                        "tab\tname.bre"};
const Names kOldOnly = {"BREAD.BRF",        "TOAST.BRF",      "BREVANTA/",
                        "BREVANTA/CH1.BRF", "Brevanta, old/", "Brevanta, old/ch2.brf",
                        "README.TXT"};

const Names kEscaped = {"\x02RE.TXT", "\xe0\xaa\xbbRE.TXT", "caf\xc3\xa9.bre", "CH1.BRF"};

TEST(Members, NamesOfRealListings) {
  struct Case {
    const char* listing;
    ListingLayout layout;
    bool read;
    Names names;
  };
  const Case cases[] = {
      {"mixed.zip-sf.txt", ListingLayout::kZipShortList, true, kMixedZip},
      {"mixed.7z-l.txt", ListingLayout::k7zTable, true, kMixedZip},
      {"mixed.7z-slt.txt", ListingLayout::k7zTechnical, true, kMixedZip},
      {"mixed-7z.7z-l.txt", ListingLayout::k7zTable, true, kMixed7z},
      {"mixed-7z.7z-slt.txt", ListingLayout::k7zTechnical, true, kMixed7z},
      {"old-only.zip-sf.txt", ListingLayout::kZipShortList, true, kOldOnly},
      {"old-only.7z-l.txt", ListingLayout::k7zTable, true, kOldOnly},
      {"old-only.7z-slt.txt", ListingLayout::k7zTechnical, true, kOldOnly},
      // zip shows a line end in a name as "^J", 7-Zip as "_".
      {"line-end.zip-sf.txt", ListingLayout::kZipShortList, true, {"new\nline.bre", "CH1.BRF"}},
      {"line-end.7z-l.txt", ListingLayout::k7zTable, true, {"new_line.bre", "CH1.BRF"}},
      {"line-end.7z-slt.txt", ListingLayout::k7zTechnical, true, {"new_line.bre", "CH1.BRF"}},
      // A comment that forges a table and a member's block before the real
      // ones: zip does not print it, 7-Zip's listing is then no listing of
      // one archive.
      {"forged.zip-sf.txt", ListingLayout::kZipShortList, true, {"CH1.BRF", "CH2.BRF"}},
      {"forged.7z-l.txt", ListingLayout::k7zTable, false, {}},
      {"forged.7z-slt.txt", ListingLayout::k7zTechnical, false, {}},
      // zip's escapes taken back: no "BRE" in "^BRE.TXT" (a ^B first) nor in
      // "#U0abbRE.TXT"; 7-Zip prints the names as they are.
      {"escaped.zip-sf.txt", ListingLayout::kZipShortList, true, kEscaped},
      {"escaped.7z-l.txt", ListingLayout::k7zTable, true, kEscaped},
      {"escaped.7z-slt.txt", ListingLayout::k7zTechnical, true, kEscaped},
      {"empty.zip-sf.txt", ListingLayout::kZipShortList, true, {}},
      {"empty.7z-l.txt", ListingLayout::k7zTable, true, {}},
      {"empty.7z-slt.txt", ListingLayout::k7zTechnical, true, {}},
  };
  for (const Case& c : cases) {
    Names names = {"left over"};
    EXPECT_EQ(c.read, ReadMemberNames(c.layout, Captured(c.listing), names)) << c.listing;
    EXPECT_EQ(c.names, names) << c.listing;
  }
}

// Every captured listing read in a layout that is not its own, and the
// field layout, which has no names to read.
TEST(Members, NoListingReadsInAnotherLayout) {
  const ListingLayout layouts[] = {ListingLayout::kFields, ListingLayout::kZipShortList,
                                   ListingLayout::k7zTable, ListingLayout::k7zTechnical};
  for (const CapturedListing& listing : kCapturedListings) {
    for (ListingLayout layout : layouts) {
      const bool own = (layout == ListingLayout::kZipShortList && listing.name.ends_with(".zip-sf.txt")) ||
                       (layout == ListingLayout::k7zTable && listing.name.ends_with(".7z-l.txt")) ||
                       (layout == ListingLayout::k7zTechnical && listing.name.ends_with(".7z-slt.txt"));
      if (own) continue;
      Names names;
      EXPECT_FALSE(ReadMemberNames(layout, listing.text, names))
          << listing.name << " as layout " << static_cast<int>(layout);
    }
  }
}

// An archiver stopped while it lists leaves a listing cut anywhere. Cut at
// any byte, it reads as no listing, or (7-Zip's blocks have no total) as
// the whole members before the cut, never with a name cut short
// ("BREAD.BR" would be a new member).
TEST(Members, ACutListingIsNoListing) {
  struct Case {
    const char* listing;
    ListingLayout layout;
  };
  const Case cases[] = {{"old-only.zip-sf.txt", ListingLayout::kZipShortList},
                        {"old-only.7z-l.txt", ListingLayout::k7zTable},
                        {"old-only.7z-slt.txt", ListingLayout::k7zTechnical}};
  for (const Case& c : cases) {
    const std::string_view text = Captured(c.listing);
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      Names names;
      if (!ReadMemberNames(c.layout, text.substr(0, cut), names)) continue;
      EXPECT_EQ(ListingLayout::k7zTechnical, c.layout) << c.listing << " cut at " << cut;
      ASSERT_LE(names.size(), kOldOnly.size());
      EXPECT_TRUE(std::equal(names.begin(), names.end(), kOldOnly.begin()))
          << c.listing << " cut at " << cut;
    }
  }
}

// Lines that are no part of the layout, each put into a real listing.
TEST(Members, ForeignLinesAreNoListing) {
  struct Case {
    const char* listing;
    ListingLayout layout;
    std::string_view after;  // the foreign line goes after this text
    std::string_view line;
  };
  const Case cases[] = {
      {"old-only.zip-sf.txt", ListingLayout::kZipShortList, "  BREAD.BRF\n", "zip warning: x\n"},
      {"old-only.zip-sf.txt", ListingLayout::kZipShortList, "  README.TXT\n", "  BREW.TXT\n"},  // one more than the total
      {"old-only.zip-sf.txt", ListingLayout::kZipShortList, "bytes)\n", "  BREW.TXT\n"},
      {"old-only.7z-l.txt", ListingLayout::k7zTable, "README.TXT\n",
       "2026-12-01 10:00:00 ....A           20           20  BREW.TXT\n"},  // the totals tell
      {"old-only.7z-l.txt", ListingLayout::k7zTable, "README.TXT\n",
       "2026-12-01 10:00:00 ....A 1234567890123           20  BREW.TXT\n"},
      {"old-only.7z-l.txt", ListingLayout::k7zTable, "2 folders\n", "ERRORS:\n"},
      {"old-only.7z-l.txt", ListingLayout::k7zTable, "Listing archive: old-only.zip\n",
       "Listing archive: BREW.BRC\n"},
      {"old-only.7z-slt.txt", ListingLayout::k7zTechnical, "Path = README.TXT\n",
       "Path = BREW.TXT\n"},
      {"old-only.7z-slt.txt", ListingLayout::k7zTechnical, "Offset = 0\n", "}\n"},
      {"old-only.7z-slt.txt", ListingLayout::k7zTechnical, "Offset = 0\n\n", "Size = 3\n"},
      {"old-only.7z-slt.txt", ListingLayout::k7zTechnical, "Offset = 0\n\n", "----------\n"},
  };
  for (const Case& c : cases) {
    std::string text(Captured(c.listing));
    const std::size_t at = text.find(c.after);
    ASSERT_NE(std::string::npos, at) << c.after;
    Names names;
    ASSERT_TRUE(ReadMemberNames(c.layout, text, names)) << c.listing;
    text.insert(at + c.after.size(), c.line);
    EXPECT_FALSE(ReadMemberNames(c.layout, text, names)) << c.listing << " with " << c.line;
  }
}

// Windows archivers end their lines with CR LF; the names stay the same.
TEST(Members, CarriageReturnsBeforeLineFeeds) {
  for (const char* name : {"mixed.zip-sf.txt", "mixed.7z-l.txt", "mixed.7z-slt.txt"}) {
    std::string text;
    for (char c : Captured(name)) {
      if (c == '\n') text += '\r';
      text += c;
    }
    const ListingLayout layout = std::string_view(name).ends_with("zip-sf.txt")
                                     ? ListingLayout::kZipShortList
                                     : std::string_view(name).ends_with("7z-l.txt")
                                           ? ListingLayout::k7zTable
                                           : ListingLayout::k7zTechnical;
    Names names;
    EXPECT_TRUE(ReadMemberNames(layout, text, names)) << name;
    EXPECT_EQ(kMixedZip, names) << name;
  }
}

// The listing file, read a line at a time in pieces of any size.
TEST(Members, ListingFileReadsAsItsText) {
  TempFolder folder;
  for (const CapturedListing& listing : kCapturedListings) {
    const std::string path = (folder.path / "listing").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << listing.text;
    for (ListingLayout layout : {ListingLayout::kZipShortList, ListingLayout::k7zTable,
                                 ListingLayout::k7zTechnical}) {
      Names from_text;
      Names from_file;
      const bool read = ReadMemberNames(layout, listing.text, from_text);
      EXPECT_EQ(read, ReadMemberNamesAt(layout, path, from_file, 1)) << listing.name;
      EXPECT_EQ(from_text, from_file) << listing.name;
    }
  }
}

// The decision read without names answers as the members kept would.
TEST(Members, VerdictWithoutNamesIsTheMembersVerdict) {
  TempFolder folder;
  const std::string path = (folder.path / "listing").string();
  bool some_new = false;
  bool some_taken = false;
  // An old folder: 7-Zip's pattern takes it, and what is in it.
  const std::string rule =
      "------------------- ----- ------------ ------------  ------------------------\n";
  const std::string old_folder =
      "Listing archive: BOOK.BRC\n\n"
      "   Date      Time    Attr         Size   Compressed  Name\n" +
      rule +
      "2026-12-01 10:00:00 D....            0            0  OLD.BRF\n"
      "2026-12-01 10:00:00 ....A            5            5  OLD.BRF/NEW.BRE\n" +
      rule + "2026-12-01 10:00:00                  5            5  1 files, 1 folders\n\n";
  std::vector<CapturedListing> listings(std::begin(kCapturedListings), std::end(kCapturedListings));
  listings.push_back({"old folder", old_folder});
  for (const CapturedListing& listing : listings) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << listing.text;
    for (ArchiverKind kind : {ArchiverKind::kZip, ArchiverKind::k7Zip, ArchiverKind::kOther}) {
      std::vector<ListedMember> members;
      ListingLayout layout = ListingLayout::kFields;
      const bool read = ReadListingAt(kind, path, members, layout, 1);
      const ListingVerdict verdict = CheckListingAt(kind, path, 1);
      EXPECT_EQ(read, verdict.read) << listing.name;
      EXPECT_EQ(static_cast<int>(layout), static_cast<int>(verdict.layout)) << listing.name;
      EXPECT_EQ(AnyCountsAsNew(members, kind), verdict.any_new) << listing.name;
      EXPECT_EQ(!TakenBesideOld(kind, members, {}).empty(), verdict.taken_beside_old)
          << listing.name;
      some_new = some_new || verdict.any_new;
      some_taken = some_taken || verdict.taken_beside_old;
    }
  }
  EXPECT_TRUE(some_new);
  EXPECT_TRUE(some_taken);
}

// Held against a directory's names, the listing names each exactly once.
TEST(Members, VerdictHoldsTheListingAgainstStoredNames) {
  TempFolder folder;
  const std::string path = (folder.path / "listing").string();
  struct Case {
    const char* listed;  // one name a line
    std::vector<std::string_view> stored;
    bool same;
  };
  const Case cases[] = {
      {"A.BRF B.BRE", {"A.BRF", "B.BRE"}, true},
      {"B.BRE A.BRF", {"A.BRF", "B.BRE"}, true},
      {"A.BRF B.BRE", {"A.BRF"}, false},
      {"A.BRF", {"A.BRF", "B.BRE"}, false},
      {"A.BRF B.BRE", {"A.BRF", "B.BRX"}, false},
      {"A.BRF B.BRE B.BRE", {"A.BRF", "B.BRE"}, false},
      {"A.BRF B.BRE B.BRE", {"A.BRF", "B.BRE", "B.BRE"}, true},
      {"A.BRF B.BRE", {"A.BRF", "B.BRE", "B.BRE"}, false},
      {"", {}, true},
  };
  for (const Case& c : cases) {
    std::string listing = "Archive contains:\n";
    std::size_t count = 0;
    for (std::string_view rest = c.listed; !rest.empty();) {
      const std::size_t space = rest.find(' ');
      listing += "  " + std::string(rest.substr(0, space)) + "\n";
      ++count;
      rest.remove_prefix(space == rest.npos ? rest.size() : space + 1);
    }
    listing += "Total " + std::to_string(count) + " entries (1 bytes)\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << listing;
    const ListingVerdict verdict = CheckListingAt(ArchiverKind::kZip, path, 1, &c.stored);
    EXPECT_TRUE(verdict.read) << c.listed;
    EXPECT_EQ(c.same, verdict.names_stored) << c.listed;
    EXPECT_FALSE(CheckListingAt(ArchiverKind::kZip, path, 1).names_stored) << c.listed;
  }
}

TEST(Members, OverlongLineIsNoListing) {
  TempFolder folder;
  const std::string path = (folder.path / "listing").string();
  const std::string name(70 * 1024, 'x');
  std::ofstream(path, std::ios::binary) << "Archive contains:\n  " << name
                                        << ".BRE\nTotal 1 entries (1 bytes)\n";
  Names names;
  EXPECT_FALSE(ReadMemberNamesAt(ListingLayout::kZipShortList, path, names, 1));
  EXPECT_TRUE(names.empty());
}

// Every listing of a known archiver, whatever switch wrote it, read in
// the first of that archiver's layouts it is wholly in; 7-Zip 16.02's too,
// which prints line ends in names and comments raw.
TEST(Members, ListingsReadInTheArchiversOwnLayouts) {
  TempFolder folder;
  struct Case {
    const char* listing;
    ArchiverKind kind;
    bool read;
    ListingLayout layout;
    bool new_member;  // one that counts (CountsAsNew)
  };
  const Case cases[] = {
      {"mixed.zip-sf.txt", ArchiverKind::kZip, true, ListingLayout::kZipShortList, true},
      {"mixed.7z-l.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTable, true},
      {"mixed.7z-slt.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTechnical, true},
      {"mixed-16.7z-l.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTable, true},
      {"mixed-16.7z-slt.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTechnical, true},
      // A 7-Zip listing is no zip listing, nor the other way round.
      {"mixed.7z-l.txt", ArchiverKind::kZip, false, ListingLayout::kFields, false},
      {"mixed.zip-sf.txt", ArchiverKind::k7Zip, false, ListingLayout::kFields, false},
      {"mixed.zip-sf.txt", ArchiverKind::kOther, false, ListingLayout::kFields, false},
      // A line end printed raw in a name: a row more than the totals count.
      {"line-end-16.7z-l.txt", ArchiverKind::k7Zip, false, ListingLayout::kFields, false},
      // 7-Zip 26 shows it as "_", a stand-in: no name to trust.
      {"line-end.7z-l.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTable, false},
      // A member's comment forges a block in 16.02's l -slt, which checks
      // nothing; its table, which does, shows the old members alone.
      {"member-comment-16.7z-slt.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTechnical,
       true},
      {"member-comment-16.7z-l.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTable, false},
      {"member-comment.7z-slt.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTechnical, false},
      {"forged-16.7z-l.txt", ArchiverKind::k7Zip, false, ListingLayout::kFields, false},
      {"old-only-16.7z-l.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTable, false},
      {"escaped-16.7z-l.txt", ArchiverKind::k7Zip, true, ListingLayout::k7zTable, true},
  };
  const std::string path = (folder.path / "listing").string();
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Captured(c.listing);
    std::vector<ListedMember> members;
    ListingLayout layout = ListingLayout::k7zTable;
    EXPECT_EQ(c.read, ReadListingAt(c.kind, path, members, layout, 1)) << c.listing;
    EXPECT_EQ(static_cast<int>(c.layout), static_cast<int>(layout)) << c.listing;
    EXPECT_EQ(c.new_member, AnyCountsAsNew(members, c.kind)) << c.listing;
    if (!c.read) {
      EXPECT_TRUE(members.empty()) << c.listing;
    }
  }
}

// What a restore compares beside the names: both 7-Zip listings' sizes,
// the table's times and l -slt's CRCs, for the same members.
TEST(Members, SevenZipListingsGiveSizesTimesAndCrcs) {
  TempFolder folder;
  const std::string path = (folder.path / "listing").string();
  struct Case {
    const char* listing;
    ListingLayout layout;
    const char* time;
    const char* crc;
  };
  const Case cases[] = {
      {"mixed.7z-l.txt", ListingLayout::k7zTable, "2026-12-01 10:00:00", ""},
      {"mixed.7z-slt.txt", ListingLayout::k7zTechnical, "", "87D7C399"},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Captured(c.listing);
    std::vector<ListedMember> members;
    ListingLayout layout = ListingLayout::kFields;
    ASSERT_TRUE(ReadListingAt(ArchiverKind::k7Zip, path, members, layout, 1)) << c.listing;
    ASSERT_EQ(static_cast<int>(c.layout), static_cast<int>(layout)) << c.listing;
    ASSERT_EQ(13u, members.size()) << c.listing;
    EXPECT_EQ("README.TXT", members[0].name);
    EXPECT_EQ(20u, members[0].size) << c.listing;
    EXPECT_EQ(c.time, members[0].time) << c.listing;
    EXPECT_EQ(c.crc, members[0].crc) << c.listing;
    EXPECT_EQ("Brevanta, old/ch2.brf", members[7].name);
    EXPECT_EQ(31u, members[7].size) << c.listing;
  }
}

// 7-Zip's table adds up: its rows' sizes and packed sizes, files and
// folders, to the totals line.
TEST(Members, TableRowsMustAgreeWithTheTotals) {
  const std::string text(Captured("mixed.7z-l.txt"));
  Names names;
  ASSERT_TRUE(ReadMemberNames(ListingLayout::k7zTable, text, names));
  const std::size_t totals = text.rfind("\n", text.size() - 2) + 1;
  const std::size_t row = text.rfind("\n", text.rfind("\n------", totals - 2) - 1) + 1;
  struct Case {
    std::size_t at;  // the column whose last digit is changed
    const char* what;
  };
  const Case cases[] = {{row + 37, "a row's size"},
                        {row + 50, "a row's packed size"},
                        {totals + 37, "the total size"},
                        {totals + 50, "the total packed size"}};
  for (const Case& c : cases) {
    std::string changed = text;
    ASSERT_TRUE(changed[c.at] >= '0' && changed[c.at] <= '9')
        << c.what << ": " << changed.substr(c.at - 20, 40);
    changed[c.at] = changed[c.at] == '9' ? '8' : static_cast<char>(changed[c.at] + 1);
    EXPECT_FALSE(ReadMemberNames(ListingLayout::k7zTable, changed, names)) << c.what;
  }
}

TEST(Members, WhatCountsAsNew) {
  struct Case {
    ListedMember member;
    ArchiverKind kind;
    bool counts;
  };
  const Case cases[] = {
      {{"CH1.BRE"}, ArchiverKind::k7Zip, true},
      {{"book/brenew.txt"}, ArchiverKind::kZip, true},
      {{"CH1.BRE", true}, ArchiverKind::kZip, false},          // empty
      {{"CH1.BRE", false, true}, ArchiverKind::k7Zip, false},  // an anti-item
      {{"BRENDA/"}, ArchiverKind::kZip, false},                // a folder
      {{"BRE X.BRF"}, ArchiverKind::kZip, false},              // an old member
      {{"BRE\x01.TXT"}, ArchiverKind::kZip, false},            // a control character
      {{std::string("BRE\0.TXT", 8)}, ArchiverKind::kZip, false},
      // 7-Zip's stand-ins for what it cannot show.
      {{"BRE_NEW.TXT"}, ArchiverKind::k7Zip, false},
      {{"BRE?.TXT"}, ArchiverKind::k7Zip, false},
      {{"BRE\xEF\xBF\xBD.TXT"}, ArchiverKind::k7Zip, false},
      {{"BRE_NEW.TXT"}, ArchiverKind::kZip, true},  // zip escapes instead
  };
  for (const Case& c : cases) EXPECT_EQ(c.counts, CountsAsNew(c.member, c.kind)) << c.member.name;
}

// What a deletion takes beside the old members: 7-Zip's pattern a match
// at any level with all below it, a name with all below it; zip's pattern
// the whole name, a name itself.
TEST(Members, WhatTheDeletionTakesBesideOldMembers) {
  auto members = [](const Names& names) {
    std::vector<ListedMember> listed;
    for (const std::string& name : names) listed.push_back(ListedMember{name});
    return listed;
  };
  struct Case {
    ArchiverKind kind;
    Names names;
    Names by_name;  // empty: the pattern
    const char* taken;
  };
  const Case cases[] = {
      {ArchiverKind::k7Zip, {"CH1.BRF", "BOOK.BRF/BRENEW.TXT"}, {}, "BOOK.BRF/BRENEW.TXT"},
      {ArchiverKind::k7Zip, {"CH1.BRF", "A/BOOK.brf/X/BRENEW.TXT"}, {}, "A/BOOK.brf/X/BRENEW.TXT"},
      {ArchiverKind::k7Zip, {"CH1.BRF", "BOOK.BRF\\BRENEW.TXT"}, {}, "BOOK.BRF\\BRENEW.TXT"},
      {ArchiverKind::k7Zip, {"CH1.BRF", "BOOK.BRF/"}, {}, "BOOK.BRF/"},
      {ArchiverKind::k7Zip, {"CH1.BRF", "DATA/CH2.BRF", "CH1.BRE", "BRF/X"}, {}, ""},
      {ArchiverKind::kZip, {"CH1.BRF", "BOOK.BRF/", "BOOK.BRF/BRENEW.TXT"}, {}, ""},
      {ArchiverKind::k7Zip, {"X.BRF", "X.BRF/BRENEW.TXT", "CH1.BRE"}, {"X.BRF"}, "X.BRF/BRENEW.TXT"},
      {ArchiverKind::k7Zip, {"X.BRF", "X.BRFX/BRENEW.TXT", "CH1.BRE"}, {"X.BRF"}, ""},
      {ArchiverKind::kZip, {"X.BRF", "X.BRF/BRENEW.TXT", "CH1.BRE"}, {"X.BRF"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.taken, TakenBesideOld(c.kind, members(c.names), c.by_name)) << c.names[1];
  }
}

}  // namespace
