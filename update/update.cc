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
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

std::uint64_t Load(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of every byte of word that is zero, exactly; no carry goes
// from byte to byte, so the result means the same in either byte order.
std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
}

// Marks the bytes of the 8 at p that equal ch (below 128), a letter in
// either case.
std::uint64_t Matches(const unsigned char* p, unsigned char ch) {
  const bool letter = (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z';
  if (letter) return ZeroBytes((Load(p) | (kEveryByte * 0x20)) ^ (kEveryByte * (ch | 0x20)));
  return ZeroBytes(Load(p) ^ (kEveryByte * ch));
}

// Whether Upper(text) contains "BRE". Upper turns only "b", "r" and "e"
// into "B", "R" and "E", so the letters are matched in either case, eight
// starting points at a time.
bool HoldsBre(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  for (; at + 10 <= size; at += 8) {
    std::uint64_t b = Matches(bytes + at, 'b');
    if (b != 0 && (b & Matches(bytes + at + 1, 'r') & Matches(bytes + at + 2, 'e')) != 0)
      return true;
  }
  if (size >= 10) {
    // The last starting points, in one word that overlaps the ones before.
    at = size - 10;
    return (Matches(bytes + at, 'b') & Matches(bytes + at + 1, 'r') &
            Matches(bytes + at + 2, 'e')) != 0;
  }
  for (; at + 3 <= size; ++at) {
    if ((bytes[at] | 0x20) == 'b' && (bytes[at + 1] | 0x20) == 'r' &&
        (bytes[at + 2] | 0x20) == 'e')
      return true;
  }
  return false;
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
  const std::size_t starts = text.size() - part.size() + 1;
  auto matches_at = [&](std::size_t at) {
    for (std::size_t k = 0; k < part.size(); ++k) {
      if (upper[t[at + k]] != upper[p[k]]) return false;
    }
    return true;
  };
  std::size_t at = 0;
  // A plain first character (every byte that upper-cases to it is itself or
  // its other case) lets eight starting points be passed over at a time.
  if (p[0] < 128) {
    for (; at + 8 <= starts; at += 8) {
      if (Matches(t + at, p[0]) == 0) continue;
      for (std::size_t k = at; k < at + 8; ++k) {
        if (matches_at(k)) return true;
      }
    }
  }
  for (; at < starts; ++at) {
    if (matches_at(at)) return true;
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
    // An archiver would take a name such as "-r.brc" for a switch.
    if (archive_path.starts_with('-')) archive_path = "./" + archive_path;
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
