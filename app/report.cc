/*
 * Turns archive results into report text, tab-separated or JSON, reads the tab-separated form
 * back, and draws the progress line on standard error. On the way out a name becomes UTF-8 first
 * and is escaped second; ReadReport undoes this in reverse, with Unescaped before NameFromUtf8.
 * OutcomeWord supplies the words for both writing and recognizing a line, so a changed word makes
 * older reports unreadable. The summaries need just a Tally and the number of archives named, and
 * take the difference as not started. Progress keeps the width of the line now on the terminal
 * under a mutex, so that words from other threads can blank it first.
 */
#include "app/report.h"

#include <cstdio>

#include "system/files.h"
#include "system/spawn.h"

namespace {

// Counted in bytes, not columns. The cuts below subtract from it in unsigned arithmetic, so a
// counter and its three dots must fit within it.
constexpr std::size_t kProgressWidth = 79;

}  // namespace

const char* OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDeleted: return "deleted";
    case Outcome::kWouldDelete: return "would-delete";
    case Outcome::kSkipped: return "skipped";
    case Outcome::kFailed: return "failed";
    case Outcome::kInterrupted: return "interrupted";
    case Outcome::kRestored: return "restored";
  }
  // Reached by a value outside the enumeration. With no default label in the switch, a compiler
  // can still warn when a new outcome has no word.
  return "failed";
}

namespace {

// On Windows "\" separates folders and no name holds a control character:
// a backslash is written as it is and always read so.
bool BackslashKept() { return kFolderSeparator == '\\'; }

}  // namespace

std::string Escaped(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    // Unsigned, because a plain char may be negative: a UTF-8 byte such as 0xc3 would then pass
    // for a control byte below 0x20.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += BackslashKept() ? "\\" : "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          // Two lower-case digits, high half first: 0x1b gives kHex[1] and kHex[11], so \x1b.
          // Unescaped accepts no upper-case digits.
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string ReportLine(const ArchiveResult& result) {
  // The separating tabs and the line feed are added outside Escaped, so a raw tab or line feed in
  // the line is a separator and not part of a name.
  return Escaped(Utf8FromName(result.path)) + "\t" + OutcomeWord(result.outcome) + "\t" +
         Escaped(Utf8FromName(result.detail)) + "\n";
}

// An interrupted archive counts as started too, since the sum runs over all outcomes.
std::size_t Tally::Started() const {
  std::size_t started = 0;
  for (std::size_t count : counts_) started += count;
  return started;
}

std::string SummaryLine(const Tally& tally, std::size_t archives_named) {
  auto count = [&tally](Outcome outcome) {
    return std::to_string(tally.Count(outcome)) + " " + OutcomeWord(outcome);
  };
  std::string line = "\tsummary\t" + std::to_string(archives_named) +
                     (archives_named == 1 ? " archive: " : " archives: ") +
                     count(Outcome::kDeleted) + ", " + count(Outcome::kWouldDelete) + ", " +
                     count(Outcome::kSkipped) + ", " + count(Outcome::kFailed);
  const std::size_t started = tally.Started();
  // The two extra counts appear when the run ended early. With 5 archives named, one deleted and
  // one interrupted, started is 2 and the line ends in "1 interrupted, 3 not started".
  if (tally.Count(Outcome::kInterrupted) != 0 || started < archives_named) {
    line += ", " + count(Outcome::kInterrupted) + ", " +
            std::to_string(archives_named - started) + " not started";
  }
  return line + "\n";
}

std::string ProgressLine(std::size_t index, std::size_t total, const std::string& path) {
  const std::string counter = "[" + std::to_string(index) + "/" + std::to_string(total) + "] ";
  std::string name = Escaped(Utf8FromName(path));
  if (counter.size() + name.size() > kProgressWidth) {
    // Three bytes go to the dots. For "[3/10] " (7 bytes) and a name of 109 bytes, room is 79 - 7
    // - 3 = 69, so the cut starts at byte 40 and keeps the end of the path, where the file name
    // is.
    const std::size_t room = kProgressWidth - counter.size() - 3;
    std::size_t from = name.size() - room;
    // Not in the middle of a UTF-8 character.
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xc0) == 0x80) ++from;
    name = "..." + name.substr(from);
  }
  return counter + name;
}

