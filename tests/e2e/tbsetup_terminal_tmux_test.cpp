// The setup program and its terminal, through tmux: a child program starts on a cleared terminal
// (not below what was there before), the screen comes back whole after a resize or Ctrl-L, and a
// terminal smaller than the screen shows a notice instead of a cut-off screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/records.h"
#include "forms/tmux_session.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/net_builder.h"
#include "support/test_dir.h"
#include "support/work_dir.h"

namespace {

using forms::testing_tmux::find_on_path;
using forms::testing_tmux::Tmux;
using testing_support::TempDir;

// The tests drive tbsetup with keys in a tmux pane and compare the pane's text with what should be
// on it. The fixture skips when tmux or tbsetup is absent, prepares a configured work directory
// for each test and launches the program through a small script. The program draws in its own
// time, so a step that opens a new screen is followed by a wait for text from that screen; a key
// sent too early could reach the previous one.
std::string tbsetup_path() {
  std::string bin = TAMBRL_BIN;
  return bin.substr(0, bin.rfind('/')) + "/tbsetup";
}

// Row n (1-based) of a captured pane.
std::string row_of(const std::string& screen, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = screen.find('\n', start);
    // A capture with fewer rows gives an empty string, so a comparison fails without reading past
    // the end.
    if (start == std::string::npos) return std::string();
    ++start;
  }
  // On a last row without a line end, find gives npos; the count is then far too large and substr
  // cuts it at the end of the text.
  return screen.substr(start, screen.find('\n', start) - start);
}

// Only trailing blanks go. Leading ones stay, because the centring check counts them.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class TbsetupTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = find_on_path("tmux");
    if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed";
    if (access(tbsetup_path().c_str(), X_OK) != 0) GTEST_SKIP() << "tbsetup is not built";
    testing_support::write_work_config(work);
  }
  // Starts tbsetup in the pane through a script that first writes a line of its own.
  bool start(Tmux& t, const std::string& environment) {
    const std::string wrap = work / "wrap.sh";
    // The stream is a temporary, so the script is closed and complete before tmux runs it. The
    // environment text goes into the shell line unquoted: a blank inside a value must be escaped
    // by the caller.
    std::ofstream(wrap) << "echo BEFORE-THE-SETUP-PROGRAM\nexec env TAMBRL=" << work.path() << " "
                        << environment << " " << tbsetup_path() << "\n";
    return t.start("sh " + wrap);
  }
  void pause_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

  std::string tmux_;
  TempDir work;
};

TEST_F(TbsetupTerminal, AChildStartsOnAClearedTerminalAndTheScreenComesBack) {
  // The "shell" counts its runs and waits for a line.
  const std::string child = work / "child.sh";
  // With no count file the number starts from 0, so the runs print CHILD-1-RAN and CHILD-2-RAN and
  // cannot be mistaken for each other. The final read keeps the child's screen up until Enter.
  std::ofstream(child) << "n=$(cat " << work.path()
                       << "/count 2>/dev/null || echo 0)\nn=$((n+1))\necho $n > " << work.path()
                       << "/count\necho CHILD-$n-RAN\nread line\n";
  Tmux t(tmux_);
  // The script receives a backslash before the blank, so "/bin/sh" and the child's path stay one
  // COMSPEC value.
  ASSERT_TRUE(start(t, "COMSPEC=/bin/sh\\ " + child));
  ASSERT_TRUE(t.wait_for("Deutsche Version")) << t.screen();
  t.keys({"Space"});
  ASSERT_TRUE(t.wait_for("ALT-X Setup verlassen")) << t.screen();

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The first "s" opens the System pull-down, the second chooses DOS Shell in it.
    t.keys({"s"});
    ASSERT_TRUE(t.wait_for("DOS Shell")) << t.screen();
    t.keys({"s"});
    const std::string ran = "CHILD-" + std::to_string(run) + "-RAN";
    ASSERT_TRUE(t.wait_for(ran)) << t.screen();
    std::string screen = t.screen();
    // Top left of an empty terminal: nothing of the shell before, nor of the earlier child.
    EXPECT_EQ(row_of(screen, 1), ran) << screen;
    EXPECT_EQ(screen.find("BEFORE-THE-SETUP-PROGRAM"), std::string::npos) << screen;
    // The search begins at offset 11, the length of "CHILD-1-RAN", so in the first round the
    // child's own line at the top is not counted as a leftover.
    EXPECT_EQ(screen.find("CHILD-1-RAN\n", ran.size()), std::string::npos) << screen;
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("ALT-X Setup verlassen")) << t.screen();
    screen = t.screen();
    EXPECT_NE(row_of(screen, 1).find("System   Areas"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(ran), std::string::npos) << screen;
    // The pauses keep the Escape apart from other keys; the next round starts with "s", which
    // needs the pull-down closed.
    pause_ms(250);
    t.keys({"Escape"});  // the pull-down
    pause_ms(250);
  }
}

