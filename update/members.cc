#include "update/members.h"

#include <algorithm>
#include <cstddef>

#include "system/fields.h"
#include "system/files.h"
#include "system/lines.h"
#include "text/text.h"

namespace {

// Longer than any member name an archiver stores (zip's limit is 65,535
// bytes); a longer line is no line of a known layout.
constexpr std::size_t kLongestLine = 64 * 1024 + 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A number written in full, nothing else.
bool ReadNumber(std::string_view text, unsigned long long& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// text, once prefix is taken off its front; false when it does not start so.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The number up to the first space of text, taken off it.
bool TakeNumber(std::string_view& text, unsigned long long& value) {
  const std::size_t end = text.find(' ');
  if (!ReadNumber(text.substr(0, end), value)) return false;
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return true;
}

// One member as a layout's reader sees it: views into the listing's line
// (or the reader's own copy), valid only while the sink is called.
struct MemberSeen {
  std::string_view name;
  bool folder = false;  // a folder entry whose name may lack its "/"
  bool empty = false;
  bool anti = false;
  unsigned long long size = 0;
  std::string_view time{};
  std::string_view crc{};
};

// Where the members go: most callers keep them, the question of whether
// one is new keeps none.
struct NameSink {
  void (*take)(void* context, const MemberSeen& member) = nullptr;
  void* context = nullptr;
  // False when an old member's name is never looked at: zip's escapes in
  // it need not be taken back.
  bool old_names = true;
  void operator()(const MemberSeen& member) const { take(context, member); }
};

// The code point of digits hex digits at the start of text, if they are
// there and it is no ASCII character (those zip prints as they are).
bool ReadCodePoint(std::string_view text, std::size_t digits, unsigned long& code) {
  if (text.size() < digits) return false;
  code = 0;
  for (char c : text.substr(0, digits)) {
    const int value = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (value < 0) return false;
    code = code * 16 + static_cast<unsigned long>(value);
  }
  return code >= 0x80 && code <= 0x10FFFF;
}

// zip shows a control character in a name as "^" and a letter ("^I" for a
// tab, "^J" for a line end) and a character outside ASCII as "#U" and four
// hex digits, or "#L" and six. Taken back, an escape is never a letter,
// so it can neither make nor hide a "BRE" (a name that really holds "^B"
// loses its "B": one more question, never one less).
std::string ZipStoredName(std::string_view shown) {
  std::string name;
  for (std::size_t at = 0; at < shown.size();) {
    const std::string_view rest = shown.substr(at);
    unsigned long code = 0;
    if (rest.size() >= 2 && rest[0] == '^' && rest[1] >= '@' && rest[1] <= '_') {
      name += static_cast<char>(rest[1] - '@');
      at += 2;
    } else if (rest.starts_with("#U") && ReadCodePoint(rest.substr(2), 4, code)) {
      AppendUtf8(static_cast<char32_t>(code), name);
      at += 6;
    } else if (rest.starts_with("#L") && ReadCodePoint(rest.substr(2), 6, code)) {
      AppendUtf8(static_cast<char32_t>(code), name);
      at += 8;
    } else {
      name += rest[0];
      ++at;
    }
  }
  return name;
}

std::string FolderEntry(std::string_view name) {
  std::string entry(name);
  if (!entry.ends_with('/')) entry += '/';
  return entry;
}

// zip -sf: "Archive contains:", a line "  NAME" for each member (a
// folder's ends in "/"), and last "Total N entries (B bytes)".
class ZipShortList {
 public:
  explicit ZipShortList(const NameSink& sink) : sink_(sink) {}
  bool Line(std::string_view line) {
    if (lines_++ == 0) return line == "Archive contains:";
    if (total_seen_) return false;
    if (line.size() >= 2 && line[0] == ' ' && line[1] == ' ') {
      line.remove_prefix(2);
      ++names_;
      MemberSeen member;
      member.name = line;
      // No escape ends in ".BRF": a name shown so is stored so, and old.
      if (sink_.old_names || !IsOldMember(line)) {
        for (char c : line) {
          if (c == '^' || c == '#') {
            stored_ = ZipStoredName(line);
            member.name = stored_;
            break;
          }
        }
      }
      sink_(member);
      return true;
    }
    unsigned long long bytes = 0;
    total_seen_ = TakePrefix(line, "Total ") && TakeNumber(line, total_) &&
                  TakePrefix(line, " entries (") && TakeNumber(line, bytes) && line == " bytes)";
    return total_seen_;
  }
  bool End() const { return total_seen_ && total_ == names_; }

 private:
  const NameSink& sink_;
  std::string stored_;  // a name with escapes, taken back
  unsigned long long lines_ = 0;
  unsigned long long names_ = 0;
  unsigned long long total_ = 0;
  bool total_seen_ = false;
};

// What both 7-Zip layouts start with: its banner and the archive found,
// free text up to the one "Listing archive: PATH" line, then the archive's
// own properties (its path, its type, a comment, which may span lines and
// hold anything) up to where the members begin.
class SevenZipListing {
 protected:
  // Whether the line still belongs to the text before the members; false
  // when it may be the start of the members (or a second archive, which
  // is no layout of one archive: the caller then fails).
  bool Heading(std::string_view line) {
    if (line.starts_with("Listing archive: ")) {
      if (listed_) failed_ = true;
      listed_ = true;
      return true;
    }
    return !listed_;
  }
  bool listed_ = false;
  bool failed_ = false;
};

// 7z l: a table under a header, between two rules, and a line of totals.
//   2026-12-01 10:00:00 D....            0            0  BREVANTA
// The columns are fixed; the name is the rest of the line from column 54.
class SevenZipTable : SevenZipListing {
 public:
  explicit SevenZipTable(const NameSink& sink) : sink_(sink) {}
  bool Line(std::string_view line) {
    switch (part_) {
      case Part::kHeading:
        if (Heading(line)) return !failed_;
        if (line == kRule && previous_header_) {
          part_ = Part::kRows;
          return true;
        }
        previous_header_ = line == kHeader;
        return true;
      case Part::kRows:
        if (line == kRule) {
          part_ = Part::kTotals;
          return true;
        }
        return Row(line);
      case Part::kTotals:
        part_ = Part::kAfter;
        return Totals(line);
      case Part::kAfter:
        return line.empty();
    }
    return false;
  }
  bool End() const { return part_ == Part::kAfter; }

 private:
  static constexpr std::string_view kHeader =
      "   Date      Time    Attr         Size   Compressed  Name";
  static constexpr std::string_view kRule =
      "------------------- ----- ------------ ------------  ------------------------";
  static constexpr std::size_t kNameColumn = 53;
  enum class Part { kHeading, kRows, kTotals, kAfter };

  static bool Blank(std::string_view text) { return text.find_first_not_of(' ') == text.npos; }

  // "2026-12-01 10:00:00", or blank when the archive keeps no time.
  static bool DateTime(std::string_view text) {
    constexpr std::string_view kShape = "0000-00-00 00:00:00";
    bool shaped = true;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
      shaped &= kShape[i] == '0' ? IsDigit(text[i]) : text[i] == kShape[i];
    }
    return shaped || Blank(text);
  }

  // A number right-aligned in its column, or nothing (0).
  static bool Count(std::string_view text, unsigned long long& value) {
    value = 0;
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (text.size() - at > 19) return false;
    for (; at < text.size(); ++at) {
      const unsigned digit = static_cast<unsigned char>(text[at]) - unsigned{'0'};
      if (digit > 9) return false;
      value = value * 10 + digit;
    }
    return true;
  }

  // The columns before the name: time, attributes, size and packed size.
  static bool Columns(std::string_view line, std::string_view attributes,
                      unsigned long long& size, unsigned long long& packed) {
    return line.size() > kNameColumn && DateTime(line.substr(0, 19)) && line[19] == ' ' &&
           (attributes.data() == line.data() + 20 || line.substr(20, 5) == attributes) &&
           line[25] == ' ' && Count(line.substr(26, 12), size) && line[38] == ' ' &&
           Count(line.substr(39, 12), packed) && line[51] == ' ' && line[52] == ' ';
  }

  bool Row(std::string_view line) {
    if (line.size() <= kNameColumn) return false;
    std::string_view attributes = line.substr(20, 5);
    constexpr std::string_view kFlags = "DRHSA";
    for (std::size_t i = 0; i < kFlags.size(); ++i) {
      if (attributes[i] != '.' && attributes[i] != kFlags[i]) return false;
    }
    unsigned long long size = 0;
    unsigned long long packed = 0;
    if (!Columns(line, attributes, size, packed)) return false;
    // A sum that wraps round could be made to agree with any total.
    if (size > ~0ULL - size_ || packed > ~0ULL - packed_) return false;
    size_ += size;
    packed_ += packed;
    MemberSeen member;
    member.name = line.substr(kNameColumn);
    member.size = size;
    member.time = line.substr(0, 19);
    if (attributes[0] == 'D') {
      ++folders_;
      member.folder = true;
    } else {
      ++files_;
      member.empty = size == 0;
    }
    sink_(member);
    return true;
  }

  // "N files", or "N files, M folders", in the name's column, after the
  // sums of the sizes: a row more or less (a name with a line end in it,
  // printed raw) does not add up.
  bool Totals(std::string_view line) const {
    unsigned long long size = 0;
    unsigned long long packed = 0;
    if (!Columns(line, "     ", size, packed) || size != size_ || packed != packed_) return false;
    std::string_view said = line.substr(kNameColumn);
    unsigned long long files = 0;
    unsigned long long folders = 0;
    if (!TakeNumber(said, files) || !TakePrefix(said, " files")) return false;
    if (!said.empty() &&
        !(TakePrefix(said, ", ") && TakeNumber(said, folders) && said == " folders")) {
      return false;
    }
    return files == files_ && folders == folders_;
  }

  const NameSink& sink_;
  Part part_ = Part::kHeading;
  bool previous_header_ = false;
  unsigned long long files_ = 0;
  unsigned long long folders_ = 0;
  unsigned long long size_ = 0;
  unsigned long long packed_ = 0;
};

// 7z l -slt: after a rule of ten dashes, one block of "Key = value" lines
// for each member, blocks apart by an empty line, each led by its path. A
// folder says "Folder = +" or has attributes starting with "D".
class SevenZipTechnical : SevenZipListing {
 public:
  explicit SevenZipTechnical(const NameSink& sink) : sink_(sink) {}
  bool Line(std::string_view line) {
    if (!members_) {
      if (Heading(line)) return !failed_;
      members_ = line == "----------";
      return true;
    }
    if (line.empty()) {
      Flush();
      return true;
    }
    const std::size_t equals = line.find(" = ");
    if (equals == line.npos || !Key(line.substr(0, equals))) return false;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 3);
    if (!in_block_) {
      if (key != "Path") return false;
      in_block_ = true;
      folder_ = false;
      member_ = ListedMember{};
      member_.name = value;
      return true;
    }
    if (key == "Path") return false;  // a second path in one block
    if ((key == "Folder" && value == "+") || (key == "Attributes" && value.starts_with('D'))) {
      folder_ = true;
    }
    if (key == "Size") {
      member_.empty = value == "0";
      if (!ReadNumber(value, member_.size)) member_.size = 0;
    }
    if (key == "CRC") member_.crc = value;
    if (key == "Anti" && value == "+") member_.anti = true;
    return true;
  }
  // Every block ends with an empty line: a listing cut short in its last
  // block, its last name perhaps cut too, is no listing of the archive.
  bool End() const { return members_ && !in_block_; }

