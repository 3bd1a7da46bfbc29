#include "system/listing_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define VANTRY_X86_VECTORS 1
#include <immintrin.h>
#else
#define VANTRY_X86_VECTORS 0
#endif

#include "fault/fault.h"
#include "system/input.h"
#include "text/text.h"

ScanVectors g_scan_vectors = ScanVectors::kWidest;

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

// The high bit of every byte of word that is below 32 (tab, line ends, ^Z
// and other controls) or a comma. Exact byte by byte: no sum carries into
// the next byte.
std::uint64_t EndMarksOf(std::uint64_t word) {
  std::uint64_t controls = ~(((word & kLowBits) + kEveryByte * 0x60) | word | kLowBits);
  std::uint64_t commas = word ^ (kEveryByte * ',');
  std::uint64_t comma = ~(((commas & kLowBits) + kLowBits) | commas | kLowBits);
  return controls | comma;
}

// --- The listing scan ---------------------------------------------------
// ScanFields follows ReadField's rules byte for byte as a state machine over
// the buffer. A field is copied only when a refill splits it or it holds
// tabs, and looked at closely only when its bytes may hold the key. Plain
// stretches of a listing are passed in bulk (see PassPlain).

// The 8 bytes at p with byte i in bits 8i to 8i+7, whatever the host's order.
std::uint64_t LoadLittle(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = (word << 32) | (word >> 32);
    word = ((word & 0x0000FFFF0000FFFFULL) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFULL);
    word = ((word & 0x00FF00FF00FF00FFULL) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFULL);
  }
  return word;
}

// The offset of the first marked byte in a nonzero mask of LoadLittle bytes.
std::size_t FirstMarkedLittle(std::uint64_t marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// The bits below the first marked byte's mark; all of them when none is.
std::uint64_t BeforeFirstMark(std::uint64_t marks) { return (marks & (0 - marks)) - 1; }

unsigned char FoldCase(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

bool IsSeparator(unsigned char c) { return c == ',' || c == '\n' || c == '\r'; }

// The key, and how its first bytes (up to three) are found a word at a time
// in any ASCII case: a letter is compared with the case bit set on both
// sides; a position past the key's end matches anything. Its last two bytes
// (its only one, twice, when it has one) are the pair that the bulk search
// looks for byte by byte, more loosely: the case bit is left out of both
// bytes' comparison when either is a letter, which costs one step less and
// lets through only a few more places for the exact search.
struct Key {
  std::string_view text;
  std::uint64_t fold[3] = {~0ULL, ~0ULL, ~0ULL};
  std::uint64_t want[3] = {~0ULL, ~0ULL, ~0ULL};
  std::size_t pair_at = 0;    // where the pair stands in the key
  std::size_t pair_step = 1;  // from its first byte to its second
  unsigned char pair_want[2] = {0, 0};
  unsigned char pair_mask = 0xFF;  // the bits compared
};

Key MakeKey(std::string_view text) {
  Key key;
  key.text = text;
  auto letter = [](unsigned c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 3); ++i) {
    unsigned c = static_cast<unsigned char>(text[i]);
    key.fold[i] = letter(c) ? kEveryByte * 0x20 : 0;
    key.want[i] = kEveryByte * (letter(c) ? (c | 0x20) : c);
  }
  key.pair_at = text.size() < 2 ? 0 : text.size() - 2;
  key.pair_step = text.size() < 2 ? 0 : 1;
  for (std::size_t i = 0; i < 2 && key.pair_at + i * key.pair_step < text.size(); ++i) {
    unsigned c = static_cast<unsigned char>(text[key.pair_at + i * key.pair_step]);
    key.pair_want[i] = static_cast<unsigned char>(letter(c) ? (c | 0x20) : c);
    if (letter(c)) key.pair_mask = static_cast<unsigned char>(~0x20u);
  }
  return key;
}

// The high bit of byte i of word (the 8 bytes at p) wherever the key's
// first bytes start at p + i; the lowest mark is always a true start, any
// above it may be false. Reads up to p + 10.
std::uint64_t KeyStarts(const Key& key, const unsigned char* p, std::uint64_t word) {
  // Zero in every byte where all three bytes match.
  const std::uint64_t miss = ((word | key.fold[0]) ^ key.want[0]) |
                             ((LoadLittle(p + 1) | key.fold[1]) ^ key.want[1]) |
                             ((LoadLittle(p + 2) | key.fold[2]) ^ key.want[2]);
  return (miss - kEveryByte) & ~miss & ~kLowBits;
}

// Whether text holds the whole key in any ASCII case.
bool HoldsKey(const Key& key, std::string_view text) {
  const std::string_view k = key.text;
  for (std::size_t at = 0; at + k.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < k.size() && FoldCase(static_cast<unsigned char>(text[at + i])) ==
                               FoldCase(static_cast<unsigned char>(k[i])))
      ++i;
    if (i == k.size()) return true;
  }
  return false;
}

enum class Phase {
  kBetween,      // before a field: spaces skipped
  kUnquoted,
  kQuoted,
  kAfterQuote,   // spaces and tabs skipped, then a comma or line end taken
  kAfterReturn,  // a line feed directly after a carriage return is taken
  kEnded,        // at a ^Z outside quotes
};

