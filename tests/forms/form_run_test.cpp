// The event loop of forms: hot keys, navigation, check boxes, mouse clicks, the menu bar with
// its pull-downs and global keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_fixture.h"

namespace forms_test {
namespace {

using namespace forms;

class FormRun : public FormFixture {};

TEST_F(FormRun, HotLetterInEitherCaseButNotWithAlt) {
  struct Case {
    Key key;
    int result;
    std::size_t beeps;
  };
  const Case cases[] = {{key('s'), 1, 0}, {key('S'), 1, 0}, {key('a'), 2, 0}, {keys::kAltS, 0, 1}};
  for (const Case& c : cases) {
    backend = HeadlessBackend();
    open("{^System}\n{^Areas}");
    bind_menu_entry(form, [] { return 1; });
    bind_menu_entry(form, [] { return 2; });
    backend.push_key(c.key);
    backend.push_key(keys::kEscape);
    EXPECT_EQ(form_run(form), c.result) << int(c.key.ascii) << "/" << int(c.key.scan);
    EXPECT_EQ(backend.beeps().size(), c.beeps) << int(c.key.ascii) << "/" << int(c.key.scan);
    form_close(form);
  }
}

TEST_F(FormRun, CursorKeysMoveToTheNearestItem) {
  // Item columns: A 11, B 19, C 27 on row 6; D 11, E 23 on row 8; F 14 on row 9.
  open("{^A}       {^B}       {^C}\n\n{^D}           {^E}\n   {^F}");
  for (int i = 0; i < 6; ++i) bind_menu_entry(form, [i] { return 100 + i; });
  struct Case {
    std::vector<Key> keys;
    int result;  // 100 + the item that Enter activates; 0 when a key found nothing
  };
  using namespace keys;
  const Case cases[] = {
      {{kDown, kEnter}, 103},
      {{kRight, kRight, kDown, kEnter}, 104},
      {{kRight, kDown, kEnter}, 104},
      {{kDown, kDown, kEnter}, 105},
      {{kDown, kDown, kUp, kUp, kEnter}, 100},
      {{kTab, kTab, kTab, kEnter}, 103},
      {{kShiftTab, kEnter}, 105},
      {{kDown, kRight, kEnter}, 104},
  };
  for (const Case& c : cases) {
    form_close(form);
    open("{^A}       {^B}       {^C}\n\n{^D}           {^E}\n   {^F}");
    for (int i = 0; i < 6; ++i) bind_menu_entry(form, [i] { return 100 + i; });
    for (Key k : c.keys) backend.push_key(k);
    EXPECT_EQ(form_run(form), c.result) << "case ending " << c.result;
  }
  // Right on the rightmost item and Left on the leftmost find nothing: the speaker, and at
  // depth 2 the form stays open.
  form_close(form);
  open("{^A}       {^B}");
  bind_menu_entry(form, [] { return 1; });
  bind_menu_entry(form, [] { return 2; });
  backend.push_key(kLeft);
  backend.push_key(kRight);
  backend.push_key(kRight);
  backend.push_key(kEnter);
  EXPECT_EQ(form_run(form), 2);
  EXPECT_EQ(backend.beeps().size(), 2u);
}

TEST_F(FormRun, TheCurrentItemIsHighlighted) {
  open("{^Eins}\n{^Zwei}");
  bind_menu_entry(form, [] { return 1; });
  bind_menu_entry(form, [] { return 2; });
  backend.push_key(keys::kDown);
  backend.push_key(keys::kEscape);
  form_run(form);
  const uint8_t text = make_attr(kBlack, kLightGray);
  EXPECT_EQ(backend.cell(12, 7).attr, text ^ 127);
  EXPECT_EQ(backend.cell(11, 7).attr, make_attr(kRed, kLightGray) ^ 127);
  EXPECT_EQ(backend.cell(12, 6).attr, text);
  EXPECT_EQ(attr(12, 7), text);  // removed when the form ends
}

TEST_F(FormRun, CheckBoxKinds) {
  struct Case {
    const char* name;
    int kind;
    uint16_t start;
    std::vector<Key> keys;
    uint16_t result;
    const char* marks;  // the marks of the two boxes afterwards
  };
  using namespace keys;
  const Case cases[] = {
      {"mask shown", kBoxMask, 0x04, {}, 0x04, " x"},
      {"mask toggles its bit", kBoxMask, 0x04, {kSpace}, 0x05, "xx"},
      {"mask, both boxes", kBoxMask, 0x05, {kSpace, kRight, kEnter}, 0x00, "  "},
      {"value with deselect", kBoxToggle, 1, {kSpace}, 0, "  "},
      {"value with deselect, other box", kBoxToggle, 1, {kRight, kSpace}, 2, " x"},
      {"value", kBoxValue, 1, {kSpace}, 1, "x "},
      {"value, other box", kBoxValue, 1, {kRight, kSpace}, 2, " x"},
      {"boolean", kBoxBoolean, 0, {kSpace}, 1, "x "},  // only the box itself is redrawn
      {"boolean nonzero", kBoxBoolean, 5, {kRight, kSpace}, 0, "x "},
  };
  for (const Case& c : cases) {
    form_close(form);
    open("{A %f} {B %f}");  // marks at columns 14 and 20
    uint16_t v = c.start;
    if (c.kind == kBoxBoolean) {
      bind_flags(form, &v, c.kind, 2);
    } else if (c.kind == kBoxMask) {
      bind_flags(form, &v, c.kind, 2, {0x01, 0x04});
    } else {
      bind_flags(form, &v, c.kind, 2, {1, 2});
    }
    for (Key k : c.keys) backend.push_key(k);
    backend.push_key(kEscape);
    form_run(form);
    EXPECT_EQ(v, c.result) << c.name;
    EXPECT_EQ(at(11, 6, 11), std::string("A [") + c.marks[0] + "] B [" + c.marks[1] + "]") << c.name;
  }
}

TEST_F(FormRun, MouseClicks) {
  open("{^Eins}  {^Zwei}\n{^Drei}", 10, 5, 40, 10, 100);
  bind_menu_entry(form, [] { return 1; });
  bind_menu_entry(form, [] { return 2; });
  bind_menu_entry(form, [] { return 3; });
  struct Case {
    int col, row;
    MouseButton button;
    int result;
  };
  const Case cases[] = {
      {17, 6, MouseButton::kLeft, 2},   {21, 6, MouseButton::kLeft, 2},  // both ends of "Zwei"
      {11, 7, MouseButton::kLeft, 3},   {5, 5, MouseButton::kLeft, 0},   // outside: Escape
      {30, 6, MouseButton::kMiddle, 0}, {25, 6, MouseButton::kLeft, -9},  // -9: nothing, beep
  };
  for (const Case& c : cases) {
    backend = HeadlessBackend();
    backend.push_click(c.col, c.row, c.button);
    backend.push_key(key('x'));  // ends the form with 0 (through Escape when starved)
    int r = form_run(form);
    if (c.result == -9) {
      EXPECT_EQ(backend.beeps().size(), 2u) << c.col << "," << c.row;  // the click and the 'x'
    } else {
      EXPECT_EQ(r, c.result) << c.col << "," << c.row;
    }
  }
}

// A menu bar of three pull-downs; each pull-down is a column of two entries.
class MenuBarRun : public FormFixture {
 protected:
  Routine pull_down(char name) {
    return [this, name] {
      opened += name;
      Form p;
      form_init(sys, p);
      const FormItem& bar_item = sys.menu_bar.items[static_cast<std::size_t>(sys.current_item - 1)];
      form_open(p, 1, bar_item.col - 1, bar_item.row + 1, 10, 4);
      form_build(p, "{^Neu}\n{^Alt}");
      bind_menu_entry(p, [this, name] {
        chosen += name;
        return 1;
      });
      bind_menu_entry(p, [] { return 0; });
      form_run(p);
      form_close(p);
      return 0;
    };
  }
  void build_bar() {
    menu_bar_build(sys, "  {^Eins}  {^Zwei}  {^Drei}", "  {~F1 Help}  {~F2 Sichern}  {^ALT-X Ende}", "");
    bind_menu_entry(sys.menu_bar, pull_down('1'));
    bind_menu_entry(sys.menu_bar, pull_down('2'));
    bind_menu_entry(sys.menu_bar, pull_down('3'));
    bind_help_entry(sys);
    bind_menu_entry(sys.menu_bar, [this] {
      ++saves;
      return 0;
    });
    bind_menu_entry(sys.menu_bar, [] { return 1; });
  }
  std::string opened, chosen;
  int saves = 0;
};

TEST_F(MenuBarRun, RightAndLeftAtTheEdgeOfAPullDownOpenTheNeighbourWrapping) {
  build_bar();
  using namespace keys;
  for (Key k : {kEnter, kRight, kRight, kRight, kLeft, kLeft, kEscape, kEscape}) backend.push_key(k);
  EXPECT_EQ(form_run(sys.menu_bar), 0);
  EXPECT_EQ(opened, "123132");
  EXPECT_EQ(sys.form_depth, -1);
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(MenuBarRun, PullDownEndsWithMinus3OnRight) {
  build_bar();
  Form p;
  form_init(sys, p);
  form_open(p, 1, 5, 2, 10, 4);
  form_build(p, "{^Neu}\n{^Alt}");
  bind_menu_entry(p, [] { return 0; });
  bind_menu_entry(p, [] { return 0; });
  sys.form_depth = 0;
  backend.push_key(keys::kRight);
  EXPECT_EQ(form_run(p), -3);
  EXPECT_EQ(sys.last_form_result, -3);
  backend.push_key(keys::kLeft);
  EXPECT_EQ(form_run(p), -2);
  EXPECT_EQ(sys.form_depth, 0);
  // At depth 3 the same keys only sound the speaker.
  sys.form_depth = 2;
  backend.push_key(keys::kRight);
  backend.push_key(keys::kEscape);
  EXPECT_EQ(form_run(p), 0);
  EXPECT_EQ(backend.beeps().size(), 1u);
}

TEST_F(MenuBarRun, BarNavigationHotKeysAndGlobalKeys) {
  build_bar();
  using namespace keys;
  // Tab to "Zwei", Down opens it, "n" picks its first entry (result 1 ends the pull-down at
  // depth 1; the pull-down routine returns 0); then "d" opens "Drei" and Escape closes it.
  for (Key k : {kTab, kDown, key('n'), key('d'), kEscape}) backend.push_key(k);
  // F2 is global: it works from the pull-down and from the bar.
  backend.push_key(key('e'));
  backend.push_key(keys::f(2));
  backend.push_key(kEscape);
  backend.push_key(keys::f(2));
  backend.push_key(kAltX);  // not global, but a hot key of the bar: its routine ends the bar with 1
  EXPECT_EQ(form_run(sys.menu_bar), 1);
  EXPECT_EQ(opened, "231");
  EXPECT_EQ(chosen, "2");
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(MenuBarRun, GlobalKeyWithAResultEndsTheRunningDialog) {
  build_bar();
  sys.menu_bar.items[4].routine = [] { return 7; };  // F2
  open("{^Eins}");
  bind_menu_entry(form, [] { return 1; });
  backend.push_key(keys::f(2));
  EXPECT_EQ(form_run(form), 7);
  // Alt-X is no global key: from a dialog it is an ordinary key that finds nothing.
  backend.push_key(keys::kAltX);
  backend.push_key(keys::kEscape);
  EXPECT_EQ(form_run(form), 0);
  EXPECT_EQ(backend.beeps().size(), 1u);
}

}  // namespace
}  // namespace forms_test
