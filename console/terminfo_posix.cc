#include "console/terminfo.h"

#include <term.h>
#include <unistd.h>

#include <cstring>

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
  del_curterm(cur_term);
  return traits;
}