// --- Plain stretches in bulk ---------------------------------------------
// Most of a listing is unquoted fields without the key. There the scan only
// has to know that nothing happens, so it looks at 64 bytes at a time for
// what may make something happen: a place where the key may start (its
// first byte, and its last of up to three, in any case), a tab right after
// one of the key's first bytes (a dropped tab may join a key), a ^Z, and a
// quote that opens a quoted field. A quote inside a field is an ordinary
// byte, and all quotes of a stretch in which none opens a field are. The
// fields where something may happen are then read closely one by one.

// What the bulk search looks for, a byte compared with its bit 5 set when
// the key's byte is a letter (to match either case) and exactly otherwise.
struct Filter {
  unsigned char first = 0, first_or = 0;  // the key's first byte
  unsigned char next = 0, next_or = 0;    // its second, any byte when none
  unsigned char last = 0, last_or = 0;    // its last of the first three ...
  std::size_t last_at = 0;                // ... and where that stands
  unsigned char second = 0, second_or = 0;  // its second, of three
  bool splits = false;                      // whether a tab can split the key
};

Filter MakeFilter(std::string_view key) {
  auto letter = [](unsigned c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  auto set = [&](unsigned char& want, unsigned char& with, char c) {
    const auto u = static_cast<unsigned char>(c);
    with = letter(u) ? 0x20 : 0;
    want = static_cast<unsigned char>(u | with);
  };
  Filter f;
  if (key.empty()) return f;
  const std::size_t m = std::min<std::size_t>(key.size(), 3);
  set(f.first, f.first_or, key[0]);
  if (m > 1) set(f.next, f.next_or, key[1]);
  else f.next = f.next_or = 0xFF;
  set(f.last, f.last_or, key[m - 1]);
  f.last_at = m - 1;
  set(f.second, f.second_or, key[m == 3 ? 1 : 0]);
  f.splits = m > 1;
  return f;
}

bool Matches(unsigned char c, unsigned char want, unsigned char with) {
  return static_cast<unsigned char>(c | with) == want;
}

// Whether the quote at b[at] opens a quoted field: only spaces stand between
// it and a separator or from, where a field starts.
inline bool QuoteOpens(const unsigned char* b, std::size_t at, std::size_t from) {
  while (at > from && b[at - 1] == ' ') --at;
  return at == from || IsSeparator(b[at - 1]);
}

// A stretch this long without a line feed may hold a field too long for a
// string: it is read field by field, which counts.
constexpr unsigned kQuietBlocks = 16 * 1024 / 64;
static_assert(kQuietBlocks * 64 + 128 < kMaxString);

// The search over [at, to) in blocks of 64 bytes, from which reading 66
// bytes past is allowed. Returns the first block whose events (bit i: byte
// i of the block) are not none, with them; else where the blocks end or a
// long stretch without a line feed begins to be too long, with none. With
// looking false only ^Z and opening quotes are events. The stretch began at
// from, before a field.
struct Search {
  std::size_t at;
  std::uint64_t events;
};
using SearchFunction = Search (*)(const Filter&, const unsigned char*, std::size_t, std::size_t,
                                  std::size_t, bool);

// The events of the 64 bytes at b + at, one by one.
std::uint64_t EventsOfBlock(const Filter& f, const unsigned char* b, std::size_t at,
                            std::size_t from, bool looking) {
  std::uint64_t events = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    const unsigned char* p = b + at + i;
    bool event = *p == kEndOfText || (*p == '"' && QuoteOpens(b, at + i, from));
    if (looking) {
      const bool first = Matches(p[0], f.first, f.first_or);
      event = event ||
              (first && Matches(p[1], f.next, f.next_or) && Matches(p[f.last_at], f.last, f.last_or)) ||
              (f.splits && p[1] == '\t' && (first || Matches(p[0], f.second, f.second_or)));
    }
    if (event) events |= std::uint64_t{1} << i;
  }
  return events;
}

// Plain byte lanes, which the compiler turns into whatever vectors the
// build allows; a block that may hold an event is then looked at byte by byte.
Search SearchPortable(const Filter& f, const unsigned char* b, std::size_t at, std::size_t to,
                      std::size_t from, bool looking) {
  const unsigned char on = looking ? 0xFF : 0;
  const unsigned char split_on = looking && f.splits ? 0xFF : 0;
  unsigned quiet = 0;
  for (; at + 64 <= to; at += 64) {
    const unsigned char* p = b + at;
    unsigned char any = 0, line_feeds = 0;
    for (std::size_t i = 0; i < 64; ++i) {
      const unsigned char first = (p[i] | f.first_or) == f.first ? 0xFF : 0;
      const unsigned char key =
          (p[i + 1] | f.next_or) == f.next && (p[i + f.last_at] | f.last_or) == f.last ? first : 0;
      const unsigned char second = (p[i] | f.second_or) == f.second ? 0xFF : 0;
      const unsigned char split = p[i + 1] == '\t' ? static_cast<unsigned char>(first | second) : 0;
      const unsigned char other = (p[i] == kEndOfText || p[i] == '"') ? 0xFF : 0;
      any |= static_cast<unsigned char>((key & on) | (split & split_on) | other);
      line_feeds |= p[i] == '\n' ? 1 : 0;
    }
    quiet = line_feeds != 0 ? 0 : quiet + 1;
    if (any != 0) {
      const std::uint64_t events = EventsOfBlock(f, b, at, from, looking);
      if (events != 0) return {at, events};
    }
    if (quiet > kQuietBlocks) break;
  }
  return {at, 0};
}

