// ScanFields against the field loop it stands for, on the same file read the
// same planned way; shared by the unit tests and the fuzz target.
#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "blanked_listing.h"
#include "fault/fault.h"
#include "system/fields.h"
#include "system/files.h"
#include "system/input.h"
#include "system/listing_scan.h"

// How a read of the listing under test goes while armed: each call capped
// at the next of caps (cycled; uncapped when empty), and call number
// fail_on failing with error (EINTR: the read is tried again, as the host's
// reader does). Planned for bytes in memory by PlannedBytes, for a host
// file by PlannedRead.
struct ReadPlan {
  bool armed = false;
  std::vector<std::size_t> caps;
  int fail_on = 0;
  int error = EIO;
  int calls = 0;
};

#ifdef _WIN32
inline std::size_t PageSize() { return 4096; }
#else
inline std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
#endif

// The size that call number call of plan may read at most of size.
inline std::size_t PlannedSize(const ReadPlan& plan, int call, std::size_t size) {
  if (plan.caps.empty()) return size;
  return std::min(size, plan.caps[static_cast<std::size_t>(call - 1) % plan.caps.size()]);
}

inline ReadPlan g_reads;

#ifndef _WIN32
// The reader's read while a plan is armed (handed in as g_input_read), so
// that it meets short reads (buffer ends anywhere) and failing reads.
inline ssize_t PlannedRead(int fd, void* buffer, std::size_t size) {
  if (g_reads.armed) {
    const int call = ++g_reads.calls;
    if (call == g_reads.fail_on) {
      errno = g_reads.error;
      return -1;
    }
    size = PlannedSize(g_reads, call, size);
  }
  return read(fd, buffer, size);
}
#endif  // Windows reads with ReadFile, which no test stands in: plans go unused there

// size bytes of listing lines (CR LF) with no quote, tab, ^Z, comma or
// letter in them: the plain stretch that the scan passes over in bulk, in
// which no key of the tests can start.
inline std::string PlainLines(std::size_t size) {
  const std::string_view line = "2026-12-01 10:00:00 .....        10000         5000  00/0000.00\r\n";
  std::string lines;
  while (lines.size() < size) lines += line;
  lines.resize(size);
  return lines;
}

// What a scan of a whole file shows: the fields offered to the test (as
// read and as shown), its answer, and the fault that stopped it.
struct ScanOutcome {
  std::vector<std::string> offered;
  std::vector<std::string> shown;
  bool found = false;
  int fault = 0;
  int place = 0;
  bool at_end = false;  // AtEndOfFile() afterwards, when no fault
};

// Whether key stands in text, ASCII letters in any case: the loop's test.
inline bool HoldsInAnyCase(std::string_view text, std::string_view key) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::size_t at = 0; at + key.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < key.size() && fold(text[at + i]) == fold(key[i])) ++i;
    if (i == key.size()) return true;
  }
  return false;
}

// The test handed to both: records each field and says yes on the yes_at-th
// (never when 0).
struct Recorder {
  ScanOutcome* out;
  std::size_t yes_at;
  bool operator()(std::string_view field, std::string_view shown) const {
    out->offered.emplace_back(field);
    out->shown.emplace_back(shown);
    return out->offered.size() == yes_at;
  }
};

// Bytes in memory handed out as file 1 as planned, so that the scan's
// tests need no file: the host's reader is held against it on its own.
struct PlannedBytes {
  std::string_view bytes;
  ReadPlan plan;
  std::size_t at = 0;
};

inline std::size_t ReadPlannedBytes(void* context, unsigned char* buffer, std::size_t size,
                                    int place) {
  PlannedBytes& p = *static_cast<PlannedBytes*>(context);
  for (;;) {
    const int call = ++p.plan.calls;
    if (call != p.plan.fail_on) {
      size = std::min(PlannedSize(p.plan, call, size), p.bytes.size() - p.at);
      std::copy_n(p.bytes.data() + p.at, size, buffer);
      p.at += size;
      return size;
    }
    if (p.plan.error != EINTR) Fail(ErrorNumber(p.plan.error), place);
  }
}

