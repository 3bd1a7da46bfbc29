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

// The archiver's own name: without its folder and without ".exe".
std::string_view ArchiverName(std::string_view archiver);

// The layout the archiver (a name or a path, with or without ".exe", any
// case: zip; 7z, 7za, 7zz, 7zr) writes for the typed list switch.
ListingLayout LayoutFor(std::string_view archiver, std::string_view list_switch);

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

// Whether the listing file at path, in a known layout, names a new member;
// false when it is not wholly in that layout. Keeps no names.
bool ListingNamesNewMember(ListingLayout layout, const std::string& path, int place);
