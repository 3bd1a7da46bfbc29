// The listing scan against the field loop it stands for, on the same bytes:
// the fixture and the comparison the scan's unit tests share.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "scan_compare.h"
#include "system/fields.h"
#include "system/listing_scan.h"
#include "temp_folder.h"

// The scan against the field loop it stands for, on the same bytes.
class ListingScanTest : public testing::Test {
 protected:
  void TearDown() override { CloseFile(); }
  TempFolder folder_;
};

// Runs both on content, in memory or from the file at path; false with a
// message on the first difference.
inline testing::AssertionResult ScansAlikeFrom(const std::string& path, const std::string& content,
                                               std::string_view key, std::size_t yes_at,
                                               const ReadPlan& plan,
                                               const std::vector<std::string>& hidden) {
  if (!path.empty()) std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ScanOutcome loop = Scanned(content, path, key, hidden, yes_at, plan, true);
  ScanOutcome scan;
  const char* difference = nullptr;
  const char* vectors = "";
  for (const auto& [v, name] : {std::pair{ScanVectors::kWidest, "AVX-512 vectors"},
                                std::pair{ScanVectors::kAvx2, "AVX2 vectors"},
                                std::pair{ScanVectors::kPortable, "portable code"}}) {
    if (ScanVectorsFor(v) != v) continue;  // the build or the processor has none: run as another
    g_scan_vectors = v;
    scan = Scanned(content, path, key, hidden, yes_at, plan, false);
    g_scan_vectors = ScanVectors::kWidest;
    difference = ScanDifference(loop, scan);
    vectors = name;
    if (difference != nullptr) break;
  }
  if (difference == nullptr) return testing::AssertionSuccess();
  auto show = [](const ScanOutcome& o) {
    std::string text = "fault " + std::to_string(o.fault) + " at " + std::to_string(o.place) +
                       ", found " + std::to_string(o.found) + ", at end " +
                       std::to_string(o.at_end) + ", offered";
    for (std::size_t i = 0; i < o.offered.size(); ++i)
      text += " [" + o.offered[i].substr(0, 40) + "|" + o.shown[i].substr(0, 40) + "]";
    return text;
  };
  return testing::AssertionFailure()
         << difference << " (" << vectors << "): key '" << key << "', yes at " << yes_at << ", " << content.size()
         << " bytes, fail on read " << plan.fail_on << ", " << plan.caps.size() << " caps, "
         << hidden.size() << " hidden" << (path.empty() ? "" : ", from a file")
         << "\n  loop: " << show(loop) << "\n  scan: " << show(scan);
}

// The same in memory.
inline testing::AssertionResult ScansAlike(const std::string& content, std::string_view key,
                                           std::size_t yes_at, const ReadPlan& plan,
                                           const std::vector<std::string>& hidden = {}) {
  return ScansAlikeFrom("", content, key, yes_at, plan, hidden);
}
