/*
 * Checks the key decoder by feeding it raw terminal bytes and comparing the resulting key strings
 * with tables of expected ones. The largest table goes through a helper that keeps one decoder
 * across all pieces of an input, so the same row can be decoded whole, cut in two or byte by byte.
 * The time-out and cursor-report tests drive a decoder directly, because they look at its state
 * between calls. The last test changes the process environment and puts it back afterwards.
 */
#include "console/keys.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "environment.h"

namespace {

using Keys = std::vector<std::string>;

// The braces matter: they make a two-byte string, so Ext(72) is 0 then 72. With parentheses the
// first argument would be a repeat count of zero and the string empty.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }
std::string Ch(int code) { return std::string(1, static_cast<char>(code)); }

struct Case {
  const char* what;
  std::string bytes;
  Keys expected;
  // Rows that leave this out decode as UTF-8; only the Latin-1 row sets it to false.
  bool utf8 = true;
};

// Some literals are split, as in "\x1b" "A", because a hex escape takes in all hex digits that
// follow it. The NUL row gives its length, since the string would otherwise end at the zero byte.
const Case kCases[] = {
    {"printable", "aZ 1~", {"a", "Z", " ", "1", "~"}},
    {"enter is CR", "\r", {"\r"}},
    {"LF alone is enter", "\n", {"\r"}},
    {"CR LF is one enter", "\r\n\r", {"\r", "\r"}},
    {"DEL and ^H are backspace", "\x7f\b", {"\b", "\b"}},
    {"tab", "\t", {"\t"}},
    {"other controls as themselves", "\x01\x1a\x1c", {Ch(1), Ch(26), Ch(28)}},
    {"NUL dropped", std::string("a\0b", 3), {"a", "b"}},
    {"ctrl-c is the break key", "x\x03y", {"x", Ext(0x46), "y"}},
    {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
    {"application arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {Ext(72), Ext(80), Ext(77), Ext(75)}},
    {"modified arrows", "\x1b[1;5A\x1b[1;2D", {Ext(72), Ext(75)}},
    {"xterm home end", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1;5H", {Ext(71), Ext(79), Ext(71), Ext(79), Ext(71)}},
    {"vt220 editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     {Ext(71), Ext(82), Ext(83), Ext(79), Ext(73), Ext(81)}},
    {"modified delete", "\x1b[3;5~", {Ext(83)}},
    {"rxvt home end", "\x1b[7~\x1b[8~", {Ext(71), Ext(79)}},
    {"rxvt shifted and ctrl finals", "\x1b[2$\x1b[3^\x1b[5@\x1b[11^", {Ext(82), Ext(83), Ext(73), Ext(59)}},
    {"rxvt lower-case arrows", "\x1b[a\x1bOd", {Ext(72), Ext(75)}},
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(59), Ext(60), Ext(61), Ext(62)}},
    {"modified F1-F4", "\x1b[1;2P\x1b[1;5S\x1bO2Q", {Ext(59), Ext(62), Ext(60)}},
    {"vt220 F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
    {"F6-F12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68), Ext(133), Ext(134)}},
    {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
    {"shift tab", "\x1b[Z", {Ext(15)}},
    {"alt letters either case", "\x1bq\x1b" "A\x1bz\x1bM", {Ext(16), Ext(30), Ext(44), Ext(50)}},
    {"alt digits and signs", "\x1b" "1\x1b" "0\x1b-\x1b=\x1b!\x1b/\x1b;\x1b~\x1b ",
     {Ext(120), Ext(129), Ext(130), Ext(131), Ext(120), Ext(53), Ext(39), Ext(41), Ext(57)}},
    {"escape then a control", "\x1b\t", {Ch(27), "\t"}},
    {"escape escape", "\x1b\x1b[A", {Ch(27), Ext(72)}},
    {"unknown CSI swallowed whole", "a\x1b[99;7;3xb", {"a", "b"}},
    {"unknown tilde number swallowed", "\x1b[99~\x1b[2A\x1b[>0;1u", {}},
    {"private and intermediate swallowed", "\x1b[?1;2c\x1b[1 q!", {"!"}},
    {"unknown SS3 swallowed", "\x1bOx.", {"."}},
    {"unknown linux function swallowed", "\x1b[[Z.", {"."}},
    {"over-long sequence swallowed", "\x1b[1;" + std::string(60, '5') + "A.", {"."}},
    {"broken-off sequence drops, next byte counts", "\x1b[1\r", {"\r"}},
    {"a stray report is no key", "\x1b[12;40R", {}},
    {"utf-8 a-umlaut", "\xc3\xa4", {Ch(132)}},
    {"utf-8 box and shade", "\xe2\x94\x82\xe2\x96\x91", {Ch(179), Ch(176)}},
    {"utf-8 without a CP437 code dropped", "\xe2\x82\xac" "a\xf0\x9f\x98\x80", {"a"}},
    {"invalid utf-8 dropped", "\xff" "a\xc3" "b\x80\xc0\xaf" "c", {"a", "b", "c"}},
    {"overlong and surrogate utf-8 dropped", "\xe0\x80\xaf\xed\xa0\x80" "d", {"d"}},
    {"latin-1 when not utf-8", "\xe4\xc9\xa4", {Ch(132), Ch(144)}, false},
};

// Decodes pieces one after the other and returns every key.
Keys Decode(const std::vector<std::string>& pieces, bool utf8) {
  // Nothing is flushed here, so a sequence still incomplete after the last piece adds no key.
  KeyDecoder decoder;
  decoder.utf8 = utf8;
  Keys keys;
  for (const std::string& piece : pieces) DecodeKeys(decoder, piece, keys);
  return keys;
}

TEST(Keys, DecodesWholeAndSplitAtEveryPoint) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, Decode({c.bytes}, c.utf8));
    // Both halves are non-empty: ESC [ A is cut after byte 1 and after byte 2. For CR LF CR, the
    // first cut checks that after_cr outlasts the call.
    for (std::size_t at = 1; at < c.bytes.size(); ++at) {
      SCOPED_TRACE(at);
      EXPECT_EQ(c.expected, Decode({c.bytes.substr(0, at), c.bytes.substr(at)}, c.utf8));
    }
    // One byte per call makes a sequence survive several breaks, which a single cut cannot show.
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.push_back(std::string(1, b));
    EXPECT_EQ(c.expected, Decode(bytes, c.utf8));
  }
}

TEST(Keys, TimeOutOnlyForEscapeAlone) {
  struct Pending {
    std::string bytes;
    int timeout;
    // Holds the keys decoded before the flush as well as those it adds, hence the "x" ahead of key
    // 27.
    Keys flushed;
  };
  const Pending cases[] = {
      {"", -1, {}},
      {"\x1b", 25, {Ch(27)}},
      {"x\x1b", 25, {"x", Ch(27)}},
      {"\x1bO", 25, {Ext(24)}},  // nothing followed: Alt+O
      {"\x1b[", -1, {}},
      {"\x1b[1;5", -1, {}},
      {"\x1b[[", -1, {}},
      {"\xc3", -1, {}},
  };
  for (const Pending& p : cases) {
    SCOPED_TRACE(p.bytes);
    KeyDecoder decoder;
    Keys keys;
    DecodeKeys(decoder, p.bytes, keys);
    EXPECT_EQ(p.timeout, PendingTimeout(decoder, 25));
    FlushKeys(decoder, keys);
    EXPECT_EQ(p.flushed, keys);
    EXPECT_EQ(-1, PendingTimeout(decoder, 25));
    // After the flush the decoder starts afresh.
    keys.clear();
    // If the Escape were still pending, these bytes would complete ESC [ A and give Up instead of
    // two plain keys.
    DecodeKeys(decoder, "[A", keys);
    EXPECT_EQ((Keys{"[", "A"}), keys);
  }
}

TEST(Keys, TakesTheCursorReportWhenOneIsDue) {
  KeyDecoder decoder;
  decoder.want_report = true;
  Keys keys;
  // The report is cut before its final R, so want_report and the pending bytes must both last into
  // the next call.
  DecodeKeys(decoder, "a\x1b[1;5", keys);
  DecodeKeys(decoder, "R\x1b[1;5Rb", keys);
  EXPECT_EQ(1, decoder.report_row);
  EXPECT_EQ(5, decoder.report_column);
  EXPECT_FALSE(decoder.want_report);
  // Only the first report is taken; the second is Ctrl+F3 again.
  EXPECT_EQ((Keys{"a", Ext(61), "b"}), keys);
}

TEST(Keys, EscapeDelayFromTheEnvironment) {
  const char* saved = std::getenv("ESCDELAY");
  // Copied before the loop, since setenv and unsetenv may invalidate the pointer from getenv.
  // After that, saved only tells whether the variable was set.
  std::string keep = saved ? saved : "";
  struct {
    const char* value;
    int delay;
  } cases[] = {{nullptr, 25}, {"100", 100}, {"0", 0}, {"abc", 25}, {"-5", 25}};
  for (auto& c : cases) {
    if (c.value) {
      // The 1 asks for overwriting; without it the value from the previous round would stay.
      setenv("ESCDELAY", c.value, 1);
    } else {
      unsetenv("ESCDELAY");
    }
    EXPECT_EQ(c.delay, EscapeDelay()) << (c.value ? c.value : "unset");
  }
  // Reached even after a mismatch, as EXPECT_EQ does not end the test. A variable that was unset
  // is removed again, not left empty.
  if (saved) {
    setenv("ESCDELAY", keep.c_str(), 1);
  } else {
    unsetenv("ESCDELAY");
  }
}

}  // namespace
