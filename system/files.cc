#include "system/files.h"

#include <vector>

namespace {

unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// One part (name or extension) against its pattern. reach[j] tells whether
// the pattern read so far can consume exactly the first j characters, so the
// cost is pattern length times name length whatever the pattern holds.
bool MatchesPart(std::string_view pattern, std::string_view name) {
  std::size_t literals = 0;
  for (char c : pattern) literals += (c != '*' && c != '?');
  if (literals > name.size()) return false;

  const std::size_t n = name.size();
  std::vector<char> reach(n + 1, 0);
  std::vector<char> next(n + 1, 0);
  reach[0] = 1;
  char previous = 0;
  for (char p : pattern) {
    if (p == '*' && previous == '*') continue;  // "**" is "*"
    previous = p;
    bool alive = false;
    if (p == '*') {
      char any = 0;
      for (std::size_t j = 0; j <= n; ++j) {
        any = static_cast<char>(any | reach[j]);
        next[j] = any;
      }
      alive = any != 0;
    } else if (p == '?') {
      next[0] = 0;
      for (std::size_t j = 0; j < n; ++j) next[j + 1] = reach[j];
      // At the end of the name "?" matches nothing, as DOS pads names.
      next[n] = static_cast<char>(next[n] | reach[n]);
      for (char r : next) alive = alive || r;
    } else {
      next[0] = 0;
      unsigned char want = Lower(static_cast<unsigned char>(p));
      for (std::size_t j = 0; j < n; ++j) {
        next[j + 1] = static_cast<char>(
            reach[j] && Lower(static_cast<unsigned char>(name[j])) == want);
        alive = alive || next[j + 1];
      }
    }
    if (!alive) return false;
    reach.swap(next);
  }
  return reach[n] != 0;
}

// Splits a DOS-style name at its last ".".
void SplitExtension(std::string_view name, std::string_view& base, std::string_view& ext) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, name_base, name_ext;
  SplitExtension(pattern, pattern_base, pattern_ext);
  SplitExtension(name, name_base, name_ext);
  return MatchesPart(pattern_base, name_base) && MatchesPart(pattern_ext, name_ext);
}

