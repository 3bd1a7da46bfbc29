#include "system/command.h"

#include "text/text.h"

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

// What makes cmd.exe do something other than pass a word on.
bool SpecialInDosShell(unsigned char c) {
  switch (c) {
    case ' ': case '\t': case '&': case '|': case '<': case '>': case '^': case '(':
    case ')': case ';': case '=': case ',': case '!': case '%': case '"':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsDosInterpreter(std::string_view file_name) {
  std::string lower;
  for (char c : AfterLastSlash(file_name)) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::size_t dot = lower.rfind('.');
  std::string_view stem = lower;
  if (dot != std::string::npos) {
    std::string_view extension = stem.substr(dot);
    if (extension != ".com" && extension != ".exe") return false;
    stem = stem.substr(0, dot);
  }
  // COMMAND.COM, CMD.EXE and the JP Software and Norton replacements.
  for (std::string_view dos : {"command", "cmd", "4dos", "4nt", "tcc", "tcmd", "ndos"}) {
    if (stem == dos) return true;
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
  // Inside double quotes cmd.exe takes & | < > ^ ( ) ; , = and ! (delayed
  // expansion is off unless asked for) literally, but still expands %NAME%.
  // So every % stands outside the quotes with a quote on each side of it:
  // no name between two % can then be defined, as names never hold a
  // quote, and cmd leaves an undefined %"NAME"% alone. The program's C
  // runtime then wants the backslashes before each closing quote doubled.
  // A double quote in the word is dropped: no Windows name holds one, and
  // no spelling of it gets through every cmd.exe unobeyed.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  auto close_quotes = [&] {
    quoted.append(backslashes, '\\');  // they now precede a quote
    quoted += '"';
  };
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      quoted += c;
      continue;
    }
    if (c == '%') {
      close_quotes();
      quoted += "%\"";
    } else if (c == '"') {
      continue;  // the backslashes before it still count
    } else {
      quoted += c;
    }
    backslashes = 0;
  }
  close_quotes();
  return quoted;
}

std::string QuoteWord(std::string_view word) {
  return QuoteWord(word, IsPosixShell(Interpreter()));
}


bool LeavesQuoteOpen(std::string_view text, bool posix_shell) {
  char open = 0;  // the quote open now
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (posix_shell) {
      if (open == '\'') {
        if (c == '\'') open = 0;
      } else if (c == '\\') {
        ++i;  // the next character is taken as it is, in "..." as outside
      } else if (open == '"') {
        if (c == '"') open = 0;
      } else if (c == '\'' || c == '"') {
        open = c;
      }
    } else if (c == '"') {
      open = open == 0 ? '"' : 0;
    } else if (c == '^' && open == 0) {
      ++i;
    }
  }
  return open != 0;
}

bool LeavesQuoteOpen(std::string_view text) {
  return LeavesQuoteOpen(text, IsPosixShell(Interpreter()));
}
