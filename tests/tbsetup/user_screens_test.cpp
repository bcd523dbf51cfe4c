// The user managers driven with keys on the headless back end: the user list, the user editor
// with its checks, the user's groups and areas with the area pick list, and users.tb and
// userarea.tb as save writes them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/address.h"
#include "manager_fixture.h"
#include "platform/path.h"
#include "tbsetup/user_screens.h"

namespace tbsetup_test {
namespace {

using forms::keys::kCtrlY;
using forms::keys::kDel;
using forms::keys::kEnter;
using forms::keys::kEscape;
using forms::keys::kIns;
using forms::keys::kSpace;
using forms::keys::kTab;

class UserTest : public ManagerTest {
 protected:
  void tabs(int n) {
    for (int i = 0; i < n; ++i) keys({kTab});
  }
};

TEST_F(UserTest, ANewUserNeedsEveryRequiredFieldAndIsStoredInAddressOrder) {
  user("Zweiter", {2, 240, 500});
  tabs(4);
  keys({kEnter});
  type("Kommentar");
  keys({kEnter, kEscape, ch('j'), kSpace});  // no name
  keys({kEnter});
  type("Hans Meier");
  keys({kEnter, kEscape, ch('j'), kSpace});  // no password
  tabs(2);
  keys({kEnter});
  type("geheim");
  keys({kEnter, kEscape, ch('j'), kSpace});  // no address
  tabs(1);
  keys({kEnter});
  type("100");  // completed from the own address 2:240/5
  keys({kEnter});
  tabs(29);
  keys({kEnter});
  type("ZIP");
  keys({kEnter, kEscape, ch('j'), kSpace});  // no robot name
  tabs(32);
  keys({kEnter});
  type("Tambrl");
  keys({kEnter, kEscape, ch('j'), kSpace});  // neither direction
  tabs(8);
  keys({kSpace, kEscape, ch('j')});
  EXPECT_EQ(tbsetup::usermanager_menu(st, st.ctx.users.size()), 0);
  for (const char* field : {"Username", "Password", "Address", "Robotname", "Send/Receive Flag"})
    EXPECT_TRUE(seen(std::string(field) + ": Notwendige Angabe fehlt!")) << field;
  EXPECT_TRUE(seen("│ Adresse       : 2:240/100"));

  ASSERT_EQ(st.ctx.users.size(), 2u);
  const core::UserRecord& u = st.ctx.users[0];
  EXPECT_EQ(core::field_text(u.user_name), "Hans Meier");
  EXPECT_EQ(u.address(), (core::NodeAddress{2, 240, 100}));
  EXPECT_EQ(core::field_text(u.user_password), "GEHEIM");
  EXPECT_EQ(core::field_text(u.tic_packer), "zip");
  EXPECT_EQ(u.user_direction, core::kDirectionSends);
  EXPECT_EQ(u.user_flags, 0x4FF7);
  EXPECT_EQ(u.mail_flags, core::kMailNormal);

  ASSERT_EQ(tbsetup::save_setup(st), 0);
  std::vector<core::UserRecord> stored = stored_users();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(core::field_text(stored[0].user_name), "Hans Meier");
  EXPECT_EQ(stored[0].user_addresses[0], (core::NodeAddress{2, 240, 100}));
  EXPECT_EQ(core::field_text(stored[0].user_password), "GEHEIM");
  EXPECT_EQ(core::field_text(stored[0].robot_name), "Tambrl");
  EXPECT_EQ(stored[0].user_flags, 0x4FF7);
  EXPECT_EQ(stored[1].user_addresses[0], (core::NodeAddress{2, 240, 500}));
  EXPECT_EQ(quiet.starved_reads(), 0);
}

TEST_F(UserTest, TwoUsersCannotShareAnAddressAndAChangedAddressResortsTheUsers) {
  user("Erster", {2, 240, 100});
  user("Zweiter", {2, 240, 200});
  tabs(1);
  keys({kEnter});
  type("2:240/100");
  keys({kEnter, kSpace, kCtrlY});  // refused while typed: back in the field
  type("50");
  keys({kEnter, kEscape, ch('j')});
  EXPECT_EQ(tbsetup::usermanager_menu(st, 1), 0);
  EXPECT_TRUE(seen("Es existiert bereits ein User mit der Adresse 2:240/100."));
  EXPECT_EQ(st.ctx.users[0].address(), (core::NodeAddress{2, 240, 50}));
  EXPECT_EQ(core::field_text(st.ctx.users[0].user_name), "Zweiter");
  EXPECT_EQ(st.ctx.users[0].address_key, core::address_key({2, 240, 50}));
  // The blocks of userarea.tb carry the address: they are written anew.
  EXPECT_TRUE(st.ctx.flags.changed[core::kKindUserAreas]);
  EXPECT_EQ(quiet.starved_reads(), 0);
}

TEST_F(UserTest, RobotChoicesStoreTheOneMappingAndMailFlagsAreKept) {
  struct Case {
    int spaces;
    uint16_t robot_type;
  } cases[] = {{1, core::kRobotAllfix}, {2, core::kRobotFileScan}, {3, core::kRobotOther}, {4, core::kRobotTambrelux}};
  user("Hans", {2, 240, 100}).mail_flags = core::kMailCrash | core::kMailCompressFiles;
  for (const Case& c : cases) {
    st.ctx.users[0].robot_type = core::kRobotTambrelux;
    tabs(31);
    for (int i = 0; i < c.spaces; ++i) keys({kSpace});
    tabs(1);  // on to the robot name, unchanged
    keys({kEscape});
    if (c.robot_type != core::kRobotTambrelux) keys({ch('j')});  // else nothing changed: no question
    tbsetup::usermanager_menu(st, 0);
    EXPECT_EQ(st.ctx.users[0].robot_type, c.robot_type) << c.spaces;
  }
  EXPECT_TRUE(seen("│ User benutzt  : anderes"));
  // The mode choice and the four boxes leave the other mail flag bits alone.
  tabs(7);
  keys({kSpace});  // CRASH -> NORMAL
  tabs(21);
  keys({kSpace, kEscape, ch('j')});  // "FSC-75 kompatibel"
  tbsetup::usermanager_menu(st, 0);
  EXPECT_EQ(st.ctx.users[0].mail_flags, core::kMailNormal | core::kMailCompressFiles | core::kMailFsc75);
  EXPECT_EQ(quiet.starved_reads(), 0);
}

TEST_F(UserTest, AnAreaOfAGroupTheUserLacksCanBeLinkedAfterTheWarnings) {
  group(0, "Fido");
  area("FIDO.NEWS", 0, "fidonews").area_level = 10;
  user("Hans Meier", {2, 240, 100}, "meier");
  core::UserRecord edited = st.ctx.users[0];
  // Escape at the group warning chooses nothing.
  keys({kIns, kEnter, kEscape});
  // Any other key goes on; the level warning too; then the link editor: "Empfängt".
  keys({kIns, kEnter, kSpace, kSpace, kTab, kSpace, kEscape});
  // Already linked: nothing is chosen.
  keys({kIns, kEnter, kSpace, kEscape});
  EXPECT_EQ(tbsetup::userarea_menu(st, edited, 0), 0);
  EXPECT_TRUE(seen("Gruppe \"Fido\" ist nicht aktiv für aktuellen User!"));
  EXPECT_TRUE(seen("Area \"FIDO.NEWS\" hat ein höheres Securitylevel als aktueller User!"));
  EXPECT_TRUE(seen("Area \"FIDO.NEWS\" ist bereits für aktuellen User aktiv!"));
  EXPECT_TRUE(seen("│GS│FIDO.NEWS                       │A│"));
  EXPECT_TRUE(seen("│FIDO.NEWS                                         │$ R│"));
  ASSERT_EQ(edited.links.size(), 1u);
  ASSERT_EQ(st.ctx.users[0].links.size(), 1u);
  EXPECT_EQ(st.ctx.users[0].links[0].link_flags, core::kLinkReceives);
  std::string account = testing_support::read_file(dir / "accounts/meier.acc");
  EXPECT_NE(account.find("\nLinkedBySysop "), std::string::npos) << account;
  EXPECT_NE(account.find("FIDO.NEWS"), std::string::npos) << account;

  ASSERT_EQ(tbsetup::save_setup(st), 0);
  std::string ua = testing_support::read_file(dir / "userarea.tb");
  ASSERT_EQ(ua.size(), core::kUserAreaHeaderSize + core::kUserAreaEntrySize);
  core::NodeAddress a;
  uint16_t count = 0;
  core::decode_userarea_header(reinterpret_cast<const unsigned char*>(ua.data()), a, count);
  EXPECT_EQ(a, (core::NodeAddress{2, 240, 100}));
  EXPECT_EQ(count, 1);
  core::UserAreaEntry e;
  core::decode_userarea_entry(reinterpret_cast<const unsigned char*>(ua.data()) + core::kUserAreaHeaderSize, e);
  EXPECT_EQ(core::field_text(e.area_name), "FIDO.NEWS");
  EXPECT_EQ(e.link_flags, core::kLinkReceives);
  EXPECT_EQ(quiet.starved_reads(), 0);
}

TEST_F(UserTest, GroupsOfTheEditedUserAreStoredAtOnceAndNeedNoQuestion) {
  group(0, "Fido");
  group(1, "Linux");
  user("Hans", {2, 240, 100});
  tabs(33);
  keys({kEnter, kTab, kEnter, kEscape, kEscape});
  EXPECT_EQ(tbsetup::usermanager_menu(st, 0), 0);
  EXPECT_TRUE(st.ctx.users[0].in_group(1));
  EXPECT_FALSE(st.ctx.users[0].in_group(0));
  EXPECT_TRUE(seen("│Linux                              │   ja│"));
  EXPECT_FALSE(seen("Änderungen sichern?"));
  EXPECT_TRUE(st.ctx.flags.changed[core::kKindUsers]);
}

TEST_F(UserTest, TheUserListOpensAccountsAndDeletesUsers) {
  user("Hans Meier", {2, 240, 100}, "meier").user_flags = core::kUserActive | core::kUserIsUplink;
  user("Zweiter", {2, 240, 200});
  setenv("VISUAL", "vi", 1);
  keys({kEnter, kEscape});
  EXPECT_EQ(tbsetup::selectuser_menu(st, tbsetup::UserListUse::kAccounts), 0);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], "vi " + host::host_form(text::to_lower(st.ctx.work_path) + "accounts\\meier.acc"));
  EXPECT_TRUE(seen("│2:240/100           │Hans Meier                          │$A   U │    0│"));

