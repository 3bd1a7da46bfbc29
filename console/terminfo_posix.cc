#include "console/terminfo.h"

#include <term.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

// Only the description is read: curses' own screen handling would fight
// the mirror over what the terminal shows.
TerminalTraits LookUpTerminal(const char* term) {
  TerminalTraits traits;
  if (term == nullptr || *term == '\0') return traits;
  int found = 0;
  if (setupterm(term, STDOUT_FILENO, &found) != 0) {  // 0: OK
    // 1: a hard-copy terminal. A dumb one is refused even where its entry
    // is not installed.
    if (found == 1 || std::strcmp(term, "dumb") == 0) traits.places_cursor = false;
    if (cur_term != nullptr) del_curterm(cur_term);
    return traits;
  }
  const char* cup = tigetstr("cup");
  traits.places_cursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  traits.bce = tigetflag("bce") > 0;
  auto text = [](const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1) ? value : "";
  };
  // Only the sequences the mirror sends for the set; a terminal that
  // switches it otherwise (screen's shift out) keeps its UTF-8 glyphs.
  // acsc: pairs of a glyph's letter and what the terminal draws it with.
  const std::string_view acsc = text("acsc");
  auto draws_itself = [acsc](char letter) {
    for (std::size_t at = 0; at + 1 < acsc.size(); at += 2) {
      if (acsc[at] == letter) return acsc[at + 1] == letter;
    }
    return false;
  };
  traits.line_drawing = std::strcmp(text("smacs"), "\x1b(0") == 0 &&
                        std::strcmp(text("rmacs"), "\x1b(B") == 0;
  for (char letter : std::string_view("jklmqxtuvwn"))
    traits.line_drawing = traits.line_drawing && draws_itself(letter);
  del_curterm(cur_term);
  return traits;
}