// Opens source as file 1: read from memory as plan says, or from the file
// at path (with PlannedRead's plan) when path is set. bytes must outlive
// the reading.
inline void OpenPlanned(PlannedBytes& bytes, const std::string& path, int place) {
  if (!path.empty()) {
    OpenInputPath(path, place);
    return;
  }
  bytes.plan.calls = 0;
  OpenInputReader(InputReader{ReadPlannedBytes, &bytes}, place);
}

// Every field of content as the field loop reads it, read whole and
// unplanned; as far as it goes when a fault stops it.
inline std::vector<std::string> LoopFields(const std::string& content) {
  std::vector<std::string> fields;
  PlannedBytes bytes{content, ReadPlan{}};
  try {
    OpenPlanned(bytes, "", 1);
    while (!AtEndOfFile() && !OnlySpacesLeft()) fields.push_back(ReadField(2));
  } catch (const Fault&) {
  }
  CloseFile();
  return fields;
}

// Scans content for key with reads as planned: with the field loop
// `while (!AtEndOfFile() && !OnlySpacesLeft()) ReadField()` when with_loop
// (each field shown as the same loop reads it with the hidden texts
// blanked), else with ScanFields. Read from memory, or from the file at
// path (which holds content) when path is set. The open faults at place 1,
// the reading at place 2.
inline ScanOutcome Scanned(const std::string& content, const std::string& path,
                           std::string_view key, const std::vector<std::string>& hidden,
                           std::size_t yes_at, const ReadPlan& plan, bool with_loop) {
  ScanOutcome out;
  Recorder recorder{&out, yes_at};
  std::vector<std::string> shown;
  if (with_loop) shown = LoopFields(BlankedListing(content, hidden));
  PlannedBytes bytes{content, plan};
#ifndef _WIN32
  const InputRead host_read = g_input_read;
#endif
  if (!path.empty()) {
    g_reads = plan;
    g_reads.armed = true;
#ifndef _WIN32
    g_input_read = PlannedRead;
#endif
  }
  try {
    OpenPlanned(bytes, path, 1);
    if (with_loop) {
      for (std::size_t i = 0; !AtEndOfFile() && !OnlySpacesLeft(); ++i) {
        std::string field = ReadField(2);
        // The blanked listing splits alike: a field past its fields is one
        // that faults there too.
        const std::string& seen = i < shown.size() ? shown[i] : field;
        if (!out.found && HoldsInAnyCase(seen, key)) out.found = recorder(field, seen);
      }
    } else {
      std::vector<std::string_view> views(hidden.begin(), hidden.end());
      out.found = ScanFields(key, views, recorder, 2);
    }
    out.at_end = AtEndOfFile();
  } catch (const Fault& fault) {
    out.fault = fault.number;
    out.place = fault.place;
    out.offered.clear();  // a fault ends the scan: what came before is moot
    out.shown.clear();
    out.found = false;
  }
  CloseFile();
#ifndef _WIN32
  g_input_read = host_read;
#endif
  g_reads = ReadPlan{};
  return out;
}

// The first way scan differs from loop, as a sentence; nullptr when alike.
inline const char* ScanDifference(const ScanOutcome& loop, const ScanOutcome& scan) {
  if (loop.fault != scan.fault) return "the fault differs from the field loop's";
  if (loop.place != scan.place) return "the fault's place differs from the field loop's";
  if (loop.found != scan.found) return "the answer differs from the field loop's";
  if (loop.offered != scan.offered) return "the fields offered differ from the field loop's";
  if (loop.shown != scan.shown) return "the fields as shown differ from the field loop's";
  if (loop.at_end != scan.at_end) return "where the scan stops differs from the field loop's";
  return nullptr;
}
