/*
 * Finds line feeds with memchr and hands the taker views into the piece itself; an unfinished tail
 * waits in the carry until a later piece completes it.
 */
#include "system/lines.h"

#include <cstring>

#include "fault/fault.h"
#include "system/input.h"

bool LineSplitter::Feed(std::string_view piece) {
  const char* data = piece.data();
  const std::size_t size = piece.size();
  std::size_t at = 0;
  while (at < size) {
    const void* hit = std::memchr(data + at, '\n', size - at);
    if (hit == nullptr) {
      // Checked before the append, so the carry stays within the limit: at limit 4, a held "ab"
      // and an unended "cde" make 5 and stop.
      if (carry_.size() + (size - at) > limit_) return false;
      carry_.append(data + at, size - at);
      return true;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    std::string_view line(data + at, end - at);
    if (!carry_.empty()) {
      if (carry_.size() + line.size() > limit_) return false;
      carry_.append(line);
      line = carry_;
    }
    if (line.size() > limit_ || !taker_.take(taker_.context, line)) return false;
    // Cleared only after the take, since line may be a view of carry_.
    carry_.clear();
    at = end + 1;
  }
  return true;
}

bool ReadLines(LineTaker taker, std::size_t limit, int place) {
  InputFile& f = g_input;
  if (f.handle == -1 && f.reader.read == nullptr) Fail(kInternalError, place);
  LineSplitter lines(taker, limit);
  for (;;) {
    if (f.pos == f.len && !RefillInput(place)) break;
    const std::string_view piece(reinterpret_cast<const char*>(f.data + f.pos), f.len - f.pos);
    // The whole piece counts as read even if the taker stops midway through it.
    f.pos = f.len;
    if (!lines.Feed(piece)) return false;
  }
  return lines.Finish();
}

bool ReadLinesOf(std::string_view text, LineTaker taker, std::size_t limit) {
  LineSplitter lines(taker, limit);
  return lines.Feed(text) && lines.Finish();
}
