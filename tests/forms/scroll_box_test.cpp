// Scroll boxes: keys with and without wrap, editing callbacks, paged lists, clicks; drop-down
// fields and the delete confirmation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/scroll_box.h"
#include "form_fixture.h"
#include "platform/text.h"

namespace forms_test {
namespace {

using namespace forms;

// Binds a list of ints to a box and records what the box asks for: the callbacks append to log,
// the fill routine to fills. Numbered values start at 1 but indexes at 0, so "edit 1:2" means
// index 1 holding value 2.
class ScrollBox : public FormFixture {
 protected:
  // A box of 14 rows over the records (inside from column 3, row 4: header row 4, rows 5 to
  // 18, closing line on row 19).
  int open_box(uint16_t flags, bool paged = false) {
    // The %14s asks for 14 list rows; the header text is 13 wide, which gives the box columns 3 to
    // 15.
    open("{%14sNr  Name     }", 2, 3, 30, 18);
    base = records.data();
    FillRoutine fill;
    if (paged) {
      fill = [this](void* list, int first, int rows) {
        // Copies the window starting at first into page; rows beyond the last record stay 0. page
        // already holds 14 elements, so assigning 14 again keeps its storage and base stays valid,
        // which the pointer check below confirms.
        fills.push_back(first);
        page.assign(static_cast<std::size_t>(rows), 0);
        for (int r = 0; r < rows && first + r < static_cast<int>(records.size()); ++r)
          page[static_cast<std::size_t>(r)] = records[static_cast<std::size_t>(first + r)];
        EXPECT_EQ(list, page.data());
        return 0;
      };
      page.assign(14, 0);
      base = page.data();
    }
    // The box gets the address of base, not its value, so that a callback can move the list while
    // the box is bound.
    return bind_scroll_box(
        form, &base, static_cast<int>(records.size()), sizeof(int), flags,
        [](const void* e) { return e ? text::sformat("%3i Record", *static_cast<const int*>(e)) : std::string("..."); },
        [this](void* e, int i) {
          log += text::sformat("edit %i:%i ", i, e ? *static_cast<int*>(e) : -1);
          // The test picks the result: 0 keeps the box open, 1 ends it.
          return edit_result;
        },
        [this](void*, int i) {
          log += text::sformat("ins %i ", i);
          records.insert(records.begin() + i, 100 + i);
          // Inserting may reallocate the vector and leave base pointing at freed memory. Erasing
          // does not reallocate, so the delete callback can leave base alone.
          base = records.data();
          return 0;
        },
        [this](void*, int i) {
          log += text::sformat("del %i ", i);
          records.erase(records.begin() + i);
          return 0;
        },
        fill);
  }
  std::string row_text(int r) const { return at(3, 4 + r, 10); }  // r: 1-based list row
  const ScrollList& box() const { return form.items[0].box; }

