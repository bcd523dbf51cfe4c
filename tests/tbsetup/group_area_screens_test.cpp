// The group list and its editors, the area manager and its disk steps, driven with keys on the
// headless back end; the record files are checked as save writes them.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/address.h"
#include "manager_fixture.h"
#include "platform/clock.h"
#include "tbsetup/area_screens.h"
#include "tbsetup/group_screens.h"

namespace tbsetup_test {
namespace {

using forms::keys::kCtrlY;
using forms::keys::kEnter;
using forms::keys::kEscape;
using forms::keys::kIns;
using forms::keys::kDel;
using forms::keys::kSpace;
using forms::keys::kTab;

// The keys are queued before the menu is called, since the call returns only once the list is
// left. Within the script, Enter opens and closes a field, Tab moves on, Escape leaves the editor,
// "j" agrees to save, and Space closes a message.
TEST_F(ManagerTest, NewGroupsAreRefusedWithADuplicateDescriptionAndDroppedWithoutOne) {
  group(0, "Fido Files");
  // The first entry differs from this description only in case, which is enough to be refused as a
  // duplicate.
  keys({kIns, kEnter});
  type("FIDO files");
  keys({kEnter, kEscape, ch('j'), kSpace});  // refused, the editor opens again
  // The refused text needs no deleting: only "Linux" is stored in the end.
  keys({kEnter});
  type("Linux");
  keys({kEnter, kTab, kSpace, kEscape, ch('j')});  // "Gruppe frei"
  // No "j" or "n" follows this Escape, because an editor left unchanged asks no question.
  keys({kIns, kEscape});                           // nothing entered: nothing added
  keys({kEscape});
  EXPECT_EQ(tbsetup::selectgroup_menu(st, tbsetup::GroupListUse::kGroups), 0);
  EXPECT_TRUE(seen("Gruppe \"FIDO files\" existiert bereits."));
  ASSERT_EQ(st.ctx.groups.size(), 2u);
  EXPECT_EQ(core::field_text(st.ctx.groups[1].group_description), "Linux");
  EXPECT_EQ(st.ctx.groups[1].group_number, 1);
  EXPECT_EQ(st.ctx.groups[1].group_flags, core::kGroupFree);
  // The list rows: "$" for a group that is not free.
  EXPECT_TRUE(seen("│Fido Files                                        │   │$    │"));
  EXPECT_TRUE(seen("│Linux                                             │   │     │"));

  ASSERT_EQ(tbsetup::save_setup(st), 0);
  // The records are read back from disk, so the check covers what was saved and not only the lists
  // in memory.
  std::vector<core::GroupRecord> stored = stored_groups();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(core::field_text(stored[1].group_description), "Linux");
  EXPECT_EQ(stored[1].group_number, 1);
  EXPECT_EQ(stored[1].group_flags, core::kGroupFree);
  EXPECT_EQ(quiet.starved_reads(), 0);
}

// Deleting a group reaches into three other places: its areas go, each user loses the group's bit,
// and links to the deleted areas are removed and noted in the account file.
TEST_F(ManagerTest, DeletingAGroupTakesItsAreasAndEveryUsersBit) {
  group(0, "Fido");
  group(1, "Linux");
  area("FIDO.NEWS", 0, "fidonews");
  area("LINUX.SRC", 1, "linux");
  core::UserRecord& u = user("Hans Meier", {2, 240, 100}, "meier");
  u.set_group(0, true);
  u.set_group(1, true);
  core::UserAreaEntry l1, l2;
  core::set_field(l1.area_name, "FIDO.NEWS");
  core::set_field(l2.area_name, "LINUX.SRC");
  u.links = {l1, l2};
  st.ctx.flags.changed[core::kKindUserAreas] = true;  // so that userarea.tb gets written

  // The first attempt is answered with "n" and must change nothing; only the second one deletes.
  keys({kDel, ch('n'), kDel, ch('j'), kEscape});
  tbsetup::selectgroup_menu(st, tbsetup::GroupListUse::kGroups);
  EXPECT_TRUE(seen("Bist Du sicher, daß Du group \"Fido\" löschen willst (j/N)?"));
  ASSERT_EQ(st.ctx.groups.size(), 1u);
  ASSERT_EQ(st.ctx.areas.size(), 1u);
  EXPECT_EQ(core::field_text(st.ctx.areas[0].area_name), "LINUX.SRC");
  // Bits follow the group number, not the position in the list. Linux moves up to position 0 but
  // keeps number 1, so its bit must stay where it is.
  EXPECT_FALSE(st.ctx.users[0].in_group(0));
  EXPECT_TRUE(st.ctx.users[0].in_group(1));
  ASSERT_EQ(st.ctx.users[0].links.size(), 1u);
  std::string account = testing_support::read_file(dir / "accounts/meier.acc");
  EXPECT_NE(account.find("UnlinkedBySysop"), std::string::npos) << account;
  EXPECT_NE(account.find("FIDO.NEWS"), std::string::npos) << account;

  ASSERT_EQ(tbsetup::save_setup(st), 0);
  EXPECT_EQ(stored_groups().size(), 1u);
  std::vector<core::AreaRecord> areas = stored_areas();
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(core::field_text(areas[0].area_name), "LINUX.SRC");
  std::vector<core::UserRecord> users = stored_users();
  ASSERT_EQ(users.size(), 1u);
  // Bit 1 alone is 0x02. Had the bits moved along with the list, this would be 0x01.
  EXPECT_EQ(users[0].group_links[0], 0x02);
  std::string ua = testing_support::read_file(dir / "userarea.tb");
  // One user with one remaining link makes exactly one header and one entry; a leftover link to
  // FIDO.NEWS would make the file longer.
  ASSERT_EQ(ua.size(), core::kUserAreaHeaderSize + core::kUserAreaEntrySize);
  core::NodeAddress a;
  uint16_t count = 0;
  core::decode_userarea_header(reinterpret_cast<const unsigned char*>(ua.data()), a, count);
  EXPECT_EQ(a, (core::NodeAddress{2, 240, 100}));
  EXPECT_EQ(count, 1);
}

// Flags, list mode, extension and description are never typed here. They are the values the editor
// fills in for a group that has none, and they are stored with the rest.
TEST_F(ManagerTest, GroupDefaultsAreFilledInAndNeedAPath) {
  group(0, "Fido");
  keys({kTab, kTab, kEnter});
  type("5");
  // The path is the one required field, so leaving without it is refused. The level typed in this
  // round survives into the next one, as the check for 5 shows.
  keys({kEnter, kEscape, ch('j'), kSpace});  // no path
  keys({kTab, kEnter});
  type(st.ctx.work_path + "fidonews");
  // The directory is made before the menu runs, so the path typed above already exists when the
  // editor gets it.
  testing_support::make_dirs(dir / "fidonews");
  keys({kEnter, kEscape, ch('j')});
  EXPECT_EQ(tbsetup::groupdefaults_menu(st, 0), 0);
  EXPECT_TRUE(seen("Areapath: Notwendige Angabe fehlt!"));
  EXPECT_TRUE(seen("│ Beschreibung: Area received from $USER$ at $DATE$"));
  const core::GroupRecord& g = st.ctx.groups[0];
  // The path is stored in lower case with a backslash added at its end, although it was typed
  // without one.
  EXPECT_EQ(core::field_text(g.default_path), text::to_lower(st.ctx.work_path) + "fidonews\\");
  EXPECT_EQ(g.default_level, 5);
  EXPECT_EQ(g.default_area_flags, core::kAreaDupecheck | core::kAreaCheckCrc);
  EXPECT_EQ(g.default_file_list_mode, 0x8004);
  EXPECT_EQ(core::field_text(g.default_extension), "*");
  EXPECT_EQ(core::field_text(g.default_description), "Area received from $USER$ at $DATE$");
}

// The requirements are reported one at a time: first the address, then the forward list, then the
// clash with the other group. What was entered before a refusal is kept, so each round only adds
// or corrects something.
TEST_F(ManagerTest, TheUplinkEditorChecksItsFieldsAndAllowsOneAlwaysOrderingUplink) {
  // The fields are set through the reference before the next group() call, which adds to the same
  // list and may move the records.
  core::GroupRecord& first = group(0, "Fido");
  first.uplink_flags = core::kUplinkActive | core::kUplinkAlwaysOrder;
  first.uplink_address = {2, 240, 1};
  core::set_field(first.uplink_forward_list, "fido.lst");
  group(1, "Linux");
  user("Not An Uplink", {2, 240, 50});
  user("Der Uplink", {2, 240, 100}).user_flags = core::kUserIsUplink;
  const std::size_t linux_position = 1;

  // Three Tabs lead from the address to "Uplink aktiv". Switching it on is what makes the address
  // and the forward list required.
  keys({kTab, kTab, kTab, kSpace, kEscape, ch('j'), kSpace});  // "Uplink aktiv" without address
  // The first Enter opens the list of users and the second takes the only row. The user without
  // kUserIsUplink is not offered there.
  keys({kEnter, kEnter, kEscape, ch('j'), kSpace});           // the one uplink picked; no forward list
  keys({kTab, kEnter});
  type("LINUX.LST");
  keys({kEnter, kTab, kTab, kTab, kSpace, kEscape, ch('j'), kSpace});  // a second "Immer bestellen"
  // After the refusal the flag is still set in the editor, so Space on the same field, four Tabs
  // from the first, clears it and the group can be saved.
  keys({kTab, kTab, kTab, kTab, kSpace, kEscape, ch('j')});
  EXPECT_EQ(tbsetup::arealink_menu(st, linux_position), 0);
  EXPECT_TRUE(seen("Address: Notwendige Angabe fehlt!"));
  EXPECT_TRUE(seen("Filename: Notwendige Angabe fehlt!"));
  EXPECT_TRUE(seen("Nur ein Uplink darf auf \"immer bestellen\" gesetzt werden."));
  EXPECT_TRUE(seen("│2:240/100           │Der Uplink               │"));
  EXPECT_FALSE(seen("Not An Uplink"));
  const core::GroupRecord& g = st.ctx.groups[linux_position];
  EXPECT_EQ(g.uplink_address, (core::NodeAddress{2, 240, 100}));
  // The file name is stored in lower case, while the password further down keeps its capitals.
  EXPECT_EQ(core::field_text(g.uplink_forward_list), "linux.lst");
  EXPECT_EQ(g.uplink_flags, core::kUplinkActive);

  // The group that already is the one keeps its flag when it is saved again.
  quiet.waits.clear();
  keys({kTab, kTab, kEnter});
  type("PW");
  keys({kEnter, kEscape, ch('j')});
  EXPECT_EQ(tbsetup::arealink_menu(st, 0), 0);
  // This holds only because the recorded screens were cleared before the second run; the first run
  // did show the message. It proves that the check for a second uplink leaves out the group being
  // edited.
  EXPECT_FALSE(seen("Nur ein Uplink"));
  EXPECT_EQ(core::field_text(st.ctx.groups[0].uplink_password), "PW");
  EXPECT_EQ(st.ctx.groups[0].uplink_flags, core::kUplinkActive | core::kUplinkAlwaysOrder);
  EXPECT_EQ(quiet.starved_reads(), 0);
}

// Every round ends in a different refusal, which also fixes the order of the checks: name, path,
// duplicate name, then the free flag. The missing path is reported before the duplicate although
// the name is already taken in that round.
TEST_F(ManagerTest, TheAreaEditorRefusesWhatCannotBeSaved) {
  group(0, "Frei", core::kGroupFree);
  area("Existing", 0, "existing");  // a name from the file, in mixed case
  testing_support::make_dirs(dir / "neu");
  keys({kTab, kEnter});
  type("Beschreibung");
  keys({kEnter, kEscape, ch('j'), kSpace});  // no name
  keys({kEnter});
  type("existing");
  // The name is a duplicate already, but without a path the editor doesn't get as far as comparing
  // it.
  keys({kEnter, kEscape, ch('j'), kSpace});  // no path
  keys({kTab, kTab, kEnter});
  type(st.ctx.work_path + "neu");
  keys({kEnter, kEscape, ch('j'), kSpace});  // the name of the other area
  keys({kEnter});
  type("new.area");
  keys({kEnter, kEscape, ch('j'), kSpace});  // not free in a free group
  // Thirteen Tabs lead from the first field to the switch that makes the area free. A new field
  // placed before it changes this count.
  for (int i = 0; i < 13; ++i) keys({kTab});
  keys({kSpace, kEscape, ch('j')});
  // An index equal to the number of areas, one behind the last, asks for a new area instead of
  // editing one.
  EXPECT_EQ(tbsetup::areamanager_menu(st, st.ctx.areas.size()), 0);
  EXPECT_TRUE(seen("Areaname: Notwendige Angabe fehlt!"));
  EXPECT_TRUE(seen("Areapath: Notwendige Angabe fehlt!"));
  EXPECT_TRUE(seen("Area \"EXISTING\" existiert bereits."));
  // The message is longer than a line: the box breaks it at the last blank.
  EXPECT_TRUE(seen("Du kannst keine Gebühren verlangen für eine Area in einer kostenlosen"));
  EXPECT_TRUE(seen("Gruppe!"));
  ASSERT_EQ(st.ctx.areas.size(), 2u);
  const core::AreaRecord& a = st.ctx.areas[1];
  EXPECT_EQ(core::field_text(a.area_name), "NEW.AREA");
  // 0x0066 are the flags a new area starts with; the free flag adds 0x0100, which gives the 0x0166
  // found in the file below.
  EXPECT_EQ(a.area_flags, 0x0066 | core::kAreaFree);
  EXPECT_EQ(a.file_list_mode, 0x8004);
  EXPECT_EQ(core::field_text(a.area_extension), "*");

  ASSERT_EQ(tbsetup::save_setup(st), 0);
  std::vector<core::AreaRecord> stored = stored_areas();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(core::field_text(stored[1].area_name), "NEW.AREA");
  EXPECT_EQ(core::field_text(stored[1].area_path), text::to_lower(st.ctx.work_path) + "neu\\");
  EXPECT_EQ(stored[1].area_flags, 0x0166);
  EXPECT_EQ(quiet.starved_reads(), 0);
}

// "Alpha" is stored in mixed case while the editor works in capitals, so the comparison has to
// ignore case to find the clash.
TEST_F(ManagerTest, RenamingAnAreaToAnothersNameInOtherCaseIsRefused) {
  group(0, "Fido");
  area("Alpha", 0, "alpha");
  area("BETA", 0, "beta");
  // Ctrl-Y empties the field before the new name is typed. After the refusal the change is given
  // up with "n", or the editor would ask again.
  keys({kEnter, kCtrlY});
  type("ALPHA");
  keys({kEnter, kEscape, ch('j'), kSpace, kEscape, ch('n')});
  EXPECT_EQ(tbsetup::areamanager_menu(st, 1), 0);
  EXPECT_TRUE(seen("Area \"ALPHA\" existiert bereits."));
  EXPECT_EQ(core::field_text(st.ctx.areas[1].area_name), "BETA");
}

TEST_F(ManagerTest, AnAreaWithoutGroupsCannotBeMadeAndTheListShowsFlagsAndTestsPaths) {
  // Without a group the list doesn't open at all: Space closes the message and the call returns 1.
  keys({kSpace});
  EXPECT_EQ(tbsetup::selectarea_menu(st), 1);
  EXPECT_TRUE(seen("Wenigstens eine Gruppe muß definiert sein!"));

  group(0, "Fido");
  area("PASS", 0, "pass", core::kAreaFree | core::kAreaPassthru | core::kAreaDupecheck);
  area("GONE", 0, "gone", 0);
  // The directory is removed only after the area was set up, so that the path test has something
  // to report.
  std::filesystem::remove_all(dir / "gone");
  // Escape leaves the list, and Space answers the message about the path that comes after it.
  keys({kEscape, kSpace});
  EXPECT_EQ(tbsetup::selectarea_menu(st), 0);
  // "P" and "D" stand for pass-through and duplicate check. The "$" marks an area that is not
  // free, so it is absent here and alone in the row of GONE.
  EXPECT_TRUE(seen("│PASS         │                                    │ P D     │    0│"));
  EXPECT_TRUE(seen("│GONE         │                                    │$        │    0│"));
  // The work path is lower-cased as on the screen and converted to UTF-8, because seen() compares
  // with the text in that form.
  std::string gone = cp437::glyphs_to_utf8(text::to_lower(st.ctx.work_path)) + "gone\\";
  EXPECT_TRUE(seen("Pfad zu Area GONE \"" + gone + "\": Fehler Nr.1: "));
  EXPECT_EQ(quiet.starved_reads(), 0);
}

// Both directories have a files.bbs, so the old list cannot simply be moved over the new one
// without losing the entries there.
TEST_F(ManagerTest, ANewPathMovesTheFilesAppendsTheFileListAndLeavesIonFiles) {
  group(0, "Fido");
  area("MOVE", 0, "old");
  testing_support::write_file(dir / "old/a.zip", "AAAA");
  testing_support::write_file(dir / "old/files.bbs", "a.zip Neues File\r\n");
  testing_support::write_file(dir / "old/descript.ion", "x");
  testing_support::make_dirs(dir / "new");
  testing_support::write_file(dir / "new/files.bbs", "x.zip Altes File\r\n");

  // Two Tabs reach the path and Ctrl-Y clears the old one. The first "j" saves, the second agrees
  // to move the files, and Space closes the message about the old directory.
  keys({kTab, kTab, kEnter, kCtrlY});
  type(st.ctx.work_path + "new");
  keys({kEnter, kEscape, ch('j'), ch('j'), kSpace});
  EXPECT_EQ(tbsetup::areamanager_menu(st, 0), 0);
  EXPECT_TRUE(seen("Files in Pfad verschieben?"));
  EXPECT_EQ(testing_support::read_file(dir / "new/a.zip"), "AAAA");
  EXPECT_FALSE(testing_support::file_exists(dir / "old/a.zip"));
  // The moved list is appended behind the existing one with an empty line between them, and the
  // old list is then removed.
  EXPECT_EQ(testing_support::read_file(dir / "new/files.bbs"), "x.zip Altes File\r\n\r\na.zip Neues File\r\n");
  EXPECT_FALSE(testing_support::file_exists(dir / "old/files.bbs"));
  // This file stays behind, and because of it the old directory is not empty and cannot be
  // removed, which leads to the message checked next.
  EXPECT_TRUE(testing_support::file_exists(dir / "old/descript.ion"));
  std::string old_dir = cp437::glyphs_to_utf8(text::to_lower(st.ctx.work_path)) + "old\\";
  EXPECT_TRUE(seen("Kann \"" + old_dir + "\" nicht löschen! Fehler Nr."));
  EXPECT_EQ(core::field_text(st.ctx.areas[0].area_path), text::to_lower(st.ctx.work_path) + "new\\");
  EXPECT_EQ(quiet.starved_reads(), 0);
}

// The check for a waiting key comes before the first file is moved, so an interrupted move leaves
// a.zip where it was and returns 1.
TEST_F(ManagerTest, AWaitingKeyStopsTheMoveAndIsLeftForTheNextScreen) {
  testing_support::make_dirs(dir / "old");
  testing_support::make_dirs(dir / "new");
  testing_support::write_file(dir / "old/a.zip", "AAAA");
  quiet.typeahead = true;
  // The "j" answers the question whether to move; the "x" is the key that is already waiting when
  // the move begins.
  keys({ch('j'), ch('x')});
  EXPECT_EQ(tbsetup::move_area_files(st, st.ctx.work_path + "old\\", st.ctx.work_path + "new\\"), 1);
  EXPECT_TRUE(testing_support::file_exists(dir / "old/a.zip"));
  EXPECT_FALSE(testing_support::file_exists(dir / "new/a.zip"));
  // The key must only be looked at, not taken, so it is still there for the next read.
  EXPECT_EQ(forms::get_key(ui), ch('x'));
}

// A directory may be offered for removal only when no other area uses it. SHARED and SHARED2 have
// the same path, so deleting one of them must not touch the files of the other.
TEST_F(ManagerTest, DeletingAnAreaMayRemoveItsDirectoryButNotOneThatIsShared) {
  group(0, "Fido");
  area("DROP", 0, "drop");
  area("SHARED", 0, "shared");
  area("SHARED2", 0, "shared");
  testing_support::write_file(dir / "drop/a.zip", "A");
  testing_support::write_file(dir / "shared/b.zip", "B");
  // DROP: "JA" on the second button removes its files and directory; SHARED keeps them.
  keys({kDel, ch('j'), ch('j'), kDel, ch('j'), kEscape});
  EXPECT_EQ(tbsetup::selectarea_menu(st), 0);
  EXPECT_TRUE(seen("Pfad und Files entfernen?"));
  EXPECT_FALSE(testing_support::file_exists(dir / "drop"));
  // For SHARED the script holds just one "j", since the question about path and files is not
  // asked.
  EXPECT_TRUE(testing_support::file_exists(dir / "shared/b.zip"));
  ASSERT_EQ(st.ctx.areas.size(), 1u);
  EXPECT_EQ(core::field_text(st.ctx.areas[0].area_name), "SHARED2");
}

// Both changes are made and undone within one run of the screen, so the links end up empty and
// only the account file shows that something happened.
TEST_F(ManagerTest, TheUsersOfAnAreaAreLinkedAndUnlinkedBySysop) {
  group(0, "Fido");
  area("FIDO.NEWS", 0, "fidonews").area_level = 10;
  user("Hans Meier", {2, 240, 100}, "meier");
  // A copy, so the area handed to the screen does not depend on the record in the list.
  const core::AreaRecord a = st.ctx.areas[0];
  // Enter links the user and opens the switches, Space sets "Sendet", and Escape goes back to the
  // list, whose last column changes from "nein" to "ja".
  keys({kEnter, kSpace, kEscape});  // a new link with "Sendet"
  keys({kEnter, kEscape});          // and removed again
  EXPECT_EQ(tbsetup::linkedusers_menu(st, a), 0);
  EXPECT_TRUE(seen("│GS│2:240/100           │Hans Meier            │ nein│"));
  EXPECT_TRUE(seen("│GS│2:240/100           │Hans Meier            │   ja│"));
  EXPECT_TRUE(seen("Editiere Userarea: FIDO.NEWS"));
  EXPECT_TRUE(st.ctx.users[0].links.empty());
  std::string account = testing_support::read_file(dir / "accounts/meier.acc");
  // The capital L matters: "UnlinkedBySysop" has a small one, so this search cannot stop at the
  // wrong entry.
  std::size_t linked = account.find("LinkedBySysop ");
  std::size_t unlinked = account.find("UnlinkedBySysop ");
  ASSERT_NE(linked, std::string::npos) << account;
  ASSERT_NE(unlinked, std::string::npos) << account;
  // Entries are added at the end of the account file, so the link must come before its removal.
  EXPECT_LT(linked, unlinked);
}

// Two-digit years from 70 on belong to the 1900s and those up to 69 to the 2000s, so 70 gives 1970
// and 69 gives 2069. Four-digit years and single digits are taken as they are. Anything that is
// not a real date or time gives 0.
TEST(LastHatch, TwoDigitYearsAndInvalidDates) {
  // Builds the expected seconds from plain calendar values. std::tm counts years from 1900 and
  // months from 0, and the unsigned 32-bit result still holds 2069, which a signed one would not.
  auto at = [](int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    // A value of -1 leaves it to the conversion to find out whether summer time applies on that
    // day.
    t.tm_isdst = -1;
    return static_cast<uint32_t>(host::make_time(t));
  };
  struct Case {
    const char* date;
    const char* clock;
    uint32_t expected;
  } cases[] = {
      {"24.12.99", "18:30:00", at(1999, 12, 24, 18, 30, 0)},
      {"24.12.70", "00:00:01", at(1970, 12, 24, 0, 0, 1)},
      {"01.02.05", "12:00:00", at(2005, 2, 1, 12, 0, 0)},
      {"01.02.69", "12:00:00", at(2069, 2, 1, 12, 0, 0)},
      {"1.2.2024", "7:5:3", at(2024, 2, 1, 7, 5, 3)},
      {"31.02.05", "12:00:00", 0},
      {"01.13.05", "12:00:00", 0},
      {"01.02.05", "24:00:00", 0},
      {"", "", 0},
      {"01.02", "12:00:00", 0},
  };
  // The row with 31.02.05 needs a check in the parser itself, because mktime-style conversions
  // turn such a day into 3 March instead of failing.
  for (const Case& c : cases) EXPECT_EQ(tbsetup::parse_last_hatch(c.date, c.clock), c.expected) << c.date << " " << c.clock;
  // Eight characters and the terminator fill each buffer exactly, so the year is written with two
  // digits: 2005 becomes "05".
  char date[9], clock[9];
  tbsetup::last_hatch_texts(at(2005, 2, 1, 12, 0, 0), date, clock);
  EXPECT_STREQ(date, "01.02.05");
  EXPECT_STREQ(clock, "12:00:00");
}

}  // namespace
}  // namespace tbsetup_test
