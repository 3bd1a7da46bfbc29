#include "system/lines.h"

#include <cstring>

#include "fault/fault.h"
#include "system/input.h"

LineRead ReadLine(std::string& line, std::size_t limit, int place) {
  InputFile& f = g_input;
  if (f.handle == -1 && f.reader.read == nullptr) Fail(kInternalError, place);
  line.clear();
  bool any = false;
  bool too_long = false;
  bool ended = false;
  for (;;) {
    if (f.pos == f.len && !RefillInput(place)) break;
    any = true;
    const void* hit = std::memchr(f.data + f.pos, '\n', f.len - f.pos);
    const std::size_t stop =
        hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - f.data) : f.len;
    if (!too_long && line.size() + (stop - f.pos) > limit) {
      too_long = true;
      line.clear();
    }
    if (!too_long) line.append(reinterpret_cast<const char*>(f.data + f.pos), stop - f.pos);
    f.pos = stop;
    if (hit) {
      ++f.pos;
      ended = true;
      break;
    }
  }
  if (!any) return LineRead::kEnd;
  if (too_long) return LineRead::kTooLong;
  return ended ? LineRead::kLine : LineRead::kUnended;
}
