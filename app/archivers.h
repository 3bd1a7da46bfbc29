// The archivers the program knows: their usual switches, how each is made
// to take names as they are, and how it writes a changed archive.
#pragma once

#include <string>
#include <string_view>

// What the program knows of an archiver: its usual switches, the exit
// status with which it says a deletion found nothing to delete (-1: none),
// how it is made to take names as they are, and how it writes a changed
// archive.
struct KnownArchiver {
  const char* name;
  const char* list_switch;
  const char* delete_switch;
  int nothing_to_delete;
  // Added to a listing so that a "*" or "?" in the archive's name is not
  // expanded to other archives: "" when it never is, nullptr when no switch
  // is known.
  const char* literal_archive;
  // Added to a deletion by name, so that the names are taken as they are,
  // case included.
  const char* literal_members;
  // Whether a deletion writes a new file and renames it over the archive,
  // leaving the old file whole under any other name it has. zip does not:
  // when the archive has a second name it copies the new archive into it.
  bool renames_new_file;
  bool list_file_on_input;  // the names of a list file on standard input (zip -@), else @file
  // Added to a listing so that names come as they are stored, not in the
  // console's code page with look-alikes for what it lacks.
  const char* names_as_stored;
};

// The known archiver of that name (a path, ".exe" and any case allowed),
// or nullptr.
const KnownArchiver* FindKnownArchiver(std::string_view archiver);

// Whether the archiver is of 7-Zip's family, which reads its command line
// as UTF-16 on Windows.
bool IsSevenZip(const KnownArchiver* known);

// Why the archiver cannot be handed the archive's path as it is, or "".
std::string HandedProblem(const std::string& path, bool wide_reader);
