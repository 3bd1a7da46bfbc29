// Start to first frame over a pseudo-terminal of 80x25, timed from here
// rather than from an interpreter whose own fork and reads would be in
// every figure.
//
//   first_frame ROUNDS [-- NAME ANSWER MARK PROGRAM [ARG...]]...
//
// Each round starts every program once, in an order rotated by one each
// round, so that none always runs first on a warm or a cold cache. ANSWER
// is "answer" (position requests get "ESC [ 1 ; 1 R", as a terminal sends)
// or "silent". A frame is done when MARK has been seen and the program has
// then written nothing for kQuietMs; its time is that of its last byte,
// from just before the fork. One warm-up round is not counted. Prints
//   time NAME MEDIAN MIN MAX       (milliseconds)
//   ratio NAME/FIRST MEDIAN MIN MAX   (each round's times, against the first
//                                      program's of the same round)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kQuietMs = 100;
constexpr int kTimeoutMs = 10000;

struct Contestant {
  std::string name;
  bool answer = true;
  std::string mark;
  std::vector<char*> argv;
  std::vector<double> times;
};

double NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One start of c; the milliseconds to its first frame, or a negative
// number when it never came.
double TimeOnce(const Contestant& c) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  winsize size = {25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const char* slave_name = ptsname(master);
  const double start = NowMs();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int slave = open(slave_name, O_RDWR);
    if (slave < 0) _exit(127);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    execvp(c.argv[0], c.argv.data());
    _exit(127);
  }
  std::string got;
  double last = -1;
  const double deadline = start + kTimeoutMs;
  for (;;) {
    const double now = NowMs();
    if (now > deadline) {
      last = -1;
      break;
    }
    const bool seen = got.find(c.mark) != std::string::npos;
    pollfd p = {master, POLLIN, 0};
    const int ready = poll(&p, 1, seen ? kQuietMs : static_cast<int>(deadline - now) + 1);
    if (ready == 0) {
      if (seen) break;
      continue;
    }
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) {
      if (!seen) last = -1;
      break;
    }
    last = NowMs();
    const std::size_t from = got.size() >= 3 ? got.size() - 3 : 0;
    got.append(buffer, static_cast<std::size_t>(n));
    if (c.answer) {
      for (std::size_t at = got.find("\x1b[6n", from); at != std::string::npos;
           at = got.find("\x1b[6n", at + 4)) {
        if (write(master, "\x1b[1;1R", 6) != 6) break;
      }
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return last < 0 ? -1 : last - start;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: first_frame ROUNDS [-- NAME answer|silent MARK PROGRAM [ARG...]]...\n");
    return 2;
  }
  const int rounds = atoi(argv[1]);
  std::vector<Contestant> all;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      if (i + 4 >= argc) {
        fprintf(stderr, "first_frame: NAME ANSWER MARK PROGRAM after --\n");
        return 2;
      }
      Contestant c;
      c.name = argv[i + 1];
      c.answer = strcmp(argv[i + 2], "answer") == 0;
      c.mark = argv[i + 3];
      all.push_back(c);
      i += 3;
    } else if (!all.empty()) {
      all.back().argv.push_back(argv[i]);
    }
  }
  if (all.empty() || rounds < 1) return 2;
  for (Contestant& c : all) c.argv.push_back(nullptr);
  std::vector<std::vector<double>> by_round;
  for (int round = 0; round <= rounds; ++round) {
    std::vector<double> times(all.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(round)) % all.size();
      times[i] = TimeOnce(all[i]);
      if (times[i] < 0) {
        fprintf(stderr, "first_frame: %s never showed \"%s\"\n", all[i].name.c_str(),
                all[i].mark.c_str());
        return 1;
      }
    }
    if (round > 0) by_round.push_back(times);  // the first round warms up
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<double> t;
    for (const auto& r : by_round) t.push_back(r[i]);
    printf("time %s %.2f %.2f %.2f\n", all[i].name.c_str(), Median(t),
           *std::min_element(t.begin(), t.end()), *std::max_element(t.begin(), t.end()));
  }
  for (std::size_t i = 1; i < all.size(); ++i) {
    std::vector<double> r;
    for (const auto& round : by_round) r.push_back(round[0] / round[i]);
    printf("ratio %s/%s %.2f %.2f %.2f\n", all[0].name.c_str(), all[i].name.c_str(), Median(r),
           *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
  }
  return 0;
}