#if VANTRY_X86_VECTORS
// The opening quotes among quotes (bit i: b[at + i]).
inline std::uint64_t OpeningQuotes(const unsigned char* b, std::size_t at, std::size_t from,
                                   std::uint64_t quotes) {
  std::uint64_t opening = 0;
  for (; quotes != 0; quotes &= quotes - 1) {
    const int i = std::countr_zero(quotes);
    if (QuoteOpens(b, at + static_cast<std::size_t>(i), from)) opening |= std::uint64_t{1} << i;
  }
  return opening;
}

// A listing with a quoted name on every line would stop the search at each
// name. A quoted field that closes within the blocks at b + at, is followed
// there by spaces or tabs and a separator, and holds no event is read no
// differently by the caller, so it is passed over here. happens: what
// happens apart from quotes; quotes: the quotes that may open a field; raw:
// every quote; one bit a byte, kBlocks of 64. Returns the first block with
// events left, as the search does, or none.
template <int kBlocks>
inline Search PassShortQuoted(const unsigned char* b, std::size_t at, std::size_t to,
                              std::size_t from, const std::uint64_t* happens,
                              const std::uint64_t* quotes, const std::uint64_t* raw) {
  constexpr std::size_t kWidth = 64 * kBlocks;
  // Bits [low, high) of the window's 64 at block h.
  const auto range = [](int h, std::size_t low, std::size_t high) -> std::uint64_t {
    const std::size_t base = 64 * static_cast<std::size_t>(h);
    low = std::clamp(low, base, base + 64) - base;
    high = std::clamp(high, base, base + 64) - base;
    if (low >= high) return 0;
    const std::uint64_t up_to_high = high == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1;
    return up_to_high & ~((std::uint64_t{1} << low) - 1);
  };
  std::size_t passed = 0;  // the window's bytes before it are read
  for (int h = 0; h < kBlocks; ++h) {
    const std::size_t base = at + 64 * static_cast<std::size_t>(h);
    const std::uint64_t opening = OpeningQuotes(b, base, from, quotes[h]);
    for (;;) {
      const std::uint64_t left = range(h, passed, kWidth);
      const std::uint64_t found = (happens[h] | opening) & left;
      if (found == 0) break;
      const auto i = static_cast<std::size_t>(std::countr_zero(found));
      if ((opening >> i & 1) == 0) return {base, found};
      const std::size_t open = 64 * static_cast<std::size_t>(h) + i;
      std::size_t close = kWidth;
      for (int k = h; k < kBlocks && close == kWidth; ++k) {
        if (const std::uint64_t after = raw[k] & range(k, open + 1, kWidth); after != 0)
          close = 64 * static_cast<std::size_t>(k) + static_cast<std::size_t>(std::countr_zero(after));
      }
      if (close == kWidth) return {base, found};
      std::size_t end = close + 1;
      while (end < kWidth && at + end < to && (b[at + end] == ' ' || b[at + end] == '\t')) ++end;
      if (end == kWidth || at + end >= to || !IsSeparator(b[at + end])) return {base, found};
      for (int k = h; k < kBlocks; ++k) {
        if ((happens[k] & range(k, open + 1, close)) != 0) return {base, found};
      }
      passed = end + 1;
    }
  }
  return {at + kWidth, 0};
}

// The top bits of the 64 bytes of low and high, one bit each.
__attribute__((target("avx2"))) inline std::uint64_t BitsOf(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// A quote opens a field only after a separator and spaces, so most quotes
// of a listing (after a name, or after the spaces that follow a number) are
// told apart by the three bytes before them. The bits of the 64 places at p
// where those bytes allow it: each of them a separator or a space back to
// the first separator, with anything up to "," standing for a separator.
// Reads from p - 3.
__attribute__((target("avx2"))) inline std::uint64_t MayOpenAvx2(const unsigned char* p) {
  const __m256i up_to_comma = _mm256_set1_epi8(',');
  const __m256i space = _mm256_set1_epi8(' ');
  __m256i may[2];
  for (int h = 0; h < 2; ++h) {
    __m256i low[3], other[3];
    for (int k = 0; k < 3; ++k) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * h - 1 - k));
      low[k] = _mm256_cmpeq_epi8(_mm256_min_epu8(x, up_to_comma), x);
      other[k] = _mm256_andnot_si256(_mm256_cmpeq_epi8(x, space), low[k]);
    }
    may[h] = _mm256_and_si256(
        low[0], _mm256_or_si256(other[0], _mm256_and_si256(low[1], _mm256_or_si256(other[1], low[2]))));
  }
  return BitsOf(may[0], may[1]);
}

