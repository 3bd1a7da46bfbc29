#include "app/menu.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/mirror.h"
#include "fake_console.h"
#include "fake_host.h"
#include "fake_terminal.h"
#include "screen/screen.h"
#include "temp_folder.h"

namespace {

// Hands out one scripted key per wait, and renders every present for a
// terminal, so that each frame is what one key costs.
struct FramesHost : FakeHost {
  std::deque<std::string> script;
  std::unique_ptr<TerminalView> view = std::make_unique<TerminalView>();
  std::vector<std::string> frames;

  void Present(Screen& screen) override {
    std::string out;
    RenderScreen(screen, *view, out);
    frames.push_back(out);
    FakeHost::Present(screen);
  }
  void WaitForKey() override {
    if (script.empty()) throw OutOfKeys();
    keys.push_back(script.front());
    script.pop_front();
  }
};

}  // namespace

TEST(Menu, SelectionsAndWhatTheyDo) {
  struct Case { const char* selection; MenuAction action; };
  const Case cases[] = {
      {"ex", MenuAction::kLeave}, {"Ex", MenuAction::kLeave}, {"eX", MenuAction::kLeave},
      {"EX", MenuAction::kLeave}, {"2", MenuAction::kLeave}, {"2x", MenuAction::kLeave},
      {"+2", MenuAction::kLeave}, {"&2", MenuAction::kLeave},
      {"1", MenuAction::kUpdate}, {" 1", MenuAction::kUpdate}, {"+1", MenuAction::kUpdate},
      {"1.", MenuAction::kUpdate}, {"1a", MenuAction::kUpdate}, {"&1", MenuAction::kUpdate},
      {"E", MenuAction::kAgain}, {"1.5", MenuAction::kAgain}, {"0", MenuAction::kAgain},
      {"3", MenuAction::kAgain}, {"-1", MenuAction::kAgain}, {"", MenuAction::kAgain},
      {"10", MenuAction::kAgain}, {"x", MenuAction::kAgain},
  };
  for (const Case& c : cases) EXPECT_EQ(c.action, MenuChoice(c.selection)) << c.selection;
}

class MenuRun : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsole(host); }
  // Runs the program on the scripted keys; returns its exit status.
  int Run() {
    try {
      NoCommands runner;
      RunProgram(runner);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }
  TempFolder folder;
  FakeHost host;
};

TEST_F(MenuRun, MenuShowsTheEntriesUnderTheBox) {
  host.Type("3\r");
  EXPECT_THROW(Run(), OutOfKeys);
  EXPECT_EQ("Update", RowText(2).substr(39, 6));
  EXPECT_EQ(std::string(80, ' '), RowText(4));
  EXPECT_EQ(std::string(80, ' '), RowText(5));
  EXPECT_EQ("   1.  Remove Brevanta v7.xx files from archive" + std::string(33, ' '), RowText(6));
  EXPECT_EQ("   2.  Exit" + std::string(69, ' '), RowText(7));
  EXPECT_EQ("Enter your selection: //" + std::string(56, ' '), RowText(24));
  EXPECT_EQ(3, TheScreen().cells[23][0].attr);
  EXPECT_EQ(7, TheScreen().cells[5][3].attr);
}

TEST_F(MenuRun, LeavingShowsTheEmptyTitleBox) {
  host.Type("3\rE\r\r100\rex\r");
  EXPECT_EQ(0, Run());
  EXPECT_TRUE(host.keys.empty());
  EXPECT_EQ("\xB3" "Vantry Update" + std::string(56, ' ') + "Ver 8.00a" "\xB3", RowText(2));
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(std::string(80, ' '), RowText(row));
  EXPECT_EQ(4, TheScreen().row);
  EXPECT_EQ(1, TheScreen().column);
}

TEST_F(MenuRun, BreakAtThePromptEndsWithoutTouchingTheScreen) {
  host.Type("1");
  host.Key(FakeHost::kBreak);
  EXPECT_EQ(0, Run());
  EXPECT_EQ("Enter your selection: 1/", RowText(24).substr(0, 24));
}

// The menu as the terminal gets it: small, mirrored cell for cell, and each
// typed key echoed in one byte; Backspace puts the mask back.
TEST(MenuFrames, MenuIsSmallAndEchoIsOneByte) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    TempFolder folder;
    FramesHost host;
    ResetConsole(host);
    host.view->utf8 = utf8;
    for (const char* key : {"1", "x", "\b"}) host.script.push_back(key);
    FakeTerminal term(25, 80, utf8);
    NoCommands runner;
    EXPECT_THROW(RunProgram(runner), OutOfKeys);
    ASSERT_EQ(4u, host.frames.size());
    EXPECT_LT(host.frames[0].size(), 1000u);
    EXPECT_EQ("1", host.frames[1]);
    EXPECT_EQ("x", host.frames[2]);
    EXPECT_EQ("\b\x1b[36m/\b\x1b[37m", host.frames[3]);
    for (const std::string& frame : host.frames) term.Run(frame);
    ExpectMirrors(term, TheScreen());
    EXPECT_EQ("Enter your selection: 1/", RowText(24).substr(0, 24));
  }
}

// A screen that starts with a fresh title box costs what differs from the
// screen before it, on terminals with and without bce, and the terminal
// shows the model cell for cell after every frame.
TEST(MenuFrames, NextScreenCostsItsDifference) {
  for (bool bce : {true, false}) {
    SCOPED_TRACE(bce);
    TempFolder folder;
    FramesHost host;
    ResetConsole(host);
    host.view->bce = bce;
    for (const char* key : {"1", "\r"}) host.script.push_back(key);
    FakeTerminal term(25, 80, true);
    term.bce = bce;
    NoCommands runner;
    EXPECT_THROW(RunProgram(runner), OutOfKeys);
    ASSERT_EQ(3u, host.frames.size());
    for (const std::string& frame : host.frames) term.Run(frame);
    ExpectMirrors(term, TheScreen());
    EXPECT_EQ("Enter the archive to update: ", RowText(24).substr(0, 29));
    // The menu's entries go and the prompt changes; the box stays.
    EXPECT_LT(host.frames[2].size(), bce ? 110u : 170u);
    EXPECT_LE(host.frames[0].size(), bce ? 716u : 2500u);
    EXPECT_EQ(std::string::npos, host.frames[2].find("\x1b[J"));
  }
}
