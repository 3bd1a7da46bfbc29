#include "system/listing_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fault/fault.h"
#include "system/input.h"
#include "text/text.h"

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
// stretches of a listing (no quote, tab or ^Z in them) are passed in bulk,
// where the key is looked for by its last two bytes, a block at a time.

// A plain stretch with a separator in every chunk has no run of more than
// 2 * kChunk - 2 bytes without one, so no field in it is too long.
constexpr std::size_t kChunk = 8 * 1024;
static_assert(2 * kChunk <= kMaxString);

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

// What the bulk search passes over at a time: long enough that the check of
// a block costs little beside its bytes, short enough that a false alarm
// costs little too.
constexpr std::size_t kBlock = 256;

// How far ahead of the search for the pair its bytes are asked into the
// cache, so that memory is read while the search is busy with the bytes
// before: the processor's own prefetching stops at the end of each page of
// a mapping. One span ahead: the span at hand and the next then fit in the
// nearest cache of most processors (32 KB), where farther lines are pushed
// out again before they are used.
constexpr std::size_t kFetchAhead = 16 * 1024;

// Asks for the cache line at p to be brought into the nearer caches. Only a
// hint: nothing at all where the compiler has no way to give it.
void FetchLine(const unsigned char* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p, 0, 2);
#else
  static_cast<void>(p);
#endif
}

// The first of at, at + kBlock, at + 2 * kBlock ... whose block of places
// may hold the key's pair, or the first whose block would read past to.
// Reads up to to, and asks for bytes up to fetch_to into the cache. Plain
// byte lanes, so that the compiler turns the loop into vector code: each
// lane keeps the smallest miss it has seen.
std::size_t SkipBlocksWithoutPair(const Key& key, const unsigned char* b, std::size_t at,
                                  std::size_t to, std::size_t fetch_to) {
  unsigned char w0[16], w1[16], m[16];
  for (std::size_t i = 0; i < 16; ++i) {
    w0[i] = key.pair_want[0];
    w1[i] = key.pair_want[1];
    m[i] = key.pair_mask;
  }
  for (; at + kBlock <= to; at += kBlock) {
    const unsigned char* p = b + at;
    const unsigned char* q = p + key.pair_step;
    // Two sets of lanes, so that the loop's own steps are shared by twice
    // the bytes.
    unsigned char least[16], more[16];
    for (std::size_t i = 0; i < 16; ++i) least[i] = more[i] = 0xFF;
    for (std::size_t from = 0; from < kBlock; from += 32) {
      for (std::size_t i = 0; i < 16; ++i) {
        const auto miss =
            static_cast<unsigned char>(((p[from + i] ^ w0[i]) | (q[from + i] ^ w1[i])) & m[i]);
        least[i] = least[i] < miss ? least[i] : miss;
      }
      for (std::size_t i = 0; i < 16; ++i) {
        const auto miss = static_cast<unsigned char>(
            ((p[from + 16 + i] ^ w0[i]) | (q[from + 16 + i] ^ w1[i])) & m[i]);
        more[i] = more[i] < miss ? more[i] : miss;
      }
    }
    for (std::size_t i = 0; i < 16; ++i) least[i] = least[i] < more[i] ? least[i] : more[i];
    if (at + kFetchAhead + kBlock <= fetch_to) {
      for (std::size_t line = 0; line < kBlock; line += 64) FetchLine(p + kFetchAhead + line);
    }
    std::uint64_t low, high;
    std::memcpy(&low, least, 8);
    std::memcpy(&high, least + 8, 8);
    if ((((low - kEveryByte) & ~low) | ((high - kEveryByte) & ~high)) & ~kLowBits) break;
  }
  return at;
}

