/*
 * Looks up the words for an error number in a fixed table, and throws the Fault that carries a
 * number and its place.
 */
#include "fault/fault.h"

namespace {

struct Meaning {
  int number;
  const char* words;
};

// An Error added without a row here still compiles, but ErrorMeaning then answers "unknown error"
// for it.
constexpr Meaning kMeanings[] = {
    {kIllegalFunctionCall, "illegal function call"},
    {kOutOfMemory, "out of memory"},
    {kOutOfStringSpace, "out of string space"},
    {kStringTooLong, "string too long"},
    {kInternalError, "internal error"},
    {kFileNotFound, "file not found"},
    {kDeviceIoError, "device I/O error"},
    {kInputPastEnd, "input past end of file"},
    {kBadFileName, "bad file name"},
    {kTooManyFiles, "too many files"},
    {kDeviceUnavailable, "device unavailable"},
    {kPermissionDenied, "permission denied"},
    {kDiskNotReady, "disk not ready"},
    {kDiskMediaError, "disk-media error"},
    {kPathFileAccessError, "path/file access error"},
    {kPathNotFound, "path not found"},
};

}  // namespace

// Never null, and the caller frees nothing: each result is a string literal.
const char* ErrorMeaning(int number) {
  for (const Meaning& m : kMeanings) {
    if (m.number == number) return m.words;
  }
  return "unknown error";
}

void Fail(int number, int place) { throw Fault{number, place}; }

void Fail(int number, int place, std::string_view detail) {
  // The detail is copied because unwinding may destroy the string it views before a handler reads
  // it.
  throw Fault{number, place, std::string(detail)};
}