__attribute__((target("avx2"))) Search SearchAvx2(const Filter& f, const unsigned char* b,
                                                  std::size_t at, std::size_t to,
                                                  std::size_t from, bool looking) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(f.first));
  const __m256i first_or = _mm256_set1_epi8(static_cast<char>(f.first_or));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(f.last));
  const __m256i last_or = _mm256_set1_epi8(static_cast<char>(f.last_or));
  const __m256i next_byte = _mm256_set1_epi8(static_cast<char>(f.next));
  const __m256i next_or = _mm256_set1_epi8(static_cast<char>(f.next_or));
  const __m256i second = _mm256_set1_epi8(static_cast<char>(f.second));
  const __m256i second_or = _mm256_set1_epi8(static_cast<char>(f.second_or));
  const __m256i on = _mm256_set1_epi8(looking ? -1 : 0);
  const __m256i split_on = _mm256_set1_epi8(looking && f.splits ? -1 : 0);
  const __m256i tab = _mm256_set1_epi8('\t');
  const __m256i end_of_text = _mm256_set1_epi8(kEndOfText);
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  unsigned quiet = 0;
  for (; at + 64 <= to; at += 64) {
    __m256i events[2], quotes[2];
    __m256i line_feeds = _mm256_setzero_si256();
    for (int h = 0; h < 2; ++h) {
      const unsigned char* p = b + at + 32 * h;
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.last_at));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      const __m256i k0 = _mm256_cmpeq_epi8(_mm256_or_si256(a, first_or), first);
      const __m256i key = _mm256_and_si256(
          _mm256_and_si256(k0, _mm256_cmpeq_epi8(_mm256_or_si256(z, last_or), last)),
          _mm256_cmpeq_epi8(_mm256_or_si256(next, next_or), next_byte));
      const __m256i k1 = _mm256_cmpeq_epi8(_mm256_or_si256(a, second_or), second);
      const __m256i split = _mm256_and_si256(_mm256_cmpeq_epi8(next, tab), _mm256_or_si256(k0, k1));
      quotes[h] = _mm256_cmpeq_epi8(a, quote);
      events[h] = _mm256_or_si256(
          _mm256_or_si256(_mm256_and_si256(key, on), _mm256_and_si256(split, split_on)),
          _mm256_cmpeq_epi8(a, end_of_text));
      line_feeds = _mm256_or_si256(line_feeds, _mm256_cmpeq_epi8(a, line_feed));
    }
    quiet = _mm256_testz_si256(line_feeds, line_feeds) ? quiet + 1 : 0;
    const __m256i any = _mm256_or_si256(_mm256_or_si256(events[0], events[1]),
                                        _mm256_or_si256(quotes[0], quotes[1]));
    if (!_mm256_testz_si256(any, any)) {
      const std::uint64_t raw = BitsOf(quotes[0], quotes[1]);
      std::uint64_t quoted = raw;
      if (quoted != 0 && at >= from + 3) quoted &= MayOpenAvx2(b + at);
      const std::uint64_t happens = BitsOf(events[0], events[1]);
      const Search found = PassShortQuoted<1>(b, at, to, from, &happens, &quoted, &raw);
      if (found.events != 0) return found;
    }
    if (quiet > kQuietBlocks) break;
  }
  return {at, 0};
}

// As MayOpenAvx2.
__attribute__((target("avx512bw"), always_inline)) inline std::uint64_t MayOpenAvx512(const unsigned char* p) {
  const __m512i up_to_comma = _mm512_set1_epi8(',');
  const __m512i space = _mm512_set1_epi8(' ');
  const __m512i x1 = _mm512_loadu_si512(p - 1);
  const __m512i x2 = _mm512_loadu_si512(p - 2);
  const __m512i x3 = _mm512_loadu_si512(p - 3);
  const __mmask64 low1 = _mm512_cmple_epu8_mask(x1, up_to_comma);
  const __mmask64 low2 = _mm512_cmple_epu8_mask(x2, up_to_comma);
  const __mmask64 low3 = _mm512_cmple_epu8_mask(x3, up_to_comma);
  const __mmask64 other1 = _mm512_mask_cmpneq_epi8_mask(low1, x1, space);
  const __mmask64 other2 = _mm512_mask_cmpneq_epi8_mask(low2, x2, space);
  return low1 & (other1 | (low2 & (other2 | low3)));
}

// The search's bytes for AVX-512, made once for a search.
struct Avx512Key {
  __m512i first, first_or, next, next_or, last, last_or, second, second_or;
  __m512i key_off, split_off;  // all ones when not looked for
  std::size_t last_at;
};

// What a block of 64 bytes at p holds: bit i of happens where something
// happens at p[i] apart from a quote, of quotes where a quote stands.
struct Avx512Block {
  std::uint64_t happens;
  std::uint64_t quotes;
  bool line_feed;
};

__attribute__((target("avx512bw"), always_inline)) inline Avx512Block LookAvx512(
    const Avx512Key& k, const unsigned char* p) {
  constexpr int kOrThenXor = 0x56;  // (x | y) ^ z
  constexpr int kOr = 0xFE;         // x | y | z
  const __m512i a = _mm512_loadu_si512(p);
  const __m512i next = _mm512_loadu_si512(p + 1);
  const __m512i first_miss = _mm512_ternarylogic_epi32(a, k.first_or, k.first, kOrThenXor);
  const __m512i next_miss = _mm512_ternarylogic_epi32(next, k.next_or, k.next, kOrThenXor);
  const __m512i last_miss =
      _mm512_ternarylogic_epi32(_mm512_loadu_si512(p + k.last_at), k.last_or, k.last, kOrThenXor);
  const __m512i second_miss = _mm512_ternarylogic_epi32(a, k.second_or, k.second, kOrThenXor);
  const __m512i key =
      _mm512_ternarylogic_epi32(first_miss, last_miss, _mm512_or_si512(next_miss, k.key_off), kOr);
  const __m512i split = _mm512_ternarylogic_epi32(_mm512_min_epu8(first_miss, second_miss),
                                                  _mm512_xor_si512(next, _mm512_set1_epi8('\t')),
                                                  k.split_off, kOr);
  const __m512i events =
      _mm512_min_epu8(key, _mm512_min_epu8(split, _mm512_xor_si512(a, _mm512_set1_epi8(kEndOfText))));
  const __m512i quotes = _mm512_xor_si512(a, _mm512_set1_epi8('"'));
  return {_mm512_testn_epi8_mask(events, events), _mm512_testn_epi8_mask(quotes, quotes),
          _mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8('\n')) != 0};
}

