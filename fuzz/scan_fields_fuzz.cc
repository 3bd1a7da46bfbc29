// The one-pass listing scan (ScanFields) against the field loop it stands
// for, `while (!AtEndOfFile() && !OnlySpacesLeft()) ReadField()`, on the same
// file read the same way: the fields offered to the test, its answer, and
// the fault (number and place) must all agree, else the run aborts.
//
// Input: three bytes of settings, then the file's bytes.
//   byte 0: bits 0-2 the key (see kKeys), bits 3-4 on which offered field
//           the test says yes (0: never), bit 5 reads capped at byte 1 + 1
//           bytes, so that the reader's buffer ends fall anywhere.
//   byte 2: when not 0, the read() call of that number fails (EIO, or EINTR
//           when bit 6 of byte 0 is set, which the reader retries).
// File bytes that start with 0x7F are stretched as in field_reader_fuzz: the
// bytes after the first two are repeated up to 63 KiB + 16 * (second byte),
// reaching the 64 KiB refill and the longest string without huge inputs.

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "system/fields.h"

namespace {

const char* const kKeys[] = {"BRE", "BRE", "bre", "b", "rE", "e,b", " \"b", ""};

// How read() below hands out the file while armed.
struct ReadPlan {
  bool armed = false;
  std::size_t cap = 0;  // 0: uncapped
  int fail_on = 0;
  int error = EIO;
  int calls = 0;
};

ReadPlan g_reads;

}  // namespace

// Stands in for the C library's read() in this program: short and failing
// reads of the file under test, while armed.
extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
  if (g_reads.armed) {
    if (++g_reads.calls == g_reads.fail_on) {
      errno = g_reads.error;
      return -1;
    }
    if (g_reads.cap != 0) size = std::min(size, g_reads.cap);
  }
  return syscall(SYS_read, fd, buffer, size);
}

namespace {

std::string g_path;
int g_fd = -1;

void RemoveFile() {
  if (!g_path.empty()) unlink(g_path.c_str());
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "scan_fields_fuzz: %s\n", what);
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

bool HoldsInAnyCase(std::string_view text, std::string_view key) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::size_t at = 0; at + key.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < key.size() && fold(text[at + i]) == fold(key[i])) ++i;
    if (i == key.size()) return true;
  }
  return false;
}

struct Outcome {
  std::vector<std::string> offered;
  bool found = false;
  int fault = 0;
  int place = 0;
  bool at_end = false;
};

struct Recorder {
  std::vector<std::string>* offered;
  std::size_t yes_at;
};

bool Record(std::string_view field, void* context) {
  auto* r = static_cast<Recorder*>(context);
  r->offered->emplace_back(field);
  return r->offered->size() == r->yes_at;
}

Outcome Scan(std::string_view key, std::size_t yes_at, const ReadPlan& plan, bool loop) {
  Outcome out;
  Recorder recorder{&out.offered, yes_at};
  g_reads = plan;
  g_reads.armed = true;
  try {
    OpenInputPath(g_path, 3);
    if (loop) {
      while (!AtEndOfFile() && !OnlySpacesLeft()) {
        std::string field = ReadField(7);
        if (!out.found && HoldsInAnyCase(field, key)) out.found = Record(field, &recorder);
      }
    } else {
      out.found = ScanFields(key, &Record, &recorder, 7);
    }
    out.at_end = AtEndOfFile();
  } catch (const Fault& fault) {
    out = Outcome{};
    out.fault = fault.number;
    out.place = fault.place;
  }
  g_reads = ReadPlan{};
  CloseFile();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string pattern = base + "/vantry-scan-fuzz-XXXXXX";
  g_fd = mkstemp(pattern.data());
  Check(g_fd >= 0, "cannot create the scratch file");
  g_path = pattern;
  std::atexit(RemoveFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t options = data[0];
  const std::string_view key = kKeys[options & 7];
  const std::size_t yes_at = (options >> 3) & 3;
  ReadPlan plan;
  if (options & 0x20) plan.cap = static_cast<std::size_t>(data[1]) + 1;
  plan.fail_on = data[2];
  plan.error = (options & 0x40) ? EINTR : EIO;
  data += 3;
  size -= 3;

  static std::string content;  // kept: a stretched file is 64 KiB every run
  content.assign(reinterpret_cast<const char*>(data), size);
  if (size >= 2 && data[0] == 0x7F) {
    std::string_view unit(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t want = 63 * 1024 + static_cast<std::size_t>(data[1]) * 16;
    content.clear();
    if (!unit.empty()) {
      while (content.size() < want) content += unit;
    }
  }
  // Byte-sized reads of a stretched file take too long to be worth it.
  if (plan.cap != 0 && plan.cap < 64 && content.size() > 8192) plan.cap = 64;
  WriteFile(content);

  Outcome loop = Scan(key, yes_at, plan, true);
  Outcome scan = Scan(key, yes_at, plan, false);
  Check(loop.fault == scan.fault, "the fault differs from the field loop's");
  Check(loop.place == scan.place, "the fault's place differs from the field loop's");
  Check(loop.found == scan.found, "the answer differs from the field loop's");
  Check(loop.offered == scan.offered, "the fields offered differ from the field loop's");
  Check(loop.at_end == scan.at_end, "where the scan stops differs from the field loop's");
  Check(loop.fault == 0 || loop.fault == 15 || loop.fault == 57,
        "a fault other than 15 or a read error");
  return 0;
}
