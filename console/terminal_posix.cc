#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "console/beep_wait.h"
#include "console/key_queue.h"
#include "console/keys.h"
#include "console/mirror.h"
#include "console/terminfo.h"
#include "system/signals_posix.h"

namespace {

// ---- State a crash handler reads ----

volatile sig_atomic_t g_raw = 0;  // the terminal is in the program's modes
termios g_original;

// Puts back what the program changed in the terminal's display modes; in
// one piece so a crash handler can write it without building anything.
constexpr char kRestoreModes[] = "\x1b[0m\x1b(B\x1b[?7h\x1b[?25h";
// Hidden cursor, and no autowrap so that the terminal never wraps or
// scrolls on its own, not even after its last cell.
constexpr char kTakeModes[] = "\x1b[?25l\x1b[?7l";

constexpr int kReportWaitMs = 150;  // for a cursor-position report that is needed
constexpr char kAskPosition[] = "\x1b[6n";

struct Terminal {
  bool started = false;
  termios raw;
  TerminalView view;
  KeyDecoder decoder;
  KeyQueue keys;
  bool suspend_pending = false;  // the suspend key (Ctrl+Z) was typed
  int suspend_key = -1;        // the terminal's suspend character, -1 for none
  bool hung_up = false;        // the terminal went away: ends like SIGHUP
  int escape_delay = 25;
  long long flush_at = -1;     // when a lone Escape stops waiting for more
  bool linux_console = false;
  Screen* screen = nullptr;    // the last screen presented, for repaints
  std::string out;
  std::string refusal;         // why StartTerminal said no
  // The answer to the position query at start is still out; it matters
  // only for an error report before anything is drawn.
  bool start_position_pending = false;
  bool answers = false;        // the terminal has answered a position query
  long long asked_at = 0;      // when the last one was sent
  // What the terminal showed when a command got it, and where its cursor
  // stood; checked against the cursor when the terminal comes back.
  bool child_check_pending = false;
  TerminalView before_child;
  Screen notice;               // shown instead of a screen that does not fit
};

Terminal g_tty;

// ---- Low level: async-signal-safe pieces first ----

// Writes everything, retrying after interruptions. False when the terminal
// is gone. Safe in a signal handler.
bool WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The one routine that gives the terminal back its modes. Safe to call
// twice and from a signal handler.
void RestoreModes(bool write_modes) {
  if (!g_raw) return;
  g_raw = 0;
  if (write_modes) WriteAll(kRestoreModes, sizeof kRestoreModes - 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_original);
}

void RestoreModesFromSignal() { RestoreModes(true); }

// The terminal went away: the program ends as on SIGHUP.
void HangUp() {
  g_tty.hung_up = true;
  NoteHangUp();
}

// ---- Output ----

void Flush() {
  Terminal& t = g_tty;
  if (!t.out.empty() && !WriteAll(t.out.data(), t.out.size())) HangUp();
  t.out.clear();
}

void ReadSize() {
  TerminalView& view = g_tty.view;
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    view.rows = size.ws_row;
    view.columns = size.ws_col;
  } else {
    view.rows = kRows;
    view.columns = kColumns;
  }
}

// ---- Input ----

void Queue(const std::vector<std::string>& keys) {
  Terminal& t = g_tty;
  for (const std::string& key : keys) {
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) == t.suspend_key) {
      // With ISIG off the terminal leaves Ctrl+Z to the program.
      t.suspend_pending = true;
    } else {
      t.keys.Push(key);
    }
  }
}

void Decode(const char* bytes, std::size_t size) {
  Terminal& t = g_tty;
  std::vector<std::string> keys;
  const bool awaiting = t.decoder.want_report;
  DecodeKeys(t.decoder, std::string_view(bytes, size), keys);
  if (awaiting && !t.decoder.want_report) t.answers = true;
  Queue(keys);
  int timeout = PendingTimeout(t.decoder, t.escape_delay);
  t.flush_at = timeout < 0 ? -1 : NowMs() + timeout;
}

