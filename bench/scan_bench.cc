// Bench driver for the listing scan: writes 7-Zip-like listings, and scans
// one exactly as an update does, so it can be timed as a whole process
// against grep and cat.
//
//   scan_bench generate FILE LINES lf|crlf [tenth|none|last]
//       (new-generation members: every tenth line, none, or the last only)
//   scan_bench scan FILE [ARCHIVE]
//   scan_bench fields FILE        (ReadField alone, every field built)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fault/fault.h"
#include "fault/places.h"
#include "system/fields.h"
#include "system/input.h"
#include "update/update.h"

namespace {

enum class NewMembers { kTenth, kNone, kLast };

bool IsNew(long i, long lines, NewMembers new_members) {
  switch (new_members) {
    case NewMembers::kTenth:
      return i % 10 == 9;
    case NewMembers::kNone:
      return false;
    case NewMembers::kLast:
      return i == lines - 1;
  }
  return false;
}

// Writes a listing in the layout of `7z l`: banner, header, one line per
// member, footer.
int Generate(const char* path, long lines, bool crlf, NewMembers new_members) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  const char* eol = crlf ? "\r\n" : "\n";
  auto line = [&](const char* text) { std::fprintf(out, "%s%s", text, eol); };
  line("");
  line("7-Zip [64] 16.02 : Copyright (c) 1999-2016 Igor Pavlov : 2016-05-21");
  line("p7zip Version 16.02 (locale=C.UTF-8,Utf16=on,HugeFiles=on,64 bits,8 CPUs x64)");
  line("");
  line("Scanning the drives for archives:");
  line("1 file, 207654321 bytes (199 MiB)");
  line("");
  line("Listing archive: BOOK.BRC");
  line("");
  line("--");
  line("Path = BOOK.BRC");
  line("Type = zip");
  line("Physical Size = 207654321");
  line("");
  line("   Date      Time    Attr         Size   Compressed  Name");
  line("------------------- ----- ------------ ------------  ------------------------");
  long long total = 0;
  long long packed = 0;
  for (long i = 0; i < lines; ++i) {
    long size = 10000 + (i * 7919) % 90000;
    long comp = size / 2 + (i * 31) % 1000;
    total += size;
    packed += comp;
    std::fprintf(out, "2026-12-01 10:%02ld:%02ld ....A %12ld %12ld  VOLUME%02ld/CHAPTER%07ld.%s%s",
                 (i / 60) % 60, i % 60, size, comp, (i / 100000) % 100, i,
                 IsNew(i, lines, new_members) ? "BRE" : "BRF", eol);
  }
  line("------------------- ----- ------------ ------------  ------------------------");
  std::fprintf(out, "2026-12-01 10:59:59         %12lld %12lld  %ld files%s", total, packed, lines, eol);
  return std::fclose(out) == 0 ? 0 : 1;
}

// The scan of an update, call for call.
int Scan(const std::string& path, const std::string& archive_path) {
  if (const char* w = std::getenv("SCAN_WINDOW")) g_input_window = std::strtoul(w, nullptr, 0);
  bool found = false;
  try {
    OpenInputPath(path, kListingOpen);
    found = ListingShowsNewMembers(archive_path, kListingRead);
    CloseFile();
  } catch (const Fault& fault) {
    std::fprintf(stderr, "scan: error %d at %d\n", fault.number, fault.place);
    return 1;
  }
  std::printf("found=%d\n", found);
  return 0;
}

// The field reader alone, as the settings use it: every field built.
int Fields(const std::string& path) {
  long fields = 0;
  try {
    OpenInputPath(path, kListingOpen);
    while (!AtEndOfFile() && !OnlySpacesLeft()) {
      ReadField(kListingRead);
      ++fields;
    }
    CloseFile();
  } catch (const Fault& fault) {
    std::fprintf(stderr, "fields: error %d at %d\n", fault.number, fault.place);
    return 1;
  }
  std::printf("fields=%ld\n", fields);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "generate") == 0) {
    const char* which = argc == 6 ? argv[5] : "tenth";
    NewMembers new_members = NewMembers::kTenth;
    if (std::strcmp(which, "none") == 0) new_members = NewMembers::kNone;
    if (std::strcmp(which, "last") == 0) new_members = NewMembers::kLast;
    if (new_members != NewMembers::kTenth || std::strcmp(which, "tenth") == 0)
      return Generate(argv[2], std::atol(argv[3]), std::strcmp(argv[4], "crlf") == 0, new_members);
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "scan") == 0)
    return Scan(argv[2], argc == 4 ? argv[3] : "BOOK.BRC");
  if (argc == 3 && std::strcmp(argv[1], "fields") == 0) return Fields(argv[2]);
  std::fprintf(stderr,
               "usage: scan_bench generate FILE LINES lf|crlf [tenth|none|last]\n"
               "       scan_bench scan FILE [ARCHIVE]\n"
               "       scan_bench fields FILE\n");
  return 2;
}
