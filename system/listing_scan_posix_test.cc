#include "system/listing_scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "scans_alike.h"
#include "system/input.h"
#include "text/text.h"

namespace {

// A listing mapped a page at a time: pieces that matter (the key, line ends,
// quotes, tabs, ^Z, the longest field and one past it) straddling each end
// of a window and the place where reading takes over for the last bytes,
// and files of a window and around it, down to empty.
TEST_F(ListingScanTest, ReadsAsTheFieldLoopAcrossMappedWindows) {
  const std::size_t page = PageSize();
  const std::string longest(kMaxString, '0');
  struct Piece {
    std::string text;
    std::string key;
  } pieces[] = {
      {"BRE", "BRE"},
      {"xbRe,", "BRE"},
      {"B\r\nRE", "BRE"},
      {"\r\n", "BRE"},
      {"\"BRE\"", "BRE"},
      {"\"b,\r\nre\" \t,BRE", "BRE"},
      {"B\tR\tE", "BRE"},
      {"\x1a" "BRE", "BRE"},
      {"  bre  ", "BRE"},
      {"b", "b"},
      {"E,B", "e,b"},
      {longest + "BRE", "BRE"},
      {longest + "0BRE", "BRE"},
      {"\"" + longest + "\"BRE", "BRE"},
      {"\"" + longest + "0\"BRE", "BRE"},
  };
  for (const Piece& p : pieces) {
    const std::size_t n = p.text.size();
    // The plain lines around the piece fill three pages after it; the
    // mapping ends at a page end at least kInputSlack bytes before the end.
    const std::size_t size = n + 3 * page + 100;
    const std::size_t mapped_end = (size - kInputSlack) / page * page;
    std::vector<std::size_t> ends;
    for (std::size_t end = page; end <= mapped_end; end += page) ends.push_back(end);
    const std::string plain = PlainLines(size);
    for (std::size_t end : ends) {
      std::vector<std::size_t> starts;
      for (std::size_t at = end - std::min(end, n + 1); at <= end + 1; ++at) {
        // A long piece at its two ends only.
        if (n <= 8 || at + n <= end + 1 || at + 2 >= end) starts.push_back(at);
      }
      for (std::size_t at : starts) {
        if (at > plain.size() - n) continue;
        const std::string content = plain.substr(0, at) + p.text + plain.substr(at + n);
        for (std::size_t yes_at : {0, 1}) {
          ReadPlan plan;
          plan.window = end == page ? page : 2 * page;
          EXPECT_TRUE(ScansAlike(content, p.key, yes_at, plan)) << "at " << at << ", end " << end;
        }
        // The piece hidden, with the bytes around it: the occurrence
        // straddles the window's end.
        if (n <= 8 && at >= 2) {
          ReadPlan plan;
          plan.window = end == page ? page : 2 * page;
          const std::vector<std::string> hidden = {content.substr(at - 2, n + 4), p.text};
          EXPECT_TRUE(ScansAlike(content, p.key, 0, plan, hidden)) << "at " << at << ", end " << end;
        }
      }
    }
  }
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kInputSlack, page - 1, page,
                           page + kInputSlack - 1, page + kInputSlack, page + kInputSlack + 1,
                           2 * page, 2 * page + kInputSlack, 3 * page + 1}) {
    const std::string plain = PlainLines(size);
    const std::string contents[] = {
        plain,
        size < 3 ? plain : "BRE" + plain.substr(3),
        size < 3 ? plain : plain.substr(0, size - 3) + "bre",
        std::string(size, ' '),
        size < 1 ? plain : std::string(size - 1, 'x') + "\x1a",
        size < 2 ? plain : "\"" + plain.substr(2) + "\"",
    };
    for (const std::string& content : contents) {
      for (std::size_t window : {page, 2 * page}) {
        ReadPlan plan;
        plan.window = window;
        EXPECT_TRUE(ScansAlike(content, "BRE", 1, plan)) << "size " << size;
        plan.caps = {7};
        EXPECT_TRUE(ScansAlike(content, "BRE", 0, plan)) << "size " << size;
      }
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
        EXPECT_TRUE(ScansAlike(content, "BRE", 0, plan));
      }
    }
  }
}

}  // namespace
