// Menu entry 1: removing the previous generation's members ("*.BRF") from
// one of the user's archives with the user's archiver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/archiver_runner.h"
#include "system/command.h"
#include "system/zip_directory.h"
#include "update/members.h"

// Asks for the archive and the archiver's switches, offers a last chance,
// lets the archiver (the first word of archive_command) list the archive
// through runner, and has it delete the old members: at once when the
// listing shows new members, else only when confirmed.
void RemoveOldFiles(std::string_view archive_command, CommandRunner& runner);

// The archiver's name: the first word of the archive command ("PKZIP" of
// "PKZIP -A").
std::string ArchiverOf(std::string_view archive_command);

// An archive's path as the archiver is to get it: a name that starts with
// "-" gets "./" in front (".\" on Windows), or the archiver would take it
// for a switch.
std::string ArchiverPath(std::string_view archive_path);

// The command that lists the archive into the listing file. An archive
// whose path the archiver cannot be handed as it is (NameProblem) is error
// 64, here and for the deletion.
std::string ListingCommand(std::string_view archiver, std::string_view list_switch,
                           std::string_view archive_path, std::string_view listing_path);

// The command that deletes the old members from the archive.
std::string DeletionCommand(std::string_view archiver, std::string_view delete_switch,
                            std::string_view archive_path);

// Whether a field of the listing shows a new-generation member ("BRE" in
// any case), given the field as read and as shown with the archive's own
// path hidden in the whole listing (see ScanFields). The archive's own name,
// which archivers print in the listing's header, does not count: neither its
// path as handed nor its last part, in the field or in the listing; nor does
// a "BRE" inside a word ending in ".BRF" (an old member, in any folder).
bool ShowsNewMember(std::string_view field, std::string_view shown,
                    std::string_view archive_path);

// Reads the rest of the listing open as file 1, field by field, and reports
// whether any field shows a new member. Faults as ReadField at place.
bool ListingShowsNewMembers(std::string_view archive_path, int place);

// What the archiver's listing of an archive showed.
struct Listing {
  int status;        // the listing command's exit status
  bool new_members;  // whether the listing shows a new member
};

// Has the archiver list the archive (a path as ArchiverPath gives it)
// through runner into a new listing file, scans the listing and removes
// the file, also when a fault or the end of the program comes first. New
// members are shown when a field shows one and, for zip and 7-Zip
// (KindOf), when they are confirmed too (ConfirmedNewMembers).
Listing ListArchive(std::string_view archiver, std::string_view list_switch,
                    std::string_view archive_path, CommandRunner& runner);

// Where the program runs 7-Zip itself to confirm what another listing
// showed: the spawning runner, or a recorder in tests (nullptr: the
// spawning runner again).
void SetWitnessRunner(ArchiverRunner* runner);

// The 7-Zip listing the program runs itself: its table, in UTF-8, the
// archive's name taken as it is.
ArchiverCall WitnessListing(std::string_view archiver, std::string_view archive_path,
                            const std::string& listing_path);

// Whether the members, read in layout from a listing of the archive by an
// archiver of kind, show a new member that can be trusted, and the
// deletion by the pattern "*.BRF" takes only old members. A zip archive's
// directory must agree name for name, where there is a reader for it. A
// 7-Zip listing with no check of its own (l -slt), or in the console's
// code page (Windows), is confirmed by the witness runner's own listing
// (WitnessListing) into the listing file at listing_path, read already.
// false wherever anything is not so.
bool ConfirmedNewMembers(ArchiverKind kind, ListingLayout layout,
                         const std::vector<ListedMember>& members, std::string_view archiver,
                         std::string_view archive_path, const std::string& listing_path);

// Where a zip archive's directory is read: ReadZipDirectory, or a stand-in
// in tests (nullptr: ReadZipDirectory again).
void SetDirectoryReader(ZipDirectory (*reader)(const std::string& path));

// Whether a zip archive's directory agrees with the members listed name
// for name and is clean (ReadZipDirectory). Where no reader is, true; with
// problem set and false otherwise.
bool DirectoryAgrees(const std::string& archive_path, const std::vector<ListedMember>& members,
                     std::string& problem);

// The zip archive's directory as DirectoryAgrees reads it, and the same
// check on one read already.
ZipDirectory DirectoryOf(const std::string& archive_path);
bool DirectoryAgrees(const ZipDirectory& directory, const std::vector<ListedMember>& members,
                     std::string& problem);
