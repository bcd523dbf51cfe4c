// The window layer through the real ncurses back end: forms_demo runs in a detached tmux session
// of 80 x 25 cells, keys are sent with send-keys and the screen is read with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "forms/tmux_session.h"

namespace forms {
namespace {

using testing_tmux::demo_path;
using testing_tmux::find_on_path;
using testing_tmux::Tmux;

class TmuxDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_path_ = find_on_path("tmux");
    if (tmux_path_.empty()) GTEST_SKIP() << "tmux is not installed";
    demo_ = demo_path();
    if (access(demo_.c_str(), X_OK) != 0) GTEST_SKIP() << "forms_demo is not built";
  }
  std::string tmux_path_;
  std::string demo_;
};

TEST_F(TmuxDemo, WindowsWithUmlautsKeysAndAMessageBox) {
  Tmux t(tmux_path_);
  ASSERT_TRUE(t.start(demo_ + " windows"));
  ASSERT_TRUE(t.wait_for("Grüße aus Köln")) << t.screen();
  std::string s = t.screen();
  EXPECT_NE(s.find("╔══════════════════ Grüße ═══════════════════╗"), std::string::npos) << s;
  EXPECT_NE(s.find("║Grüße aus Köln, äöü ÄÖÜ ß                   ║"), std::string::npos) << s;
  EXPECT_NE(s.find("╚════════════════════════════════════════════╝"), std::string::npos) << s;
  EXPECT_NE(s.find("░░░"), std::string::npos) << s;
  EXPECT_EQ(t.format("#{mouse_sgr_flag}"), "1");

  // Keys arrive as PC pairs.
  t.keys({"F1"});
  ASSERT_TRUE(t.wait_for("Taste 0/59, Tasten: 1")) << t.screen();
  t.keys({"C-Up"});
  ASSERT_TRUE(t.wait_for("Taste 0/141, Tasten: 2")) << t.screen();
  t.keys({"ü"});
  ASSERT_TRUE(t.wait_for("Taste 129/0, Tasten: 3")) << t.screen();

  // A message box over the window, closed by a key: the window is whole again.
  t.keys({"m"});
  ASSERT_TRUE(t.wait_for("Übung macht den Meister")) << t.screen();
  EXPECT_NE(t.screen().find("┌─────"), std::string::npos) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("░░░░░░░░░║Taste 129/0, Tasten: 3")) << t.screen();
  EXPECT_EQ(t.screen().find("Übung"), std::string::npos) << t.screen();

  // Escape ends the program, which hands the terminal back.
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
  EXPECT_EQ(t.format("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
}

TEST_F(TmuxDemo, ATerminationSignalRestoresTheTerminal) {
  Tmux t(tmux_path_);
  ASSERT_TRUE(t.start(demo_ + " windows"));
  ASSERT_TRUE(t.wait_for("Grüße aus Köln")) << t.screen();
  EXPECT_EQ(t.format("#{mouse_sgr_flag}"), "1");
  pid_t pid = t.demo_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // The signal went on to its default action after the terminal was restored.
  ASSERT_TRUE(t.wait_for("EXIT=" + std::to_string(128 + SIGTERM))) << t.screen();
  EXPECT_EQ(t.format("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(t.format("#{mouse_any_flag}"), "0");
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

TEST_F(TmuxDemo, AFormFieldIsEditedAndACheckBoxToggled) {
  Tmux t(testing_tmux::find_on_path("tmux"));
  ASSERT_TRUE(t.start(testing_tmux::demo_path() + " form"));
  ASSERT_TRUE(t.wait_for("Alter Name")) << t.screen();
  std::string s = t.screen();
  EXPECT_NE(s.find("┌──────────────────── Benutzer ────────────────────┐"), std::string::npos) << s;
  EXPECT_NE(s.find("│ Aktiv :[ ]"), std::string::npos) << s;
  EXPECT_NE(s.find("»  OK  «"), std::string::npos) << s;

  // Enter edits the field: the first typed key replaces the old value.
  t.keys({"Enter"});
  t.keys({"-l", "Jörg Müller"});
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Jörg Müller")) << t.screen();
  // Down to the check box, Space toggles it, Down to the button, Enter presses it.
  t.keys({"Down", "Space"});
  ASSERT_TRUE(t.wait_for("Aktiv :[x]")) << t.screen();
  t.keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("Ergebnis 1: Name=\"Jörg Müller\" Aktiv=1")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
}

}  // namespace
}  // namespace forms