 private:
  // "Packed Size", "CRC", "Host OS": letters, digits and single spaces.
  static bool Key(std::string_view key) {
    if (key.empty() || key.front() == ' ' || key.back() == ' ') return false;
    for (char c : key) {
      const char upper = FoldCase(c);
      if (!((upper >= 'A' && upper <= 'Z') || IsDigit(c) || c == ' ')) return false;
    }
    return true;
  }

  void Flush() {
    if (!in_block_) return;
    in_block_ = false;
    MemberSeen member;
    member.name = member_.name;
    member.folder = folder_;
    member.empty = member_.empty;
    member.anti = member_.anti;
    member.size = member_.size;
    member.crc = member_.crc;
    sink_(member);
    member_ = ListedMember{};
  }

  const NameSink& sink_;
  bool members_ = false;
  bool in_block_ = false;
  bool folder_ = false;
  ListedMember member_;
};

// One reader for every layout: lines in, names out to the sink, false once
// a line shows that the text is not in the layout.
class MemberReader {
 public:
  MemberReader(ListingLayout layout, const NameSink& sink)
      : layout_(layout), zip_(sink), table_(sink), technical_(sink) {}
  bool Line(std::string_view line) {
    // Archivers on Windows end their lines with a carriage return too.
    if (line.ends_with('\r')) line.remove_suffix(1);
    switch (layout_) {
      case ListingLayout::kZipShortList:
        return zip_.Line(line);
      case ListingLayout::k7zTable:
        return table_.Line(line);
      case ListingLayout::k7zTechnical:
        return technical_.Line(line);
      case ListingLayout::kFields:
        break;
    }
    return false;
  }
  bool End() const {
    switch (layout_) {
      case ListingLayout::kZipShortList:
        return zip_.End();
      case ListingLayout::k7zTable:
        return table_.End();
      case ListingLayout::k7zTechnical:
        return technical_.End();
      case ListingLayout::kFields:
        break;
    }
    return false;
  }

