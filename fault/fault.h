// What every layer shares: the error numbers of the report, and the two
// ways the program ends, thrown up to main.
#pragma once

#include <string>
#include <string_view>

// The numbers an error report can show.
enum Error : int {
  kIllegalFunctionCall = 5,  // a value out of range, no interpreter named
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kStringTooLong = 15,
  kInternalError = 51,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kInputPastEnd = 62,
  kBadFileName = 64,  // a name the archiver cannot be handed as it is
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The meaning of an error number in words ("file not found"); "unknown
// error" for a number the program never reports.
const char* ErrorMeaning(int number);

// Thrown by every failure; main reports it once with FatalError.
struct Fault {
  int number;  // the error number of the report
  int place;   // the call site, stable across runs
  std::string detail = {};  // the file or folder concerned, when the thrower knows it
};

// Thrown to end the program. signal is nonzero when a signal asked for the
// end; main then raises it again once the terminal is restored.
struct ProgramEnd {
  int status;
  int signal = 0;
};

[[noreturn]] void Fail(int number, int place);

// The same, naming the file or folder the failure concerns.
[[noreturn]] void Fail(int number, int place, std::string_view detail);
