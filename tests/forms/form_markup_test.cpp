// Layouts built from markup texts, and the bindings that draw values into them.
#include <gtest/gtest.h>

#include <cstring>

#include "form_fixture.h"
#include "platform/text.h"

namespace forms_test {
namespace {

using namespace forms;

class FormMarkup : public FormFixture {};

TEST_F(FormMarkup, ChoiceGroupIsOneItemPerAlternativeAndShowsTheBoundValue) {
  open("Level: {%xNORMAL%xVOLL%xDEBUG}!");  // inside starts at column 11, row 6
  ASSERT_EQ(form.item_count(), 3);
  for (const FormItem& it : form.items) {
    EXPECT_EQ(it.kind, kChoice);
    EXPECT_EQ(it.width, 6);
    EXPECT_EQ(it.col, 18);
    EXPECT_EQ(it.row, 6);
  }
  EXPECT_EQ(at(11, 6, 15), "Level: NORMAL! ");

  uint16_t level = 2;
  EXPECT_EQ(bind_choice(form, &level, {0, 1, 2}), 0);
  EXPECT_EQ(form.bound, 3);
  EXPECT_EQ(at(11, 6, 15), "Level: DEBUG ! ");
  EXPECT_EQ(attr(23, 6), form.window.field_attr());  // the padding is part of the field

  backend.push_key(keys::kEnter);  // next alternative, wrapping to the first
  backend.push_key(keys::kSpace);
  backend.push_key(keys::kEscape);
  EXPECT_EQ(form_run(form), 0);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(at(18, 6, 6), "VOLL  ");
}

TEST_F(FormMarkup, ChoiceTextsWithAnXAreDrawnInFull) {
  open("{%xTambrelux%xAllfix%xFileScan}");
  uint16_t robot = 2;
  bind_choice(form, &robot, {0, 2, 1});
  EXPECT_EQ(at(11, 6, 9), "Allfix   ");
}

TEST_F(FormMarkup, ButtonsWithMarkersAndShadow) {
  open("\n    {%k  ^JA  }  {%k  ^NEIN  }", 25, 8, 30, 7);  // inside from column 26, row 9
  ASSERT_EQ(form.item_count(), 2);
  const FormItem& ja = form.items[0];
  EXPECT_EQ(ja.kind, kButton);
  EXPECT_EQ(ja.col, 30);
  EXPECT_EQ(ja.row, 10);
  EXPECT_EQ(ja.width, 8);
  EXPECT_EQ(ja.key_char, 'J');
  EXPECT_EQ(form.items[1].col, 41);
  EXPECT_EQ(form.items[1].width, 10);
  EXPECT_EQ(at(26, 10, 26), "    »  JA  «▄  »  NEIN  «▄");
  EXPECT_EQ(at(26, 11, 26), "     ▀▀▀▀▀▀▀▀   ▀▀▀▀▀▀▀▀▀▀");
  EXPECT_EQ(attr(30, 10), make_attr(kBlack, kGreen));
  EXPECT_EQ(attr(33, 10), make_attr(kRed, kGreen));    // the hot letter
  EXPECT_EQ(attr(31, 11), make_attr(kBlack, kLightGray));  // shadow on the window background
  EXPECT_EQ(attr(38, 10), make_attr(kBlack, kLightGray));
  EXPECT_EQ(attr(39, 10), make_attr(kBlack, kLightGray));  // text after it in window colours

  EXPECT_EQ(bind_button(form, Routine(), 'J'), 0);
  EXPECT_EQ(bind_button(form, Routine(), 'N'), 1);
  backend.push_key(key('n'));
  EXPECT_EQ(form_run(form), 'N');
  EXPECT_EQ(backend.delayed_ms(), 50);
  // Shown during its 50 ms: NEIN pressed one column right and one row down over its shadow,
  // highlighted (XOR 15) but for its markers.
  EXPECT_EQ(shown(41, 10, 11), "           ");
  EXPECT_EQ(shown(42, 11, 10), "»  NEIN  «");
  EXPECT_EQ(backend.cell(42, 11).attr, make_attr(kBlack, kGreen));
  EXPECT_EQ(backend.cell(43, 11).attr, make_attr(kBlack, kGreen) ^ 15);
  EXPECT_EQ(backend.cell(45, 11).attr, make_attr(kRed, kGreen) ^ 15);
  EXPECT_EQ(backend.cell(51, 11).attr, make_attr(kBlack, kGreen));
  EXPECT_EQ(at(26, 10, 26), "    »  JA  «▄  »  NEIN  «▄");  // the pressed button is back
}

TEST_F(FormMarkup, ScrollBoxHeaderWithClosingLine) {
  const std::string header = "Lev Entf  Aufheb  Fehlermeldung               ";
  open("{%14s" + header + "}", 2, 3, 46, 18);  // inside from column 3, row 4
  ASSERT_EQ(form.item_count(), 1);
  const FormItem& box = form.items[0];
  EXPECT_EQ(box.kind, kScrollBox);
  EXPECT_EQ(box.box.rows, 14);
  EXPECT_EQ(box.width, static_cast<int>(header.size()));
  EXPECT_EQ(at(3, 4, static_cast<int>(header.size())), header);
  EXPECT_EQ(attr(3, 4), make_attr(kYellow, kGreen));
  EXPECT_EQ(at(3, 19, static_cast<int>(header.size())), std::string(header.size(), '-'));
  EXPECT_EQ(at(3, 20, 4), "────");  // the frame below is untouched
  EXPECT_EQ(at(3, 5, 4), "    ");
}

TEST_F(FormMarkup, ScrollBoxRowsStopAtTheScreenHeight) {
  // More digits than a number holds: the box has as many rows as the screen, and its closing
  // line stays off the window like any row beyond it.
  for (const char* digits : {"99999999999999999999", "2147483648", "26", "25"}) {
    open(std::string("{%") + digits + "sNr  Name}", 2, 3, 30, 18);
    ASSERT_EQ(form.item_count(), 1) << digits;
    EXPECT_EQ(form.items[0].kind, kScrollBox) << digits;
    EXPECT_EQ(form.items[0].box.rows, kScreenRows) << digits;
    EXPECT_EQ(at(3, 4, 8), "Nr  Name") << digits;
    form_close(form);
  }
}

TEST_F(FormMarkup, HotKeysNamedKeysAndPercentSigns) {
  open("{Sende Report   ^F10}\n{^F1x}\n{^F1 Hilfe}\n{100%% ^sicher}\n{^System}\n{50%}");
  ASSERT_EQ(form.item_count(), 6);
  struct Expect {
    const char* label;
    int width, key_char, key_scan;
  };
  const Expect expect[] = {
      {"Sende Report   F10", 18, 0, 68}, {"F1x", 3, 'F', 0},        {"F1 Hilfe", 8, 0, 59},
      {"100% sicher", 11, 'S', 0},       {"System", 6, 'S', 0},     {"50%", 3, 0, 0},
  };
  for (int i = 0; i < 6; ++i) {
    const FormItem& it = form.items[static_cast<std::size_t>(i)];
    EXPECT_EQ(at(it.col, it.row, it.width), expect[i].label) << "item " << i;
    EXPECT_EQ(it.width, expect[i].width) << "item " << i;
    EXPECT_EQ(it.key_char, expect[i].key_char) << "item " << i;
    EXPECT_EQ(it.key_scan, expect[i].key_scan) << "item " << i;
    EXPECT_EQ(it.kind, kPlainItem) << "item " << i;
  }
  EXPECT_EQ(attr(form.items[0].col + 15, form.items[0].row), make_attr(kRed, kLightGray));
  EXPECT_EQ(attr(form.items[0].col + 14, form.items[0].row), make_attr(kBlack, kLightGray));
}

TEST_F(FormMarkup, TextFieldMarkerAfterBindingAndAfterEditing) {
  struct Case {
    int length;
    const char* bound_marker;
    const char* edited_marker;
  };
  const Case cases[] = {{45, "+", "+"}, {39, "■", "+"}, {38, "■", "■"}, {0, "■", "■"}};
  for (const Case& c : cases) {
    open("{Name:}", 1, 1, 78, 5);  // label at column 2, value from column 8
    char name[80];
    std::memset(name, 0, sizeof name);
    for (int i = 0; i < c.length; ++i) name[i] = static_cast<char>('a' + i % 26);
    bind_text(form, name, 80, 40, nullptr, KeyFilter(), CheckRoutine());
    EXPECT_EQ(at(8 + 39, 2, 1), c.bound_marker) << "length " << c.length;
    EXPECT_EQ(at(8, 2, 39), std::string(name, static_cast<std::size_t>(std::min(c.length, 39))) +
                                std::string(static_cast<std::size_t>(39 - std::min(c.length, 39)), ' '))
        << "length " << c.length;
    backend.push_key(keys::kEnter);  // edit
    backend.push_key(keys::kEnter);  // and store unchanged
    backend.push_key(keys::kEscape);
    form_run(form);
    EXPECT_EQ(at(8 + 39, 2, 1), c.edited_marker) << "length " << c.length;
    EXPECT_EQ(static_cast<int>(std::strlen(name)), c.length);
    form_close(form);
  }
}

TEST_F(FormMarkup, NumberFieldsShowTheirValueWithoutMarker) {
  open("{Level:}\n{Size :}\n{Neg  :}");
  uint16_t level = 65535;
  uint32_t size = 4000000000u;
  int16_t neg = -32768;
  bind_unsigned(form, &level, 5, 5, CheckRoutine());
  bind_ulong(form, &size, 10, 10, CheckRoutine());
  bind_int(form, &neg, 6, 6, CheckRoutine());
  EXPECT_EQ(at(18, 6, 6), "65535 ");
  EXPECT_EQ(at(18, 7, 11), "4000000000 ");
  EXPECT_EQ(at(18, 8, 7), "-32768 ");
  EXPECT_EQ(form.items[0].max_length, 6);
  EXPECT_EQ(form.items[0].display_width, 6);
  EXPECT_EQ(form.items[0].allowed, "01234567890");
  EXPECT_EQ(form.items[2].allowed, "+-01234567890");
}

TEST_F(FormMarkup, BindingWithNoItemLeftShowsInternalError1) {
  open("{Name:}");
  char name[10] = "x";
  EXPECT_EQ(bind_text(form, name, 10, 10, nullptr, KeyFilter(), CheckRoutine()), 0);
  backend.push_key(keys::kEnter);
  EXPECT_EQ(bind_text(form, name, 10, 10, nullptr, KeyFilter(), CheckRoutine()), -1);
  EXPECT_EQ(sys.error, kErrorTooManyBindings);
  EXPECT_EQ(backend.script_left(), 0u);  // it waited for the key
  // The box as shown while it waited: row 10, column 10, 60 x 6, single frame.
  EXPECT_EQ(shown(10, 10, 3), "┌──");
  EXPECT_EQ(shown(11, 11, 46), " Internal p_menu system programming error no.1");
  EXPECT_EQ(shown(11, 12, 13), " in file form");
  EXPECT_EQ(at(10, 10, 3), "│  ");  // closed again: the form's frame is back
}

TEST_F(FormMarkup, BindingOnAnItemOfAnotherKindShowsInternalError2) {
  open("{Name:} {%k OK }");
  uint16_t flags = 0;
  EXPECT_EQ(bind_button(form, Routine(), 1), -1);
  EXPECT_EQ(sys.error, kErrorWrongKind);
  EXPECT_EQ(shown(11, 11, 46), " Internal p_menu system programming error no.2");
  EXPECT_EQ(bind_flags(form, &flags, kBoxMask, 1, {1}), -1);
  EXPECT_EQ(form.bound, 0);
}

}  // namespace
}  // namespace forms_test
