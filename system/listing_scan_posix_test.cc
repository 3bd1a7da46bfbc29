#include "system/listing_scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "scans_alike.h"

namespace {

// Failing reads: wherever the refill falls, between fields or inside one,
// the fault has the same number and names the same place.
TEST_F(ListingScanTest, FailsWhereTheFieldLoopFails) {
  const std::string content = "a,bre , \"q,\r\nx\" \t \r\n\tz\r\n,\"\"\n  BRE\r\r\n" +
                              std::string(100, 'y') + "\n";
  for (std::size_t cap : {1, 2, 5}) {
    for (int fail_on = 1; fail_on <= static_cast<int>(content.size() / cap) + 2; ++fail_on) {
      for (int error : {EIO, EINTR, ENOMEM}) {
        ReadPlan plan;
        plan.caps = {cap};
        plan.fail_on = fail_on;
        plan.error = error;
        EXPECT_TRUE(ScansAlike(content, "BRE", 0, plan));
      }
    }
  }
}

}  // namespace
