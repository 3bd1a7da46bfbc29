#include "update/update.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "app/settings.h"
#include "console/console.h"
#include "screen/screen.h"
#include "system/command.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/tempfile.h"
#include "text/text.h"

namespace {

std::string Checked(std::string text, int place) {
  if (text.size() > kMaxString) Fail(15, place);
  return text;
}

// Asks until the answer is not empty; then it is trimmed, so a switch of
// spaces only becomes an empty switch.
std::string AskSwitch(std::string_view prompt) {
  std::string answer;
  while (answer.empty()) answer = PromptLine(prompt, 10);
  return TrimLeft(TrimRight(answer));
}

// The listing file goes away on every way out of the update.
struct ListingGuard {
  ~ListingGuard() { RemoveListingFile(); }
};

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether the 8 bytes at p hold a "B" or a "b". Exact, whatever the byte
// order: or-ing in 0x20 makes exactly those two bytes 0x62.
bool MayHoldB(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  std::uint64_t x = (word | (kEveryByte * 0x20)) ^ (kEveryByte * 'b');
  return ((x - kEveryByte) & ~x & kHighBits) != 0;
}

// Whether Upper(text) contains "BRE". Upper turns only "b", "r" and "e"
// into "B", "R" and "E", so the letters are matched in either case.
bool HoldsBre(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  if (size < 3) return false;
  std::size_t at = 0;
  for (;;) {
    while (size - at >= 8 && !MayHoldB(bytes + at)) at += 8;
    const std::size_t stop = std::min(at + 8, size - 2);
    for (; at < stop; ++at) {
      if ((bytes[at] | 0x20) == 'b' && (bytes[at + 1] | 0x20) == 'r' &&
          (bytes[at + 2] | 0x20) == 'e')
        return true;
    }
    if (at >= size - 2) return false;
  }
}

// Upper of every byte, taken from Upper itself.
const std::array<unsigned char, 256>& UpperTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
      t[c] = static_cast<unsigned char>(Upper(std::string(1, static_cast<char>(c)))[0]);
    return t;
  }();
  return table;
}

// Contains(Upper(text), Upper(part)) for a non-empty part, without copies.
bool HoldsUpper(std::string_view text, std::string_view part) {
  if (part.empty() || part.size() > text.size()) return false;
  const auto& upper = UpperTable();
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = reinterpret_cast<const unsigned char*>(part.data());
  const unsigned char first = upper[p[0]];
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (upper[t[at]] != first) continue;
    std::size_t k = 1;
    while (k < part.size() && upper[t[at + k]] == upper[p[k]]) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

}  // namespace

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
  // Blanking the archive's name only ever removes matches, so the common
  // fields, without "BRE" or without the name, are settled without copies.
  if (!HoldsBre(field)) return false;
  if (!HoldsUpper(field, archive_path)) return true;
  std::string text = Upper(field);
  const std::string own = Upper(archive_path);
  if (!own.empty()) {
    // Blanked with a character that cannot join its neighbours into "BRE".
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + own.size()))
      text.replace(at, own.size(), own.size(), '/');
  }
  return Contains(text, "BRE");
}

void RemoveOldFiles() {
  ShowTitleBox("Update");
  std::string ArchiveFile;
  std::string archive_path;
  while (ArchiveFile.empty()) {
    std::string name = TrimLeft(TrimRight(Upper(PromptLine("Enter the archive to update: ", 40))));
    if (Contains(name, ".")) name = BeforeFirst(name, ".");
    ArchiveFile = FindFirstFile(name + ".BRC");
    // The archiver is handed the archive's own path, so that a same-named
    // archive in the current folder is never the one changed.
    archive_path = FindFirstPath(name + ".BRC");
    if (archive_path.empty()) ArchiveFile.clear();
  }
  const std::string Archiver = TrimLeft(BeforeFirst(ArchiveCommand, " "));
  const std::string DeleteSwitch =
      AskSwitch("Enter the command to Delete files from archive {usually -d}: ");
  const std::string ListSwitch =
      AskSwitch("Enter the command to LIST files in archive {usually -v or -l}: ");
  Beep();
  const std::string key =
      PromptLine("Last chance!!!!!  Press {esc} to abort, or anything else to continue. ", kAnyKey);
  if (key == "\x1b") return;

  ShowTitleBox("Updating");
  ListingGuard guard;
  const std::string ListingFile = CreateListingFile(403);
  RunCommand(ListingCommand(Archiver, ListSwitch, archive_path, ListingFile), 404);
  bool NewFilesFound = false;
  OpenInputPath(ListingFile, 405);
  // Trailing spaces end an ordinary listing; they are no reason to fail.
  while (!AtEndOfFile() && !OnlySpacesLeft()) {
    if (ShowsNewMember(ReadField(406), archive_path)) NewFilesFound = true;
  }
  CloseFile();
  RemoveListingFile();

  const std::string deletion = DeletionCommand(Archiver, DeleteSwitch, archive_path);
  if (NewFilesFound) {
    RunCommand(deletion, 407);
    return;
  }
  const std::string answer = PromptLine("Can't find NEW files in archive!  Continue??? {Y/N}: ", 1);
  if (Upper(answer) == "Y") RunCommand(deletion, 408);
}
