// The progress line on a real standard error: other words never land in
// the middle of it.
#include "app/report.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Standard error into a pipe for the test's length.
class CapturedStandardError {
 public:
  CapturedStandardError() {
    std::fflush(stderr);
    saved_ = dup(2);
    if (pipe(pipe_) != 0 || dup2(pipe_[1], 2) < 0) ADD_FAILURE() << "no pipe for standard error";
    close(pipe_[1]);
  }
  ~CapturedStandardError() {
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

}  // namespace