// One read of what is there. False when nothing more is waiting.
bool ReadOnce() {
  char buffer[256];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {  // end of file or EIO: the terminal hung up
    HangUp();
    return false;
  }
  Decode(buffer, static_cast<std::size_t>(n));
  return n == static_cast<ssize_t>(sizeof buffer);
}

// Reads whatever the terminal has sent, never waiting; nothing while the
// terminal is not the program's (a read would stop it).
void ReadAvailable() {
  while (!g_tty.hung_up && g_raw) {
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (!(p.revents & POLLIN)) {
      HangUp();  // POLLHUP or POLLERR alone
      return;
    }
    if (!ReadOnce()) return;
  }
}

void FlushPending() {
  Terminal& t = g_tty;
  std::vector<std::string> keys;
  FlushKeys(t.decoder, keys);
  Queue(keys);
  t.flush_at = -1;
}

// Asks where the cursor stands; the answer is read with the keys.
void AskPosition() {
  Terminal& t = g_tty;
  t.out += kAskPosition;
  t.decoder.want_report = true;
  t.asked_at = NowMs();
}

// Reads until the position report asked for has come, or until
// kReportWaitMs after the question. Keys typed meanwhile are kept.
bool AwaitReport(int& row, int& column) {
  Terminal& t = g_tty;
  long long deadline = t.asked_at + kReportWaitMs;
  while (t.decoder.want_report && !t.hung_up) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;  // a late report is still swallowed
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (!(p.revents & POLLIN)) return false;
    ReadOnce();
  }
  if (t.decoder.want_report) return false;
  row = t.decoder.report_row;
  column = t.decoder.report_column;
  return row > 0 && column > 0;
}

// An answer still on its way would reach the shell or a command as typed
// text: it is waited for, as long as it may still come.
void TakeLateReport() {
  int row = 0;
  int column = 0;
  if (g_tty.decoder.want_report) AwaitReport(row, column);
}

// ---- The screen on the terminal ----

bool TooSmall(const TerminalView& view) {
  return view.rows < kLeastRows || view.columns < kLeastColumns;
}

// After a command, its cursor tells where it can have printed: text moves
// the cursor only on and down, and scrolls only from the last row. Where
// the command got it: nothing was printed, colours and character set
// included. Further down, above the last row: the rows from the hand-over's
// to the cursor's hold the command's text, the others what they held.
// Anywhere else nothing on the terminal is known.
void CheckAfterCommand() {
  Terminal& t = g_tty;
  if (!t.child_check_pending) return;
  t.child_check_pending = false;
  int row = 0;
  int column = 0;
  if (!AwaitReport(row, column)) return;
  const TerminalView& before = t.before_child;
  const bool unmoved = row == before.cursor_row && column == before.cursor_column;
  if (!unmoved && !(before.cursor_row > 0 && row >= before.cursor_row && row < t.view.rows)) {
    return;
  }
  const int rows = t.view.rows;
  const int columns = t.view.columns;
  t.view = before;
  t.view.rows = rows;
  t.view.columns = columns;
  if (unmoved) return;
  for (int r = before.cursor_row; r <= std::min(row, kRows); ++r) {
    std::fill(std::begin(t.view.state[r - 1]), std::end(t.view.state[r - 1]), kUnknown);
  }
  t.view.cursor_row = row;
  t.view.cursor_column = column;
  t.view.attr = -1;
  t.view.charset = -1;
}

// notice: a terminal too small for the screen shows what it lacks instead.
// set_attr: false when the colours are reset next, for a command.
void PresentScreen(Screen& screen, bool notice = true, bool set_attr = true) {
  Terminal& t = g_tty;
  t.screen = &screen;
  if (!g_raw) return;  // the terminal is not the program's now
  t.start_position_pending = false;
  CheckAfterCommand();
  if (TakeResize()) {
    // What was typed at the size notice may still wait in the terminal:
    // it goes before the screen it could answer is seen.
    if (TooSmall(t.view)) {
      ReadAvailable();
      t.keys.DropKeys();
    }
    // The terminal may have reflowed or cut what it showed.
    ReadSize();
    t.view.repaint = true;
  }
  if (notice && TooSmall(t.view)) {
    SizeNotice(t.view.rows, t.view.columns, t.notice);
    RenderScreen(t.notice, t.view, t.out, set_attr);
  } else {
    RenderScreen(screen, t.view, t.out, set_attr);
  }
  for (auto& row : screen.written) std::fill(std::begin(row), std::end(row), false);
  screen.scrolls.clear();
  Flush();
}

