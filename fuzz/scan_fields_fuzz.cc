// The one-pass listing scan (ScanFields) against the field loop it stands
// for, `while (!AtEndOfFile() && !OnlySpacesLeft()) ReadField()`, on the same
// bytes read the same way (in memory): the fields offered to the test, its answer, and
// the fault (number and place) must all agree, else the run aborts; with
// each of the scan's vector searches the processor has.
//
// Input: four bytes of settings (five with bit 7 of byte 0), then the
// file's bytes.
//   byte 0: bits 0-2 the key (see kKeys), bits 3-4 on which offered field
//           the test says yes (0: never), bit 5 reads capped at byte 1 + 1
//           bytes, so that the reader's buffer ends fall anywhere.
//   byte 1: without bit 5, when not 0, the file is read (byte 1 % 3 + 1)
//           pages at a time, as archivers write a listing.
//   byte 2: when not 0, the read of that number fails (EIO, or EINTR when
//           bit 6 of byte 0 is set, which the reader retries).
//   byte 3: the texts hidden in the listing: bits 0-2 choose a pair of
//           kHidden; with bit 3, also the file's own bytes from byte
//           (bits 4-7) * 4, as long as the first byte there says (up to
//           80), so that they are found where the file holds them.
//   byte 4: with bit 7 of byte 0, the file starts with 3 * byte 4 bytes of
//           plain listing lines, which the scan passes over in blocks, so
//           that the file's own bytes fall at any place of a block.
// File bytes that start with 0x7F are stretched as in field_reader_fuzz: the
// bytes after the first two are repeated up to 63 KiB + 16 * (second byte),
// reaching the reader's refill and the longest string without huge inputs.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan_compare.h"
#include "system/listing_scan.h"
#include "scratch_file.h"

namespace {

const char* const kKeys[] = {"BRE", "BRE", "bre", "b", "rE", "e,b", " \"b", ""};

// Texts an archive's own path may be, two at a time: as handed and bare.
const char* const kHidden[][2] = {
    {"", ""},
    {"BOOK.BRC", "BOOK.BRC"},
    {"arc/BREAD.BRC", "BREAD.BRC"},
    {"Brevanta, old\\BOOK.BRC", "BOOK.BRC"},
    {"b\tr\ne", "e"},
    {"\"bre", "re,"},
    {"bb", "b"},
    {"x\x1a" "bre", " "},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_target = "scan_fields_fuzz";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t options = data[0];
  const std::string_view key = kKeys[options & 7];
  const std::size_t yes_at = (options >> 3) & 3;
  ReadPlan plan;
  if (options & 0x20) plan.caps = {static_cast<std::size_t>(data[1]) + 1};
  else if (data[1] != 0) plan.caps = {PageSize() * (data[1] % 3 + 1u)};
  plan.fail_on = data[2];
  plan.error = (options & 0x40) ? EINTR : EIO;

  const std::size_t settings = (options & 0x80) ? 5 : 4;
  if (size < settings) return 0;
  const std::string& file = InputFile(data + settings, size - settings);
  std::vector<std::string> hidden(std::begin(kHidden[data[3] & 7]), std::end(kHidden[data[3] & 7]));
  if (data[3] & 8) {
    const std::size_t from = (data[3] >> 4) * 4u;
    if (from < file.size())
      hidden.push_back(file.substr(from + 1, static_cast<unsigned char>(file[from]) % 81));
  }
  std::string prefixed;
  if (options & 0x80) prefixed = PlainLines(3 * static_cast<std::size_t>(data[4])) + file;
  const std::string& content = (options & 0x80) ? prefixed : file;
  // Byte-sized reads of a stretched file take too long to be worth it.
  if (!plan.caps.empty() && plan.caps[0] < 64 && content.size() > 8192) plan.caps = {64};

  ScanOutcome loop = Scanned(content, "", key, hidden, yes_at, plan, true);
  for (ScanVectors vectors : {ScanVectors::kWidest, ScanVectors::kAvx2, ScanVectors::kPortable}) {
    if (ScanVectorsFor(vectors) != vectors) continue;  // runs as another
    g_scan_vectors = vectors;
    ScanOutcome scan = Scanned(content, "", key, hidden, yes_at, plan, false);
    g_scan_vectors = ScanVectors::kWidest;
    const char* difference = ScanDifference(loop, scan);
    Check(difference == nullptr, difference);
  }
  Check(loop.fault == 0 || loop.fault == 15 || loop.fault == 57,
        "a fault other than 15 or a read error");
  return 0;
}
