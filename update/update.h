// Menu entry 1: removing the previous generation's members ("*.BRF") from
// one of the user's archives with the user's archiver.
#pragma once

#include <string>
#include <string_view>

#include "system/command.h"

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
// members are shown when a field shows one and, where the archiver's
// layout is known (LayoutFor), a member's name is new too.
Listing ListArchive(std::string_view archiver, std::string_view list_switch,
                    std::string_view archive_path, CommandRunner& runner);