// Bytes are compared by exclusive or, a zero byte meaning a match, and the
// tests joined by or and minimum: vector operations that the processor runs
// several at a time, where comparisons into masks queue for fewer units.
// Two blocks at a time, so that in a listing with a quoted name on every
// line nearly every step holds a quote and the branch to look at them is
// foreseen.
__attribute__((target("avx512bw"))) Search SearchAvx512(const Filter& f, const unsigned char* b,
                                                        std::size_t at, std::size_t to,
                                                        std::size_t from, bool looking) {
  const auto all = [](unsigned char c) { return static_cast<char>(c); };
  const Avx512Key k{_mm512_set1_epi8(all(f.first)),  _mm512_set1_epi8(all(f.first_or)),
                    _mm512_set1_epi8(all(f.next)),   _mm512_set1_epi8(all(f.next_or)),
                    _mm512_set1_epi8(all(f.last)),   _mm512_set1_epi8(all(f.last_or)),
                    _mm512_set1_epi8(all(f.second)), _mm512_set1_epi8(all(f.second_or)),
                    _mm512_set1_epi8(looking ? 0 : -1),
                    _mm512_set1_epi8(looking && f.splits ? 0 : -1),
                    f.last_at};
  unsigned quiet = 0;
  for (; at + 128 <= to; at += 128) {
    const unsigned char* p = b + at;
    Avx512Block low = LookAvx512(k, p);
    Avx512Block high = LookAvx512(k, p + 64);
    quiet = low.line_feed || high.line_feed ? 0 : quiet + 2;
    if ((low.happens | low.quotes | high.happens | high.quotes) != 0) {
      const std::uint64_t raw[2] = {low.quotes, high.quotes};
      if ((low.quotes | high.quotes) != 0) {
        if (at >= from + 3) low.quotes &= MayOpenAvx512(p);
        high.quotes &= MayOpenAvx512(p + 64);
      }
      const std::uint64_t happens[2] = {low.happens, high.happens};
      const std::uint64_t quotes[2] = {low.quotes, high.quotes};
      const Search found = PassShortQuoted<2>(b, at, to, from, happens, quotes, raw);
      if (found.events != 0) return found;
    }
    if (quiet > kQuietBlocks) return {at, 0};
  }
  if (at + 64 <= to) {
    Avx512Block last = LookAvx512(k, b + at);
    if (last.quotes != 0 && at >= from + 3) last.quotes &= MayOpenAvx512(b + at);
    const std::uint64_t found = last.happens | OpeningQuotes(b, at, from, last.quotes);
    if (found != 0) return {at, found};
    at += 64;
  }
  return {at, 0};
}
#endif

}  // namespace

ScanVectors ScanVectorsFor(ScanVectors asked) {
#if VANTRY_X86_VECTORS
  __builtin_cpu_init();
  const bool avx512 = __builtin_cpu_supports("avx512bw");
  const bool avx2 = __builtin_cpu_supports("avx2");
  if (asked == ScanVectors::kWidest && avx512) return ScanVectors::kWidest;
  if (asked != ScanVectors::kPortable && avx2) return ScanVectors::kAvx2;
#else
  (void)asked;
#endif
  return ScanVectors::kPortable;
}

