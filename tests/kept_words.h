// An archiver's words kept line by line, for the tests to compare.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/word_lines.h"

using Words = std::vector<std::string>;

class KeptWords : public WordsOut {
 public:
  void Line(std::string_view line) override { lines.emplace_back(line); }
  Words lines;
};
