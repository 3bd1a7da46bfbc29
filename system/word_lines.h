// An archiver's output cut into lines for its WordsOut, the last one kept
// for a failure's detail. Used inside system/ only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/spawn.h"

class WordLines {
 public:
  explicit WordLines(WordsOut& out) : out_(out) {}
  // Bytes as they came from the pipe: each whole line is passed on, a line
  // longer than kLongestLine in pieces, so that memory stays bounded.
  void Add(std::string_view bytes);
  // The end of the output: a last line without its line end is passed on.
  void Finish();
  // The last line that held more than blanks, without them at either end.
  const std::string& last() const { return last_; }
  // The same, but where that line only names a list file of the call
  // (argv's "@FILE", which 7-Zip writes after its error about it), the
  // line before it and then the name: the archiver's own words.
  std::string Said(const std::vector<std::string>& argv) const;

  static constexpr std::size_t kLongestLine = 4096;

  // The last line holding more than blanks in the end of a file the
  // archiver wrote (a listing, which zip also fills with its errors), as
  // last() would say it: for a failure's detail when the archiver said
  // nothing on its standard error.
  static std::string LastOf(std::string_view tail);

 private:
  void Pass(std::string_view line);

  WordsOut& out_;
  std::string partial_;
  std::string last_;
  std::string before_last_;
};
