// The menu bar and status line, and the screen saved around the menu system.
#include <gtest/gtest.h>

#include "form_fixture.h"
#include "platform/text.h"

namespace forms_test {
namespace {

using namespace forms;

class MenuBar : public FormFixture {};

// Braces enclose an entry, and the ~ or ^ inside is not drawn. Here the entries marked ~ come out
// with global 1, the one marked ^ with 0.
const char* const kStatus = "   {~F1 Help}   {~F2 Setup sichern}                          {^ALT-X Setup verlassen}";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(MenuBar, LayoutOfTheSetupProgramsBar) {
  const std::string bar_text =
      "   {^≡}    {^System}   {^Areas}    {^User}    {A^nnouncements}    {U^tilities}       {C^orvendale}"_cp;
  ASSERT_EQ(menu_bar_build(sys, bar_text, kStatus, ""), 0);
  EXPECT_EQ(ui.screen.row_utf8(1),
            "   ≡    System   Areas    User    Announcements    Utilities       Corvendale   ");
  EXPECT_EQ(ui.screen.row_utf8(25),
            "   F1 Help   F2 Setup sichern                          ALT-X Setup verlassen    ");
  for (int r : {2, 13, 24}) EXPECT_EQ(ui.screen.row_utf8(r), repeat("░", 80)) << "row " << r;
  EXPECT_EQ(attr(1, 2), make_attr(kBlue, kLightGray));
  EXPECT_EQ(attr(1, 1), make_attr(kBlack, kLightGray));
  EXPECT_EQ(attr(80, 1), make_attr(kBlack, kLightGray));
  EXPECT_EQ(attr(9, 1), make_attr(kRed, kLightGray));   // "S" of System
  EXPECT_EQ(attr(10, 1), make_attr(kBlack, kLightGray));
  EXPECT_EQ(attr(36, 1), make_attr(kRed, kLightGray));  // "n" of Announcements
  for (int c = 56; c < 61; ++c) EXPECT_EQ(attr(c, 25), make_attr(kRed, kLightGray)) << c;  // "ALT-X"

  const Form& bar = sys.menu_bar;
  ASSERT_EQ(bar.item_count(), 10);
  struct Expect {
    int index, col, row, width, global, key_char, key_scan;
  };
  // Items number on from the bar into the status line: seven entries at the top take 0 to 6, so F1
  // Help is item 7. Widths count drawn characters only, and the letter after ^ is stored in upper
  // case: A^nnouncements starts at column 35, is 13 wide and has key 'N'. Entries that begin with
  // a key name carry a scan code instead, 45 for ALT-X.
  const Expect expect[] = {
      {0, 4, 1, 1, 0, 240, 0},   {1, 9, 1, 6, 0, 'S', 0},   {4, 35, 1, 13, 0, 'N', 0},
      {6, 68, 1, 10, 0, 'O', 0}, {7, 4, 25, 7, 1, 0, 59},   {8, 14, 25, 16, 1, 0, 60},
      {9, 56, 25, 21, 0, 0, 45},
  };
  for (const Expect& e : expect) {
    const FormItem& it = bar.items[static_cast<std::size_t>(e.index)];
    EXPECT_EQ(it.col, e.col) << "item " << e.index;
    EXPECT_EQ(it.row, e.row) << "item " << e.index;
    EXPECT_EQ(it.width, e.width) << "item " << e.index;
    EXPECT_EQ(it.global, e.global) << "item " << e.index;
    EXPECT_EQ(it.key_char, e.key_char) << "item " << e.index;
    EXPECT_EQ(it.key_scan, e.key_scan) << "item " << e.index;
  }
}

TEST_F(MenuBar, PatternFillsTheDesktop) {
  menu_bar_build(sys, "{^Eins}", "", "ab");
  EXPECT_EQ(ui.screen.row_text(2, 1, 6), "ababab");
  // The two-character pattern fits 40 times into 80 columns, so the odd column 79 shows 'a' again.
  EXPECT_EQ(ui.screen.row_text(24, 79, 2), "ab");
}

TEST_F(MenuBar, HelpEntryGivesTheRightButtonItsKey) {
  menu_bar_build(sys, "{^Eins}", "{~F1 Help}", "");
  // Binding takes the entries in order; this one uses up item 0, so that the help entry lands on
  // item 1.
  bind_menu_entry(sys.menu_bar, [] { return 0; });
  EXPECT_EQ(bind_help_entry(sys), 1);
  EXPECT_EQ(sys.menu_bar.items[1].kind, kHelpEntry);
  EXPECT_EQ(ui.help_key, keys::kF1);
}

TEST_F(MenuBar, CloseRestoresTheScreenAndCursor) {
  // Text and cursor must be set before menu_system_init, since this is the state the close has to
  // bring back.
  ui.screen.write_text(1, 1, "vorher", 7);
  ui.screen.set_cursor(5, 6);
  menu_system_init(sys);
  menu_bar_build(sys, "{^Eins}", "", "");
  // Proves that the bar did overwrite row 1; otherwise the check after the close would pass
  // without a restore.
  EXPECT_NE(ui.screen.row_text(1, 1, 6), "vorher");
  menu_system_close(sys);
  EXPECT_EQ(ui.screen.row_text(1, 1, 6), "vorher");
  EXPECT_EQ(ui.screen.cursor_col(), 5);
  EXPECT_EQ(ui.screen.cursor_row(), 6);
  EXPECT_EQ(sys.form_depth, -1);
}

}  // namespace
}  // namespace forms_test
