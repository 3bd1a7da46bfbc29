// The key decoder on arbitrary byte streams: decoding a stream in pieces
// gives the same keys and the same decoder state as decoding it at once,
// with FlushKeys at the end of both, and every key is one the program
// understands.
//
// Input: a flags byte (bit 0: Latin-1 terminal, bit 1: a cursor-position
// report is due, bit 2: feed the stream byte by byte), three bytes that
// choose where the stream is cut, then the stream.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace {

using Keys = std::vector<std::string>;

[[noreturn]] void Report(const char* what, std::size_t index = 0) {
  std::fprintf(stderr, "key_decoder_fuzz: %s (key %zu)\n", what, index);
  std::abort();
}

// The DOS scan codes the decoder may produce after a 0: Shift+Tab, F1..F12,
// the cursor and editing keys, Alt with a printable key, and the break
// request.
bool KnownScanCode(unsigned char scan) {
  if (scan == 15 || (scan >= 59 && scan <= 68) || scan == 133 || scan == 134) return true;
  switch (scan) {
    case 71: case 72: case 73: case 75: case 77: case 79: case 80: case 81: case 82: case 83:
      return true;
    default:
      break;
  }
  for (unsigned char c = ' '; c <= '~'; ++c) {
    if (AltScan(c) == scan) return true;
  }
  return false;
}

void CheckKeys(const Keys& keys, std::size_t bytes) {
  // Each byte ends at most one key, and FlushKeys adds at most one.
  if (keys.size() > bytes + 1) Report("more keys than bytes");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    if (key == kBreakKey) continue;
    if (key.size() == 2) {
      if (key[0] != '\0' || !KnownScanCode(static_cast<unsigned char>(key[1]))) {
        Report("two-byte key that is not 0 and a known scan code", i);
      }
      continue;
    }
    if (key.size() != 1) Report("key that is neither one byte nor 0 and a scan code", i);
    unsigned char code = static_cast<unsigned char>(key[0]);
    // 0 would read as the start of an extended key, ^C is the break
    // request, Enter is always CR and Backspace always ^H.
    if (code == 0) Report("one-byte key 0", i);
    if (code == 3) Report("^C as a key instead of the break request", i);
    if (code == '\n') Report("LF as a key instead of Enter", i);
    if (code == 127) Report("DEL as a key instead of Backspace", i);
  }
}

void CheckTimeout(const KeyDecoder& decoder) {
  int timeout = PendingTimeout(decoder, 25);
  if (timeout != -1 && timeout != 25) Report("time-out neither -1 nor the escape delay");
  if (decoder.pending.empty() && timeout != -1) Report("time-out with nothing pending");
}

bool SameState(const KeyDecoder& a, const KeyDecoder& b) {
  return a.pending == b.pending && a.after_cr == b.after_cr && a.want_report == b.want_report &&
         a.report_row == b.report_row && a.report_column == b.report_column;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const bool latin1 = (data[0] & 1) != 0;
  const bool report_due = (data[0] & 2) != 0;
  const bool byte_by_byte = (data[0] & 4) != 0;
  std::string_view stream(reinterpret_cast<const char*>(data + 4), size - 4);

  KeyDecoder whole_decoder;
  whole_decoder.utf8 = !latin1;
  whole_decoder.want_report = report_due;
  KeyDecoder split_decoder = whole_decoder;

  Keys whole;
  DecodeKeys(whole_decoder, stream, whole);
  CheckTimeout(whole_decoder);

  std::vector<std::size_t> cuts;
  if (byte_by_byte) {
    for (std::size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
  } else {
    for (int i = 1; i <= 3; ++i) cuts.push_back(data[i] % (stream.size() + 1));
    std::sort(cuts.begin(), cuts.end());
  }
  cuts.push_back(stream.size());
  Keys split;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    DecodeKeys(split_decoder, stream.substr(from, cut - from), split);
    from = cut;
    CheckTimeout(split_decoder);
    // With nothing pending a flush has nothing to give.
    if (split_decoder.pending.empty()) {
      std::size_t before = split.size();
      FlushKeys(split_decoder, split);
      if (split.size() != before) Report("FlushKeys gave a key with nothing pending");
    }
  }
  if (whole != split) Report("keys differ when the stream comes in pieces");
  if (!SameState(whole_decoder, split_decoder)) Report("decoder state differs after pieces");

  FlushKeys(whole_decoder, whole);
  FlushKeys(split_decoder, split);
  if (whole != split) Report("flushed keys differ when the stream comes in pieces");
  if (!whole_decoder.pending.empty()) Report("FlushKeys left bytes pending");
  CheckTimeout(whole_decoder);
  CheckKeys(whole, stream.size());
  return 0;
}
