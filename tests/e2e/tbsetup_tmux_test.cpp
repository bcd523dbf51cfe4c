// The setup program on a real terminal: tbsetup runs in a detached tmux session of 80 x 25 cells
// on a fresh work directory, is driven with keys and mouse reports, and leaves tambrl.cfg behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/config.h"
#include "forms/tmux_session.h"
#include "support/test_dir.h"

namespace {

using forms::testing_tmux::find_on_path;
using forms::testing_tmux::Tmux;

std::string tbsetup_path() {
  std::string bin = TAMBRL_BIN;
  return bin.substr(0, bin.rfind('/')) + "/tbsetup";
}

// An SGR mouse report of a left click (press and release) at a 1-based column and row.
std::string click(int col, int row) {
  std::string at = std::to_string(col) + ";" + std::to_string(row);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

TEST(TbsetupTmux, EditAPathSaveWithF2AndQuit) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  if (access(tbsetup_path().c_str(), X_OK) != 0) GTEST_SKIP() << "tbsetup is not built";

  testing_support::TempDir work;
  for (const char* sub : {"netmail", "inbound", "outbound", "badfiles", "passthru", "accounts", "mail2"})
    testing_support::make_dirs(work / sub);
  Tmux t(tmux);
  ASSERT_TRUE(t.start("env TAMBRL=" + work.path() + " " + tbsetup_path()));
  ASSERT_TRUE(t.wait_for("Deutsche Version")) << t.screen();
  t.keys({"Space"});  // ends the info box
  ASSERT_TRUE(t.wait_for("ALT-X Setup verlassen")) << t.screen();

  // The System pull-down with a mouse click, the options with another one, a click outside
  // closes the dialog again.
  t.keys({"-l", click(11, 1)});
  ASSERT_TRUE(t.wait_for("│Verschiedenes│")) << t.screen();
  t.keys({"-l", click(7, 9)});
  ASSERT_TRUE(t.wait_for("Scrollboxen wrappen")) << t.screen();
  t.keys({"-l", click(70, 22)});
  ASSERT_TRUE(t.wait_for("│Verschiedenes│")) << t.screen();
  EXPECT_EQ(t.screen().find("Scrollboxen wrappen"), std::string::npos) << t.screen();

  // Pfade with the keyboard: a new netmail directory, F2 saves while the dialog stays open.
  t.keys({"p"});
  ASSERT_TRUE(t.wait_for("Netmail Inbound:")) << t.screen();
  std::string mail = work.dos() + "mail2\\";
  std::string lower;  // directory fields fold what is typed to lower case
  for (char c : mail) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  t.keys({"Enter"});
  t.keys({"-l", mail});
  t.keys({"Enter"});
  t.keys({"F2"});
  for (int i = 0; i < 100 && !testing_support::file_exists(work / "tambrl.cfg"); ++i) usleep(50000);
  ASSERT_TRUE(testing_support::file_exists(work / "tambrl.cfg")) << "F2 did not save";
  EXPECT_NE(t.screen().find("Netmail Inbound: " + lower), std::string::npos) << t.screen();
  // One Escape at a time: two in a row would read as Alt-Escape.
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("│DOS Shell    │")) << t.screen();
  usleep(200000);
  t.keys({"Escape"});
  for (int i = 0; i < 100 && t.screen().find("│DOS Shell    │") != std::string::npos; ++i) usleep(50000);
  t.keys({"M-x"});
  ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();

  // The saved record: the whole file, the new path at its offset, the version text in front.
  std::string cfg = testing_support::read_file(work / "tambrl.cfg");
  ASSERT_EQ(cfg.size(), core::kConfigFileSize);
  EXPECT_EQ(cfg.substr(1418, lower.size() + 1), lower + std::string(1, '\0'));  // netmail_path
  EXPECT_EQ(cfg.substr(0, 17), std::string("Tambrelux V0.76.\xE1"));
  EXPECT_EQ(cfg.substr(30, 16), std::string("System Operator\0", 16));  // sysop_name
  EXPECT_EQ(static_cast<unsigned char>(cfg[1960]), 1);                  // log_level VOLL
}

}  // namespace