std::string ProgressLine(std::size_t index, std::size_t total, const std::string& path,
                         const Tally& tally, long long seconds_left) {
  // With nothing finished there are no counts to show, and a time left would be ignored.
  if (tally.Started() == 0) return ProgressLine(index, total, path);
  std::string counts = "[" + std::to_string(index) + "/" + std::to_string(total) + "] ";
  for (Outcome outcome : {Outcome::kDeleted, Outcome::kWouldDelete, Outcome::kSkipped,
                          Outcome::kFailed, Outcome::kRestored}) {
    // The outcomes this run can have: would-delete only in a dry run.
    const std::size_t count = tally.Count(outcome);
    // Skipped and failed are shown even at zero; the others appear once they have happened.
    if (count == 0 && outcome != Outcome::kSkipped && outcome != Outcome::kFailed) continue;
    counts += std::to_string(count) + " " + OutcomeWord(outcome) + " ";
  }
  // Drops the space after the last word. There is one to drop, as skipped and failed are appended
  // in any case.
  counts.pop_back();
  if (seconds_left >= 0) {
    // Minutes are rounded up: 121 seconds give (121 + 59) / 60 = 3, and 60 seconds give 1.
    counts += seconds_left < 60
                  ? ", " + std::to_string(seconds_left) + " s left"
                  : ", " + std::to_string((seconds_left + 59) / 60) + " min left";
  }
  counts += ": ";
  // The path keeps what room is left, cut at the front.
  const std::string shown = ProgressLine(0, 0, path);
  // Borrows the shorter form for its conversion, escaping and first cut, then strips its "[0/0] ".
  // The first "] " found is the counter's, even if the path holds one too.
  std::string name = shown.substr(shown.find("] ") + 2);
  if (counts.size() + name.size() > kProgressWidth) {
    // Leaves at least one byte of path after the dots and keeps room from wrapping around: 75
    // bytes of counts give room 1, while 76 or more are shown without a path.
    if (counts.size() + 4 > kProgressWidth) return counts.substr(0, kProgressWidth);
    const std::size_t room = kProgressWidth - counts.size() - 3;
    std::size_t from = name.size() - room;
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xc0) == 0x80) ++from;
    name = "..." + name.substr(from);
  }
  return counts + name;
}

// An unknown size on either side counts as nothing saved, so that -1 never enters the sum. An
// archive that grew gives a negative figure.
long long BytesSaved(const ArchiveResult& result) {
  if (result.bytes_before < 0 || result.bytes_after < 0) return 0;
  return result.bytes_before - result.bytes_after;
}

