// The managers on a real terminal: in a tmux session tbsetup makes a group, an area and a user,
// links the user to the area, saves, and tambrl then runs on that configuration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/records.h"
#include "forms/tmux_session.h"
#include "support/test_dir.h"

namespace {

using forms::testing_tmux::find_on_path;
using forms::testing_tmux::Tmux;

std::string tbsetup_path() {
  std::string bin = TAMBRL_BIN;
  return bin.substr(0, bin.rfind('/')) + "/tbsetup";
}

class Session {
 public:
  explicit Session(Tmux& t) : t_(t) {}
  // Keys as tmux names them, then a wait for the text.
  bool go(const std::vector<std::string>& keys, const std::string& text) {
    t_.keys(keys);
    return t_.wait_for(text);
  }
  void literal(const std::string& s) { t_.keys({"-l", s}); }
  // One Escape at a time: an Escape followed at once by another key reads as Alt and that key.
  void escape() {
    usleep(250000);
    t_.keys({"Escape"});
    usleep(250000);
  }
  void tabs(int n) {
    for (int i = 0; i < n; ++i) t_.keys({"Tab"});
  }

 private:
  Tmux& t_;
};

TEST(TbsetupManagersTmux, GroupAreaAndLinkedUserMadeInTheScreensAreUsedByTambrl) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  if (access(tbsetup_path().c_str(), X_OK) != 0) GTEST_SKIP() << "tbsetup is not built";

  testing_support::TempDir work;
  for (const char* sub : {"netmail", "inbound", "outbound", "badfiles", "passthru", "accounts", "fidonews"})
    testing_support::make_dirs(work / sub);
  Tmux t(tmux);
  Session s(t);
  ASSERT_TRUE(t.start("env TAMBRL=" + work.path() + " " + tbsetup_path()));
  ASSERT_TRUE(t.wait_for("Deutsche Version")) << t.screen();
  ASSERT_TRUE(s.go({"Space"}, "ALT-X Setup verlassen")) << t.screen();

  // Areas, Gruppen: a new free group "Fido".
  ASSERT_TRUE(s.go({"a"}, "Area Manager")) << t.screen();
  ASSERT_TRUE(s.go({"g"}, "Beschreibung der Gruppe")) << t.screen();
  ASSERT_TRUE(s.go({"IC"}, "Gruppenmanager")) << t.screen();
  s.go({"Enter"}, "");
  s.literal("Fido");
  t.keys({"Enter", "Tab", "Space"});
  s.escape();
  ASSERT_TRUE(t.wait_for("Änderungen sichern?")) << t.screen();
  ASSERT_TRUE(s.go({"j"}, "│Fido ")) << t.screen();
  s.escape();

  // Area Manager: a new area in that group, free, with its directory.
  ASSERT_TRUE(s.go({"a"}, "Flags   Level")) << t.screen();
  ASSERT_TRUE(s.go({"IC"}, "Areamanager")) << t.screen();
  t.keys({"Enter"});
  s.literal("fido.news");
  t.keys({"Enter", "Tab", "Tab", "Enter"});
  s.literal(work.dos() + "fidonews");
  t.keys({"Enter"});
  s.tabs(11);
  t.keys({"Space"});  // "Freie Area"
  ASSERT_TRUE(t.wait_for("Gruppe      : Fido")) << t.screen();
  s.escape();
  ASSERT_TRUE(t.wait_for("Änderungen sichern?")) << t.screen();
  ASSERT_TRUE(s.go({"j"}, "│FIDO.NEWS    │")) << t.screen();
  s.escape();  // the path test runs, then the pull-down is back
  ASSERT_TRUE(t.wait_for("│Area Manager")) << t.screen();
  s.escape();