// The cursor at the print position, or as near as a small terminal allows.
void PlaceAtPrintPosition(const Screen& screen) {
  TerminalView& view = g_tty.view;
  PlaceCursor(view, std::min(screen.row, view.rows), std::min(screen.column, view.columns),
              g_tty.out);
}

// Acts on what the signal handlers left behind.
void CheckSignals() {
  DrainSignalWake();
  if (TakeInterrupt()) g_tty.keys.Push(kBreakKey);
}

// At the places the program waits: a resize repaints from the screen.
void RepaintIfResized() {
  if (ResizePending() && g_tty.screen != nullptr && g_raw) PresentScreen(*g_tty.screen);
}

void ThrowIfEnding() {
  if (int sig = CaughtEndingSignal()) throw ProgramEnd{128 + sig, sig};
}

// ---- Job control ----

bool InForeground() {
  pid_t group = tcgetpgrp(STDIN_FILENO);
  return group < 0 || group == getpgrp();
}

// Returns once the program's group holds the terminal, stopped meanwhile as
// the terminal itself would stop it, by SIGTTOU to the group; where that
// cannot stop it (SIGTTOU ignored or blocked, an orphaned group) it looks
// again every 100 ms. False when a signal asks the program to end first.
bool WaitForForeground() {
  while (!InForeground()) {
    if (CaughtEndingSignal() != 0) return false;
    if (BackgroundOutputStops()) kill(0, SIGTTOU);
    if (!InForeground()) poll(nullptr, 0, 100);
  }
  return CaughtEndingSignal() == 0;
}

// After a stop, or whenever the program is continued: the shell may have
// changed the modes and written over the screen, so both are taken again,
// the screen repainted whole from the model.
void Resume() {
  Terminal& t = g_tty;
  TakeContinue();
  if (!WaitForForeground()) return;  // ending: the terminal stays the shell's
  tcsetattr(STDIN_FILENO, TCSANOW, &t.raw);
  g_raw = 1;
  ReadSize();
  ForgetView(t.view);
  t.view.repaint = true;
  t.out += kTakeModes;
  if (t.screen != nullptr) {
    PresentScreen(*t.screen);
  } else {
    Flush();
  }
}

// Gives the terminal back as it was at start, the screen as it stands and
// the shell's line below it, and stops: the whole group, as the terminal
// would on the suspend key, or the program alone for a SIGTSTP sent to it.
// Returns once continued, the terminal taken again.
// Gives the shell its terminal: the screen (if there is one) brought up to
// date, or with notice the size notice when the terminal is too small, the
// cursor at the print position and the prompt on a line of its own.
void HandBack(Screen* screen, bool notice) {
  Terminal& t = g_tty;
  if (g_raw) {
    TakeLateReport();  // else the shell would take it for typed text
    if (screen != nullptr) {
      const bool shown = !(notice && TooSmall(t.view));
      PresentScreen(*screen, notice);
      // A terminal a row short brings row 25 into view as it scrolls.
      if (!shown || !ScrollInLastRow(*screen, t.view, t.out)) PlaceAtPrintPosition(*screen);
    }
    t.out += kRestoreModes;
    // The shell's next line on a row of its own, never over the program's.
    if (screen != nullptr && (screen->column != 1 || screen->scroll_deferred ||
                              !RowIsBlank(*screen, screen->row))) {
      t.out += "\r\n";
    }
    Flush();
  }
  RestoreModes(false);
}

void Suspend(bool whole_group) {
  Terminal& t = g_tty;
  HandBack(t.screen, true);
  StopProgram(whole_group);
  Resume();
}

