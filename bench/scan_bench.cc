// Bench driver for the listing scan: writes listings in the layouts and
// shapes archivers give, and scans one exactly as an update does, so it can
// be timed as a whole process against rg, grep and cat.
//
//   scan_bench generate FILE LINES [WORD...]
//       line ends: lf (default) or crlf;
//       new-generation members: tenth (every tenth line, the default), none,
//         or last (the last line only);
//       layout: 7z (`7z l`, the default), zip (`unzip -v`), zip-sf (`zip -sf`),
//         re (7z with "RE"
//         in every name: PREFACE0000001.BRF), quoted (7z with every name in
//         quotes), tabbed (7z with a tab before every name), csv (comma-
//         separated, every name a quoted field), old-bre (7z with "BRE" in
//         every old member's name: BREVIARY0000001.BRF);
//       4k: written 4 KB at a time, as a shell's redirection of an
//         archiver's output is, instead of 1 MB at a time.
//   scan_bench scan FILE [ARCHIVE]
//       the scan alone, with the widest vectors the processor has;
//   scan_bench portable FILE [ARCHIVE]
//       the same with the scan's portable code, which builds without x86
//       vectors (Windows) run;
//   scan_bench decide FILE ARCHIVER LIST-SWITCH [ARCHIVE]
//       the whole decision after a listing, as an update makes it: the scan,
//       then the member names where the archiver is zip or 7-Zip (the list
//       switch is read and not used: an update reads the names by kind);
//   scan_bench names FILE ARCHIVER LIST-SWITCH
//       the member names alone;
//   scan_bench fields FILE        (ReadField alone, every field built)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fault/fault.h"
#include "fault/places.h"
#include "system/fields.h"
#include "system/listing_scan.h"
#include "update/members.h"
#include "update/update.h"

