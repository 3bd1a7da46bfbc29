/*
 * Tables for the two text rules behind command running: telling a DOS interpreter by its name, and
 * quoting a word for either kind of shell. No command is started, so the rows hold on every
 * platform.
 */
#include "system/command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the last part of the path counts, in either case and after either slash, and it must match
// whole: /opt/cmd/sh and xcmd.exe are not DOS.
TEST(Command, IsDosInterpreter) {
  struct Case {
    const char* name;
    bool dos;
  } cases[] = {
      {"COMMAND.COM", true},      {"command.com", true},   {"C:\\DOS\\COMMAND.COM", true},
      {"cmd", true},              {"CMD.EXE", true},       {"/mnt/c/Windows/cmd.exe", true},
      {"4DOS.COM", true},         {"4nt.exe", true},       {"TCC.EXE", true},
      {"ndos.com", true},         {"command", true},       {"/bin/sh", false},
      {"bash", false},            {"busybox", false},      {"rbash", false},
      {"cmd.sh", false},          {"command.com.sh", false}, {"xcmd.exe", false},
      {"/opt/cmd/sh", false},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.dos, IsDosInterpreter(c.name)) << c.name;
}

TEST(Command, QuoteWord) {
  struct Case {
    std::string word;
    std::string posix;
    std::string dos;
  } cases[] = {
      {"BOOK.BRC", "BOOK.BRC", "BOOK.BRC"},
      {"arc/a-b_c+d,e:f@g%h=i", "arc/a-b_c+d,e:f@g%h=i", "\"arc/a-b_c+d,e:f@g\"%\"h=i\""},
      {"", "''", "\"\""},
      {"*.BRF", "'*.BRF'", "*.BRF"},
      {"a b", "'a b'", "\"a b\""},
      {"it's", "'it'\\''s'", "it's"},
      {"$(touch x)", "'$(touch x)'", "\"$(touch x)\""},
      {"a;b", "'a;b'", "\"a;b\""},
      {"a&b|c<d>e^f", "'a&b|c<d>e^f'", "\"a&b|c<d>e^f\""},
      {"~", "'~'", "~"},
      {"=x.brc", "'=x.brc'", "\"=x.brc\""},
      {"C:\\X", "'C:\\X'", "C:\\X"},
      // cmd.exe expands %NAME% even inside quotes: every % stands outside.
      {"%PATH%", "%PATH%", "\"\"%\"PATH\"%\"\""},
      {"100%", "100%", "\"100\"%\"\""},
      {"wow!", "'wow!'", "\"wow!\""},
      // A quote would end the quoting; no Windows name holds one.
      {"say \"hi\" & x", "'say \"hi\" & x'", "\"say hi & x\""},
      // Backslashes before a closing quote are doubled for the C runtime.
      {"C:\\my dir\\", "'C:\\my dir\\'", "\"C:\\my dir\\\\\""},
      {"a\\%b", "'a\\%b'", "\"a\\\\\"%\"b\""},
  };
  for (const Case& c : cases) {
    // True asks for the POSIX form. Single quotes allow no escape inside, so it's closes them,
    // adds \' and opens them again.
    EXPECT_EQ(c.posix, QuoteWord(c.word, true)) << c.word;
    // The DOS form uses double quotes and leaves *.BRF bare, because there the program expands
    // wildcards, not the shell.
    EXPECT_EQ(c.dos, QuoteWord(c.word, false)) << c.word;
  }
}

}  // namespace
