#include "system/files.h"

namespace {

unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// One part (name or extension) against its pattern. As on DOS, a "*" takes
// the rest of the part and whatever follows it in the pattern's part is
// ignored ("B*K" is "B*"); a "?" takes one character, or none once the name
// is used up, as DOS pads names with blanks. One pass, however long either.
bool MatchesPart(std::string_view pattern, std::string_view name) {
  std::size_t star = pattern.find('*');
  std::string_view fixed = pattern.substr(0, star);
  std::size_t j = 0;
  for (char p : fixed) {
    if (j == name.size()) {
      if (p != '?') return false;
    } else if (p == '?' || Lower(static_cast<unsigned char>(p)) ==
                               Lower(static_cast<unsigned char>(name[j]))) {
      ++j;
    } else {
      return false;
    }
  }
  return star != std::string_view::npos || j == name.size();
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


bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, name_base, name_ext;
  SplitExtension(pattern, pattern_base, pattern_ext);
  SplitExtension(name, name_base, name_ext);
  return MatchesPart(pattern_base, name_base) && MatchesPart(pattern_ext, name_ext);
}