  // User, User Manager: a new user with the group and a link to the area.
  ASSERT_TRUE(s.go({"u"}, "User Konten")) << t.screen();
  ASSERT_TRUE(s.go({"u"}, "Username                          Flags")) << t.screen();
  ASSERT_TRUE(s.go({"IC"}, "Messageflags")) << t.screen();
  t.keys({"Enter"});
  s.literal("Hans Meier");
  t.keys({"Enter", "Tab", "Enter"});
  s.literal("2:240/100");
  t.keys({"Enter", "Tab", "Enter"});
  s.literal("geheim");
  t.keys({"Enter"});
  s.tabs(3);
  t.keys({"Enter"});
  s.literal("meier");
  t.keys({"Enter"});
  s.tabs(3);
  t.keys({"Space", "Tab", "Space"});  // "Sendet", "Empfängt"
  s.tabs(23);
  t.keys({"Enter"});
  s.literal("Tambrl");
  t.keys({"Enter", "Tab"});
  ASSERT_TRUE(s.go({"Enter"}, "Beschreibung der Gruppe        Aktiv")) << t.screen();
  ASSERT_TRUE(s.go({"Enter"}, "│Fido                               │   ja│")) << t.screen();
  s.escape();
  t.keys({"Tab"});
  ASSERT_TRUE(s.go({"Enter"}, "Beschreibung der Area")) << t.screen();
  ASSERT_TRUE(s.go({"IC"}, "│  │FIDO.NEWS")) << t.screen();
  ASSERT_TRUE(s.go({"Enter"}, "Editiere Userarea: FIDO.NEWS")) << t.screen();
  t.keys({"Space", "Tab", "Space"});
  s.escape();
  ASSERT_TRUE(t.wait_for("│FIDO.NEWS                                         │$SR│")) << t.screen();
  s.escape();
  s.escape();
  ASSERT_TRUE(t.wait_for("Änderungen sichern?")) << t.screen();
  ASSERT_TRUE(s.go({"j"}, "│2:240/100           │Hans Meier")) << t.screen();
  s.escape();
  s.escape();

  // ALT-X, "JA": everything is written.
  t.keys({"M-x"});
  ASSERT_TRUE(t.wait_for("Setup sichern?")) << t.screen();
  ASSERT_TRUE(s.go({"j"}, "EXIT=0")) << t.screen();

  std::string groups = testing_support::read_file(work / "groups.tb");
  std::string areas = testing_support::read_file(work / "areas.tb");
  std::string users = testing_support::read_file(work / "users.tb");
  std::string links = testing_support::read_file(work / "userarea.tb");
  ASSERT_EQ(groups.size(), core::kGroupRecordSize);
  ASSERT_EQ(areas.size(), core::kAreaRecordSize);
  ASSERT_EQ(users.size(), core::kUserRecordSize);
  ASSERT_EQ(links.size(), core::kUserAreaHeaderSize + core::kUserAreaEntrySize);
  core::AreaRecord a;
  core::decode_area(reinterpret_cast<const unsigned char*>(areas.data()), a);
  EXPECT_STREQ(a.area_name, "FIDO.NEWS");
  EXPECT_EQ(a.area_flags & core::kAreaFree, core::kAreaFree);
  core::UserRecord u;
  core::decode_user(reinterpret_cast<const unsigned char*>(users.data()), u);
  EXPECT_STREQ(u.user_name, "Hans Meier");
  EXPECT_STREQ(u.user_password, "GEHEIM");
  EXPECT_TRUE(u.in_group(0));
  core::UserAreaEntry e;
  core::decode_userarea_entry(reinterpret_cast<const unsigned char*>(links.data()) + core::kUserAreaHeaderSize, e);
  EXPECT_STREQ(e.area_name, "FIDO.NEWS");
  EXPECT_EQ(e.link_flags, core::kLinkSends | core::kLinkReceives);
  std::string account = testing_support::read_file(work / "accounts/meier.acc");
  EXPECT_NE(account.find("LinkedBySysop "), std::string::npos) << account;

  // tambrl tosses a file from that user into that area.
  if (access(TAMBRL_BIN, X_OK) != 0) GTEST_SKIP() << "tambrl is not built";
  testing_support::write_file(work / "inbound/news.txt", "Hallo");
  testing_support::write_file(work / "inbound/news.tic",
                              "Area FIDO.NEWS\r\nFile news.txt\r\nFrom 2:240/100\r\nSize 5\r\nPw geheim\r\n");
  testing_support::RunResult toss = testing_support::run({TAMBRL_BIN, "toss"}, {{"TAMBRL", work.path()}});
  EXPECT_EQ(toss.exit_code, 0) << toss.out;
  EXPECT_EQ(testing_support::read_file(work / "fidonews/news.txt"), "Hallo") << toss.out;
  EXPECT_FALSE(testing_support::file_exists(work / "inbound/news.tic")) << toss.out;
}

}  // namespace
