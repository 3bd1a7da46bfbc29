// Batch mode's report on standard output, one line per archive and a
// summary, and the progress line on standard error.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

enum class Outcome { kDeleted, kWouldDelete, kSkipped, kFailed, kInterrupted };

// The report word of an outcome: "deleted", "would-delete", ...
const char* OutcomeWord(Outcome outcome);

struct ArchiveResult {
  std::string path;    // as given or found in a folder
  Outcome outcome = Outcome::kFailed;
  std::string detail;  // "new members: deleted old members", "listing failed: exit 9"
  int signal = 0;      // for kInterrupted: the signal that asked the program to end
};

// Text made printable on one line: "\", tabs, line ends and other control
// bytes escaped (\\ \t \n \r \xHH), as a report line splits at tabs and
// line ends.
std::string Escaped(std::string_view text);

// An archive's report line: path, outcome and detail separated by tabs,
// path and detail escaped (a detail may name a file), and a line feed at
// the end.
std::string ReportLine(const ArchiveResult& result);

// How many archives ended how: all the summary needs, however many there are.
class Tally {
 public:
  void Add(Outcome outcome) { ++counts_[static_cast<int>(outcome)]; }
  std::size_t Count(Outcome outcome) const { return counts_[static_cast<int>(outcome)]; }
  std::size_t Started() const;

 private:
  std::size_t counts_[5] = {};
};

// The last line of the report: an empty first field, "summary", and the
// counts ("3 archives: 1 deleted, 0 would-delete, 1 skipped, 1 failed");
// archives named but never started are counted as not started.
std::string SummaryLine(const Tally& tally, std::size_t archives_named);

// The progress line for the index-th (from 1) of total archives, at most
// 79 bytes: "[12/240] shelf/BOOK.BRC", a long path cut at the front.
std::string ProgressLine(std::size_t index, std::size_t total, const std::string& path);

// The progress line on standard error, rewritten in place; nothing when
// not shown. Safe to call from several threads: the archivers' words go
// through Say, so that they never land in the middle of the line.
class Progress {
 public:
  explicit Progress(bool shown) : shown_(shown) {}
  void Show(const std::string& line);
  void Clear();
  // One line of words on standard error, the progress line cleared first.
  void Say(std::string_view words);

 private:
  void ClearLocked();

  std::mutex mutex_;
  const bool shown_;
  std::size_t width_ = 0;  // of the line on the terminal now
};
