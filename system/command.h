// Running command lines through the command interpreter.
#pragma once

#include <string>
#include <string_view>

// The interpreter: COMSPEC (leading blanks skipped), else /bin/sh.
std::string Interpreter();

// Whether that interpreter is a POSIX shell, started with -c rather than /C.
bool IsPosixShell(std::string_view interpreter_path);

// Quotes one word so that the interpreter passes it on as one argument,
// unexpanded.
std::string QuoteWord(std::string_view word, bool posix_shell);
std::string QuoteWord(std::string_view word);  // for the current interpreter

// Runs text through the interpreter and waits for it, the terminal handed
// over meanwhile. The exit status is not examined. An interpreter that
// cannot be started is a fault with the mapped error.
void RunCommand(std::string_view text, int place);

// Tests replace the interpreter with a recorder; nullptr restores it.
using CommandRunner = void (*)(std::string_view text, int place);
void SetCommandRunner(CommandRunner runner);
