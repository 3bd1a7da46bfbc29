/*
 * Runs RunInOrder on made-up archives and checks what a caller can see: the order of reports, how
 * many run at once, and how a stop or an exception ends the run. Most cases go through
 * RunArchives, whose callbacks sleep, count and note what they meet in a Shelf; the tests then
 * compare that with the serial list from Paths. One worker and several are both tried, since they
 * take different paths in RunInOrder.
 */
#include "app/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Shelf {
  std::vector<std::string> reported;  // paths, in the order reported
  std::size_t started = 0;
  int most_at_once = 0;
  std::thread::id report_thread;
  bool reported_elsewhere = false;
};

// Archive i takes longer the earlier it is, so that later ones finish
// first whenever they run side by side.
Shelf RunArchives(std::size_t count, std::size_t workers, std::size_t stop_after = SIZE_MAX,
                std::size_t go_on_for = SIZE_MAX) {
  Shelf run;
  // Atomic because work runs on several threads at once; the report's own notes need no lock, as
  // reports belong on the calling thread.
  std::atomic<int> at_once{0};
  std::atomic<int> most{0};
  std::atomic<std::size_t> asked{0};
  run.report_thread = std::this_thread::get_id();
  run.started = RunInOrder(
      count, workers,
      [&](std::size_t worker, std::size_t index) {
        EXPECT_LT(worker, workers);
        const int now = ++at_once;
        // Raises most to now unless another thread has put it higher; a failed exchange loads the
        // newer value into seen and the test is made again.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // The remainder keeps the sleep within 0 to 6 ms: of 40 archives, index 0 sleeps 5 ms,
        // index 5 none and index 6 sleeps 6.
        std::this_thread::sleep_for(std::chrono::milliseconds((count - index) % 7));
        --at_once;
        return ArchiveResult{"A" + std::to_string(index) + ".BRC", Outcome::kSkipped, "", 0};
      },
      [&](std::size_t index, ArchiveResult& result) {
        if (std::this_thread::get_id() != run.report_thread) run.reported_elsewhere = true;
        EXPECT_EQ("A" + std::to_string(index) + ".BRC", result.path);
        run.reported.push_back(result.path);
        return run.reported.size() < stop_after;
      },
      [&] { return asked++ < go_on_for; });
  run.most_at_once = most;
  return run;
}

std::vector<std::string> Paths(std::size_t count) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) paths.push_back("A" + std::to_string(i) + ".BRC");
  return paths;
}

// Whatever the number of workers, the report is the serial one.
TEST(RunInOrder, ReportsInTheOrderNamed) {
  struct Case {
    std::size_t count;
    std::size_t workers;
  };
  // No archive, one archive or one worker stays on the calling thread; 3 archives for 8 workers
  // start only 3 threads.
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{40, 4}, Case{3, 8}, Case{200, 16}}) {
    const Shelf run = RunArchives(c.count, c.workers);
    EXPECT_EQ(Paths(c.count), run.reported) << c.count << " archives, " << c.workers << " workers";
    EXPECT_EQ(c.count, run.started);
    EXPECT_LE(run.most_at_once, static_cast<int>(c.workers));
    EXPECT_FALSE(run.reported_elsewhere) << "the report is written by the caller's thread";
  }
}

// Up to N at once, and really N: each archive waits until N are in.
TEST(RunInOrder, RunsUpToTheWorkersAtOnce) {
  constexpr std::size_t kWorkers = 4;
  std::atomic<std::size_t> in{0};
  std::size_t reported = 0;
  RunInOrder(
      kWorkers * 3, kWorkers,
      [&](std::size_t, std::size_t index) {
        const std::size_t round = index / kWorkers;
        ++in;
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        // Index 5 is in round 1 and waits until 8 have come in. The time limit turns a run with
        // too few threads into a failure instead of a hang.
        while (in < (round + 1) * kWorkers && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(1ms);
        EXPECT_GE(in.load(), (round + 1) * kWorkers) << "archive " << index << " ran alone";
        return ArchiveResult{};
      },
      [&](std::size_t, ArchiveResult&) { return ++reported > 0; }, [] { return true; });
  EXPECT_EQ(kWorkers * 3, reported);
}

// A stop (a report that cannot be written, an ending signal) starts nothing
// more; what was started is finished and reported, in order, with no gap.
TEST(RunInOrder, AStopStartsNothingMore) {
  struct Case {
    std::size_t workers;
    std::size_t stop_after;
    std::size_t go_on_for;
  };
  for (const Case c : {Case{1, 3, SIZE_MAX}, Case{4, 3, SIZE_MAX}, Case{1, SIZE_MAX, 5},
                       Case{4, SIZE_MAX, 5}, Case{4, SIZE_MAX, 0}}) {
    const Shelf run = RunArchives(100, c.workers, c.stop_after, c.go_on_for);
    const std::size_t limit = c.stop_after != SIZE_MAX ? c.stop_after : c.go_on_for;
    if (c.stop_after != SIZE_MAX) {
      // Only a lower bound: other workers may have started more archives before the third report
      // says no. A go_on count is exact, since each yes starts one archive.
      EXPECT_GE(run.started, limit);
    } else {
      EXPECT_EQ(limit, run.started);
    }
    EXPECT_EQ(Paths(run.started), run.reported) << c.workers << " workers";
  }
}

TEST(RunInOrder, AnExceptionEndsTheRunAndIsThrownAgain) {
  for (std::size_t workers : {1u, 4u}) {
    std::vector<std::size_t> reported;
    EXPECT_THROW(RunInOrder(
                     50, workers,
                     [](std::size_t, std::size_t index) {
                       if (index == 7) throw std::runtime_error("out of memory");
                       return ArchiveResult{};
                     },
                     [&](std::size_t index, ArchiveResult&) {
                       reported.push_back(index);
                       return true;
                     },
                     [] { return true; }),
                 std::runtime_error);
    // Index 7 leaves no result, so 0 to 6 are reported and later ones that finished beside it are
    // not.
    ASSERT_EQ(7u, reported.size()) << workers << " workers";
    EXPECT_EQ(6u, reported.back());
  }
}

}  // namespace