 private:
  ListingLayout layout_;
  ZipShortList zip_;
  SevenZipTable table_;
  SevenZipTechnical technical_;
};

bool TakeLine(void* context, std::string_view line) {
  return static_cast<MemberReader*>(context)->Line(line);
}

// A listing's last line ends with a line feed, as every archiver writes
// it; without one it may have been cut short.
bool ReadText(ListingLayout layout, std::string_view text, const NameSink& sink) {
  MemberReader reader(layout, sink);
  return ReadLinesOf(text, {TakeLine, &reader}, std::string_view::npos) && reader.End();
}

bool ReadOpen(ListingLayout layout, const NameSink& sink, int place) {
  MemberReader reader(layout, sink);
  return ReadLines({TakeLine, &reader}, kLongestLine, place) && reader.End();
}

bool ReadFile(ListingLayout layout, const std::string& path, const NameSink& sink, int place) {
  OpenInputPath(path, place);
  const bool read = ReadOpen(layout, sink, place);
  CloseFile();
  return read;
}

// The layouts of the kind's listings, in the order they are tried.
std::vector<ListingLayout> LayoutsOf(ArchiverKind kind) {
  if (kind == ArchiverKind::kZip) return {ListingLayout::kZipShortList};
  if (kind == ArchiverKind::k7Zip) return {ListingLayout::k7zTable, ListingLayout::k7zTechnical};
  return {};
}

