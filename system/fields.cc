#include "system/fields.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "system/files.h"
#include "text/text.h"

namespace {

constexpr int kEndOfText = 26;  // ^Z
constexpr int kNoByte = -1;

// File 1. The buffer is static: the reader needs the same memory for a
// settings file as for a listing of hundreds of megabytes.
struct Reader {
  int fd = -1;
  int place = 0;  // of the open, for read errors outside ReadField
  std::size_t pos = 0;
  std::size_t len = 0;
  bool at_end = false;
  unsigned char buffer[64 * 1024];
};

Reader g_file;

// Reads the next buffer; false at the end of the file.
bool Refill(int place) {
  Reader& f = g_file;
  if (f.fd < 0 || f.at_end) return false;
  for (;;) {
    ssize_t got = read(f.fd, f.buffer, sizeof f.buffer);
    if (got > 0) {
      f.pos = 0;
      f.len = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      f.at_end = true;
      return false;
    }
    if (errno != EINTR) Fail(ErrorNumber(errno), place);
  }
}

// Makes at least one byte available; false at the end of the file.
bool Fill(int place) {
  return g_file.pos < g_file.len || Refill(place);
}

int Peek(int place) {
  return Fill(place) ? g_file.buffer[g_file.pos] : kNoByte;
}

void SkipSpaces(int place) {
  while (Peek(place) == ' ') ++g_file.pos;
}

// Appends buffer bytes [from, to) to the field, within the longest string.
void Take(std::string& field, std::size_t from, std::size_t to, int place) {
  if (field.size() + (to - from) > kMaxString) Fail(15, place);
  field.append(reinterpret_cast<const char*>(g_file.buffer + from), to - from);
}

// Consumes a line feed that directly follows a carriage return.
void SkipLineFeed(int place) {
  if (Peek(place) == '\n') ++g_file.pos;
}

std::string ReadQuoted(int place) {
  Reader& f = g_file;
  std::string field;
  ++f.pos;  // the opening quote
  while (Fill(place)) {
    const void* hit = std::memchr(f.buffer + f.pos, '"', f.len - f.pos);
    std::size_t stop = hit ? static_cast<std::size_t>(
                                 static_cast<const unsigned char*>(hit) - f.buffer)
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

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

// The high bit of every byte of the 8 at p that is below 32 (tab, line
// ends, ^Z and other controls) or a comma. Exact byte by byte: no sum
// carries into the next byte.
std::uint64_t EndMarks(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  std::uint64_t controls = ~(((word & kLowBits) + kEveryByte * 0x60) | word | kLowBits);
  std::uint64_t commas = word ^ (kEveryByte * ',');
  std::uint64_t comma = ~(((commas & kLowBits) + kLowBits) | commas | kLowBits);
  return controls | comma;
}

// The offset of the first marked byte in a nonzero mask of 8 bytes.
std::size_t FirstMarked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::big)
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// The first byte in [from, to) that ends an unquoted field, else to. Eight
// bytes at a time: a listing is mostly long runs of field text.
std::size_t FindUnquotedEnd(const unsigned char* bytes, std::size_t from, std::size_t to) {
  std::size_t at = from;
  while (to - at >= 8) {
    std::uint64_t marks = EndMarks(bytes + at);
    if (marks == 0) {
      at += 8;
      continue;
    }
    at += FirstMarked(marks);
    if (EndsUnquoted(bytes[at])) return at;
    ++at;  // another control byte, kept in the field
  }
  for (; at < to; ++at) {
    if (EndsUnquoted(bytes[at])) return at;
  }
  return to;
}

std::string ReadUnquoted(int place) {
  Reader& f = g_file;
  // Most fields end inside the buffer without a tab: one copy, no growth.
  if (Fill(place)) {
    std::size_t end = FindUnquotedEnd(f.buffer, f.pos, f.len);
    if (end < f.len && f.buffer[end] != '\t') {
      if (end - f.pos > kMaxString) Fail(15, place);
      std::string field(reinterpret_cast<const char*>(f.buffer + f.pos), end - f.pos);
      f.pos = end;
      unsigned char c = f.buffer[end];
      if (c == kEndOfText) return field;  // left in place: it is the end of the text
      ++f.pos;
      if (c == '\r') SkipLineFeed(place);
      return field;
    }
  }
  std::string field;
  while (Fill(place)) {
    std::size_t run = FindUnquotedEnd(f.buffer, f.pos, f.len);
    Take(field, f.pos, run, place);
    f.pos = run;
    if (run == f.len) continue;
    unsigned char c = f.buffer[f.pos];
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

// Takes over a freshly opened descriptor as file 1.
void Adopt(int fd, int place) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    Fail(ErrorNumber(error), place);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    Fail(53, place);
  }
  // Opened without blocking so that a FIFO swapped in cannot hang the open;
  // regular files read the same either way.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  g_file.fd = fd;
  g_file.place = place;
  g_file.pos = 0;
  g_file.len = 0;
  g_file.at_end = false;
}

// Whether the folder part of path exists, telling a missing file from a
// missing folder on the way.
bool FolderOfExists(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return upper;
}

}  // namespace

void OpenInput(std::string_view name, int place) {
  CloseFile();
  std::string path = LocateFile(UpperAscii(name), place);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) Fail(ErrorNumber(errno), place);
  Adopt(fd, place);
}

void OpenInputPath(const std::string& path, int place) {
  CloseFile();
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int error = errno;
    Fail(ErrorNumber(error, error == ENOENT && !FolderOfExists(path)), place);
  }
  Adopt(fd, place);
}

std::string ReadField(int place) {
  if (g_file.fd < 0) Fail(51, place);
  SkipSpaces(place);
  int c = Peek(place);
  if (c == kNoByte || c == kEndOfText) Fail(62, place);
  if (c == '"') return ReadQuoted(place);
  return ReadUnquoted(place);
}

bool AtEndOfFile() {
  int c = Peek(g_file.place);
  return c == kNoByte || c == kEndOfText;
}

bool OnlySpacesLeft() {
  SkipSpaces(g_file.place);
  return AtEndOfFile();
}

void CloseFile() {
  if (g_file.fd >= 0) close(g_file.fd);
  g_file.fd = -1;
  g_file.pos = 0;
  g_file.len = 0;
  g_file.at_end = false;
}
