// The listing scan against the field loop it stands for, on the same file:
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

// The scan against the field loop it stands for, on the same files.
class ListingScanTest : public testing::Test {
 protected:
  void TearDown() override { CloseFile(); }
  TempFolder folder_;
};

// Runs both on content; false with a message on the first difference.
inline testing::AssertionResult ScansAlike(const std::string& content, std::string_view key,
                                           std::size_t yes_at, const ReadPlan& plan,
                                           const std::vector<std::string>& hidden = {}) {
  {
    std::ofstream out("scan.txt", std::ios::binary | std::ios::trunc);
    out << content;
  }
  ScanOutcome loop = Scanned("scan.txt", key, hidden, yes_at, LoopPlan(plan), true);
  ScanOutcome scan;
  const char* difference = nullptr;
  const char* vectors = "";
  for (const auto& [v, name] : {std::pair{ScanVectors::kWidest, "the widest vectors"},
                                std::pair{ScanVectors::kAvx2, "AVX2 vectors"},
                                std::pair{ScanVectors::kPortable, "portable code"}}) {
    g_scan_vectors = v;
    scan = Scanned("scan.txt", key, hidden, yes_at, plan, false);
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
         << " bytes, fail on read " << plan.fail_on << ", " << plan.caps.size() << " caps, window "
         << plan.window << ", " << hidden.size() << " hidden"
         << "\n  loop: " << show(loop) << "\n  scan: " << show(scan);
}
