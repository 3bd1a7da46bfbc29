#include "system/listing_scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "scans_alike.h"
#include "system/input.h"
#include "text/text.h"

namespace {

// A listing read from the host's file, whole and in the short reads a
// pipe or a slow disk gives: pieces that matter (the key, line ends,
// quotes, tabs, ^Z, the longest field and one past it) straddling the end
// of the first buffer, and files of a buffer and around it, down to empty.
TEST_F(ListingScanTest, ReadsAsTheFieldLoopFromAHostFile) {
  const std::string longest(kMaxString, '0');
  struct Piece {
    std::string text;
    std::string key;
  } pieces[] = {
      {"BRE", "BRE"},
      {"xbRe,", "BRE"},
      {"B\r\nRE", "BRE"},
      {"\"BRE\"", "BRE"},
      {"\"b,\r\nre\" \t,BRE", "BRE"},
      {"B\tR\tE", "BRE"},
      {"\x1a" "BRE", "BRE"},
      {"E,B", "e,b"},
      {longest + "BRE", "BRE"},
      {"\"" + longest + "0\"BRE", "BRE"},
  };
  const std::size_t end = kInputBufferSize;
  const std::string plain = PlainLines(end + longest.size() + 3 * PageSize());
  for (const Piece& p : pieces) {
    const std::size_t n = p.text.size();
    for (std::size_t at = end - std::min(end, n + 1); at <= end + 1; ++at) {
      if (n > 8 && at + n > end + 1 && at + 2 < end) continue;  // a long piece at its two ends only
      const std::string content = plain.substr(0, at) + p.text + plain.substr(at + n);
      for (const std::vector<std::size_t>& caps :
           {std::vector<std::size_t>{}, std::vector<std::size_t>{4096, 1000}}) {
        ReadPlan plan;
        plan.caps = caps;
        EXPECT_TRUE(ScansAlikeFrom("scan.txt", content, p.key, 1, plan, {})) << "at " << at;
      }
      if (n <= 8 && at >= 2) {  // hidden, straddling the buffer's end
        const std::vector<std::string> hidden = {content.substr(at - 2, n + 4), p.text};
        EXPECT_TRUE(ScansAlikeFrom("scan.txt", content, p.key, 0, ReadPlan{}, hidden)) << "at " << at;
      }
    }
  }
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kInputSlack, end - 1, end, end + 1,
                           2 * end + kInputSlack}) {
    const std::string sized = PlainLines(size);
    const std::string contents[] = {
        sized,
        size < 3 ? sized : "BRE" + sized.substr(3),
        size < 3 ? sized : sized.substr(0, size - 3) + "bre",
        std::string(size, ' '),
        size < 1 ? sized : std::string(size - 1, 'x') + "\x1a",
    };
    for (const std::string& content : contents) {
      EXPECT_TRUE(ScansAlikeFrom("scan.txt", content, "BRE", 1, ReadPlan{}, {})) << "size " << size;
      ReadPlan plan;
      plan.caps = {4093};
      EXPECT_TRUE(ScansAlikeFrom("scan.txt", content, "BRE", 0, plan, {})) << "size " << size;
    }
  }
}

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
        EXPECT_TRUE(ScansAlikeFrom("scan.txt", content, "BRE", 0, plan, {}));
      }
    }
  }
}

}  // namespace
