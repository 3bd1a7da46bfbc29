// Lines of a listing handed on as views, without a copy: into file 1's
// buffer, or into text held in memory. Only a line across the end of a
// piece of file 1 is copied, once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Takes one line without its line feed (a carriage return before it stays;
// every other byte is the line's, ^Z too); false to stop.
struct LineTaker {
  bool (*take)(void* context, std::string_view line) = nullptr;
  void* context = nullptr;
};

// Splits pieces of text into lines for a taker, carrying a line begun in
// one piece into the next.
class LineSplitter {
 public:
  LineSplitter(LineTaker taker, std::size_t limit) : taker_(taker), limit_(limit) {}
  // False once a line is longer than the limit or the taker said stop.
  bool Feed(std::string_view piece);
  // Whether the text ended after a line feed (or was empty).
  bool Finish() const { return carry_.empty(); }

 private:
  LineTaker taker_;
  std::size_t limit_;
  std::string carry_;
};

// Every line of file 1 from where it stands to its end, to taker: false
// when a line is longer than limit, the last has no line feed after it,
// or the taker said stop. A read error is a fault at place.
bool ReadLines(LineTaker taker, std::size_t limit, int place);

// The same for text in memory.
bool ReadLinesOf(std::string_view text, LineTaker taker, std::size_t limit);