  keys({kDel, ch('j'), kEscape});
  EXPECT_EQ(tbsetup::selectuser_menu(st, tbsetup::UserListUse::kManager), 0);
  EXPECT_TRUE(seen("Bist Du sicher, daß Du user \"Hans Meier\" löschen willst (j/N)?"));
  ASSERT_EQ(st.ctx.users.size(), 1u);
  EXPECT_EQ(core::field_text(st.ctx.users[0].user_name), "Zweiter");
  ASSERT_EQ(tbsetup::save_setup(st), 0);
  ASSERT_EQ(stored_users().size(), 1u);
  EXPECT_EQ(quiet.starved_reads(), 0);
}

// The editor's window holds every field: the frame is whole on every row, also while a button
// is drawn pressed (one row down, over its shadow), and the last check box shows its mark.
TEST_F(UserTest, TheEditorWindowHoldsEveryFieldAndAPressedButton) {
  user("Hans", {2, 240, 100}).mail_flags = core::kMailNormal | core::kMailFsc75;
  tabs(35);
  keys({kEnter, kEscape, kEscape});  // "STATISTIKEN", its box, the editor
  tbsetup::usermanager_menu(st, 0);
  const std::string pressed = screen_with("Statistiken seit");
  ASSERT_FALSE(pressed.empty());
  const int col = 3, row = 1, width = 70, height = 24;
  std::string bottom = "└";
  for (int i = 0; i < width; ++i) bottom += "─";
  bottom += "┘";
  EXPECT_EQ(cols_of(row_of(pressed, row + height - 1), col, width + 2), bottom) << pressed;
  for (int r = row + 1; r < row + height - 1; ++r) {
    const std::string line = row_of(quiet.waits.front(), r);
    EXPECT_EQ(cols_of(line, col, 1), "│") << r;
    EXPECT_EQ(cols_of(line, col + width + 1, 1), "│") << r << "\n" << quiet.waits.front();
  }
  EXPECT_NE(quiet.waits.front().find("FSC-75 kompatibel      [x]"), std::string::npos)
      << quiet.waits.front();
  // Pressed: on its shadow's row, just above the bottom frame.
  EXPECT_NE(row_of(pressed, row + height - 2).find("»STATISTIKEN«"), std::string::npos) << pressed;
  EXPECT_EQ(quiet.starved_reads(), 0);
}

}  // namespace
}  // namespace tbsetup_test