std::string JsonString(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  auto escape = [&out](unsigned code) {
    out += "\\u";
    // Four hex digits, highest first: shifts 12, 8, 4 and 0 turn 0xdcff into dcff.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7f) {
        escape(c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A whole UTF-8 character, shortest form, no surrogate, as it is.
    std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    // A first byte above 0xf4 would start a code past U+10FFFF, and a character cut off by the end
    // of the text is incomplete. Length 0 marks both as no UTF-8, as it does for a stray
    // continuation byte or 0xc0 and 0xc1.
    if (c > 0xf4 || i + length > text.size()) length = 0;
    // The payload bits of the first byte; each continuation byte then adds six. For length 0 the
    // value goes unused.
    unsigned code = length == 2 ? c & 0x1f : length == 3 ? c & 0x0f : c & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) {
        length = 0;
        break;
      }
      code = (code << 6) | (next & 0x3f);
    }
    // The ranges refuse what has the right shape but is not valid: e0 80 80 decodes to 0, below
    // 0x800 and so overlong, and ed a0 80 decodes to 0xd800, a surrogate.
    const bool whole = (length == 2) || (length == 3 && code >= 0x800 && (code < 0xd800 || code > 0xdfff)) ||
                       (length == 4 && code >= 0x10000 && code <= 0x10ffff);
    if (!whole) {
      // Just this one byte is consumed, and decoding starts afresh at the next. A broken
      // three-byte sequence thus yields one escape per bad byte, and a good character right after
      // it is still found.
      escape(0xdc00 + c);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out + "\"";
}

namespace {

std::string JsonNumber(long long value) { return value < 0 ? "null" : std::to_string(value); }

}  // namespace

std::string JsonLine(const ArchiveResult& result) {
  // The outcome word goes between quotes without JsonString, as none of the words holds a
  // character that JSON escapes.
  return "{\"path\":" + JsonString(Utf8FromName(result.path)) + ",\"outcome\":\"" +
         OutcomeWord(result.outcome) + "\",\"detail\":" + JsonString(Utf8FromName(result.detail)) +
         ",\"members_before\":" + JsonNumber(result.members_before) +
         ",\"members_after\":" + JsonNumber(result.members_after) +
         ",\"bytes_before\":" + JsonNumber(result.bytes_before) +
         ",\"bytes_after\":" + JsonNumber(result.bytes_after) + "}\n";
}

// Unlike the tab-separated summary, it gives interrupted, restored and not_started in each case,
// so the object has the same keys after any run.
std::string JsonSummary(const Tally& tally, std::size_t archives_named, long long bytes_saved) {
  std::string line = "{\"summary\":true,\"archives\":" + std::to_string(archives_named);
  for (Outcome outcome : {Outcome::kDeleted, Outcome::kWouldDelete, Outcome::kSkipped,
                          Outcome::kFailed, Outcome::kInterrupted, Outcome::kRestored}) {
    std::string key = OutcomeWord(outcome);
    for (char& c : key) c = c == '-' ? '_' : c;  // a name for jq's .would_delete
    line += ",\"" + key + "\":" + std::to_string(tally.Count(outcome));
  }
  const std::size_t started = tally.Started();
  // The comparison comes first because the subtraction is unsigned: more started than named gives
  // 0, not a huge number.
  line += ",\"not_started\":" + std::to_string(archives_named > started ? archives_named - started : 0);
  return line + ",\"bytes_saved\":" + std::to_string(bytes_saved) + "}\n";
}

// On false, text holds what was decoded up to the bad place and is not to be used.
bool Unescaped(std::string_view field, std::string& text) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  text.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c < 0x20 || c == 0x7f) return false;  // Escaped never leaves one
    if (c != '\\' || BackslashKept()) {
      text += field[i];
      continue;
    }
    // Steps onto the letter after the backslash; a backslash at the very end has none.
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\': text += '\\'; break;
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 'x': {
        // Here i stands on the x, and both digits must lie within the field.
        if (i + 2 >= field.size()) return false;
        const int high = hex(field[i + 1]), low = hex(field[i + 2]);
        const int byte = high * 16 + low;
        // Accepts just the bytes Escaped writes in this form, so a name has one spelling: \x41 is
        // refused since "A" is written plainly, and \x09 since a tab is written \t.
        if (high < 0 || low < 0 || (byte >= 0x20 && byte != 0x7f) || byte == '\t' ||
            byte == '\n' || byte == '\r')
          return false;
        text += static_cast<char>(byte);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool ReadReport(std::FILE* file, bool only_failed,
                const std::function<void(std::string& path)>& each, std::string& error) {
  std::string line, path;
  std::size_t number = 0;
  // Handles one complete line; false ends the reading with error set. Blank lines are counted as
  // well, so the number in a message matches the file.
  auto take = [&]() {
    ++number;
    // Takes off the CR of a CR LF line end. A carriage return within a name is no concern here,
    // since Escaped writes it as two printable characters where the backslash is an escape.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return true;
    const std::size_t tab = line.find('\t');
    const std::size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (second == std::string::npos) {
      error = "line " + std::to_string(number) + " is no report line";
      return false;
    }
    const std::string outcome = line.substr(tab + 1, second - tab - 1);
    // An empty first field marks the summary, so an archive whose path is "summary" is not
    // mistaken for it.
    if (tab == 0 && outcome == "summary") return true;
    bool known = false;
    for (Outcome o : {Outcome::kDeleted, Outcome::kWouldDelete, Outcome::kSkipped, Outcome::kFailed,
                      Outcome::kInterrupted, Outcome::kRestored})
      known = known || outcome == OutcomeWord(o);
    if (!known || tab == 0 || !Unescaped(std::string_view(line).substr(0, tab), path)) {
      error = "line " + std::to_string(number) + " is no report line";
      return false;
    }
    // Comes after the checks, so a malformed line is an error even when its outcome would be
    // passed over.
    if (only_failed && outcome != "failed") return true;
    path = NameFromUtf8(path);
    // Called while reading goes on: paths before a bad line have been handed out by the time false
    // is returned. The callee may change or move from the string, as it is filled anew for the
    // next line.
    each(path);
    return true;
  };
  char buffer[16 * 1024];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') {
        // The line outlives the buffer, so one that spans two reads is put together here.
        line += buffer[i];
        continue;
      }
      if (!take()) return false;
      line.clear();
    }
  }
  if (std::ferror(file)) {
    error = "a read failed";
    return false;
  }
  // A last line without a line feed is still a report line.
  return line.empty() || take();
}

void Progress::Show(const std::string& line) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text = "\r" + line;
  // Spaces cover the rest of a longer earlier line: after 11 bytes, a line of 7 gets 4 spaces. The
  // new width leaves them out, as they need no clearing.
  if (line.size() < width_) text.append(width_ - line.size(), ' ');
  WriteText(stderr, text);
  width_ = line.size();
}

void Progress::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
}

void Progress::Say(std::string_view words) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Calls ClearLocked and not Clear, which would lock the same mutex again. Holding the lock until
  // the words are out keeps another thread's Show from coming in between.
  ClearLocked();
  std::string text(words);
  text += '\n';
  // Without a SIGPIPE: a reader of standard error that went (2>&1 | head -1)
  // must not end the run while an archiver deletes.
  WriteStandardError(text);
}

void Progress::ClearLocked() {
  // Width 0 means that no line is up, so a second clear writes nothing.
  if (!shown_ || width_ == 0) return;
  std::fputs(("\r" + std::string(width_, ' ') + "\r").c_str(), stderr);
  width_ = 0;
}