// The first place in [at, to) where the key's first bytes start, passing
// over places where the whole key cannot start, else a place at or after
// to. Reads up to to + 10; the piece is len bytes.
std::size_t NextKeyStart(const Key& key, const unsigned char* b, std::size_t at, std::size_t to,
                         std::size_t len) {
  const Key k = key;  // in registers for the loop
  while (at < to) {
    // A block of places from at + pair_at without the pair: no key starts
    // in the block from at.
    if (to - at >= k.pair_at + kBlock)
      at = SkipBlocksWithoutPair(k, b + k.pair_at, at, to - k.pair_at, len - k.pair_at);
    for (const std::size_t limit = std::min(to, at + kBlock); at < limit; at += 8) {
      const std::uint64_t marks = KeyStarts(k, b + at, LoadLittle(b + at));
      if (marks != 0) return at + FirstMarkedLittle(marks);
    }
  }
  return at;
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

// How far a plain stretch is looked for at a time: the bytes are searched
// for a quote, tab or ^Z and then for the key while they are in the nearest
// cache, and the file's pieces may be megabytes.
constexpr std::size_t kSpan = 16 * 1024;

// The first quote, tab or ^Z in [at, to), else to. The C library's search
// for a byte is the fastest portable one there is; the bytes are then in
// the nearest cache for the search for the key.
std::size_t NextSpecial(const unsigned char* b, std::size_t at, std::size_t to) {
  for (const unsigned char c : {static_cast<unsigned char>('"'), static_cast<unsigned char>('\t'),
                                static_cast<unsigned char>(kEndOfText)}) {
    if (const void* hit = std::memchr(b + at, c, to - at))
      to = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - b);
  }
  return to;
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
  std::vector<bool> covered(b.size(), false);
  for (const std::string& text : h.texts) {
    for (std::size_t at = 0; at + text.size() <= b.size(); ++at) {
      std::size_t i = 0;
      while (i < text.size() && h.fold[static_cast<unsigned char>(b[at + i])] ==
                                    static_cast<unsigned char>(text[i]))
        ++i;
      if (i == text.size()) std::fill(covered.begin() + static_cast<std::ptrdiff_t>(at),
                                      covered.begin() + static_cast<std::ptrdiff_t>(at + i), true);
    }
  }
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

// Offers each field of the plain stretch [from, to) whose bytes hold the
// key's first bytes. The stretch starts before a field and ends after a
// separator.
void FindKeyInPlain(Scan& s, const unsigned char* b, std::size_t len, std::size_t from,
                    std::size_t to) {
  std::size_t at = from;
  while (!s.found) {
    const std::size_t hit = NextKeyStart(s.key, b, at, to, len);
    if (hit >= to) break;
    at = hit + 1;
    if (IsSeparator(b[hit])) continue;
    std::size_t begin = hit;
    while (begin > from && !IsSeparator(b[begin - 1])) --begin;
    while (begin < hit && b[begin] == ' ') ++begin;
    if (b[begin] == ' ') continue;  // among the spaces before a field
    std::size_t end = hit;
    while (!IsSeparator(b[end])) ++end;
    OfferRaw(s, b, len, begin, end, false, false, View(b + begin, end - begin));
    at = end + 1;
  }
}

// Passes in bulk from a (before a field) to just after the last separator
// before the next quote, tab or ^Z. There every field is unquoted, ends at a
// comma or line end, and holds the key only if its bytes do as they stand;
// a separator in every chunk keeps each field short enough. Returns where
// the scan goes on, field by field.
std::size_t PassPlain(Scan& s, const unsigned char* b, std::size_t len, std::size_t a) {
  if (!s.found && s.key.text.empty()) {
    s.bulk_from = len;  // every field is offered: none can be passed over
    return a;
  }
  const std::size_t stop = NextSpecial(b, a, std::min(len, a + kSpan));
  std::size_t end = stop;
  while (end > a && !IsSeparator(b[end - 1])) --end;
  for (std::size_t from = a; from < end; from += kChunk) {
    const std::size_t to = std::min(from + kChunk, end);
    const std::size_t n = to - from;
    if (std::memchr(b + from, '\n', n) || std::memchr(b + from, '\r', n) ||
        std::memchr(b + from, ',', n))
      continue;
    // A long run: field by field from the separator before it until past it.
    s.bulk_from = to;
    end = from;
    while (end > a && !IsSeparator(b[end - 1])) --end;
    break;
  }
  if (end == a) return a;
  if (!s.found) FindKeyInPlain(s, b, len, a, end);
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