  std::vector<int> records;
  std::vector<int> page;
  void* base = nullptr;
  std::vector<int> fills;
  std::string log;
  int edit_result = 0;
};

std::vector<int> numbered(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

TEST_F(ScrollBox, DrawsRowsFillerAndPosition) {
  records = numbered(3);
  ASSERT_EQ(open_box(kScrollShowPosition), 0);
  EXPECT_EQ(row_text(1), "  1 Record");
  EXPECT_EQ(row_text(3), "  3 Record");
  EXPECT_EQ(row_text(4), "...       ");
  EXPECT_EQ(attr(3, 5), make_attr(kBlue, kCyan));
  // "%5u/%5u" centred on the closing line: the header is 13 wide, so from column 3 + 6 - 6.
  EXPECT_EQ(at(3, 19, 13), "    1/    3--");
  EXPECT_EQ(attr(3, 19), make_attr(kYellow, kGreen));
}

TEST_F(ScrollBox, KeysWithAndWithoutWrap) {
  struct Case {
    const char* name;
    uint16_t flags;
    std::vector<Key> keys;
    int first, current;
    std::size_t beeps;
  };
  using namespace keys;
  // With 20 records and 14 rows the highest first is 20 - 14 = 6, with current 19 on the bottom
  // row. Fourteen Downs from the top reach index 14, one beyond the 0 to 13 in view, so first
  // becomes 1. Without wrap, a key that would run past either end stops there and beeps once.
  const Case cases[] = {
      {"Down moves the row", 0, {kDown, kDown, kTab}, 0, 3, 0},
      {"Down past the last row scrolls", 0, {kEnd, kHome, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown,
                                             kDown, kDown, kDown, kDown, kDown, kDown}, 1, 14, 0},
      {"End shows the last record at the bottom", 0, {kEnd}, 6, 19, 0},
      {"End then Down wraps to the top", 0, {kEnd, kDown}, 0, 0, 0},
      {"End then Down without wrap", kScrollNoWrap, {kEnd, kDown}, 6, 19, 1},
      {"Up at the top wraps to the end", 0, {kUp}, 6, 19, 0},
      {"Up at the top without wrap", kScrollNoWrap, {kShiftTab}, 0, 0, 1},
      {"PgDn puts the current record at the bottom", 0, {kPgDn}, 0, 13, 0},
      {"PgDn past the end wraps to the top", 0, {kPgDn, kPgDn}, 0, 0, 0},
      {"PgDn past the end without wrap", kScrollNoWrap, {kPgDn, kPgDn}, 6, 19, 1},
      {"PgUp puts the current record at the top", 0, {kEnd, kPgUp}, 6, 6, 0},
      {"Home", 0, {kEnd, kHome}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    form_close(form);
    // A fresh backend drops the beeps of the case before, so the count below belongs to this case
    // alone.
    backend = HeadlessBackend();
    records = numbered(20);
    open_box(c.flags);
    for (Key k : c.keys) backend.push_key(k);
    backend.push_key(kEscape);
    EXPECT_EQ(form_run(form), -1) << c.name;
    EXPECT_EQ(box().first, c.first) << c.name;
    EXPECT_EQ(box().current, c.current) << c.name;
    EXPECT_EQ(backend.beeps().size(), c.beeps) << c.name;
    EXPECT_EQ(row_text(1), text::sformat("%3i Record", box().first + 1)) << c.name;
  }
}

TEST_F(ScrollBox, TheCurrentRowIsHighlighted) {
  records = numbered(20);
  open_box(0);
  backend.push_key(keys::kEnd);
  backend.push_key(keys::kEscape);
  form_run(form);
  // Shown while Escape was awaited: the last record on the last row, inverted.
  EXPECT_EQ(shown(3, 18, 10), " 20 Record");
  EXPECT_EQ(backend.cell(3, 18).attr, make_attr(kBlue, kCyan) ^ 127);
  EXPECT_EQ(backend.cell(3, 17).attr, make_attr(kBlue, kCyan));
  EXPECT_EQ(attr(3, 18), make_attr(kBlue, kCyan));  // removed when the box ends
}

TEST_F(ScrollBox, EndsWithLeftRightAndEditResults) {
  records = numbered(5);
  open_box(0);
  backend.push_key(keys::kLeft);
  EXPECT_EQ(form_run(form), -2);
  backend.push_key(keys::kRight);
  EXPECT_EQ(form_run(form), -3);
  backend.push_key(keys::kDown);
  backend.push_key(keys::kEnter);  // edit keeps the box open
  edit_result = 0;
  backend.push_key(keys::kEscape);
  EXPECT_EQ(form_run(form), -1);
  EXPECT_EQ(log, "edit 1:2 ");
  // With 1 the edit itself ends the box: no Escape is queued, yet starved_reads stays 0. Each run
  // starts at the top again, so this edit gets index 0 although the previous run ended on 1.
  edit_result = 1;
  backend.push_key(keys::kEnter);
  EXPECT_EQ(form_run(form), -1);
  EXPECT_EQ(log, "edit 1:2 edit 0:1 ");
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(ScrollBox, DeleteTheOnlyRecordThenEnterInsertsFirst) {
  records = numbered(1);
  open_box(kScrollShowPosition);
  // Del leaves an empty list, so Enter has nothing to edit: it inserts at 0 first and then edits
  // the new record, whose value is 100 + 0.
  backend.push_key(keys::kDel);
  backend.push_key(keys::kEnter);
  backend.push_key(keys::kEscape);
  form_run(form);
  EXPECT_EQ(log, "del 0 ins 0 edit 0:100 ");
  EXPECT_EQ(box().count, 1);
  EXPECT_EQ(box().current, 0);
  EXPECT_EQ(row_text(1), "100 Record");
  EXPECT_EQ(at(3, 19, 11), "    1/    1");
}

TEST_F(ScrollBox, DeleteTheLastRecordMovesToTheNewLast) {
  records = numbered(20);
  open_box(kScrollShowPosition);
  // End selects index 19. The deletes take out 19 and 18 and leave 17 current, Up goes to 16, and
  // the insert there puts 116 ahead of the old 17, making 19 records. The view starts at 18 - 14 =
  // 4, so list row 13 shows index 4 + 12 = 16.
  for (Key k : {keys::kEnd, keys::kDel, keys::kDel, keys::kUp, keys::kIns, keys::kEscape}) backend.push_key(k);
  form_run(form);
  EXPECT_EQ(log, "del 19 del 18 ins 16 ");
  EXPECT_EQ(box().count, 19);
  EXPECT_EQ(box().current, 16);
  EXPECT_EQ(box().first, 4);
  EXPECT_EQ(row_text(14), " 17 Record");
  EXPECT_EQ(row_text(13), "116 Record");
  EXPECT_EQ(at(3, 19, 11), "   17/   19");
}

TEST_F(ScrollBox, PagedListsAreFilledForEveryNewFirstRecord) {
  records = numbered(20);
  open_box(0, true);
  EXPECT_EQ(fills, std::vector<int>{0});
  // End fills from 6, where index 19 is page row 19 - 6 = 13 and holds 20; Down then wraps to the
  // top and fills from 0 again.
  backend.push_key(keys::kEnd);
  backend.push_key(keys::kEnter);
  backend.push_key(keys::kDown);
  backend.push_key(keys::kEscape);
  form_run(form);
  EXPECT_EQ(fills.front(), 0);
  EXPECT_EQ(fills[1], 6);
  EXPECT_EQ(fills.back(), 0);
  EXPECT_EQ(log, "edit 19:20 ");  // the entry was found by its row in the page
  EXPECT_EQ(row_text(1), "  1 Record");
}

TEST_F(ScrollBox, ClicksAreKeys) {
  records = numbered(20);
  open_box(0);
  // A click moves one record, however far off it lands. From index 0 on row 5, two clicks on row 8
  // lead to index 2 on row 7, and the click on row 5 goes back to index 1 on row 6, which makes
  // the click on row 6 an Enter.
  backend.push_click(5, 8);   // below the current row: Down
  backend.push_click(5, 8);   // again
  backend.push_click(5, 5);   // above: Up
  backend.push_click(5, 6);   // on the current row: Enter
  backend.push_click(28, 6);  // outside the columns of the box: Escape
  EXPECT_EQ(form_run(form), -1);
  EXPECT_EQ(log, "edit 1:2 ");
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(ScrollBox, BindingNeedsAHeader) {
  open("{Name:}");
  void* none = nullptr;
  backend.push_key(keys::kEnter);
  EXPECT_EQ(bind_scroll_box(form, &none, 0, 1, 0, FormatRoutine(), RecordRoutine(), RecordRoutine(),
                            RecordRoutine(), FillRoutine()),
            -1);
  EXPECT_EQ(sys.error, kErrorWrongKind);
  form_close(form);
  open("{%3sListe}");
  // A fill routine that returns -1 makes the bind itself fail, reported as kErrorNoMemory.
  EXPECT_EQ(bind_scroll_box(form, &none, 0, 1, 0, FormatRoutine(), RecordRoutine(), RecordRoutine(),
                            RecordRoutine(), [](void*, int, int) { return -1; }),
            -1);
  EXPECT_EQ(sys.error, kErrorNoMemory);
}

class DropDown : public FormFixture {};

TEST_F(DropDown, PickListStoresTheChosenRecord) {
  struct Group {
    uint16_t number;
    char name[10];
  };
  std::vector<Group> groups = {{3, "Erste"}, {7, "Zweite"}, {9, "Dritte"}};
  void* base = groups.data();
  // A global key of the menu bar works inside the pick list: here it takes a picture.
  std::vector<std::string> picture;
  menu_bar_build(sys, "{~F9 Bild}", "", "");
  bind_menu_entry(sys.menu_bar, [&] {
    // The pick list spans rows 6 to 13, so these are its inside rows: header, four list rows and
    // closing line, 20 columns of each.
    for (int r = 7; r <= 12; ++r) picture.push_back(at(21, r, 20));
    return 0;
  });
  uint16_t chosen = 3;
  open("{Gruppe:}", 2, 3, 60, 10);  // value from column 11, row 4
  PickList pick;
  pick.help = 206;
  pick.col = 20, pick.row = 6, pick.width = 30, pick.height = 8;
  pick.markup = "{%4s    Wähle Gruppe          }"_cp;
  pick.list = &base;
  pick.count = 3;
  pick.record_size = sizeof(Group);
  pick.format = [](const void* e) {
    return e ? text::sformat("%-20.20s", static_cast<const Group*>(e)->name) : std::string(20, '.');
  };
  // Stores the number alone, because the target is a uint16_t. Without this routine a whole Group
  // would be copied over it and past its end.
  pick.take = [](void* var, const void* e, int) { *static_cast<uint16_t*>(var) = static_cast<const Group*>(e)->number; };
  auto draw = [&groups](const void* v) {
    for (const Group& g : groups)
      if (g.number == *static_cast<const uint16_t*>(v)) return std::string(g.name);
    return std::string("?");
  };
  ASSERT_EQ(bind_drop_down(form, &chosen, draw, 12, pick), 0);
  EXPECT_EQ(at(11, 4, 13), "Erste       ▼");
  EXPECT_EQ(attr(11, 4), form.window.field_attr());

  // Enter opens the list on its first record, two Downs reach "Dritte", F9 takes the picture while
  // the list is open, the second Enter stores 9 and closes it, and Escape then ends the form.
  backend.push_key(keys::kEnter);
  backend.push_key(keys::kDown);
  backend.push_key(keys::kDown);
  backend.push_key(keys::f(9));
  backend.push_key(keys::kEnter);
  backend.push_key(keys::kEscape);
  EXPECT_EQ(form_run(form), 0);
  EXPECT_EQ(picture, (std::vector<std::string>{"    Wähle Gruppe    ", "Erste               ",
                                               "Zweite              ", "Dritte              ",
                                               "....................", "--------------------"}));
  EXPECT_EQ(chosen, 9);
  EXPECT_EQ(at(11, 4, 13), "Dritte      ▼");
  EXPECT_EQ(at(21, 7, 5), "     ");  // closed again: the form's blank inside

  // Escape in the pick list keeps the value; without a take routine the record is copied.
  Group g{};
  PickList copy = pick;
  // Copying fits here because the target is itself a Group of record_size bytes. The list opens on
  // its first record again, so one Down before the last Enter picks index 1, "Zweite".
  copy.take = TakeRoutine();
  form_close(form);
  open("{Gruppe:}", 2, 3, 60, 10);
  bind_drop_down(form, &g, [](const void* v) { return std::string(static_cast<const Group*>(v)->name); }, 12, copy);
  backend.push_key(keys::kEnter);
  backend.push_key(keys::kEscape);
  backend.push_key(keys::kEnter);
  backend.push_key(keys::kDown);
  backend.push_key(keys::kEnter);
  backend.push_key(keys::kEscape);
  form_run(form);
  EXPECT_EQ(g.number, 7);
  EXPECT_STREQ(g.name, "Zweite");
  EXPECT_EQ(backend.starved_reads(), 0);
}

class DeleteConfirmation : public FormFixture {};

TEST_F(DeleteConfirmation, OnlyJMeansYes) {
  struct Case {
    Key key;
    bool yes;
  };
  const Case cases[] = {{key('j'), true}, {key('J'), true}, {key('n'), false}, {key('y'), false},
                        {keys::kEnter, false}, {keys::kEscape, false}};
  for (const Case& c : cases) {
    backend.push_key(c.key);
    EXPECT_EQ(confirm_delete(sys, "area", "DOSUTIL"), c.yes) << int(c.key.ascii);
  }
  // Shown while the key was awaited: a message box on row 12 (inside on row 13).
  const std::string msg = "Bist Du sicher, daß Du area \"DOSUTIL\" löschen willst (j/N)?";
  // backend keeps the picture last presented, so the question can still be read there after the
  // box has closed; ui.screen, checked at the end, no longer holds it.
  EXPECT_NE(backend.row_utf8(13).find(msg), std::string::npos) << backend.row_utf8(13);
  // 59 characters: 60 columns wide, centred at column 40 - 60 / 2 = 10, double frame.
  EXPECT_EQ(shown(10, 12, 2), "╔═");
  EXPECT_EQ(shown(9, 12, 1), " ");
  EXPECT_EQ(ui.screen.row_utf8(13).find("Bist"), std::string::npos);
}

}  // namespace
}  // namespace forms_test
