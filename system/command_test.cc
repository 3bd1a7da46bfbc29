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

TEST(Command, LeavesQuoteOpen) {
  struct Case {
    const char* text;
    bool posix;  // open for a POSIX shell
    bool dos;    // open for cmd.exe
  } cases[] = {
      {"-d", false, false},
      {"l\"", true, true},
      {"l -x\"*.txt\"", false, false},
      {"\"", true, true},
      {"\"\"\"", true, true},
      {"l'", true, false},
      {"l '*.txt'", false, false},
      {"l \"it's\"", false, false},
      {"l 'say \"'", false, true},
      // An escaped quote opens nothing; an escaped escape does not take
      // the quote after it.
      {"l\\\"", false, true},
      {"l^\"", true, false},
      {"l^\"\"", false, true},
      {"l^^\"", true, true},
      {"l\\\\\"", true, true},
      // cmd.exe takes ^ inside quotes as it is.
      {"\"^\"", false, false},
      {"l\"a\\\"\"", false, true},
      // A trailing escape takes the blank after it, no quote.
      {"l\\", false, false},
      {"l^", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.posix, LeavesQuoteOpen(c.text, true)) << c.text;
    EXPECT_EQ(c.dos, LeavesQuoteOpen(c.text, false)) << c.text;
  }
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
