// Help pages on the screen: placement, titles, long pages, pauses and the missing file.
#include "forms/help.h"

#include <gtest/gtest.h>

#include <string>

#include "form_fixture.h"
#include "support/test_dir.h"

namespace forms_test {
namespace {

using namespace forms;
using testing_support::TempDir;
using testing_support::write_file;

class Help : public FormFixture {
 protected:
  void file(const std::string& text) {
    write_file(dir / "tbsetup.hlp", text);
    sys.help_file = dir.dos() + "tbsetup.hlp";
  }
  // Shows the help for a form and item with the current item at column 10, row 5.
  void show(int help, int item) {
    sys.help_number = help;
    sys.current_item = item;
    sys.current_col = 10;
    sys.current_row = 5;
    show_help(sys);
  }
  TempDir dir;
};

const char* const kPages =
    "; Hilfe zum Setup\r\n"
    "@deftitle Hilfe\r\n"
    "@menu 100,3\r\n"
    "Drei ; nur fuer das dritte Feld\r\n"
    "@menu 100,0\r\n"
    "Jedes Feld\r\n"
    "von 100\r\n"
    "@menu 200,0\r\n"
    "  @title Seite 200\r\n"
    "Text\r\n";

TEST_F(Help, ItemPageBeforeTheFormPageAndWindowBesideTheItem) {
  file(kPages);
  backend.push_key(key('x'));
  show(100, 3);
  // "Drei " measures 5 with its line end: 4 columns, 1 line, at column 12, row 7.
  EXPECT_EQ(shown(12, 7, 6), "╒ Hil╕");
  EXPECT_EQ(shown(12, 8, 6), "│Drei│");
  EXPECT_EQ(shown(12, 9, 6), "╘════╛");
  EXPECT_EQ(at(12, 8, 6), "      ");  // closed after the key
  EXPECT_EQ(backend.script_left(), 0u);

  backend.push_key(key('x'));
  show(100, 2);
  EXPECT_EQ(shown(12, 8, 12), "│Jedes Feld│");
  EXPECT_EQ(shown(12, 9, 12), "│von 100   │");
}

TEST_F(Help, TitleLineAndNoPage) {
  file(kPages);
  backend.push_key(key('x'));
  show(200, 1);
  EXPECT_EQ(shown(12, 7, 6), "╒ Sei╕");  // " Seite 200 " cut to the 4 columns of "Text"
  EXPECT_EQ(shown(12, 8, 6), "│Text│");

  backend.push_key(key('x'));
  show(300, 1);  // no page and no @default: nothing, no key taken
  EXPECT_EQ(backend.script_left(), 1u);
}

TEST_F(Help, DefaultPageFirstInTheFileServesEveryRequest) {
  file("@default\nAllgemein\n@menu 100,3\nSpeziell\n");
  for (int help : {100, 5}) {
    backend.push_key(key('x'));
    show(help, 3);
    EXPECT_EQ(shown(13, 8, 9), "Allgemein") << help;
  }
}

TEST_F(Help, LongPageScrollsInA24RowWindow) {
  std::string text = "@default\n";
  for (int i = 1; i <= 30; ++i) text += "Zeile " + std::to_string(100 + i) + "\n";
  file(text);
  backend.push_key(key('x'));
  show(1, 1);
  // 30 lines: 24 rows (the most), moved up to row 1; the last 22 lines are visible.
  EXPECT_EQ(shown(12, 1, 1), "╒");
  EXPECT_EQ(shown(12, 24, 1), "╘");
  EXPECT_EQ(shown(13, 2, 9), "Zeile 109");
  EXPECT_EQ(shown(13, 23, 9), "Zeile 130");
}

TEST_F(Help, PauseLinesSplitThePage) {
  file("@default\neins\nzwei\n@pause Weiter mit Taste\ndrei\n");
  backend.push_key(key(' '));
  backend.push_key(key('x'));
  show(1, 1);
  // Measured up to the pause: 3 lines, the pause text (18 with blank and line end) the widest.
  EXPECT_EQ(shown(12, 7, 19), "╒═════════════════╕");
  EXPECT_EQ(shown(12, 11, 1), "╘");
  EXPECT_EQ(shown(13, 8, 17), "zwei             ");  // scrolled one line up by "drei"
  EXPECT_EQ(shown(13, 9, 17), " Weiter mit Taste");
  EXPECT_EQ(shown(13, 10, 17), "drei             ");
  EXPECT_EQ(backend.script_left(), 0u);

  backend.push_key(keys::kEscape);  // Escape at the pause closes the page at once
  backend.push_key(key('x'));
  show(1, 1);
  EXPECT_EQ(backend.script_left(), 1u);
}

TEST_F(Help, MissingFileGivesTheEnglishErrorBox) {
  sys.help_file = dir.dos() + "fehlt.hlp";
  backend.push_key(key('x'));
  show(1, 1);
  std::string screen_text = backend.text();
  std::string flat;
  for (char c : screen_text) flat += c == '\n' ? ' ' : c;
  EXPECT_NE(flat.find("Can't read "), std::string::npos) << screen_text;
  EXPECT_NE(flat.find("fehlt.hlp! Error No 2: No such file or"), std::string::npos) << screen_text;
  EXPECT_NE(flat.find("║directory "), std::string::npos) << screen_text;
  EXPECT_EQ(backend.script_left(), 0u);
}

TEST_F(Help, F1InADialogAsksForTheFormAndItsCurrentItem) {
  int help = -1, item = -1, col = 0;
  menu_bar_build(sys, "", "{~F9 Wer}", "");
  bind_menu_entry(sys.menu_bar, [&] {
    help = sys.help_number, item = sys.current_item, col = sys.current_col;
    return 0;
  });
  open("{^Eins}\n{^Zwei}  {^Drei}", 10, 5, 40, 10, 123);
  for (int i = 0; i < 3; ++i) bind_menu_entry(form, [] { return 0; });
  backend.push_key(keys::kDown);
  backend.push_key(keys::kRight);
  backend.push_key(keys::f(9));
  backend.push_key(keys::kEscape);
  EXPECT_EQ(form_run(form), 0);
  EXPECT_EQ(help, 123);
  EXPECT_EQ(item, 3);
  EXPECT_EQ(col, 17);
}

}  // namespace
}  // namespace forms_test
