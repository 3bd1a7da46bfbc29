#include "system/fields.h"

#include <cstring>

#include "fault/fault.h"
#include "system/input.h"
#include "text/text.h"

thread_local InputFile g_input;

bool RefillInput(int place) {
  InputFile& f = g_input;
  if (f.reader.read == nullptr) return RefillFromHost(place);
  if (f.at_end) return false;
  const std::size_t got = f.reader.read(f.reader.context, f.buffer, kInputBufferSize, place);
  if (got == 0) {
    f.at_end = true;
    return false;
  }
  f.pos = 0;
  f.len = got;
  return true;
}

void OpenInputReader(InputReader reader, int place) {
  CloseFile();
  g_input.reader = reader;
  g_input.place = place;
}

void CloseFile() {
  g_input.reader = InputReader{};
  CloseHostFile();
}

namespace {

constexpr int kNoByte = -1;

// Makes at least one byte available; false at the end of the file.
bool Fill(int place) {
  return g_input.pos < g_input.len || RefillInput(place);
}

int Peek(int place) {
  return Fill(place) ? g_input.data[g_input.pos] : kNoByte;
}

void SkipSpaces(int place) {
  while (Peek(place) == ' ') ++g_input.pos;
}

// Appends buffer bytes [from, to) to the field, within the longest string.
void Take(std::string& field, std::size_t from, std::size_t to, int place) {
  if (field.size() + (to - from) > kMaxString) Fail(kStringTooLong, place);
  field.append(reinterpret_cast<const char*>(g_input.data + from), to - from);
}

// Consumes a line feed that directly follows a carriage return.
void SkipLineFeed(int place) {
  if (Peek(place) == '\n') ++g_input.pos;
}

std::string ReadQuoted(int place) {
  InputFile& f = g_input;
  std::string field;
  ++f.pos;  // the opening quote
  while (Fill(place)) {
    const void* hit = std::memchr(f.data + f.pos, '"', f.len - f.pos);
    std::size_t stop = hit ? static_cast<std::size_t>(
                                 static_cast<const unsigned char*>(hit) - f.data)
                           : f.len;
    Take(field, f.pos, stop, place);
    f.pos = stop;
    if (hit) {
      ++f.pos;
      break;
    }
  }
  for (int c = Peek(place); c == ' ' || c == '\t'; c = Peek(place)) ++f.pos;
  switch (Peek(place)) {
    case ',':
    case '\n':
      ++f.pos;
      break;
    case '\r':
      ++f.pos;
      SkipLineFeed(place);
      break;
    default:
      break;  // left for the next read
  }
  return field;
}

bool EndsUnquoted(unsigned char c) {
  return c == ',' || c == '\r' || c == '\n' || c == '\t' || c == kEndOfText;
}

// The first byte in [from, to) that ends a run of unquoted field text, else
// to. The settings are short; the listing goes through ScanFields instead.
std::size_t FindUnquotedEnd(const unsigned char* bytes, std::size_t from, std::size_t to) {
  while (from < to && !EndsUnquoted(bytes[from])) ++from;
  return from;
}

std::string ReadUnquoted(int place) {
  InputFile& f = g_input;
  std::string field;
  while (Fill(place)) {
    std::size_t run = FindUnquotedEnd(f.data, f.pos, f.len);
    Take(field, f.pos, run, place);
    f.pos = run;
    if (run == f.len) continue;
    unsigned char c = f.data[f.pos];
    if (c == '\t') {
      ++f.pos;  // tabs are dropped
      continue;
    }
    if (c == kEndOfText) break;  // left in place: it is the end of the text
    ++f.pos;
    if (c == '\r') SkipLineFeed(place);
    break;
  }
  return field;
}

}  // namespace

std::string ReadField(int place) {
  if (g_input.handle < 0 && g_input.reader.read == nullptr) Fail(kInternalError, place);
  SkipSpaces(place);
  int c = Peek(place);
  if (c == kNoByte || c == kEndOfText) Fail(kInputPastEnd, place);
  if (c == '"') return ReadQuoted(place);
  return ReadUnquoted(place);
}

bool AtEndOfFile() {
  int c = Peek(g_input.place);
  return c == kNoByte || c == kEndOfText;
}

bool OnlySpacesLeft() {
  SkipSpaces(g_input.place);
  return AtEndOfFile();
}