// At the places the program waits: a suspend asked for by the key or by
// SIGTSTP, a continue from elsewhere (after SIGSTOP).
void HandleJobControl() {
  Terminal& t = g_tty;
  const bool stop = TakeStop();
  if (t.suspend_pending || stop) {
    bool key = t.suspend_pending;
    t.suspend_pending = false;
    Suspend(key);
  } else if (TakeContinue()) {
    Resume();
  }
}

// ---- The host ----

class TerminalHostImpl : public Host {
 public:
  void Present(Screen& screen) override { PresentScreen(screen); }

  std::string TakeKey() override {
    Terminal& t = g_tty;
    CheckSignals();
    HandleJobControl();
    if (!g_raw) return "";  // not given back: the program is ending
    ReadAvailable();
    HandleJobControl();
    if (t.flush_at >= 0 && NowMs() >= t.flush_at) FlushPending();
    // Keys typed at the size notice answer nothing.
    return t.keys.Take(TooSmall(t.view));
  }

  bool TakeBreak() override {
    CheckSignals();
    ReadAvailable();  // a Ctrl+C typed while output was going on
    return g_tty.keys.TakeBreak();
  }

  void WaitForKey() override {
    Terminal& t = g_tty;
    for (;;) {
      CheckSignals();
      ThrowIfEnding();
      HandleJobControl();
      if (!g_raw) continue;
      RepaintIfResized();
      if (t.keys.Ready(TooSmall(t.view))) return;
      int timeout = -1;
      if (t.flush_at >= 0) timeout = static_cast<int>(std::max(0LL, t.flush_at - NowMs()));
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
      int ready = poll(fds, 2, timeout);
      if (ready < 0) {
        if (errno != EINTR) HangUp();
        continue;
      }
      if (ready == 0) {
        FlushPending();
      } else if (fds[0].revents & POLLIN) {
        ReadOnce();
      } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        HangUp();
      }
    }
  }

  void DiscardTypeAhead() override {
    Terminal& t = g_tty;
    CheckSignals();
    ReadAvailable();  // what the terminal holds is typed ahead too
    std::vector<std::string> cut_short;
    FlushKeys(t.decoder, cut_short);
    t.flush_at = -1;
    t.keys.DropKeys();
  }

  void Beep() override {
    Terminal& t = g_tty;
    long long start = NowMs();
    // The Linux console's bell takes a pitch and a length; its defaults
    // go back at once, as the ring already has its own.
    t.out += t.linux_console ? "\x1b[10;800]\x1b[11;250]\a\x1b[10]\x1b[11]" : "\a";
    Flush();
    WaitOutBeep(
        start,
        [] {
          CheckSignals();
          ThrowIfEnding();
          HandleJobControl();
          RepaintIfResized();
        },
        [](long long left) {
          pollfd p = {SignalWakeFd(), POLLIN, 0};
          poll(&p, 1, static_cast<int>(left));
        });
  }

  void Release(Screen& screen) override {
    Terminal& t = g_tty;
    TakeLateReport();
    // No colour of the screen's set only to be reset.
    PresentScreen(screen, true, false);
    PlaceAtPrintPosition(screen);
    // The modes of kRestoreModes, without a colour or character set
    // already right.
    if (t.view.attr != kResetColours) t.out += "\x1b[0m";
    if (t.view.charset != 0) t.out += "\x1b(B";
    t.out += "\x1b[?7h\x1b[?25h";
    Flush();
    RestoreModes(false);
    t.view.attr = kResetColours;
    t.view.charset = 0;
    t.before_child = t.view;
  }

  void Reclaim(Screen&) override {
    Terminal& t = g_tty;
    tcsetattr(STDIN_FILENO, TCSANOW, &t.raw);
    g_raw = 1;
    // Modes taken just now, and what the command printed must stay; a
    // suspend asked for meanwhile waits for the next key.
    TakeContinue();
    // What the child printed stays; only what the program writes from now
    // on is sent, unless the cursor shows that it printed nothing.
    ForgetView(t.view);
    t.out += kTakeModes;
    // A resize meanwhile signalled the command's group, not the program.
    const int rows = t.view.rows;
    const int columns = t.view.columns;
    ReadSize();
    if (t.view.rows != rows || t.view.columns != columns) {
      t.view.repaint = true;
    } else if (t.answers && !t.decoder.want_report) {
      // One question at a time, so that a late answer is not taken for
      // this one's.
      AskPosition();
      t.child_check_pending = true;
    }
    Flush();
  }

  void FindPrintPosition(Screen& screen) override {
    Terminal& t = g_tty;
    if (!t.start_position_pending) return;
    t.start_position_pending = false;
    // Once something is drawn, the print position is the screen's own.
    if (!screen.scrolls.empty()) return;
    for (const auto& cells : screen.written)
      for (bool written : cells)
        if (written) return;
    int row = 0;
    int column = 0;
    if (!AwaitReport(row, column)) return;
    t.view.cursor_row = row;
    t.view.cursor_column = column;
    screen.row = std::clamp(row, 1, kRows);
    screen.column = std::clamp(column, 1, kColumns);
  }
};

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  // Only to learn the codeset: the program itself stays in the C locale.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset != nullptr &&
              (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace

bool StartTerminal(Screen& screen) {
  Terminal& t = g_tty;
  if (t.started) return true;
  t.refusal = "needs a terminal on standard input and output";
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &g_original) != 0) return false;
  const char* term = std::getenv("TERM");
  const TerminalTraits traits = LookUpTerminal(term);
  if (!traits.places_cursor) {
    t.refusal = std::string("the terminal (TERM=") + term + ") cannot place the cursor";
    return false;
  }
  if (!OpenSignalWake()) return false;
  // Started in the background: nothing is touched until the shell brings
  // the program to the foreground.
  WaitForForeground();
  if (tcgetattr(STDIN_FILENO, &g_original) != 0) return false;
  t.started = true;

  t.view = TerminalView{};
  t.view.utf8 = LocaleIsUtf8();
  t.view.bce = traits.bce;
  t.view.line_drawing = traits.line_drawing;
  t.decoder = KeyDecoder{};
  t.decoder.utf8 = t.view.utf8;
  t.keys.Clear();
  t.suspend_pending = false;
  // The key the user's terminal suspends with, when it suspends at all.
  const bool suspends = (g_original.c_lflag & ISIG) != 0 && g_original.c_cc[VSUSP] != _POSIX_VDISABLE;
  t.suspend_key = suspends ? g_original.c_cc[VSUSP] : -1;
  t.hung_up = false;
  t.escape_delay = EscapeDelay();
  t.answers = false;
  t.child_check_pending = false;
  t.linux_console = term != nullptr && std::strncmp(term, "linux", 5) == 0;
  SetTerminalRestore(&RestoreModesFromSignal);
  CatchTerminalSignals();

  // Raw: every byte as typed, no echo, Ctrl+C as a byte, output unchanged.
  t.raw = g_original;
  t.raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  t.raw.c_oflag &= ~OPOST;
  t.raw.c_cflag |= CS8;
  t.raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  t.raw.c_cc[VMIN] = 1;
  t.raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t.raw);
  g_raw = 1;
  ReadSize();
  // The position is asked for but not waited for: it matters only to an
  // error report before the first screen, which waits for it then.
  t.out += kTakeModes;
  AskPosition();
  Flush();
  t.start_position_pending = true;
  screen.row = kRows;
  screen.column = 1;
  return true;
}

void EndTerminal(Screen& screen) {
  Terminal& t = g_tty;
  if (!t.started) return;
  t.started = false;
  // The last screen stays, cut to the terminal's size if need be.
  HandBack(&screen, false);
  ReleaseTerminalSignals();
  t.screen = nullptr;
}

std::string TerminalRefusal() { return g_tty.refusal; }

Host& TerminalHost() {
  static TerminalHostImpl host;
  return host;
}
