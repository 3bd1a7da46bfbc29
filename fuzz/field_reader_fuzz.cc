// The field reader on arbitrary files, read the two ways the program reads:
// as the settings loader (five fields; faults 62 and 15 allowed) and as the
// listing scan (fields until only spaces are left; fault 15 allowed). Each
// reading is compared with a plain in-memory model of the reader's rules; a
// difference, another fault, or an over-long field aborts.
//
// Input: the file's bytes. An input that starts with 0x7F is stretched
// instead: the bytes after its first two are repeated until the file holds
// at least 63 KiB + 16 * (second byte) bytes, so that fields longer than
// the longest string and sequences across the reader's 64 KiB buffer
// refills are reached without huge inputs.
//
// The scratch file lives in $TMPDIR (else /tmp); a tmpfs there is much
// faster.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fault/fault.h"
#include "scratch_file.h"
#include "system/fields.h"
#include "text/text.h"

namespace {

constexpr int kEndOfText = 26;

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

[[noreturn]] void Differ(const char* how, std::size_t field, const char* what) {
  std::fprintf(stderr, "field_reader_fuzz: %s reading: %s differs from the model at field %zu\n",
               how, what, field);
  std::abort();
}

// Reads the file with the reader and the model side by side, field by
// field, and aborts at the first difference. The listing scan reads until
// only spaces are left; the settings loader reads five fields.
void Read(std::string_view text, bool listing) {
  const char* how = listing ? "listing" : "settings";
  Model model{text};
  std::string expected;
  std::string actual;
  std::size_t fields = 0;
  OpenInputPath(g_scratch_path, 3);
  for (;;) {
    if (listing) {
      bool more = !AtEndOfFile() && !OnlySpacesLeft();
      bool model_more = !model.AtEnd() && !model.OnlySpaces();
      if (more != model_more) Differ(how, fields, "whether fields are left");
      if (!more) break;
    } else if (fields == 5) {
      break;
    }
    int expected_fault = 0;
    int fault = 0;
    bool model_read = model.Field(expected, expected_fault);
    try {
      actual = ReadField(7);
    } catch (const Fault& f) {
      fault = f.number;
      Check(f.place == 7, "fault from another place than the read");
    }
    if (fault != expected_fault) Differ(how, fields, "the fault");
    if (fault != 0) {
      Check(fault == 15 || (!listing && fault == 62),
            listing ? "listing scan stopped with a fault other than 15"
                    : "settings reading stopped with a fault other than 62 or 15");
      break;
    }
    if (!model_read || actual != expected) Differ(how, fields, "the field");
    Check(actual.size() <= kMaxString, "field longer than the longest string");
    // Every field consumes at least one byte, so this bounds the loop.
    Check(++fields <= text.size(), "more fields than bytes");
  }
  CloseFile();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OpenScratchFile("field_reader_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& content = InputFile(data, size);
  WriteScratchFile(content);
  Read(content, false);
  Read(content, true);
  return 0;
}
