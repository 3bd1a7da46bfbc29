// The field reader on arbitrary files, read the two ways the program reads:
// as the settings loader (five fields) and as the listing scan (fields until
// only spaces are left). Each reading is compared with a plain in-memory
// model of the reader's rules; a difference, a fault other than the ones
// the reading allows, or an over-long field aborts.
//
// Input: the file's bytes. An input that starts with 0x7F is stretched
// instead: the bytes after its first two are repeated until the file holds
// at least 63 KiB + 16 * (second byte) bytes, so that fields longer than
// the longest string and sequences across the reader's 64 KiB buffer
// refills are reached without huge inputs.
//
// The scratch file lives in $TMPDIR (else /tmp); a tmpfs there is much
// faster.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "system/fields.h"
#include "text/text.h"

namespace {

constexpr int kEndOfText = 26;

// The same reading, result by result: the fields, then the fault number
// that ended it (0 when none did).
struct Reading {
  std::vector<std::string> fields;
  int fault = 0;
};

// The reader's rules on a string: spaces skipped, quoted or unquoted field,
// comma, CR, CR LF or LF alone as separators, tabs dropped outside quotes,
// ^Z the end of the text.
struct Model {
  std::string_view text;
  std::size_t pos = 0;

  int Peek() const {
    return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
  }
  bool AtEnd() const { return Peek() == -1 || Peek() == kEndOfText; }
  bool OnlySpaces() {
    while (Peek() == ' ') ++pos;
    return AtEnd();
  }
  // Reads the next field; false, with the fault number set, when the
  // reader would stop the program instead.
  bool Field(std::string& field, int& fault) {
    field.clear();
    while (Peek() == ' ') ++pos;
    if (AtEnd()) {
      fault = 62;
      return false;
    }
    if (Peek() == '"') {
      ++pos;
      std::size_t close = text.find('"', pos);
      std::size_t stop = close == std::string_view::npos ? text.size() : close;
      if (stop - pos > kMaxString) {
        fault = 15;
        return false;
      }
      field.assign(text.substr(pos, stop - pos));
      pos = close == std::string_view::npos ? text.size() : close + 1;
      while (Peek() == ' ' || Peek() == '\t') ++pos;
      if (Peek() == ',' || Peek() == '\n') {
        ++pos;
      } else if (Peek() == '\r') {
        ++pos;
        if (Peek() == '\n') ++pos;
      }
      return true;
    }
    for (;;) {
      int c = Peek();
      if (c == -1 || c == kEndOfText) break;
      ++pos;
      if (c == ',' || c == '\n') break;
      if (c == '\r') {
        if (Peek() == '\n') ++pos;
        break;
      }
      if (c == '\t') continue;
      if (field.size() == kMaxString) {
        fault = 15;
        return false;
      }
      field += static_cast<char>(c);
    }
    return true;
  }
};

std::string g_path;
int g_fd = -1;

void RemoveFile() {
  if (!g_path.empty()) unlink(g_path.c_str());
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "field_reader_fuzz: %s\n", what);
  std::abort();
}

// Overwrites, then cuts to size: cheaper than emptying the file first.
void WriteFile(const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t wrote = pwrite(g_fd, content.data() + done, content.size() - done,
                           static_cast<off_t>(done));
    Check(wrote > 0, "cannot write the scratch file");
    done += static_cast<std::size_t>(wrote);
  }
  Check(ftruncate(g_fd, static_cast<off_t>(content.size())) == 0,
        "cannot truncate the scratch file");
}

void Field(Reading& r) {
  r.fields.push_back(ReadField(7));
  Check(r.fields.back().size() <= kMaxString, "field longer than the longest string");
}

// As the settings loader reads: five fields.
Reading ReadSettings() {
  Reading r;
  OpenInputPath(g_path, 3);
  try {
    for (int i = 0; i < 5; ++i) Field(r);
  } catch (const Fault& fault) {
    r.fault = fault.number;
    Check(fault.place == 7, "fault from another place than the read");
  }
  CloseFile();
  return r;
}

Reading ModelSettings(std::string_view text) {
  Reading r;
  Model m{text};
  std::string field;
  for (int i = 0; i < 5; ++i) {
    if (!m.Field(field, r.fault)) break;
    r.fields.push_back(field);
  }
  return r;
}

// As the listing scan reads: until nothing but spaces is left.
Reading ReadListing(std::size_t size) {
  Reading r;
  OpenInputPath(g_path, 3);
  try {
    while (!AtEndOfFile() && !OnlySpacesLeft()) {
      Field(r);
      // Every field consumes at least one byte, so this bounds the loop.
      Check(r.fields.size() <= size, "more fields than bytes");
    }
  } catch (const Fault& fault) {
    r.fault = fault.number;
  }
  CloseFile();
  return r;
}

Reading ModelListing(std::string_view text) {
  Reading r;
  Model m{text};
  std::string field;
  while (!m.AtEnd() && !m.OnlySpaces()) {
    if (!m.Field(field, r.fault)) break;
    r.fields.push_back(field);
  }
  return r;
}

void Compare(const Reading& expected, const Reading& actual, const char* how) {
  if (expected.fault == actual.fault && expected.fields == actual.fields) return;
  std::fprintf(stderr, "field_reader_fuzz: %s reading differs from the model\n", how);
  std::fprintf(stderr, "  model: %zu fields, fault %d; reader: %zu fields, fault %d\n",
               expected.fields.size(), expected.fault, actual.fields.size(), actual.fault);
  for (std::size_t i = 0; i < expected.fields.size() || i < actual.fields.size(); ++i) {
    bool same = i < expected.fields.size() && i < actual.fields.size() &&
                expected.fields[i] == actual.fields[i];
    if (same) continue;
    std::fprintf(stderr, "  first difference at field %zu (lengths %zu and %zu)\n", i,
                 i < expected.fields.size() ? expected.fields[i].size() : 0,
                 i < actual.fields.size() ? actual.fields[i].size() : 0);
    break;
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string pattern = base + "/vantry-field-fuzz-XXXXXX";
  g_fd = mkstemp(pattern.data());
  Check(g_fd >= 0, "cannot create the scratch file");
  g_path = pattern;
  std::atexit(RemoveFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  if (size >= 2 && data[0] == 0x7F) {
    std::string unit = content.substr(2);
    std::size_t want = 63 * 1024 + static_cast<std::size_t>(data[1]) * 16;
    content.clear();
    if (!unit.empty()) {
      while (content.size() < want) content += unit;
    }
  }
  WriteFile(content);

  Reading settings = ReadSettings();
  Check(settings.fault == 0 || settings.fault == 62 || settings.fault == 15,
        "settings reading stopped with a fault other than 62 or 15");
  Compare(ModelSettings(content), settings, "settings");

  Reading listing = ReadListing(content.size());
  Check(listing.fault == 0 || listing.fault == 15,
        "listing scan stopped with a fault other than 15");
  Compare(ModelListing(content), listing, "listing");
  return 0;
}