namespace {

// The search for the vectors asked for, or the narrower ones there are.
SearchFunction ChooseSearch() {
#if VANTRY_X86_VECTORS
  switch (ScanVectorsFor(g_scan_vectors)) {
    case ScanVectors::kWidest:
      return SearchAvx512;
    case ScanVectors::kAvx2:
      return SearchAvx2;
    case ScanVectors::kPortable:
      break;
  }
#endif
  return SearchPortable;
}

// The hidden texts, folded; with none, every field is shown as it reads.
struct Hidden {
  std::vector<std::string> texts;  // none empty, none holding ^Z
  std::size_t longest = 0;
  unsigned char fold[256] = {};
};

Hidden MakeHidden(std::span<const std::string_view> texts) {
  Hidden h;
  for (unsigned c = 0; c < 256; ++c) {
    const unsigned char upper = static_cast<unsigned char>(Upper(std::string(1, static_cast<char>(c)))[0]);
    h.fold[c] = upper == '\\' ? '/' : upper;
  }
  for (std::string_view text : texts) {
    if (text.empty() || text.find(static_cast<char>(kEndOfText)) != std::string_view::npos) continue;
    std::string folded(text);
    for (char& c : folded) c = static_cast<char>(h.fold[static_cast<unsigned char>(c)]);
    if (std::find(h.texts.begin(), h.texts.end(), folded) != h.texts.end()) continue;
    h.longest = std::max(h.longest, folded.size());
    h.texts.push_back(std::move(folded));
  }
  return h;
}

// A field whose shown form waits for the bytes after it: bytes holds the
// raw field at [from, to), with the bytes before it that an occurrence
// reaching into it may start at, and those after it read so far.
struct Pending {
  std::string bytes;
  std::size_t from = 0;
  std::size_t to = 0;
  bool quoted = false;
};

struct Scan {
  Key key;
  Hidden hidden;
  FieldTest* test = nullptr;
  int place = 0;
  bool found = false;
  Phase phase = Phase::kBetween;
  // The current field's bytes in earlier buffers: counted always, kept only
  // while the key is still looked for.
  std::size_t earlier = 0;
  bool straddles = false;
  std::string kept;
  // With hidden texts, the current field's raw bytes in earlier buffers and
  // the bytes before it.
  std::string kept_raw;
  std::string kept_before;
  // With hidden texts: the last bytes before the buffer at hand (up to the
  // longest text less one), and the fields waiting, in order.
  std::string history;
  std::deque<Pending> pending;
  std::size_t origin = 0;  // where the scan began in the buffer at hand
  // For this piece: where the bulk pass may start again.
  std::size_t bulk_from = 0;
  Filter filter;
  SearchFunction search = nullptr;
};

void Offer(Scan& s, std::string_view field, std::string_view shown) {
  if (!s.found && HoldsKey(s.key, shown) && (*s.test)(field, shown)) s.found = true;
}

bool IsKeptInPlace(unsigned char c) {
  return c == ' ' || c == '"' || c == ',' || c == '\r' || c == '\n' || c == '\t' ||
         c == kEndOfText;
}

// Offers a waiting field, its shown form made from the bytes around it
// that are at hand.
void Resolve(Scan& s, const Pending& p) {
  if (s.found) return;
  const Hidden& h = s.hidden;
  const std::string& b = p.bytes;
  std::vector<bool> covered;  // left empty while no text is found
  for (const std::string& text : h.texts) {
    for (std::size_t at = 0; at + text.size() <= b.size(); ++at) {
      std::size_t i = 0;
      while (i < text.size() && h.fold[static_cast<unsigned char>(b[at + i])] ==
                                    static_cast<unsigned char>(text[i]))
        ++i;
      if (i != text.size()) continue;
      if (covered.empty()) covered.assign(b.size(), false);
      std::fill(covered.begin() + static_cast<std::ptrdiff_t>(at),
                covered.begin() + static_cast<std::ptrdiff_t>(at + i), true);
    }
  }
  // Most fields hold no hidden text and no tab: shown as they read, uncopied,
  // and known to hold the key, as only such fields wait.
  const std::string_view raw(b.data() + p.from, p.to - p.from);
  if (covered.empty() && (p.quoted || raw.find('\t') == std::string_view::npos)) {
    if ((*s.test)(raw, raw)) s.found = true;
    return;
  }
  if (covered.empty()) covered.assign(b.size(), false);
  std::string field, shown;
  for (std::size_t at = p.from; at < p.to; ++at) {
    const unsigned char c = static_cast<unsigned char>(b[at]);
    if (c == '\t' && !p.quoted) continue;  // dropped, as the reader drops it
    field += static_cast<char>(c);
    shown += covered[at] && !IsKeptInPlace(c) ? '/' : static_cast<char>(c);
  }
  Offer(s, field, shown);
}

// Offers the waiting fields whose bytes after them are all at hand, in
// order, or all of them when the text has ended.
void ResolvePending(Scan& s, bool ended) {
  while (!s.pending.empty()) {
    const Pending& p = s.pending.front();
    if (!ended && p.bytes.size() < p.to + s.hidden.longest - 1) break;
    Resolve(s, p);
    s.pending.pop_front();
  }
}

// Hands the waiting fields the bytes of a new buffer that they still need.
void ExtendPending(Scan& s, const unsigned char* b, std::size_t len) {
  for (Pending& p : s.pending) {
    const std::size_t need = p.to + s.hidden.longest - 1;
    if (p.bytes.size() < need)
      p.bytes.append(reinterpret_cast<const char*>(b), std::min(len, need - p.bytes.size()));
  }
  ResolvePending(s, false);
}

// The bytes before place at of the buffer at hand that an occurrence
// reaching to at may start at.
std::string Before(const Scan& s, const unsigned char* b, std::size_t at) {
  const std::size_t want = s.hidden.longest - 1;
  const std::size_t from = at - s.origin < want ? s.origin : at - want;
  std::string before;
  if (at - from < want)
    before = s.history.substr(s.history.size() - std::min(s.history.size(), want - (at - from)));
  before.append(reinterpret_cast<const char*>(b + from), at - from);
  return before;
}

// Keeps the last bytes of the buffer at hand before the next comes.
void Remember(Scan& s, const unsigned char* b, std::size_t len) {
  const std::size_t want = s.hidden.longest - 1;
  if (want == 0) return;
  const std::size_t from = len - s.origin < want ? s.origin : len - want;
  s.history.append(reinterpret_cast<const char*>(b + from), len - from);
  if (s.history.size() > want) s.history.erase(0, s.history.size() - want);
}

// Offers a field that holds the key as read: its raw bytes are [from, to)
// of the buffer at hand, after s.kept_raw when it began in an earlier one.
// Without hidden texts it is shown as it reads.
void OfferRaw(Scan& s, const unsigned char* b, std::size_t len, std::size_t from, std::size_t to,
              bool quoted, bool continued, std::string_view field) {
  if (s.hidden.texts.empty()) {
    Offer(s, field, field);
    return;
  }
  if (s.found || !HoldsKey(s.key, field)) return;  // the shown form holds no more
  Pending p;
  p.bytes = continued ? s.kept_before + s.kept_raw : Before(s, b, from);
  p.from = continued ? s.kept_before.size() : p.bytes.size();
  p.bytes.append(reinterpret_cast<const char*>(b + from), to - from);
  p.to = p.bytes.size();
  p.quoted = quoted;
  const std::size_t after = std::min(len - to, s.hidden.longest - 1);
  p.bytes.append(reinterpret_cast<const char*>(b + to), after);
  s.pending.push_back(std::move(p));
  ResolvePending(s, false);
}

// Keeps the raw bytes [from, to) of a field that goes on in the next buffer.
void KeepRaw(Scan& s, const unsigned char* b, std::size_t from, std::size_t to) {
  if (s.hidden.texts.empty()) return;
  if (!s.straddles) s.kept_before = Before(s, b, from);
  s.kept_raw.append(reinterpret_cast<const char*>(b + from), to - from);
}

void KeepWithoutTabs(std::string& kept, const unsigned char* from, const unsigned char* to) {
  for (; from < to; ++from) {
    if (*from != '\t') kept += static_cast<char>(*from);
  }
}

std::string_view View(const unsigned char* from, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(from), size);
}

