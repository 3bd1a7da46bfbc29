#include "update/update.h"

#include <algorithm>

#include "console/console.h"
#include "fault/fault.h"
#include "fault/places.h"
#include "screen/screen.h"
#include "system/archive_lock.h"
#include "system/command.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/listing_scan.h"
#include "system/shelf.h"
#include "system/spawn.h"
#include "system/tempfile.h"
#include "system/zip_directory.h"
#include "text/text.h"
#include "update/members.h"

namespace {

std::string Checked(std::string text, int place) {
  if (text.size() > kMaxString) Fail(kStringTooLong, place);
  return text;
}

// The archive's path as a command may hold it: one the archiver would get
// changed (a quote dropped, a look-alike for a character) could name
// another archive, so nothing is run for it.
std::string_view Handed(std::string_view archive_path, int place) {
  if (!NameProblem(archive_path).empty()) Fail(kBadFileName, place, archive_path);
  return archive_path;
}

// Asks until the answer is not empty, nor leaves a quote open that the
// archive name's would close; then it is trimmed, so a switch of spaces
// only becomes an empty switch.
std::string AskSwitch(std::string_view prompt) {
  std::string answer;
  while (answer.empty() || LeavesQuoteOpen(answer)) answer = PromptLine(prompt, 10);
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

// Whether text holds want (in capitals) at place at, in any ASCII case.
bool HoldsAt(std::string_view text, std::size_t at, std::string_view want) {
  if (at > text.size() || text.size() - at < want.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    if (c != want[i]) return false;
  }
  return true;
}

// Whether the word of text around place at (bytes between blanks, tabs,
// line ends, commas and quotes; "/" and "\" inside it) ends in ".BRF" in
// any case, as an old member's name does, in any folder.
bool InOldMemberName(std::string_view text, std::size_t at) {
  auto ends_word = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '"';
  };
  std::size_t end = at;
  while (end < text.size() && !ends_word(text[end])) ++end;
  std::size_t first = std::min(at, text.size());
  while (first > 0 && !ends_word(text[first - 1])) --first;
  return end - first >= 4 && HoldsAt(text, end - 4, ".BRF");
}

// Whether some "BRE" of the field, shown there too, lies outside an old
// member's name. The archive's own path can only take such places away, so
// a field without one is done with before anything is copied.
bool MayShowNewMember(std::string_view field, std::string_view shown) {
  for (std::size_t at = 0; at + 3 <= field.size(); ++at) {
    if ((field[at] | 0x20) != 'b') continue;
    if (HoldsAt(field, at, "BRE") && HoldsAt(shown, at, "BRE") && !InOldMemberName(field, at))
      return true;
  }
  return false;
}

// A listing in the console's code page shows a letter it lacks as a
// look-alike ("E" for "\u00CA"): Windows writes redirected output so.
#ifdef _WIN32
constexpr bool kListingsInCodePage = true;
#else
constexpr bool kListingsInCodePage = false;
#endif

// The witness listing's words are not the user's to see: the screen stays
// the interactive program's.
class NoWords : public WordsOut {
 public:
  void Line(std::string_view) override {}
};

ArchiverRunner* witness_runner = nullptr;
ZipDirectory (*directory_reader)(const std::string&) = nullptr;

ArchiverRunner& WitnessRunner() {
  if (witness_runner != nullptr) return *witness_runner;
  static NoWords no_words;
  static SpawnRunner spawning(no_words);
  return spawning;
}

// The program's own 7-Zip table of the archive, into the listing file at
// path (read already); true with its members when it ran well and is
// wholly that table.
bool WitnessMembers(std::string_view archiver, std::string_view archive_path,
                    const std::string& path, std::vector<ListedMember>& members) {
  const ArchiverDone done = WitnessRunner().Run(WitnessListing(archiver, archive_path, path));
  if (done.status != 0 || done.signal != 0) return false;
  ListingLayout layout = ListingLayout::kFields;
  return ReadListingAt(ArchiverKind::k7Zip, path, members, layout, kWitnessListingRead) &&
         layout == ListingLayout::k7zTable;
}

}  // namespace

void SetWitnessRunner(ArchiverRunner* runner) { witness_runner = runner; }

void SetDirectoryReader(ZipDirectory (*reader)(const std::string& path)) {
  directory_reader = reader;
}

