#include "system/command.h"

namespace {

bool BareInPosixShell(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '.': case '_': case '-': case '/': case '+': case ',': case ':': case '@':
    case '%': case '=':
      return true;
    default:
      return false;
  }
}

bool SpecialInDosShell(unsigned char c) {
  switch (c) {
    case ' ': case '\t': case '&': case '|': case '<': case '>': case '^': case '(':
    case ')': case ';': case '=': case ',':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsPosixShell(std::string_view interpreter_path) {
  std::size_t slash = interpreter_path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? interpreter_path : interpreter_path.substr(slash + 1);
  for (std::string_view shell : {"sh", "bash", "dash", "ash", "ksh", "mksh", "zsh", "busybox"}) {
    if (name == shell) return true;
  }
  return false;
}

std::string QuoteWord(std::string_view word, bool posix_shell) {
  if (posix_shell) {
    // zsh turns a leading "=" into a command's path.
    bool bare = !word.empty() && word[0] != '=';
    for (char c : word) bare = bare && BareInPosixShell(static_cast<unsigned char>(c));
    if (bare) return std::string(word);
    std::string quoted = "'";
    for (char c : word) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    quoted += '\'';
    return quoted;
  }
  bool special = word.empty();
  for (char c : word) special = special || SpecialInDosShell(static_cast<unsigned char>(c));
  if (!special) return std::string(word);
  return "\"" + std::string(word) + "\"";
}

std::string QuoteWord(std::string_view word) {
  return QuoteWord(word, IsPosixShell(Interpreter()));
}

