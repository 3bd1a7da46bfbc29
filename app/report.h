// Batch mode's report on standard output, one line per archive and a
// summary, and the progress line on standard error.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// kRestored only in a --restore run's report.
enum class Outcome { kDeleted, kWouldDelete, kSkipped, kFailed, kInterrupted, kRestored };

// The report word of an outcome: "deleted", "would-delete", ...
const char* OutcomeWord(Outcome outcome);

struct ArchiveResult {
  std::string path;    // as given or found in a folder
  Outcome outcome = Outcome::kFailed;
  std::string detail;  // "new members: deleted old members", "listing failed: exit 9"
  int signal = 0;      // for kInterrupted: the signal that asked the program to end
  // The figures, -1 where not known: the members a listing showed before
  // and after the run, and the archive's size in bytes before and after.
  long long members_before = -1;
  long long members_after = -1;
  long long bytes_before = -1;
  long long bytes_after = -1;
};

// Text made printable on one line: "\", tabs, line ends and other control
// bytes escaped (\\ \t \n \r \xHH), as a report line splits at tabs and
// line ends. On Windows, where "\" separates folders and no name holds a
// control character, "\" stays as it is (and Unescaped takes every one
// as it is, a control character's escape included).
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
  std::size_t counts_[6] = {};
};

// The last line of the report: an empty first field, "summary", and the
// counts ("3 archives: 1 deleted, 0 would-delete, 1 skipped, 1 failed");
// archives named but never started are counted as not started.
std::string SummaryLine(const Tally& tally, std::size_t archives_named);

// The progress line for the index-th (from 1) of total archives, at most
// 79 bytes: "[12/240] shelf/BOOK.BRC", a long path cut at the front.
std::string ProgressLine(std::size_t index, std::size_t total, const std::string& path);

// The same with the counts so far and the time left, when any archive is
// done: "[12/240] 9 deleted 2 skipped 0 failed, 3 min left: shelf/BOOK.BRC".
// seconds_left below 0: not known yet.
std::string ProgressLine(std::size_t index, std::size_t total, const std::string& path,
                         const Tally& tally, long long seconds_left);

// Bytes the archives' sizes went down by, as the figures say: what the
// summary tells as the space saved.
long long BytesSaved(const ArchiveResult& result);

// Text as a JSON string, quotes included. Bytes that are no UTF-8 come out
// as the lone surrogates U+DC80 to U+DCFF, as Python's "surrogateescape"
// reads them, so that any path comes back exactly.
std::string JsonString(std::string_view text);

// An archive's report line in --json: one object on one line, with the
// same path, outcome and detail as the tab-separated line, and the figures
// (null where not known).
std::string JsonLine(const ArchiveResult& result);

// The summary in --json: one object with "summary": true, the counts by
// outcome, and the bytes saved.
std::string JsonSummary(const Tally& tally, std::size_t archives_named, long long bytes_saved);

// A field of a report line as it was before Escaped; false when it holds
// an escape Escaped never writes.
bool Unescaped(std::string_view field, std::string& text);

// Hands the path of each archive's line of a tab-separated report to
// each, exactly as it was named (the summary and, with only_failed, every
// line but the failed ones passed over). false with error set when the
// file cannot be read or a line is no report line.
bool ReadReport(std::FILE* file, bool only_failed,
                const std::function<void(std::string& path)>& each, std::string& error);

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