namespace {

enum class NewMembers { kTenth, kNone, kLast };
enum class Layout { k7z, kZip, kZipShort, kRe, kQuoted, kTabbed, kCsv, kOldBre };

struct Shape {
  bool crlf = false;
  NewMembers new_members = NewMembers::kTenth;
  Layout layout = Layout::k7z;
  bool small_pieces = false;
};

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

// Reads the words after the line count; false on one it does not know.
bool ParseShape(int argc, char** argv, Shape& shape) {
  struct Word {
    const char* text;
    void (*apply)(Shape&);
  } const words[] = {
      {"lf", [](Shape& s) { s.crlf = false; }},
      {"crlf", [](Shape& s) { s.crlf = true; }},
      {"tenth", [](Shape& s) { s.new_members = NewMembers::kTenth; }},
      {"none", [](Shape& s) { s.new_members = NewMembers::kNone; }},
      {"last", [](Shape& s) { s.new_members = NewMembers::kLast; }},
      {"7z", [](Shape& s) { s.layout = Layout::k7z; }},
      {"zip", [](Shape& s) { s.layout = Layout::kZip; }},
      {"zip-sf", [](Shape& s) { s.layout = Layout::kZipShort; }},
      {"re", [](Shape& s) { s.layout = Layout::kRe; }},
      {"quoted", [](Shape& s) { s.layout = Layout::kQuoted; }},
      {"tabbed", [](Shape& s) { s.layout = Layout::kTabbed; }},
      {"csv", [](Shape& s) { s.layout = Layout::kCsv; }},
      {"old-bre", [](Shape& s) { s.layout = Layout::kOldBre; }},
      {"4k", [](Shape& s) { s.small_pieces = true; }},
  };
  for (int i = 0; i < argc; ++i) {
    bool known = false;
    for (const Word& w : words) {
      if (std::strcmp(argv[i], w.text) == 0) {
        w.apply(shape);
        known = true;
      }
    }
    if (!known) return false;
  }
  return true;
}

// Writes a listing: the archiver's banner and header, one line per member,
// its footer.
int Generate(const char* path, long lines, const Shape& shape) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, shape.small_pieces ? 4096 : sizeof buffer);
  const char* eol = shape.crlf ? "\r\n" : "\n";
  auto line = [&](const char* text) { std::fprintf(out, "%s%s", text, eol); };
  const bool zip = shape.layout == Layout::kZip;
  const bool zip_short = shape.layout == Layout::kZipShort;
  const bool csv = shape.layout == Layout::kCsv;
  if (zip_short) {
    line("Archive contains:");
  } else if (zip) {
    line("Archive:  BOOK.BRC");
    line(" Length   Method    Size  Cmpr    Date    Time   CRC-32   Name");
    line("--------  ------  ------- ---- ---------- ----- --------  ----");
  } else if (csv) {
    line("Date,Time,Attr,Size,Compressed,Name");
  } else {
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
  }
  const char* stem = shape.layout == Layout::kRe       ? "PREFACE"
                     : shape.layout == Layout::kOldBre ? "BREVIARY"
                                                       : "CHAPTER";
  const char* before = shape.layout == Layout::kTabbed ? "\t" : "  ";
  const char* quote = shape.layout == Layout::kQuoted || csv ? "\"" : "";
  long long total = 0;
  long long packed = 0;
  for (long i = 0; i < lines; ++i) {
    long size = 10000 + (i * 7919) % 90000;
    long comp = size / 2 + (i * 31) % 1000;
    total += size;
    packed += comp;
    const char* kind = IsNew(i, lines, shape.new_members) ? "BRE" : "BRF";
    if (zip_short) {
      std::fprintf(out, "  VOLUME%02ld/%s%07ld.%s%s", (i / 100000) % 100, stem, i, kind, eol);
    } else if (zip) {
      std::fprintf(out, "%8ld  Defl:N %8ld %3ld%% 2026-12-01 10:%02ld %08lx  VOLUME%02ld/%s%07ld.%s%s",
                   size, comp, 100 - comp * 100 / size, i % 60,
                   static_cast<unsigned long>(i * 2654435761UL) & 0xFFFFFFFFUL,
                   (i / 100000) % 100, stem, i, kind, eol);
    } else if (csv) {
      std::fprintf(out, "2026-12-01,10:%02ld:%02ld,A,%ld,%ld,\"VOLUME%02ld/%s%07ld.%s\"%s",
                   (i / 60) % 60, i % 60, size, comp, (i / 100000) % 100, stem, i, kind, eol);
    } else {
      std::fprintf(out, "2026-12-01 10:%02ld:%02ld ....A %12ld %12ld%s%sVOLUME%02ld/%s%07ld.%s%s%s",
                   (i / 60) % 60, i % 60, size, comp, before, quote, (i / 100000) % 100, stem, i,
                   kind, quote, eol);
    }
  }
  if (zip_short) {
    std::fprintf(out, "Total %ld entries (%lld bytes)%s", lines, total, eol);
  } else if (zip) {
    line("--------          -------  ---                            -------");
    std::fprintf(out, "%8lld         %8lld  50%%                            %ld files%s", total,
                 packed, lines, eol);
  } else if (!csv) {
    line("------------------- ----- ------------ ------------  ------------------------");
    // In the columns of the rows, as 7-Zip aligns it.
    std::fprintf(out, "2026-12-01 10:59:59       %12lld %12lld  %ld files%s", total, packed, lines,
                 eol);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

// The member names as ListArchive reads them after the scan, keeping no
// name: a 7-Zip table by the listing alone, zip -sf by the listing (an
// update then also holds it against the archive's directory, as it reads
// it, which the bench has not: that part is left out).
bool NamesDecide(ArchiverKind kind, const std::string& path) {
  const ListingVerdict verdict = CheckListingAt(kind, path, kListingRead);
  const bool decided = kind == ArchiverKind::kZip || verdict.layout == ListingLayout::k7zTable;
  return decided && verdict.read && verdict.any_new && !verdict.taken_beside_old;
}

// The scan of an update, call for call; with names, then the member names
// of a zip or 7-Zip listing, as ListArchive reads them.
int Scan(const std::string& path, const std::string& archive_path, bool names = false,
         ArchiverKind kind = ArchiverKind::kOther) {
  bool found = false;
  try {
    OpenInputPath(path, kListingOpen);
    found = ListingShowsNewMembers(archive_path, kListingRead);
    CloseFile();
    if (names && found && kind != ArchiverKind::kOther) found = NamesDecide(kind, path);
  } catch (const Fault& fault) {
    std::fprintf(stderr, "scan: error %d at %d\n", fault.number, fault.place);
    return 1;
  }
  std::printf("found=%d\n", found);
  return 0;
}

// The member names alone, as an update reads them: whether they name a new
// member (never when the listing is not wholly in the layout).
int Names(const std::string& path, ArchiverKind kind) {
  bool found = false;
  try {
    found = NamesDecide(kind, path);
  } catch (const Fault& fault) {
    std::fprintf(stderr, "names: error %d at %d\n", fault.number, fault.place);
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
  if (argc >= 4 && std::strcmp(argv[1], "generate") == 0) {
    Shape shape;
    if (ParseShape(argc - 4, argv + 4, shape)) return Generate(argv[2], std::atol(argv[3]), shape);
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "scan") == 0)
    return Scan(argv[2], argc == 4 ? argv[3] : "BOOK.BRC");
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "portable") == 0) {
    g_scan_vectors = ScanVectors::kPortable;
    return Scan(argv[2], argc == 4 ? argv[3] : "BOOK.BRC");
  }
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "decide") == 0)
    return Scan(argv[2], argc == 6 ? argv[5] : "BOOK.BRC", true, KindOf(argv[3]));
  if (argc == 5 && std::strcmp(argv[1], "names") == 0) return Names(argv[2], KindOf(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "fields") == 0) return Fields(argv[2]);
  std::fprintf(stderr,
               "usage: scan_bench generate FILE LINES [lf|crlf] [tenth|none|last]\n"
               "           [7z|zip|zip-sf|re|quoted|tabbed|csv|old-bre] [4k]\n"
               "       scan_bench scan|portable FILE [ARCHIVE]\n"
               "       scan_bench decide FILE ARCHIVER LIST-SWITCH [ARCHIVE]\n"
               "       scan_bench names FILE ARCHIVER LIST-SWITCH\n"
               "       scan_bench fields FILE\n");
  return 2;
}