TEST_F(TbsetupTerminal, ResizeAndCtrlLRepaintTheWholeScreenAndASmallTerminalShowsANotice) {
  Tmux t(tmux_);
  ASSERT_TRUE(start(t, ""));
  ASSERT_TRUE(t.wait_for("Deutsche Version")) << t.screen();
  t.keys({"Space"});
  ASSERT_TRUE(t.wait_for("ALT-X Setup verlassen")) << t.screen();
  // This capture is the reference for both repaints below, compared row by row.
  const std::string whole = t.screen();
  const std::string status = row_of(whole, 25);
  ASSERT_NE(status.find("F2 Setup sichern"), std::string::npos) << whole;

  const std::string notice = "Das Fenster ist zu klein: 80×25 Zeichen nötig.";
  ASSERT_EQ(t.cmd({"resize-window", "-t", "demo", "-x", "60", "-y", "20"}).exit_code, 0);
  ASSERT_TRUE(t.wait_for(notice)) << t.screen();
  std::string small = t.screen();
  EXPECT_EQ(small.find("Setup"), std::string::npos) << small;  // nothing of the cut-off screen
  // The notice is 46 cells wide, so in 60 columns (60 - 46) / 2 = 7 blanks stand before it.
  EXPECT_EQ(trimmed(row_of(small, 11)), std::string(7, ' ') + notice) << small;  // centred

  // Keys while the screen cannot be seen do nothing.
  t.keys({"s"});
  // Gives the program time to take the key while the window is still small; otherwise it might be
  // read only after the resize.
  pause_ms(300);

  ASSERT_EQ(t.cmd({"resize-window", "-t", "demo", "-x", "80", "-y", "25"}).exit_code, 0);
  ASSERT_TRUE(t.wait_for("ALT-X Setup verlassen")) << t.screen();
  std::string back = t.screen();
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(row_of(back, row), row_of(whole, row)) << "row " << row << "\n" << back;
  EXPECT_EQ(back.find("Addressen"), std::string::npos) << "the System pull-down opened blind";

  // Something else wrote over the terminal; Ctrl-L paints the screen anew.
  const std::string tty = t.format("#{pane_tty}");
  ASSERT_FALSE(tty.empty());
  // Writing to the pane's tty bypasses tbsetup, which cannot know its screen was overwritten. The
  // sequences move the cursor home and erase the display.
  std::ofstream(tty) << "\x1b[H\x1b[2JGARBAGE ON THE TERMINAL" << std::flush;
  ASSERT_TRUE(t.wait_for("GARBAGE")) << t.screen();
  t.keys({"C-l"});
  // wait_for only waits for text to appear, so its disappearance is polled, with up to 100 pauses
  // of 50 ms.
  for (int i = 0; i < 100 && t.screen().find("GARBAGE") != std::string::npos; ++i) pause_ms(50);
  back = t.screen();
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(row_of(back, row), row_of(whole, row)) << "row " << row << "\n" << back;
}

TEST_F(TbsetupTerminal, MovingAnAreasFilesLeavesNoPercentageOnTheScreen) {
  {
    testing_support::CaptureReporter quiet;
    // net keeps a pointer to quiet and is declared after it, so it is destroyed first. The block
    // ends before tbsetup starts.
    testing_support::NetBuilder net(text::to_lower(work.dos()));
    net.reporter = &quiet;
    net.group(1, "Fido");
    net.area("FIDO.NEWS", 1, "old\\").area_flags = core::kAreaFree;
    ASSERT_EQ(net.write_lists(), 0) << quiet.all();
  }
  testing_support::make_dirs(work / "old");
  testing_support::make_dirs(work / "new");
  testing_support::write_file(work / "old/news.txt", "Neues\r\n");

  Tmux t(tmux_);
  ASSERT_TRUE(start(t, ""));
  ASSERT_TRUE(t.wait_for("Deutsche Version")) << t.screen();
  t.keys({"Space"});
  ASSERT_TRUE(t.wait_for("ALT-X Setup verlassen")) << t.screen();
  t.keys({"a"});
  ASSERT_TRUE(t.wait_for("Area Manager")) << t.screen();
  t.keys({"a"});
  ASSERT_TRUE(t.wait_for("│FIDO.NEWS    │")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Areamanager")) << t.screen();
  t.keys({"Tab", "Tab", "Enter"});
  t.keys({"-l", text::to_lower(work.dos()) + "new"});
  t.keys({"Enter"});
  pause_ms(250);
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("Änderungen sichern?")) << t.screen();
  t.keys({"j"});
  ASSERT_TRUE(t.wait_for("Files in Pfad verschieben?")) << t.screen();
  t.keys({"j"});
  ASSERT_TRUE(t.wait_for("│FIDO.NEWS    │")) << t.screen();
  // The area list being back does not prove that the file has arrived, so the move gets up to 40
  // pauses of 50 ms.
  for (int i = 0; i < 40 && !testing_support::file_exists(work / "new/news.txt"); ++i) pause_ms(50);
  ASSERT_TRUE(testing_support::file_exists(work / "new/news.txt"));
  // Leaves time for a late percentage to be drawn before the capture.
  pause_ms(300);
  const std::string screen = t.screen();
  EXPECT_EQ(screen.find('%'), std::string::npos) << screen;
  EXPECT_NE(row_of(screen, 25).find("F2 Setup sichern"), std::string::npos) << screen;
}

}  // namespace
