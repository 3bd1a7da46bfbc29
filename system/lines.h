// File 1 read line by line: the listings whose layout is known, read as
// their archiver wrote them.
#pragma once

#include <cstddef>
#include <string>

enum class LineRead {
  kLine,      // a line and its line feed
  kUnended,   // the last line, with no line feed after it
  kTooLong,   // longer than the limit: skipped, so memory stays within it
  kEnd,       // nothing is left
};

// The next line of file 1 without its line feed; a carriage return before
// it stays. Every other byte is the line's, ^Z too. A read error is a fault
// at place.
LineRead ReadLine(std::string& line, std::size_t limit, int place);
