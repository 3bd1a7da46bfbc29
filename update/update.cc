#include "update/update.h"

#include "console/console.h"
#include "fault/fault.h"
#include "screen/screen.h"
#include "system/command.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/listing_scan.h"
#include "system/tempfile.h"
#include "text/text.h"

namespace {

std::string Checked(std::string text, int place) {
  if (text.size() > kMaxString) Fail(kStringTooLong, place);
  return text;
}

// Asks until the answer is not empty; then it is trimmed, so a switch of
// spaces only becomes an empty switch.
std::string AskSwitch(std::string_view prompt) {
  std::string answer;
  while (answer.empty()) answer = PromptLine(prompt, 10);
  return TrimLeft(TrimRight(answer));
}

// The listing file goes away on every way out, and file 1 is free again
// for the next archive.
struct ListingGuard {
  ~ListingGuard() {
    CloseFile();
    RemoveListingFile();
  }
};

// The scan's test: the archive's path comes as the context.
bool ShowsNewMemberOf(std::string_view field, void* archive_path) {
  return ShowsNewMember(field, *static_cast<std::string_view*>(archive_path));
}

}  // namespace

std::string ArchiverOf(std::string_view archive_command) {
  return TrimLeft(BeforeFirst(archive_command, " "));
}

std::string ArchiverPath(std::string_view archive_path) {
  if (archive_path.starts_with('-')) return JoinPath(".", archive_path);
  return std::string(archive_path);
}

std::string ListingCommand(std::string_view archiver, std::string_view list_switch,
                           std::string_view archive_path, std::string_view listing_path) {
  return Checked(std::string(archiver) + " " + std::string(list_switch) + " " +
                     QuoteWord(archive_path) + " > " + QuoteWord(listing_path),
                 401);
}

std::string DeletionCommand(std::string_view archiver, std::string_view delete_switch,
                            std::string_view archive_path) {
  return Checked(std::string(archiver) + " " + std::string(delete_switch) + " " +
                     QuoteWord(archive_path) + " " + QuoteWord("*.BRF"),
                 402);
}

bool ShowsNewMember(std::string_view field, std::string_view archive_path) {
  // Archivers name the archive as they were handed it or by its bare name
  // ("arc/BREAD.BRC" or "BREAD.BRC"); neither is a member. The longer first,
  // as the bare name is a part of it. "\" and "/" count as one, as an
  // archiver on Windows may write either.
  auto fold = [](std::string text) {
    for (char& c : text) c = c == '\\' ? '/' : c;
    return text;
  };
  std::string text = fold(Upper(field));
  const std::string path = fold(Upper(archive_path));
  const std::string name = path.substr(path.rfind('/') + 1);
  for (const std::string& own : {path, name}) {
    if (own.empty()) continue;
    // Blanked with a character that cannot join its neighbours into "BRE".
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + own.size()))
      text.replace(at, own.size(), own.size(), '/');
  }
  return Contains(text, "BRE");
}

bool ListingShowsNewMembers(std::string_view archive_path, int place) {
  // Only fields holding "BRE" can show a new member, so only they are
  // looked at. Trailing spaces end an ordinary listing, as in
  // `while (!AtEndOfFile() && !OnlySpacesLeft())`; they are no reason to fail.
  return ScanFields("BRE", &ShowsNewMemberOf, &archive_path, place);
}

Listing ListArchive(std::string_view archiver, std::string_view list_switch,
                    std::string_view archive_path, CommandRunner& runner) {
  ListingGuard guard;
  const std::string ListingFile = CreateListingFile(403);
  Listing listing;
  listing.status =
      runner.Run(ListingCommand(archiver, list_switch, archive_path, ListingFile), 404);
  OpenInputPath(ListingFile, 405);
  listing.new_members = ListingShowsNewMembers(archive_path, 406);
  return listing;
}

void RemoveOldFiles(std::string_view ArchiveCommand, CommandRunner& runner) {
  ShowTitleBox("Update");
  std::string ArchiveFile;
  std::string archive_path;
  while (ArchiveFile.empty()) {
    std::string name = TrimLeft(TrimRight(Upper(PromptLine("Enter the archive to update: ", 40))));
    if (Contains(name, ".")) name = BeforeFirst(name, ".");
    // The archiver is handed the archive's own path, so that a same-named
    // archive in the current folder is never the one changed.
    archive_path = FindFirstPath(name + ".BRC");
    ArchiveFile = archive_path.substr(archive_path.rfind('/') + 1);
    archive_path = ArchiverPath(archive_path);
  }
  const std::string Archiver = ArchiverOf(ArchiveCommand);
  const std::string DeleteSwitch =
      AskSwitch("Enter the command to Delete files from archive {usually -d}: ");
  const std::string ListSwitch =
      AskSwitch("Enter the command to LIST files in archive {usually -v or -l}: ");
  Beep();
  // The last chance and the confirmation are answered by keys typed once
  // they are asked, never by keys typed ahead.
  DiscardTypeAhead();
  const std::string key =
      PromptLine("Last chance!!!!!  Press {esc} to abort, or anything else to continue. ", kAnyKey);
  if (key == "\x1b") return;

  ShowTitleBox("Updating");
  // The interactive program goes by the listing alone, whatever the
  // archiver's exit status.
  const bool NewFilesFound = ListArchive(Archiver, ListSwitch, archive_path, runner).new_members;

  const std::string deletion = DeletionCommand(Archiver, DeleteSwitch, archive_path);
  if (NewFilesFound) {
    runner.Run(deletion, 407);
    return;
  }
  DiscardTypeAhead();  // typed while the archiver listed
  const std::string answer = PromptLine("Can't find NEW files in archive!  Continue??? {Y/N}: ", 1);
  if (Upper(answer) == "Y") runner.Run(deletion, 408);
}