ArchiverCall WitnessListing(std::string_view archiver, std::string_view archive_path,
                            const std::string& listing_path) {
  ArchiverCall call;
  call.argv = {std::string(archiver), "l", "-sccUTF-8", "-spd", std::string(archive_path)};
  call.output_path = listing_path;
  return call;
}

ZipDirectory DirectoryOf(const std::string& archive_path) {
  return directory_reader ? directory_reader(archive_path) : ReadZipDirectory(archive_path);
}

bool DirectoryAgrees(const std::string& archive_path, const std::vector<ListedMember>& members,
                     std::string& problem) {
  return DirectoryAgrees(DirectoryOf(archive_path), members, problem);
}

bool DirectoryAgrees(const ZipDirectory& directory, const std::vector<ListedMember>& members,
                     std::string& problem) {
  if (directory.state == ZipDirectoryState::kNone) return true;
  if (directory.state == ZipDirectoryState::kRefused) {
    problem = directory.problem;
    return false;
  }
  std::vector<std::string> listed, stored;
  for (const ListedMember& member : members) listed.push_back(member.name);
  for (const ZipEntry& entry : directory.entries) stored.push_back(entry.name);
  std::sort(listed.begin(), listed.end());
  std::sort(stored.begin(), stored.end());
  if (listed != stored) {
    problem = "zip's listing and the archive's directory name different members";
    return false;
  }
  // The directory knows the sizes the listing does not show.
  std::vector<ListedMember> sized;
  for (const ZipEntry& entry : directory.entries) {
    ListedMember member;
    member.name = entry.name;
    member.empty = entry.size == 0;
    sized.push_back(std::move(member));
  }
  if (AnyCountsAsNew(members, ArchiverKind::kZip) && !AnyCountsAsNew(sized, ArchiverKind::kZip)) {
    problem = "its only new members are empty";
    return false;
  }
  return true;
}

bool ConfirmedNewMembers(ArchiverKind kind, ListingLayout layout,
                         const std::vector<ListedMember>& members, std::string_view archiver,
                         std::string_view archive_path, const std::string& listing_path) {
  if (kind == ArchiverKind::kOther || !AnyCountsAsNew(members, kind) ||
      !TakenBesideOld(kind, members, {}).empty())
    return false;
  if (kind == ArchiverKind::kZip) {
    std::string problem;
    return DirectoryAgrees(std::string(archive_path), members, problem);
  }
  if (layout == ListingLayout::k7zTable && !kListingsInCodePage) return true;
  std::vector<ListedMember> witnessed;
  return WitnessMembers(archiver, archive_path, listing_path, witnessed) &&
         AnyCountsAsNew(witnessed, kind) && TakenBesideOld(kind, witnessed, {}).empty();
}

namespace {

// ConfirmedNewMembers for zip, with the listing held against the archive's
// directory as it is read: no name is kept but the directory's.
bool ZipListingConfirms(std::string_view archive_path, const std::string& listing_path) {
  const ZipDirectory directory = DirectoryOf(std::string(archive_path));
  if (directory.state == ZipDirectoryState::kRefused) return false;
  const bool held = directory.state == ZipDirectoryState::kRead;
  std::vector<std::string_view> stored;
  // The directory knows the sizes the listing does not show.
  bool stored_new = false;
  for (const ZipEntry& entry : directory.entries) {
    stored.push_back(entry.name);
    ListedMember member;
    member.name = entry.name;
    member.empty = entry.size == 0;
    stored_new = stored_new || CountsAsNew(member, ArchiverKind::kZip);
  }
  std::sort(stored.begin(), stored.end());
  const ListingVerdict verdict =
      CheckListingAt(ArchiverKind::kZip, listing_path, kListingRead, held ? &stored : nullptr);
  return verdict.read && verdict.any_new && !verdict.taken_beside_old &&
         (!held || (verdict.names_stored && stored_new));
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
                     QuoteWord(Handed(archive_path, kListingCommand)) + " > " +
                     QuoteWord(listing_path),
                 kListingCommand);
}

std::string DeletionCommand(std::string_view archiver, std::string_view delete_switch,
                            std::string_view archive_path) {
  return Checked(std::string(archiver) + " " + std::string(delete_switch) + " " +
                     QuoteWord(Handed(archive_path, kDeletionCommand)) + " " + QuoteWord("*.BRF"),
                 kDeletionCommand);
}

