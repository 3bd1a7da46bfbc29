// Running command lines through the command interpreter.
#pragma once

#include <string>
#include <string_view>

// The interpreter: COMSPEC (leading blanks skipped), else the system's own
// shell.
std::string Interpreter();

// Whether a file name (a path's last part, after "/" or "\\") is a DOS-style
// interpreter's: COMMAND.COM, CMD.EXE, 4DOS.COM and the like, in any case.
bool IsDosInterpreter(std::string_view file_name);

// Whether the interpreter is started with -c rather than /C: every one is,
// but a DOS-style one, known by the name of the file its path leads to once
// symbolic links are followed.
bool IsPosixShell(std::string_view interpreter_path);

// Quotes one word so that the interpreter passes it on as one argument,
// unexpanded.
std::string QuoteWord(std::string_view word, bool posix_shell);
std::string QuoteWord(std::string_view word);  // for the current interpreter

// Whether text, read by the interpreter as the start of a command line,
// leaves a quote open: a switch typed for the archiver that would then pair
// its quote with the one that opens the quoted archive name, and turn the
// name's quoting inside out (X & mkdir PWNED & Y.BRC outside any quote).
// cmd.exe: a " opens and closes, ^ outside quotes takes the next character
// as it is. A POSIX shell: '...', "..." with \ taking the next character,
// and \ outside quotes.
bool LeavesQuoteOpen(std::string_view text, bool posix_shell);
bool LeavesQuoteOpen(std::string_view text);  // for the current interpreter

// What running a command needs from the console: the terminal handed over
// to the child and taken back. The signal that asks the program to end
// comes from CaughtEndingSignal; the running command is told it too.
class CommandConsole {
 public:
  virtual ~CommandConsole() = default;
  virtual void Release() = 0;
  virtual void Reclaim() = 0;
};

// Runs text through the interpreter and waits for it, the terminal handed
// over meanwhile. Returns the command's exit status (128 + the signal that
// killed it). An interpreter that cannot be started is a fault with the
// mapped error, naming the interpreter. A signal that asks the program to
// end is passed on to the command's process group (Ctrl+C as it came,
// else SIGTERM: the command starts with hang-up ignored, so that a hang-up
// reaches it as the SIGTERM archivers clean up after), which is killed if
// anything of it is left 2 s later; then ProgramEnd is thrown.
int RunCommand(std::string_view text, CommandConsole& console, int place);

// Runs text as RunCommand does, for a program without a screen: the
// command's input is empty, its standard output goes to the program's
// standard error, and it never takes the terminal, so that Ctrl+C reaches
// the program's own handlers, and through CaughtEndingSignal the command's
// group.
int RunDetachedCommand(std::string_view text, CommandConsole& console, int place);

// Tells the running command's group, if any, to end (SIGTERM), or kills it
// when it was told already; for signal and crash handlers (async-signal-
// safe), when the program cannot wait.
void EndCommandFromSignal();

// How a front end has its command lines run: the interpreter in use, a
// recorder in tests.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // The exit status, as RunCommand's.
  virtual int Run(std::string_view text, int place) = 0;
};

// The interpreter, with the given console handed over while it runs.
class ShellRunner : public CommandRunner {
 public:
  explicit ShellRunner(CommandConsole& console) : console_(console) {}
  int Run(std::string_view text, int place) override { return RunCommand(text, console_, place); }

 private:
  CommandConsole& console_;
};

// The interpreter, detached from the terminal (RunDetachedCommand).
class DetachedRunner : public CommandRunner {
 public:
  explicit DetachedRunner(CommandConsole& console) : console_(console) {}
  int Run(std::string_view text, int place) override {
    return RunDetachedCommand(text, console_, place);
  }

 private:
  CommandConsole& console_;
};