// An unquoted field (or its rest) from start: up to a comma, line end or
// ^Z, tabs dropped, other control bytes kept. Returns where the scan goes on.
std::size_t ScanUnquoted(Scan& s, const unsigned char* b, std::size_t len, std::size_t start) {
  const bool looking = !s.found;
  bool maybe = s.key.text.empty();  // the key may start in the field's bytes
  std::size_t tabs = 0;
  std::size_t at = start;
  for (;;) {
    const std::uint64_t word = LoadLittle(b + at);
    const std::uint64_t ends = EndMarksOf(word);
    if (looking && !maybe && (KeyStarts(s.key, b + at, word) & BeforeFirstMark(ends)) != 0)
      maybe = true;
    at += ends == 0 ? 8 : FirstMarkedLittle(ends);
    if (at >= len) {  // the bytes after the piece are not its own
      at = len;
      break;
    }
    if (ends == 0) continue;
    const unsigned char c = b[at];
    if (c == ',' || c == '\n' || c == '\r' || c == kEndOfText) break;
    if (c == '\t') ++tabs;
    ++at;
  }
  const std::size_t size = at - start - tabs;
  if (s.earlier + size > kMaxString) Fail(kStringTooLong, s.place);
  if (at == len) {  // it goes on in the next buffer
    if (looking) {
      KeepWithoutTabs(s.kept, b + start, b + at);
      KeepRaw(s, b, start, at);
    }
    s.earlier += size;
    s.straddles = true;
    return at;
  }
  if (looking) {
    if (s.straddles || tabs != 0) {
      KeepWithoutTabs(s.kept, b + start, b + at);
      OfferRaw(s, b, len, start, at, false, s.straddles, s.kept);
    } else if (maybe) {
      OfferRaw(s, b, len, start, at, false, false, View(b + start, at - start));
    }
  }
  const unsigned char c = b[at];
  if (c == kEndOfText) {
    s.phase = Phase::kEnded;  // left in place, as ReadField leaves it
    return at;
  }
  s.phase = c == '\r' ? Phase::kAfterReturn : Phase::kBetween;
  return at + 1;
}

// A quoted field (or its rest) from start, after the opening quote.
std::size_t ScanQuoted(Scan& s, const unsigned char* b, std::size_t len, std::size_t start) {
  const void* hit = std::memchr(b + start, '"', len - start);
  const std::size_t stop =
      hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - b) : len;
  const std::size_t size = stop - start;
  if (s.earlier + size > kMaxString) Fail(kStringTooLong, s.place);
  if (stop == len) {
    if (!s.found) {
      s.kept.append(View(b + start, size));
      KeepRaw(s, b, start, stop);
    }
    s.earlier += size;
    s.straddles = true;
    return len;
  }
  if (!s.straddles) {
    OfferRaw(s, b, len, start, stop, true, false, View(b + start, size));
  } else if (!s.found) {
    s.kept.append(View(b + start, size));
    OfferRaw(s, b, len, start, stop, true, true, s.kept);
  }
  s.phase = Phase::kAfterQuote;
  return stop + 1;
}

// How far a quoted field read in bulk may reach: well within the longest
// string.
constexpr std::size_t kQuotedInBulk = 16 * 1024;
static_assert(kQuotedInBulk < kMaxString);

// The first quote in [from, to), else to.
std::size_t ClosingQuote(const unsigned char* b, std::size_t from, std::size_t to) {
  const void* hit = std::memchr(b + from, '"', to - from);
  return hit != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - b) : to;
}

