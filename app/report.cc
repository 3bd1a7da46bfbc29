#include "app/report.h"

#include <cstdio>

#include "system/files.h"
#include "system/spawn.h"

namespace {

constexpr std::size_t kProgressWidth = 79;

}  // namespace

const char* OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDeleted: return "deleted";
    case Outcome::kWouldDelete: return "would-delete";
    case Outcome::kSkipped: return "skipped";
    case Outcome::kFailed: return "failed";
    case Outcome::kInterrupted: return "interrupted";
  }
  return "failed";
}

std::string Escaped(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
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
  return Escaped(Utf8FromName(result.path)) + "\t" + OutcomeWord(result.outcome) + "\t" +
         Escaped(Utf8FromName(result.detail)) + "\n";
}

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
    const std::size_t room = kProgressWidth - counter.size() - 3;
    std::size_t from = name.size() - room;
    // Not in the middle of a UTF-8 character.
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xc0) == 0x80) ++from;
    name = "..." + name.substr(from);
  }
  return counter + name;
}

void Progress::Show(const std::string& line) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text = "\r" + line;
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
  ClearLocked();
  std::string text(words);
  text += '\n';
  // Without a SIGPIPE: a reader of standard error that went (2>&1 | head -1)
  // must not end the run while an archiver deletes.
  WriteStandardError(text);
}

void Progress::ClearLocked() {
  if (!shown_ || width_ == 0) return;
  std::fputs(("\r" + std::string(width_, ' ') + "\r").c_str(), stderr);
  width_ = 0;
}
