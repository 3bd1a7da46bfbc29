// The quoting helper for a POSIX shell: whatever the word, the quoted form
// read back by the shell's word rules is exactly one word, the same word,
// with nothing left unquoted that a shell would split at or expand. A
// sample of the inputs (every input when files are replayed) also goes
// through the real /bin/sh and bash, whose printf must give the word back.
//
// Input: the word. A word holding a NUL byte is quoted but not checked: an
// argument is a C string, so no shell word can hold one, and the program's
// words (file names and patterns) never do.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "system/command.h"

namespace {

// One input in this many goes through the real shell while fuzzing.
constexpr unsigned kShellSample = 256;

bool g_always_shell = false;
unsigned g_count = 0;
std::vector<std::string> g_shells;  // the real shells to check with

[[noreturn]] void Report(const char* what, std::string_view word, std::string_view quoted) {
  std::fprintf(stderr, "quote_word_fuzz: %s\n", what);
  std::fprintf(stderr, "  word   (%zu bytes): %.*s\n", word.size(),
               static_cast<int>(word.size()), word.data());
  std::fprintf(stderr, "  quoted (%zu bytes): %.*s\n", quoted.size(),
               static_cast<int>(quoted.size()), quoted.data());
  std::abort();
}

// Bytes that some POSIX shell splits at or expands when they stand outside
// quotes anywhere in an argument, and bytes whose meaning depends on the
// locale or the terminal.
bool NeedsQuotes(unsigned char c) {
  if (c < 0x20 || c >= 0x7F) return true;
  return std::strchr(" |&;<>()$`\\\"'*?[]#~{}!^", c) != nullptr;
}

// Reads text as a POSIX shell reads one command word: single quotes,
// double quotes (with their backslash escapes), backslashes outside quotes,
// line continuations. False, with why set, when text is not exactly one
// word free of expansions.
bool ReadShellWord(std::string_view text, std::string& word, const char*& why) {
  word.clear();
  bool started = false;  // quotes alone make an (empty) word
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '\'') {
      std::size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) {
        why = "unterminated single quote";
        return false;
      }
      word.append(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == n) {
          why = "unterminated double quote";
          return false;
        }
        char d = text[i];
        if (d == '"') break;
        if (d == '$' || d == '`') {
          why = "expansion inside double quotes";
          return false;
        }
        if (d == '\\' && i + 1 < n && std::strchr("$`\"\\\n", text[i + 1]) != nullptr) {
          if (text[i + 1] != '\n') word += text[i + 1];
          ++i;
          continue;
        }
        word += d;
      }
      ++i;
    } else if (c == '\\') {
      if (i + 1 == n) {
        why = "backslash at the end";
        return false;
      }
      if (text[i + 1] != '\n') word += text[i + 1];
      i += 2;
    } else if (NeedsQuotes(static_cast<unsigned char>(c))) {
      why = "a byte outside quotes that a shell splits at or expands";
      return false;
    } else {
      word += c;
      ++i;
    }
    started = true;
  }
  if (!started) why = "no word at all";
  return started;
}

// What the shell prints for printf '%s' and the quoted word; false when it
// could not be run or failed.
bool ShellPrints(const std::string& shell_path, const std::string& quoted, std::string& out) {
  std::string script = "printf '%s' " + quoted;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::string shell = shell_path;
  char dash_c[] = "-c";
  char* argv[] = {shell.data(), dash_c, script.data(), nullptr};
  char locale[] = "LC_ALL=C";
  char path[] = "PATH=/usr/bin:/bin";
  char* envp[] = {locale, path, nullptr};
  pid_t child = 0;
  int error = posix_spawn(&child, shell.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    return false;
  }
  out.clear();
  char buffer[4096];
  for (;;) {
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Files named on the command line are replayed, not fuzzed: check each
  // against the real shell.
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    struct stat st;
    if (arg[0] != '-' && stat(arg, &st) == 0 && S_ISREG(st.st_mode)) g_always_shell = true;
  }
  for (const char* shell : {"/bin/sh", "/bin/bash"}) {
    if (access(shell, X_OK) == 0) g_shells.push_back(shell);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view word(reinterpret_cast<const char*>(data), size);
  std::string quoted = QuoteWord(word, true);
  QuoteWord(word, false);  // the DOS form only has to survive any word
  if (word.find('\0') != std::string_view::npos) return 0;

  std::string back;
  const char* why = "";
  if (!ReadShellWord(quoted, back, why)) Report(why, word, quoted);
  if (back != word) Report("the shell's word differs from the word", word, quoted);

  if (g_always_shell || ++g_count % kShellSample == 0) {
    for (const std::string& shell : g_shells) {
      std::string printed;
      if (!ShellPrints(shell, quoted, printed)) Report("the shell failed", word, quoted);
      if (printed != word) Report("the shell printed another word", word, quoted);
    }
  }
  return 0;
}