bool ShowsNewMember(std::string_view field, std::string_view shown,
                    std::string_view archive_path) {
  if (!MayShowNewMember(field, shown)) return false;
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
  const std::string name(AfterLastSlash(path));
  for (const std::string& own : {path, name}) {
    if (own.empty()) continue;
    // Blanked with a character that cannot join its neighbours into "BRE".
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + own.size()))
      text.replace(at, own.size(), own.size(), '/');
  }
  // A "BRE" counts where the listing showed it too (not inside the
  // archive's own path, whatever splits it) and not in an old member's name.
  const std::string upper = Upper(field);
  const std::string seen = Upper(shown);
  for (std::size_t at = text.find("BRE"); at != std::string::npos; at = text.find("BRE", at + 1)) {
    if (seen.compare(at, 3, "BRE") == 0 && !InOldMemberName(upper, at)) return true;
  }
  return false;
}

bool ListingShowsNewMembers(std::string_view archive_path, int place) {
  // Only fields holding "BRE" can show a new member, so only they are
  // looked at. Trailing spaces end an ordinary listing, as in
  // `while (!AtEndOfFile() && !OnlySpacesLeft())`; they are no reason to fail.
  // The archive's own path, as handed and bare, is hidden in the whole
  // listing, so that a comma, tab or line end in it does not split it.
  const std::string_view own[] = {archive_path, AfterLastSlash(archive_path)};
  return ScanFields(
      "BRE", own,
      [archive_path](std::string_view field, std::string_view shown) {
        return ShowsNewMember(field, shown, archive_path);
      },
      place);
}

Listing ListArchive(std::string_view archiver, std::string_view list_switch,
                    std::string_view archive_path, CommandRunner& runner) {
  ListingGuard guard;
  const std::string ListingFile = CreateListingFile(kListingFile);
  Listing listing;
  listing.status =
      runner.Run(ListingCommand(archiver, list_switch, archive_path, ListingFile), kListingRun);
  OpenInputPath(ListingFile, kListingOpen);
  listing.new_members = ListingShowsNewMembers(archive_path, kListingRead);
  // For zip and 7-Zip, whatever switch listed, only a member's name shows
  // the new generation, not a comment or an old member's name that holds
  // "BRE", and only once confirmed. The field rule's "none" stands either
  // way, so this only ever adds the question.
  const ArchiverKind kind = KindOf(archiver);
  if (listing.new_members && kind != ArchiverKind::kOther) {
    CloseFile();
    // A 7-Zip table of names that are no code page's is decided by the
    // listing alone, zip's by the listing and the directory, and so
    // without keeping a listed name.
    const ListingVerdict verdict = kind == ArchiverKind::k7Zip && !kListingsInCodePage
                                       ? CheckListingAt(kind, ListingFile, kListingRead)
                                       : ListingVerdict{};
    if (kind == ArchiverKind::kZip) {
      listing.new_members = ZipListingConfirms(archive_path, ListingFile);
    } else if (verdict.layout == ListingLayout::k7zTable) {
      listing.new_members = verdict.any_new && !verdict.taken_beside_old;
    } else {
      std::vector<ListedMember> members;
      ListingLayout layout = ListingLayout::kFields;
      listing.new_members =
          ReadListingAt(kind, ListingFile, members, layout, kListingRead) &&
          ConfirmedNewMembers(kind, layout, members, archiver, archive_path, ListingFile);
    }
  }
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
  // The lock batch mode takes, from the listing to the end of the deletion;
  // where none can be had (no regular file), the archiver says what it finds.
  ArchiveLock lock;
  if (std::string error; lock.Take(archive_path, error) == LockState::kBusy)
    Fail(kPermissionDenied, kArchiveLock, archive_path);
  // The interactive program goes by the listing alone, whatever the
  // archiver's exit status.
  const bool NewFilesFound = ListArchive(Archiver, ListSwitch, archive_path, runner).new_members;

  const std::string deletion = DeletionCommand(Archiver, DeleteSwitch, archive_path);
  // An archiver that puts a new file in the archive's place (7-Zip) gives
  // it its own mode: the archive's is put back.
  const FileState before = StateOf(archive_path);
  if (NewFilesFound) {
    runner.Run(deletion, kDeletionRun);
    RestoreAttributes(archive_path, before);
    return;
  }
  DiscardTypeAhead();  // typed while the archiver listed
  const std::string answer = PromptLine("Can't find NEW files in archive!  Continue??? {Y/N}: ", 1);
  if (Upper(answer) == "Y") {
    runner.Run(deletion, kConfirmedDeletionRun);
    RestoreAttributes(archive_path, before);
  }
}
