// Field editing through a running dialog: the keys of edit_line, the first-key rule, refused
// characters, file-name fields and the lists of path fields.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "forms/edit_line.h"
#include "form_fixture.h"

namespace forms_test {
namespace {

using namespace forms;

// Runs real forms against a scripted back end and checks the stored variable, the beeps, the check
// routine calls and the screen cells. The edit helper queues a whole key script for one text field
// and runs the form until an Escape ends it; the tests for paths, numbers, file names and several
// fields bind their own variables instead. The form, the screen and the beep log belong to the
// fixture and are shared by each run within a test, so a test that opens a second dialog closes
// the first one before that.
class EditLine : public FormFixture {
 protected:
  // One text field "{Name:}" (value from column 17, row 6) holding start, then the script:
  // Enter opens the editor, the keys follow, a last Escape ends the form. The field as it was
  // while the last key was read is kept in editing/editing_cells.
  std::string edit(const char* start, std::vector<Key> script, int max_length = 20, const char* allowed = nullptr) {
    open("{Name:}");
    // Clears what a longer text of an earlier run left behind. The start text must fit the 100
    // bytes with its terminator, as the copy below does not check.
    std::memset(buf, 0, sizeof buf);
    std::strcpy(buf, start);
    // The field is bound by pointer, so buf holds the outcome once the form ends. The check
    // routine runs when a key stores the text and before the field is redrawn, which makes it the
    // place to capture the editor's view; its 0 accepts the text.
    bind_text(form, buf, max_length, 16, allowed, KeyFilter(), [this](char*) {
      editing = at(17, 6, 16);
      editing_cells = ui.screen.read_rect(17, 6, 16, 1);
      return 0;
    });
    // The script is queued completely before form_run, because that call returns only when the
    // form has ended.
    backend.push_key(keys::kEnter);
    for (Key k : script) backend.push_key(k);
    backend.push_key(keys::kEscape);
    form_run(form);
    return buf;
  }
  char buf[100];
  std::string editing;
  std::vector<Cell> editing_cells;
};

std::vector<Key> text_keys(const char* s) {
  std::vector<Key> out;
  for (; *s; ++s) out.push_back(key(*s));
  return out;
}

// Takes the left side by value, so a key list can be extended in place and chained inside a table
// row.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(EditLine, Keys) {
  using namespace keys;
  struct Case {
    const char* name;
    const char* start;
    std::vector<Key> script;
    const char* result;
  };
  // The scripts start inside the editor, since edit sends the opening Enter itself. Example: in
  // "Abcd", End puts the cursor at 4 and Left at 3, so Backspace removes the "c" at index 2 and
  // leaves "Abd". Ins also counts as a first key that is not typed text, which is why "Zx"
  // overwrites two characters of "Alt" instead of replacing the value.
  const Case cases[] = {
      {"first typed key replaces the value", "Alt", text_keys("Neu") + std::vector<Key>{kEnter}, "Neu"},
      {"after a cursor key typing inserts", "Alt", std::vector<Key>{kRight} + text_keys("X") + std::vector<Key>{kEnter}, "AXlt"},
      {"Backspace at the start does nothing", "Alt", {kBackspace, kEnter}, "Alt"},
      {"Backspace deletes left of the cursor", "Alt", {kEnd, kBackspace, kEnter}, "Al"},
      {"Left then Backspace", "Abcd", {kEnd, kLeft, kBackspace, kEnter}, "Abd"},
      {"Del under the cursor", "Abcd", {kRight, kDel, kEnter}, "Acd"},
      {"Del at the end does nothing", "Ab", {kEnd, kDel, kEnter}, "Ab"},
      {"Home goes to the start", "bc", std::vector<Key>{kEnd, kHome} + text_keys("a") + std::vector<Key>{kEnter}, "abc"},
      {"Ctrl-Y empties", "Alt", std::vector<Key>{kCtrlY} + text_keys("n") + std::vector<Key>{kEnter}, "n"},
      {"overwrite replaces", "Alt", std::vector<Key>{kIns} + text_keys("Zx") + std::vector<Key>{kEnter}, "Zxt"},
      {"overwrite appends at the end", "Alt", std::vector<Key>{kEnd, kIns} + text_keys("xy") + std::vector<Key>{kEnter}, "Altxy"},
      {"Ins twice is insert again", "Alt", std::vector<Key>{kIns, kIns} + text_keys("Z") + std::vector<Key>{kEnter}, "ZAlt"},
      {"Right stops at the end", "Ab", std::vector<Key>{kRight, kRight, kRight} + text_keys("c") + std::vector<Key>{kEnter}, "Abc"},
      {"Escape keeps the old value", "Alt", text_keys("Neu") + std::vector<Key>{kEscape}, "Alt"},
      {"Tab stores", "Alt", text_keys("Neu") + std::vector<Key>{kTab}, "Neu"},
      {"Shift-Tab stores", "Alt", text_keys("Neu") + std::vector<Key>{kShiftTab}, "Neu"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit(c.start, c.script), c.result) << c.name;
    // Moves and deletions at either end of the text must be silent too, not just without effect.
    EXPECT_TRUE(backend.beeps().empty()) << c.name;
    form_close(form);
  }
}

TEST_F(EditLine, RefusedCharactersSoundTheSpeaker) {
  // The length 4 includes the terminator: "abc" fits and the "d" is refused with one beep.
  EXPECT_EQ(edit("", text_keys("abcd") + std::vector<Key>{keys::kEnter}, 4), "abc");
  ASSERT_EQ(backend.beeps().size(), 1u);
  EXPECT_EQ(backend.beeps()[0].hz, 200);
  EXPECT_EQ(backend.beeps()[0].ms, 200);
  form_close(form);
  // Overwriting inside a full text is no growth and is taken.
  EXPECT_EQ(edit("abc", std::vector<Key>{keys::kIns} + text_keys("x") + std::vector<Key>{keys::kEnter}, 4), "xbc");
  // The beep log is not reset between runs, so an unchanged count means that this run was silent.
  EXPECT_EQ(backend.beeps().size(), 1u);
  form_close(form);
  // The "x" is not among the allowed characters; it is skipped with the second beep and the digits
  // around it stay.
  EXPECT_EQ(edit("", text_keys("1x2") + std::vector<Key>{keys::kEnter}, 20, "0123"), "12");
  EXPECT_EQ(backend.beeps().size(), 2u);
}

TEST_F(EditLine, LongTextScrollsInTheFieldAndShowsTheCursorCell) {
  edit("", text_keys("abcdefghijklmnopqrst") + std::vector<Key>{keys::kEnter}, 30);
  // While Enter was awaited: 15 columns ending with the cursor cell after "t", then "+".
  EXPECT_EQ(editing, "ghijklmnopqrst +");
  // The cursor stands at index 20 and the view starts at index 6, so it falls on cell 14, the last
  // one before the marker.
  EXPECT_EQ(editing_cells[14].attr, 0x80 | make_attr(kWhite, kBlack));
  EXPECT_EQ(editing_cells[13].attr, form.window.field_attr());
  // After editing the start of the text is shown again.
  EXPECT_EQ(at(17, 6, 16), "abcdefghijklmno+");
  EXPECT_EQ(attr(17, 6), form.window.field_attr());
  EXPECT_EQ(attr(31, 6), form.window.field_attr());
}

TEST_F(EditLine, CursorCellInTheMiddle) {
  edit("abc", {keys::kRight, keys::kEnter});
  EXPECT_EQ(editing.substr(0, 4), "abc ");
  // Right moved the cursor from index 0 to 1, onto the "b".
  EXPECT_EQ(editing_cells[1].attr, 0x80 | make_attr(kWhite, kBlack));
  EXPECT_EQ(editing_cells[0].attr, form.window.field_attr());
  EXPECT_EQ(at(17, 6, 16), "abc            ■");
}

TEST_F(EditLine, CheckRoutineRejectsAndEditingGoesOnWithoutEmptying) {
  open("{Zahl:}");
  char value[10] = "";
  std::vector<std::string> seen;
  bind_text(form, value, 10, 10, nullptr, KeyFilter(), [&](char* t) {
    seen.push_back(t);
    // A result other than 0 rejects the text. "ab" is too short, so the editor restarts with it;
    // the "c" is then inserted in front instead of replacing it, and "cab" passes with three
    // characters.
    return std::strlen(t) < 3 ? 1 : 0;
  });
  backend.push_key(keys::kEnter);
  backend.push_text("ab\rc\r");
  backend.push_key(keys::kEscape);
  form_run(form);
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", "cab"}));  // the restart puts the cursor at the start
  EXPECT_STREQ(value, "cab");
}

TEST_F(EditLine, EscapeLeavesTheVariableAndKeepsTheFormOpen) {
  EXPECT_EQ(edit("Alt", text_keys("Neu") + std::vector<Key>{keys::kEscape}), "Alt");
  // The final Escape of the script ended the form, not the one that left the field.
  EXPECT_EQ(backend.script_left(), 0u);
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(EditLine, TabMovesToTheNextFieldAndEditsIt) {
  open("{Eins:}\n{Zwei:}\n{Drei:}");
  char one[10] = "1", two[10] = "2", three[10] = "3";
  bind_text(form, one, 10, 10, nullptr, KeyFilter(), CheckRoutine());
  bind_text(form, two, 10, 10, nullptr, KeyFilter(), CheckRoutine());
  bind_text(form, three, 10, 10, nullptr, KeyFilter(), CheckRoutine());
  backend.push_key(keys::kEnter);
  // Tab opens the next editor directly, so no Enter stands between the fields. The first typed key
  // replaces the value there as well: "d" takes the place of the "a" stored a round earlier.
  backend.push_text("a\tb\tc\t");  // Tab after the last field wraps to the first
  backend.push_text("d");
  backend.push_key(keys::kShiftTab);  // back to the third
  backend.push_text("e\r");
  backend.push_key(keys::kEscape);
  EXPECT_EQ(form_run(form), 0);
  EXPECT_STREQ(one, "d");
  EXPECT_STREQ(two, "b");
  EXPECT_STREQ(three, "e");
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(EditLine, FileNameFieldsFoldToLowerCaseAndRefuseWildcards) {
  open("{Datei:}");
  char name[13] = "";
  // 13 bytes hold an 8.3 name: eight characters, the dot, three more and the terminator.
  bind_file_list(form, name, 13, 13, CheckRoutine(), false);
  EXPECT_EQ(form.items[0].kind, kFileListField);
  backend.push_key(keys::kEnter);
  backend.push_text("TB*SETUP?.CFG;\r");
  backend.push_key(keys::kEscape);
  form_run(form);
  EXPECT_STREQ(name, "tbsetup.cfg");
  // One beep each for the asterisk, the question mark and the semicolon, which is refused because
  // this field takes a single name.
  EXPECT_EQ(backend.beeps().size(), 3u);
}

TEST_F(EditLine, KeyFilterCharacters) {
  struct Case {
    // The character code offered, then the result expected from the name filter and from the list
    // filter; -1 means refused. The two differ only for the semicolon, which separates list
    // entries. Enter (13) and Backspace (8) must pass unchanged.
    int in, name, list;
  };
  const Case cases[] = {
      {'A', 'a', 'a'},
      {'z', 'z', 'z'},
      {'7', '7', '7'},
      {'\\', '\\', '\\'},
      {':', ':', ':'},
      {'.', '.', '.'},
      {'_', '_', '_'},
      {'~', '~', '~'},
      {'@', '@', '@'},
      {'\'', '\'', '\''},
      {'*', -1, -1},
      {'?', -1, -1},
      {' ', -1, -1},
      {'/', '\\', '\\'},
      {'"', -1, -1},
      {';', -1, ';'},
      {'+', -1, -1},
      {0x8E, 0x8E, 0x8E} /* Ä */,
      {0xE1, 0xE1, 0xE1} /* ß */,
      {0x82, -1, -1} /* é */,
      {13, 13, 13},
      {8, 8, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_name_key_filter(c.in), c.name) << c.in;
    EXPECT_EQ(file_list_key_filter(c.in), c.list) << c.in;
  }
}

TEST_F(EditLine, DirectoryListEntriesAllEndInABackslash) {
  open("{Pfade:}");
  char paths[80] = "";
  std::vector<std::string> checked;
  bind_path_list(form, paths, 80, 40, [&](char* t) {
    checked.push_back(t);
    return 0;
  }, true);
  EXPECT_EQ(form.items[0].kind, kPathListField);
  backend.push_key(keys::kEnter);
  // The empty entry between the two semicolons is dropped, and the first directory gets the
  // backslash it lacks.
  backend.push_text("C:\\IN;;d:\\out\\\r");
  backend.push_key(keys::kEscape);
  form_run(form);
  EXPECT_STREQ(paths, "c:\\in\\;d:\\out\\");
  // The check routine sees the entries one at a time, already in lower case and with their final
  // backslash.
  EXPECT_EQ(checked, (std::vector<std::string>{"c:\\in\\", "d:\\out\\"}));
  EXPECT_EQ(at(18, 6, 15), "c:\\in\\;d:\\out\\ ");
}

TEST_F(EditLine, NumberFieldsAreReadBackWithTheirFormat) {
  open("{Level:}\n{Offs :}\n{Groesse:}");
  uint16_t level = 10;
  int16_t offset = 5;
  uint32_t size = 7;
  // Unlike in the text fields, the length counts typed characters alone: all five digits of 65535
  // fit into 5.
  bind_unsigned(form, &level, 5, 5, CheckRoutine());
  bind_int(form, &offset, 6, 6, CheckRoutine());
  bind_ulong(form, &size, 10, 10, CheckRoutine());
  backend.push_key(keys::kEnter);
  backend.push_text("-65535\r");  // "-" is refused in an unsigned field
  // Down only selects the next field, so its editor needs an Enter of its own, unlike after Tab.
  backend.push_key(keys::kDown);
  backend.push_key(keys::kEnter);
  backend.push_text("-123\r");
  backend.push_key(keys::kDown);
  backend.push_key(keys::kEnter);
  backend.push_text("4000000000\r");
  backend.push_key(keys::kEscape);
  form_run(form);
  EXPECT_EQ(level, 65535);
  EXPECT_EQ(offset, -123);
  // This value is above 2147483647, so reading it back as a signed 32-bit number would fail here.
  EXPECT_EQ(size, 4000000000u);
  EXPECT_EQ(backend.beeps().size(), 1u);
  EXPECT_EQ(at(18, 6, 6), "65535+");  // the marker of the editor
}

}  // namespace
}  // namespace forms_test
