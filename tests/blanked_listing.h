// A listing with texts blanked as ScanFields shows it, written plainly:
// the reference the scan's tests hold it against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

// content with every byte of each occurrence of a text of hidden (compared
// as Upper gives them, "\" and "/" alike; none found for an empty text or
// one holding ^Z) turned into "/", apart from blanks, quotes, commas, line
// ends, tabs and ^Z.
inline std::string BlankedListing(const std::string& content,
                                  const std::vector<std::string>& hidden) {
  auto fold = [](std::string text) {
    text = Upper(text);
    for (char& c : text) c = c == '\\' ? '/' : c;
    return text;
  };
  const std::string folded = fold(content);
  std::vector<bool> covered(content.size(), false);
  for (const std::string& text : hidden) {
    if (text.empty() || text.find('\x1a') != std::string::npos) continue;
    const std::string t = fold(text);
    for (std::size_t at = folded.find(t); at != std::string::npos; at = folded.find(t, at + 1)) {
      for (std::size_t i = at; i < at + t.size(); ++i) covered[i] = true;
    }
  }
  std::string blanked = content;
  for (std::size_t i = 0; i < blanked.size(); ++i) {
    if (covered[i] && std::string_view(" \",\r\n\t\x1a").find(blanked[i]) == std::string_view::npos)
      blanked[i] = '/';
  }
  return blanked;
}
