// The member names of an archive, read from its archiver's listing where
// the listing's layout is known: the new generation is seen in names only,
// never in a comment, a header or a total that happens to hold "BRE".
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ListingLayout {
  kFields,        // unknown: only the field rule can be applied
  kZipShortList,  // Info-ZIP zip -sf
  k7zTable,       // 7-Zip l
  k7zTechnical,   // 7-Zip l -slt
};

// The archivers whose listings are read as names: whatever switch lists,
// the listing must be in one of their layouts, else no member is known.
enum class ArchiverKind { kOther, kZip, k7Zip };

// One member as a listing or an archive's directory shows it.
struct ListedMember {
  std::string name;    // folder entries end in "/"
  bool empty = false;  // shown with a size of 0
  bool anti = false;   // a 7-Zip anti-item: a deletion to come, no member
  // 7-Zip's listings: the size they show; the table's date and time (blank
  // where the archive keeps none); l -slt's CRC ("" where it shows none).
  unsigned long long size = 0;
  std::string time{};
  std::string crc{};
};

// The archiver's own name: without its folder and without ".exe".
std::string_view ArchiverName(std::string_view archiver);

// The layout the archiver (a name or a path, with or without ".exe", any
// case: zip; 7z, 7za, 7zz, 7zr) writes for the typed list switch.
ListingLayout LayoutFor(std::string_view archiver, std::string_view list_switch);

// zip, or 7-Zip (7z, 7za, 7zz, 7zr), by the archiver's name or path.
ArchiverKind KindOf(std::string_view archiver);

// Whether a member is of the old generation: its own name (the part after
// the last "/" or "\") matches *.BRF in any case.
bool IsOldMember(std::string_view name);

// Whether a member is of the new generation: its own name holds "BRE" in
// any case, it is no folder entry (those end in "/") and no old member.
bool IsNewMember(std::string_view name);

// Reads the member names of a listing in a known layout, in the listing's
// order; folder entries end in "/". False, with names empty, when the text
// is not wholly in that layout: then no member is known, and the caller
// takes it that no new member was seen.
bool ReadMemberNames(ListingLayout layout, std::string_view text, std::vector<std::string>& names);

// The same for the listing file at path, read as file 1 a line at a time
// (so in memory bounded but for the names) and closed again. Faults as
// OpenInputPath and the reads at place.
bool ReadMemberNamesAt(ListingLayout layout, const std::string& path,
                       std::vector<std::string>& names, int place);

// The members of the listing file at path, read in the first layout of the
// archiver's kind that the whole listing is in (zip -sf; 7-Zip's table,
// then l -slt), which is set. False, with members empty, when it is in
// none of them (or the kind has none). Faults as ReadMemberNamesAt.
bool ReadListingAt(ArchiverKind kind, const std::string& path, std::vector<ListedMember>& members,
                   ListingLayout& layout, int place);

// What a decision needs of the listing file at path, read as ReadListingAt
// reads it but keeping no name: the layout it is wholly in (kFields, and
// read false, when none), whether a member counts as new (CountsAsNew) and
// whether TakenBesideOld with no names finds a member; given the names an
// archive's directory holds (sorted), also whether the listing names
// exactly those, each once.
struct ListingVerdict {
  bool read = false;
  ListingLayout layout = ListingLayout::kFields;
  bool any_new = false;
  bool taken_beside_old = false;
  bool names_stored = false;
};
ListingVerdict CheckListingAt(ArchiverKind kind, const std::string& path, int place,
                              const std::vector<std::string_view>* stored = nullptr);

// Whether the member counts as the new generation: a new member's name
// (IsNewMember) with something in it, no anti-item, and no character in its
// name that a listing shows in place of another: no control character, and
// from 7-Zip no "?", "_" or U+FFFD, its stand-ins for what it cannot show.
bool CountsAsNew(const ListedMember& member, ArchiverKind kind);

// Whether any of the members counts as new (CountsAsNew).
bool AnyCountsAsNew(const std::vector<ListedMember>& members, ArchiverKind kind);

// The first member that is no old member and that the deletion would take
// as well, or "": with by_name empty, the archiver's pattern "*.BRF" (7-Zip
// takes a match at any level of the path with everything below it, "/" and
// "\" both separators; zip matches the whole name); else the deletion of
// exactly these names (7-Zip's takes everything below each too).
std::string TakenBesideOld(ArchiverKind kind, const std::vector<ListedMember>& members,
                           const std::vector<std::string>& by_name);