// Passes in bulk from a (before a field) over unquoted fields, offering
// those that may hold the key, up to just after the separator before the
// first ^Z, opening quote, stretch too long or the buffer's last bytes.
// Returns where the scan goes on, field by field.
std::size_t PassPlain(Scan& s, const unsigned char* b, std::size_t len, std::size_t a) {
  if (!s.found && s.key.text.empty()) {
    s.bulk_from = len;  // every field is offered: none can be passed over
    return a;
  }
  std::size_t at = a;
  std::size_t stop = a;  // the bulk ends at the separator before it
  for (;;) {
    const Search found = s.search(s.filter, b, at, len, a, !s.found);
    if (found.events == 0) {
      stop = found.at;
      break;
    }
    std::uint64_t events = found.events;
    std::size_t resume = found.at + 64;
    bool stopped = false;
    while (events != 0) {
      const std::size_t e = found.at + static_cast<std::size_t>(std::countr_zero(events));
      events &= events - 1;
      if (b[e] == kEndOfText) {
        stop = e;
        stopped = true;
        break;
      }
      if (b[e] == '"' && QuoteOpens(b, e, a)) {
        // A quoted field closed soon after, then a separator: read here
        // too; any other is left to be read field by field.
        const std::size_t reach = std::min(len, e + 1 + kQuotedInBulk);
        const std::size_t close = ClosingQuote(b, e + 1, reach);
        std::size_t after = close + 1;
        while (after < len && (b[after] == ' ' || b[after] == '\t')) ++after;
        if (close == reach || after >= len || !IsSeparator(b[after])) {
          stop = e;
          stopped = true;
          break;
        }
        // The key may start inside only where the search saw a place for it.
        const std::size_t inside = close - found.at;
        if (!s.found && (inside >= 64 || (events & ((std::uint64_t{1} << inside) - 1)) != 0))
          OfferRaw(s, b, len, e + 1, close, true, false, View(b + e + 1, close - e - 1));
        const std::size_t done = after - found.at;
        events = done >= 63 ? 0 : events & ~((std::uint64_t{2} << done) - 1);
        resume = std::max(resume, after + 1);
        continue;
      }
      if (s.found || IsSeparator(b[e])) continue;
      std::size_t from = e;
      while (from > a && !IsSeparator(b[from - 1])) --from;
      std::size_t begin = from;
      while (begin < e && b[begin] == ' ') ++begin;
      if (b[begin] == ' ') continue;  // among the spaces before a field
      std::size_t end = begin;
      bool tabs = false;
      while (end < len && !IsSeparator(b[end]) && b[end] != kEndOfText) tabs |= b[end++] == '\t';
      if (end == len || b[end] == kEndOfText) {  // left to be read field by field
        stop = from;
        stopped = true;
        break;
      }
      if (tabs) {
        std::string field;
        KeepWithoutTabs(field, b + begin, b + end);
        OfferRaw(s, b, len, begin, end, false, false, field);
      } else {
        OfferRaw(s, b, len, begin, end, false, false, View(b + begin, end - begin));
      }
      const std::size_t done = end - found.at;  // the events up to the field's end are its own
      events = done >= 63 ? 0 : events & ~((std::uint64_t{2} << done) - 1);
      resume = std::max(resume, end + 1);
    }
    if (stopped) break;
    at = resume;
  }
  std::size_t end = stop;
  while (end > a && !IsSeparator(b[end - 1])) --end;
  if (end == a) return a;
  s.phase = b[end - 1] == '\r' ? Phase::kAfterReturn : Phase::kBetween;
  return end;
}

// Scans the rest of the buffer, or up to a ^Z that ends the text.
void ScanBuffer(Scan& s) {
  InputFile& f = g_input;
  const unsigned char* const b = f.data;
  const std::size_t len = f.len;
  std::size_t pos = f.pos;
  while (pos < len && s.phase != Phase::kEnded) {
    switch (s.phase) {
      case Phase::kBetween: {
        if (pos >= s.bulk_from) {
          pos = PassPlain(s, b, len, pos);
          if (s.phase != Phase::kBetween) break;
        }
        while (pos < len && b[pos] == ' ') ++pos;
        if (pos == len) break;
        const unsigned char c = b[pos];
        if (c == kEndOfText) {
          s.phase = Phase::kEnded;
          break;
        }
        s.earlier = 0;
        s.straddles = false;
        s.kept.clear();
        s.kept_raw.clear();
        if (c == '"') {
          s.phase = Phase::kQuoted;
          ++pos;
          break;
        }
        s.phase = Phase::kUnquoted;
        pos = ScanUnquoted(s, b, len, pos);
        break;
      }
      case Phase::kUnquoted:
        pos = ScanUnquoted(s, b, len, pos);
        break;
      case Phase::kQuoted:
        pos = ScanQuoted(s, b, len, pos);
        break;
      case Phase::kAfterQuote: {
        const unsigned char c = b[pos];
        if (c == ' ' || c == '\t') {
          ++pos;
        } else if (c == ',' || c == '\n') {
          ++pos;
          s.phase = Phase::kBetween;
        } else if (c == '\r') {
          ++pos;
          s.phase = Phase::kAfterReturn;
        } else {
          s.phase = Phase::kBetween;  // left for the next field
        }
        break;
      }
      case Phase::kAfterReturn:
        if (b[pos] == '\n') ++pos;
        s.phase = Phase::kBetween;
        break;
      case Phase::kEnded:
        break;
    }
  }
  f.pos = pos;
}

}  // namespace

bool ScanFields(std::string_view key, std::span<const std::string_view> hidden, FieldTest test,
                int place) {
  InputFile& f = g_input;
  Scan s;
  s.key = MakeKey(key);
  s.filter = MakeFilter(key);
  s.search = ChooseSearch();
  s.hidden = MakeHidden(hidden);
  s.test = &test;
  s.place = place;
  s.origin = f.pos;
  for (;;) {
    if (f.pos == f.len) {
      Remember(s, f.data, f.len);
      s.origin = 0;
      // Between fields AtEndOfFile and OnlySpacesLeft would read on, with
      // the open's place; inside one, ReadField with its own.
      if (!RefillInput(s.phase == Phase::kBetween ? f.place : place)) break;
      s.bulk_from = 0;
      ExtendPending(s, f.data, f.len);
    }
    ScanBuffer(s);
    if (s.phase == Phase::kEnded) {
      ResolvePending(s, true);
      return s.found;
    }
  }
  if ((s.phase == Phase::kUnquoted || s.phase == Phase::kQuoted) && !s.found)
    OfferRaw(s, f.data, f.len, f.len, f.len, s.phase == Phase::kQuoted, true, s.kept);
  ResolvePending(s, true);
  return s.found;
}
