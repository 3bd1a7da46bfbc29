// The progress line on a real standard error: other words never land in
// the middle of it.
#include "app/report.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Standard error into a pipe for the test's length.
class CapturedStandardError {
 public:
  CapturedStandardError() {
    // Text buffered before the switch still goes to the old standard error and not into the pipe.
    std::fflush(stderr);
    saved_ = dup(2);
    if (pipe(pipe_) != 0 || dup2(pipe_[1], 2) < 0) ADD_FAILURE() << "no pipe for standard error";
    // Descriptor 2 is now the pipe's one writer in this process, which Take depends on to see the
    // end. Nothing reads until Take, so the captured text must fit in the pipe's buffer or the
    // write would block.
    close(pipe_[1]);
  }
  ~CapturedStandardError() {
    // Repeats what Take did, and is needed when a test ends without calling it.
    dup2(saved_, 2);
    close(saved_);
    close(pipe_[0]);
  }
  std::string Take() {
    std::fflush(stderr);
    dup2(saved_, 2);  // the pipe's last writer gone: read to its end
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

 private:
  int saved_ = -1;
  int pipe_[2] = {-1, -1};
};

// The expected bytes show each step: the line, 11 spaces for "[1/5] a.brc", the words, then the
// next line and 7 spaces. When not shown, the words come alone.
TEST(ReportProgress, WordsClearTheLineFirst) {
  struct Case {
    bool shown;
    const char* expected;
  } cases[] = {
      {true, "\r[1/5] a.brc\r           \rdeleting: CH1.BRF\n\r[2/5] b\r       \r"},
      {false, "deleting: CH1.BRF\n"},
  };
  for (const Case& c : cases) {
    CapturedStandardError captured;
    {
      Progress progress(c.shown);
      progress.Show("[1/5] a.brc");
      progress.Say("deleting: CH1.BRF");
      progress.Show("[2/5] b");
      progress.Clear();
      progress.Clear();  // nothing twice
    }
    EXPECT_EQ(c.expected, captured.Take()) << c.shown;
  }
}

// A report read back gives each archive's path exactly as it was named.
TEST(ReportFile, ReadReportGivesThePathsBack) {
  // A tab, a line feed and a backslash are the bytes that would break the line or its escapes if
  // written raw.
  const std::string tab_name = "a\tb.brc", line_name = "c\nd\\e.brc";
  const std::string report = ReportLine({tab_name, Outcome::kFailed, "listing failed: exit 9", 0}) +
                             ReportLine({line_name, Outcome::kDeleted, "deleted", 0}) +
                             ReportLine({"f.brc", Outcome::kInterrupted, "by SIGINT", 0}) +
                             "\tsummary\t3 archives: 1 deleted, 0 would-delete, 0 skipped, 1 failed\n";
  const struct {
    std::string text;
    bool only_failed;
    std::vector<std::string> paths;
    std::string error;
  } cases[] = {
      {report, false, {tab_name, line_name, "f.brc"}, ""},
      {report, true, {tab_name}, ""},
      {"x.brc\tdeleted\td\r\ny.brc\tskipped\ts", false, {"x.brc", "y.brc"}, ""},  // CR LF, no last LF
      {"x.brc\tdeleted\td\n{\"path\":\"y\"}\n", false, {"x.brc"}, "line 2 is no report line"},
      {"x\\q.brc\tdeleted\td\n", false, {}, "line 1 is no report line"},
      {"x.brc\tremoved\td\n", false, {}, "line 1 is no report line"},
      {"\n\n", false, {}, ""},
  };
  for (const auto& c : cases) {
    // A copy, since fmemopen takes a writable buffer; it has to live until fclose.
    std::string text = c.text;
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(nullptr, file);
    std::vector<std::string> paths;
    std::string error;
    const bool read = ReadReport(file, c.only_failed, [&](std::string& path) { paths.push_back(path); },
                                 error);
    std::fclose(file);
    // An empty expected error stands for success, so the result and the message must agree.
    EXPECT_EQ(c.error.empty(), read) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
    // Paths are compared after success alone, since a failed read may already have handed some
    // out.
    if (read) {
      EXPECT_EQ(c.paths, paths) << c.text;
    }
  }
}

}  // namespace