std::string NameOf(const MemberSeen& member) {
  return member.folder ? FolderEntry(member.name) : std::string(member.name);
}

void KeepName(void* context, const MemberSeen& member) {
  static_cast<std::vector<std::string>*>(context)->push_back(NameOf(member));
}

void KeepMember(void* context, const MemberSeen& member) {
  ListedMember kept;
  kept.name = NameOf(member);
  kept.empty = member.empty;
  kept.anti = member.anti;
  kept.size = member.size;
  kept.time = member.time;
  kept.crc = member.crc;
  static_cast<std::vector<ListedMember>*>(context)->push_back(std::move(kept));
}

}  // namespace

std::string_view ArchiverName(std::string_view archiver) {
  std::string_view name = AfterLastSlash(archiver);
  if (EndsInIgnoringCase(name, ".exe")) name.remove_suffix(4);
  return name;
}

ListingLayout LayoutFor(std::string_view archiver, std::string_view list_switch) {
  const std::string_view name = ArchiverName(archiver);
  const std::vector<std::string> words = SwitchWords(list_switch);
  if (SameIgnoringCase(name, "zip")) {
    // zip's options are case-sensitive.
    if (words.size() == 1 && (words[0] == "-sf" || words[0] == "--show-files")) {
      return ListingLayout::kZipShortList;
    }
    return ListingLayout::kFields;
  }
  // 7-Zip's commands and switches are not.
  bool seven_zip = false;
  for (std::string_view known : {"7z", "7za", "7zz", "7zr"}) seven_zip |= SameIgnoringCase(name, known);
  if (!seven_zip || words.empty() || !SameIgnoringCase(words[0], "l")) return ListingLayout::kFields;
  if (words.size() == 1) return ListingLayout::k7zTable;
  if (words.size() == 2 && SameIgnoringCase(words[1], "-slt")) return ListingLayout::k7zTechnical;
  return ListingLayout::kFields;
}

