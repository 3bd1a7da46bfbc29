#include "console/keys.h"

#include <cstdlib>

#include "console/cp437.h"

std::string ExtendedKey(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

const std::string kBreakKey = ExtendedKey(0x46);

namespace {

constexpr char kEsc = '\x1b';

// The escape sequences terminals send, in the shape Normalize gives them:
// xterm and VT220 CSI and SS3 forms, the Linux console's "ESC [ [", rxvt's
// lower-case arrows. Modifier parameters and rxvt's $ ^ @ finals are
// folded away before the look-up.
struct Sequence {
  const char* bytes;
  unsigned char scan;
};
constexpr Sequence kSequences[] = {
    {"\x1b[A", kUp},      {"\x1b[B", kDown},    {"\x1b[C", kRight},
    {"\x1b[D", kLeft},    {"\x1b[H", kHome},    {"\x1b[F", kEnd},
    {"\x1b[P", kF1},      {"\x1b[Q", kF2},      {"\x1b[R", kF3},
    {"\x1b[S", kF4},      {"\x1b[Z", kShiftTab},
    {"\x1b[a", kUp},      {"\x1b[b", kDown},    {"\x1b[c", kRight},
    {"\x1b[d", kLeft},
    {"\x1bOA", kUp},      {"\x1bOB", kDown},    {"\x1bOC", kRight},
    {"\x1bOD", kLeft},    {"\x1bOH", kHome},    {"\x1bOF", kEnd},
    {"\x1bOP", kF1},      {"\x1bOQ", kF2},      {"\x1bOR", kF3},
    {"\x1bOS", kF4},
    {"\x1bOa", kUp},      {"\x1bOb", kDown},    {"\x1bOc", kRight},
    {"\x1bOd", kLeft},
    {"\x1b[[A", kF1},     {"\x1b[[B", kF2},     {"\x1b[[C", kF3},
    {"\x1b[[D", kF4},     {"\x1b[[E", kF5},
    {"\x1b[1~", kHome},   {"\x1b[2~", kInsert}, {"\x1b[3~", kDelete},
    {"\x1b[4~", kEnd},    {"\x1b[5~", kPgUp},   {"\x1b[6~", kPgDn},
    {"\x1b[7~", kHome},   {"\x1b[8~", kEnd},
    {"\x1b[11~", kF1},    {"\x1b[12~", kF2},    {"\x1b[13~", kF3},
    {"\x1b[14~", kF4},    {"\x1b[15~", kF5},    {"\x1b[17~", kF6},
    {"\x1b[18~", kF7},    {"\x1b[19~", kF8},    {"\x1b[20~", kF9},
    {"\x1b[21~", kF10},   {"\x1b[23~", kF11},   {"\x1b[24~", kF12},
};

// Alt scan codes of the printable characters from the space on: a key's
// code whichever of its two characters it types; letters as letters.
constexpr unsigned char kAltScan[95] = {
    //  !    "    #    $    %    &    '    (    )    *    +    ,    -    .    /
    57, 120, 40, 122, 123, 124, 126, 40, 128, 129, 127, 131, 51, 130, 52, 53,
    // 0 1 ... 9 : ; < = > ? @
    129, 120, 121, 122, 123, 124, 125, 126, 127, 128, 39, 39, 51, 131, 52, 53, 121,
    // A..Z
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
    // [ \ ] ^ _ `
    26, 43, 27, 125, 130, 41,
    // a..z
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
    // { | } ~
    26, 43, 27, 41,
};

// Long enough for every key; an unknown sequence beyond it is still
// swallowed up to its final byte, just not stored.
constexpr std::size_t kMaxSequence = 32;

bool IsParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// A complete CSI or SS3 sequence in its table shape: only the first
// parameter kept, and dropped too when it is the "1" that precedes a
// modifier; rxvt's $ ^ @ finals read as ~; SS3 keeps only its final.
std::string Normalize(std::string_view seq) {
  char final = seq.back();
  std::string shape(seq.substr(0, 2));
  if (seq[1] == 'O') return shape + final;
  std::string_view body = seq.substr(2, seq.size() - 3);
  if (final == '$' || final == '^' || final == '@') final = '~';
  std::string_view first = body.substr(0, body.find(';'));
  if (final != '~' && first == "1") first = {};
  shape += first;
  shape += final;
  return shape;
}

// A cursor-position report, ESC [ row ; column R.
bool ReadReport(std::string_view seq, int& row, int& column) {
  std::string_view body = seq.substr(2, seq.size() - 3);
  std::size_t semicolon = body.find(';');
  if (seq.back() != 'R' || semicolon == std::string_view::npos || semicolon == 0 ||
      semicolon + 1 == body.size()) {
    return false;
  }
  int values[2] = {0, 0};
  int index = 0;
  for (char c : body) {
    if (c == ';') {
      if (++index > 1) return false;
    } else if (c >= '0' && c <= '9') {
      if (values[index] < 10000) values[index] = values[index] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  row = values[0];
  column = values[1];
  return true;
}

void FinishSequence(KeyDecoder& d, std::vector<std::string>& keys) {
  std::string seq;
  seq.swap(d.pending);
  if (seq.size() > kMaxSequence) return;  // too long for any key
  if (d.want_report && seq[1] == '[' &&
      ReadReport(seq, d.report_row, d.report_column)) {
    d.want_report = false;
    return;
  }
  std::string shape = seq[2] == '[' ? seq : Normalize(seq);
  for (const Sequence& known : kSequences) {
    if (shape == known.bytes) {
      keys.push_back(ExtendedKey(known.scan));
      return;
    }
  }
  // Unknown: swallowed.
}

void Emit(std::vector<std::string>& keys, char32_t character) {
  int code = UnicodeToCp437(character);
  if (code >= 0) keys.push_back(std::string(1, static_cast<char>(code)));
}

// The number of bytes a UTF-8 sequence with this lead byte has, or 0.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

void FinishUtf8(KeyDecoder& d, std::vector<std::string>& keys) {
  const std::string& p = d.pending;
  static constexpr char32_t kLeadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t character = static_cast<unsigned char>(p[0]) & kLeadMask[p.size()];
  for (std::size_t i = 1; i < p.size(); ++i) {
    character = (character << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
  }
  bool valid = character >= kSmallest[p.size()] && character <= 0x10FFFF &&
               (character < 0xD800 || character > 0xDFFF);
  if (valid) Emit(keys, character);
  d.pending.clear();
}

// A byte with nothing pending.
void Start(KeyDecoder& d, unsigned char b, std::vector<std::string>& keys) {
  bool lf_after_cr = b == '\n' && d.after_cr;
  d.after_cr = b == '\r';
  if (b == kEsc) {
    d.pending.assign(1, kEsc);
  } else if (b == 3) {
    keys.push_back(kBreakKey);
  } else if (b == 0 || lf_after_cr) {
    // NUL is no key; LF after CR is the rest of the same Enter.
  } else if (b == '\r' || b == '\n') {
    keys.push_back("\r");
  } else if (b == 127 || b == 8) {
    keys.push_back("\b");
  } else if (b < 128) {
    keys.push_back(std::string(1, static_cast<char>(b)));
  } else if (!d.utf8) {
    Emit(keys, b);  // Latin-1: the byte is the character
  } else if (Utf8Length(b) != 0) {
    d.pending.assign(1, static_cast<char>(b));
  }
  // Any other byte cannot start a UTF-8 character and is dropped.
}

void Feed(KeyDecoder& d, unsigned char b, std::vector<std::string>& keys) {
  std::string& p = d.pending;
  if (p.empty()) {
    Start(d, b, keys);
    return;
  }
  d.after_cr = false;
  if (p[0] != kEsc) {  // inside a UTF-8 character
    if ((b & 0xC0) != 0x80) {
      p.clear();  // broken off: dropped
      Start(d, b, keys);
      return;
    }
    p += static_cast<char>(b);
    if (p.size() == Utf8Length(static_cast<unsigned char>(p[0]))) FinishUtf8(d, keys);
    return;
  }
  if (p.size() == 1) {
    if (b == '[' || b == 'O') {
      p += static_cast<char>(b);
      return;
    }
    p.clear();
    // Alt with a printable key: one extended key, as DOS gives it.
    if (unsigned char scan = AltScan(b)) {
      keys.push_back(ExtendedKey(scan));
      return;
    }
    keys.push_back(std::string(1, kEsc));
    Start(d, b, keys);
    return;
  }
  if (p[1] == 'O') {  // SS3, perhaps with a modifier digit
    if ((b >= '0' && b <= '9') || b == ';') {
      if (p.size() <= kMaxSequence) p += static_cast<char>(b);
      return;
    }
    if (IsFinal(b)) {
      p += static_cast<char>(b);
      FinishSequence(d, keys);
      return;
    }
    p.clear();
    Start(d, b, keys);
    return;
  }
  // CSI.
  if (p.size() == 2 && b == '[') {  // the Linux console's F1..F5
    p += static_cast<char>(b);
    return;
  }
  bool linux_function = p.size() >= 3 && p[2] == '[';
  bool has_intermediate = p.size() > 2 && IsIntermediate(static_cast<unsigned char>(p.back()));
  if (linux_function && IsFinal(b)) {
    p += static_cast<char>(b);
    FinishSequence(d, keys);
  } else if (!linux_function && b == '$' && p.size() > 2 && !has_intermediate) {
    p += static_cast<char>(b);  // rxvt's shifted keys end in $
    FinishSequence(d, keys);
  } else if (!linux_function && (IsParameter(b) || IsIntermediate(b))) {
    if (p.size() <= kMaxSequence) p += static_cast<char>(b);
  } else if (!linux_function && IsFinal(b)) {
    p += static_cast<char>(b);
    FinishSequence(d, keys);
  } else {
    p.clear();  // broken off by a byte no sequence holds: dropped
    Start(d, b, keys);
  }
}

}  // namespace

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes,
                std::vector<std::string>& keys) {
  for (char c : bytes) Feed(decoder, static_cast<unsigned char>(c), keys);
}

int PendingTimeout(const KeyDecoder& decoder, int escape_delay_ms) {
  const std::string& p = decoder.pending;
  if (p == "\x1b" || p == "\x1bO") return escape_delay_ms;
  // A CSI or a UTF-8 character waits for its end: typed keys never come of it.
  return -1;
}

void FlushKeys(KeyDecoder& decoder, std::vector<std::string>& keys) {
  if (decoder.pending == "\x1b") {
    keys.push_back(std::string(1, kEsc));
  } else if (decoder.pending == "\x1bO") {
    keys.push_back(ExtendedKey(AltScan('o')));
  }
  decoder.pending.clear();
}

unsigned char AltScan(unsigned char character) {
  if (character < ' ' || character > '~') return 0;
  return kAltScan[character - ' '];
}

int EscapeDelay() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return 25;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0) return 25;
  return value > 10000 ? 10000 : static_cast<int>(value);
}
