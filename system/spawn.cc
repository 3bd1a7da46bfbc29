/*
 * Cuts an archiver's output into lines for a WordsOut, remembering the last two that are not
 * blank, and decides before a start whether a call can run. Bytes go through Add in pieces of any
 * size, then Finish passes on what had no line end.
 */
#include "system/spawn.h"

#include "system/signals.h"
#include "system/word_lines.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string WordLines::LastOf(std::string_view tail) {
  class Dropped : public WordsOut {
    void Line(std::string_view) override {}
  } dropped;
  // The first line of a tail may have lost its beginning.
  if (const std::size_t end = tail.find('\n'); tail.size() >= kLongestLine && end != tail.npos)
    tail.remove_prefix(end + 1);
  WordLines lines(dropped);
  lines.Add(tail);
  lines.Finish();
  return lines.last();
}

// "ab\ncd" and then "ef\n" give the lines "ab" and "cdef": partial_ holds "cd" between the calls.
void WordLines::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(bytes);
      // Output without line ends is passed on in pieces, so partial_ cannot grow without limit.
      if (partial_.size() >= kLongestLine) {
        Pass(partial_);
        partial_.clear();
      }
      return;
    }
    if (partial_.empty()) {
      Pass(bytes.substr(0, end));
    } else {
      partial_.append(bytes.substr(0, end));
      Pass(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void WordLines::Finish() {
  if (!partial_.empty()) Pass(partial_);
  partial_.clear();
}

void WordLines::Pass(std::string_view line) {
  // CR LF from a Windows archiver, or a DOS one under a POSIX system.
  if (line.ends_with('\r')) line.remove_suffix(1);
  out_.Line(line);
  std::size_t from = 0;
  std::size_t to = line.size();
  while (from < to && Blank(line[from])) ++from;
  while (to > from && Blank(line[to - 1])) --to;
  // A blank line still reaches out_ but does not displace the last words.
  if (to > from) {
    before_last_.swap(last_);
    last_.assign(line.substr(from, to - from));
  }
}

// When the last line is only the name of an @ list file, the line before it holds the message:
// "cannot open", "x.lst" gives "cannot open (x.lst)".
std::string WordLines::Said(const std::vector<std::string>& argv) const {
  if (before_last_.empty()) return last_;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].size() > 1 && argv[i][0] == '@' && std::string_view(argv[i]).substr(1) == last_)
      return before_last_ + " (" + last_ + ")";
  }
  return last_;
}

bool SpawnRunner::Refused(const ArchiverCall& call, ArchiverDone& done) {
  if (int sig = CaughtEndingSignal()) {
    done.status = 128 + sig;
    done.signal = sig;
    return true;
  }
  if (call.argv.empty()) {
    done.status = -1;
    done.error = "no archiver";
    return true;
  }
  // The search is repeated only when the word changes; a failed one is remembered too.
  if (call.argv[0] != word_) {
    word_ = call.argv[0];
    program_ = FindProgram(word_);
  }
  if (program_.empty()) {
    done.status = -1;
    done.error = "cannot find the archiver '" + word_ + "'";
    return true;
  }
  return false;
}