ArchiverKind KindOf(std::string_view archiver) {
  const std::string_view name = ArchiverName(archiver);
  if (SameIgnoringCase(name, "zip")) return ArchiverKind::kZip;
  for (std::string_view known : {"7z", "7za", "7zz", "7zr"}) {
    if (SameIgnoringCase(name, known)) return ArchiverKind::k7Zip;
  }
  return ArchiverKind::kOther;
}

namespace {

// The part of a name after its last "/" or "\".
std::string_view OwnName(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] != '/' && name[start - 1] != '\\') --start;
  return name.substr(start);
}

// Setting bit 5 folds an ASCII capital to its small letter, and takes no
// other byte to a small b, r, e or f: a test of case without a table.
bool Is(char c, char small) { return (static_cast<unsigned char>(c) | 0x20) == small; }

bool EndsAsOld(std::string_view own) {
  const std::size_t n = own.size();
  return n >= 4 && own[n - 4] == '.' && Is(own[n - 3], 'b') && Is(own[n - 2], 'r') &&
         Is(own[n - 1], 'f');
}

}  // namespace

// ".BRF" holds no "/" or "\\": a name ending so has an own name ending so.
bool IsOldMember(std::string_view name) { return EndsAsOld(name); }

bool IsNewMember(std::string_view name) {
  if (EndsAsOld(name)) return false;
  const std::string_view own = OwnName(name);
  for (std::size_t at = 0; at + 3 <= own.size(); ++at) {
    if (Is(own[at], 'b') && Is(own[at + 1], 'r') && Is(own[at + 2], 'e')) return true;
  }
  return false;
}

bool ReadMemberNames(ListingLayout layout, std::string_view text, std::vector<std::string>& names) {
  names.clear();
  if (ReadText(layout, text, {KeepName, &names})) return true;
  names.clear();
  return false;
}

bool ReadMemberNamesAt(ListingLayout layout, const std::string& path,
                       std::vector<std::string>& names, int place) {
  names.clear();
  if (ReadFile(layout, path, {KeepName, &names}, place)) return true;
  names.clear();
  return false;
}

bool ReadListingAt(ArchiverKind kind, const std::string& path, std::vector<ListedMember>& members,
                   ListingLayout& layout, int place) {
  for (ListingLayout each : LayoutsOf(kind)) {
    members.clear();
    if (ReadFile(each, path, {KeepMember, &members}, place)) {
      layout = each;
      return true;
    }
  }
  members.clear();
  layout = ListingLayout::kFields;
  return false;
}

namespace {

bool NameCountsAsNew(std::string_view name, bool empty, bool anti, ArchiverKind kind) {
  if (empty || anti || !IsNewMember(name)) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  if (kind == ArchiverKind::k7Zip && (name.find_first_of("?_") != std::string_view::npos ||
                                      name.find("\xEF\xBF\xBD") != std::string_view::npos)) {
    return false;
  }
  return true;
}

}  // namespace

bool CountsAsNew(const ListedMember& member, ArchiverKind kind) {
  return NameCountsAsNew(member.name, member.empty, member.anti, kind);
}

