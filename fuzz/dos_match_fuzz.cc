// DOS wildcard matching against arbitrary names and patterns. Short inputs
// are compared with a direct recursive reading of the rules; inputs of any
// length must keep a few properties that need no reference, and must stay
// fast (run with -max_len 4096 and a short -timeout).
//
// The rules: pattern and name are split at their last "."; base is matched
// against base and extension against extension; "*" takes the rest of its
// half of the name, and whatever follows it in that half of the pattern is
// ignored ("B*K" finds "BXYZ"); "?" matches exactly one character, or
// nothing once that half of the name is used up (DOS pads names with
// blanks, so "AB?" matches "AB" and "A?*" matches "A", but "A?B" does not
// match "AB"); ASCII letters match either case.
//
// Input: two bytes (little-endian) that choose where the rest is cut, then
// the pattern and the name.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "system/files.h"

namespace {

// Longest pattern and name the reference is asked about.
constexpr std::size_t kReferenceLength = 64;

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One half (base or extension) against its pattern. memo[i][j]: 0 unknown, 1 no, 2 yes for
// pattern from i against name from j; it keeps the recursion polynomial.
struct HalfMatcher {
  std::string_view pattern;
  std::string_view name;
  std::vector<signed char> memo;

  bool Match(std::size_t i, std::size_t j) {
    signed char& known = memo[i * (name.size() + 1) + j];
    if (known != 0) return known == 2;
    bool result;
    if (i == pattern.size()) {
      result = j == name.size();
    } else if (pattern[i] == '*') {
      result = true;
    } else if (pattern[i] == '?') {
      result = j < name.size() ? Match(i + 1, j + 1) : Match(i + 1, j);
    } else {
      result = j < name.size() && Fold(pattern[i]) == Fold(name[j]) && Match(i + 1, j + 1);
    }
    known = result ? 2 : 1;
    return result;
  }
};

bool HalfReference(std::string_view pattern, std::string_view name) {
  HalfMatcher m{pattern, name, {}};
  m.memo.assign((pattern.size() + 1) * (name.size() + 1), 0);
  return m.Match(0, 0);
}

std::string_view Before(std::string_view text) {
  std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(0, dot);
}

std::string_view After(std::string_view text) {
  std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
}

bool Reference(std::string_view pattern, std::string_view name) {
  return HalfReference(Before(pattern), Before(name)) && HalfReference(After(pattern), After(name));
}

std::string Flipped(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

[[noreturn]] void Report(const char* what, std::string_view pattern, std::string_view name,
                         bool expected, bool actual) {
  std::fprintf(stderr, "dos_match_fuzz: %s: pattern \"%.*s\" name \"%.*s\": expected %d, got %d\n",
               what, static_cast<int>(pattern.size()), pattern.data(),
               static_cast<int>(name.size()), name.data(), expected, actual);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t cut = (data[0] | static_cast<std::size_t>(data[1]) << 8) % (rest.size() + 1);
  std::string_view pattern = rest.substr(0, cut);
  std::string_view name = rest.substr(cut);

  bool actual = MatchesDosPattern(pattern, name);
  if (pattern.size() <= kReferenceLength && name.size() <= kReferenceLength) {
    bool expected = Reference(pattern, name);
    if (expected != actual) Report("differs from the reference", pattern, name, expected, actual);
  }
  if (MatchesDosPattern(Flipped(pattern), name) != actual) {
    Report("depends on the pattern's case", pattern, name, actual, !actual);
  }
  if (!MatchesDosPattern("*.*", name)) Report("\"*.*\" misses a name", "*.*", name, true, false);
  if (name.find_first_of("*?") == std::string_view::npos && !MatchesDosPattern(name, name)) {
    Report("a name does not match itself", name, name, true, false);
  }
  if (name.find_first_of("*?") == std::string_view::npos &&
      !MatchesDosPattern(Flipped(name), name)) {
    Report("a name does not match itself in the other case", Flipped(name), name, true, false);
  }
  return 0;
}