bool AnyCountsAsNew(const std::vector<ListedMember>& members, ArchiverKind kind) {
  return std::any_of(members.begin(), members.end(),
                     [kind](const ListedMember& member) { return CountsAsNew(member, kind); });
}

namespace {

// Whether some part of a path (between "/" or "\"), its last included,
// matches *.BRF in any case: what 7-Zip's pattern takes, with all below.
bool SomePartIsOld(std::string_view name) {
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (IsOldMember(name.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// Whether the pattern "*.BRF" takes the member, old or not.
bool TakenByPattern(ArchiverKind kind, std::string_view name) {
  return kind == ArchiverKind::k7Zip ? SomePartIsOld(name) : EndsInIgnoringCase(name, ".BRF");
}

struct Verdict {
  ArchiverKind kind;
  const std::vector<std::string_view>* stored;
  std::vector<bool> matched{};
  std::size_t matches = 0;
  bool unmatched = false;
  bool any_new = false;
  bool taken_beside_old = false;
};

// Pairs a listed name with a stored one not paired yet.
void Match(Verdict& verdict, std::string_view name) {
  const std::vector<std::string_view>& stored = *verdict.stored;
  for (auto at = std::lower_bound(stored.begin(), stored.end(), name);
       at != stored.end() && *at == name; ++at) {
    const auto index = static_cast<std::size_t>(at - stored.begin());
    if (!verdict.matched[index]) {
      verdict.matched[index] = true;
      ++verdict.matches;
      return;
    }
  }
  verdict.unmatched = true;
}

void NoteVerdict(void* context, const MemberSeen& member) {
  Verdict& verdict = *static_cast<Verdict*>(context);
  // Only a folder entry's name is built: it gains its "/".
  std::string folder;
  const std::string_view name = member.folder ? (folder = NameOf(member)) : member.name;
  verdict.any_new =
      verdict.any_new || NameCountsAsNew(name, member.empty, member.anti, verdict.kind);
  verdict.taken_beside_old =
      verdict.taken_beside_old || (!IsOldMember(name) && TakenByPattern(verdict.kind, name));
  if (verdict.stored != nullptr) Match(verdict, name);
}

}  // namespace

ListingVerdict CheckListingAt(ArchiverKind kind, const std::string& path, int place,
                              const std::vector<std::string_view>* stored) {
  ListingVerdict verdict;
  for (ListingLayout each : LayoutsOf(kind)) {
    Verdict seen{kind, stored};
    if (stored != nullptr) seen.matched.assign(stored->size(), false);
    if (ReadFile(each, path, {NoteVerdict, &seen}, place)) {
      verdict.read = true;
      verdict.layout = each;
      verdict.any_new = seen.any_new;
      verdict.taken_beside_old = seen.taken_beside_old;
      verdict.names_stored = stored != nullptr && !seen.unmatched && seen.matches == stored->size();
      return verdict;
    }
  }
  return verdict;
}

std::string TakenBesideOld(ArchiverKind kind, const std::vector<ListedMember>& members,
                           const std::vector<std::string>& by_name) {
  std::vector<std::string_view> named(by_name.begin(), by_name.end());
  std::sort(named.begin(), named.end());
  auto is_named = [&named](std::string_view name) {
    return std::binary_search(named.begin(), named.end(), name);
  };
  for (const ListedMember& member : members) {
    const std::string_view name = member.name;
    if (IsOldMember(name)) continue;
    bool taken = false;
    if (by_name.empty()) {
      taken = TakenByPattern(kind, name);
    } else {
      taken = is_named(name);
      // 7-Zip takes a named member's folder, everything below it.
      for (std::size_t at = name.find_first_of("/\\"); kind == ArchiverKind::k7Zip && !taken &&
                                                        at != std::string_view::npos;
           at = name.find_first_of("/\\", at + 1)) {
        taken = is_named(name.substr(0, at));
      }
    }
    if (taken) return member.name;
  }
  return "";
}
