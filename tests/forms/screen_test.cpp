#include "forms/screen.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace forms {
namespace {

TEST(Screen, PutCharAdvancesWrapsAndDropsOffScreen) {
  Screen s;
  s.set_attr(0x1E);
  s.set_cursor(79, 1);
  s.put_string("abc");
  EXPECT_EQ(s.cell(79, 1), (Cell{'a', 0x1E}));
  EXPECT_EQ(s.cell(80, 1), (Cell{'b', 0x1E}));
  EXPECT_EQ(s.cell(1, 2), (Cell{'c', 0x1E}));
  EXPECT_EQ(s.cursor_col(), 2);
  EXPECT_EQ(s.cursor_row(), 2);

  // The last cell, then off the screen: nothing is written beyond it, nothing wraps to row 1.
  Screen t;
  t.set_cursor(80, 25);
  t.put_string("xy");
  EXPECT_EQ(t.cell(80, 25).ch, 'x');
  EXPECT_EQ(t.cell(1, 1).ch, ' ');
  EXPECT_EQ(t.cursor_row(), 26);
  t.set_cursor(0, 5);
  t.put_char('z');
  EXPECT_EQ(t.row_text(5).find('z'), std::string::npos);
  EXPECT_EQ(t.cell(1, 5).ch, ' ');
}

TEST(Screen, ColoursKeepTheOtherHalfAndBlink) {
  Screen s;
  EXPECT_EQ(s.attr(), 7);
  s.set_attr(0x9C);  // blink, background 1, light red
  s.set_text_color(14);
  EXPECT_EQ(s.attr(), 0x9E);
  s.set_background(3);
  EXPECT_EQ(s.attr(), 0xBE);
  s.set_background(15);  // only 0-7 counts
  EXPECT_EQ(s.attr(), 0xFE);
}

TEST(Screen, ClearUsesTheCurrentAttributeAndHomesTheCursor) {
  Screen s;
  s.set_cursor(10, 10);
  s.put_string("text");
  s.set_attr(0x17);
  s.clear();
  EXPECT_EQ(s.cursor_col(), 1);
  EXPECT_EQ(s.cursor_row(), 1);
  for (int r : {1, 10, 25})
    for (int c : {1, 10, 80}) EXPECT_EQ(s.cell(c, r), (Cell{' ', 0x17}));
}

TEST(Screen, ShadeKeepsBlinkAndLowForegroundAndTurnsBlackBlue) {
  struct Case {
    uint8_t before, after;
  } cases[] = {
      {0x07, 0x17},  // grey on black: the black background turns blue
      {0x00, 0x10},  // black on black
      {0x0F, 0x17},  // white on black: intensity cleared, background blue
      {0x70, 0x00},  // black on grey (a dialog): dark
      {0x7F, 0x07},  // white on grey
      {0x4E, 0x06},  // yellow on red
      {0x9F, 0x87},  // blinking white on blue keeps the blink
  };
  for (const Case& c : cases) {
    Screen s;
    s.set_cell(5, 5, Cell{'#', c.before});
    s.shade(5, 5, 1, 1);
    EXPECT_EQ(s.cell(5, 5), (Cell{'#', c.after})) << "attribute " << int(c.before);
  }
}

TEST(Screen, RectanglesRoundTripAndClipAtTheEdge) {
  Screen s;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      s.set_cell(c, r,
                 Cell{static_cast<uint8_t>('A' + (c + r) % 26), static_cast<uint8_t>(c % 128)});
  Screen before = s;

  // A rectangle hanging over the bottom-right corner: off-screen cells read as blanks in 7.
  std::vector<Cell> saved = s.read_rect(78, 24, 5, 3);
  ASSERT_EQ(saved.size(), 15u);
  EXPECT_EQ(saved[0], s.cell(78, 24));
  EXPECT_EQ(saved[3], (Cell{' ', 7}));
  EXPECT_EQ(saved[14], (Cell{' ', 7}));

  std::vector<Cell> corner = s.read_rect(70, 20, 11, 6);
  s.fill(70, 20, 20, 10, Cell{'.', 0x4F});
  EXPECT_EQ(s.cell(80, 25), (Cell{'.', 0x4F}));
  s.write_rect(78, 24, 5, 3, saved);  // only the visible 3 x 2 cells come back
  EXPECT_EQ(s.cell(80, 25), before.cell(80, 25));
  EXPECT_EQ(s.cell(78, 24), before.cell(78, 24));
  EXPECT_EQ(s.cell(77, 24), (Cell{'.', 0x4F}));
  s.write_rect(70, 20, 11, 6, corner);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row_text(r), before.row_text(r)) << "row " << r;
  for (int c = 70; c <= 80; ++c) EXPECT_EQ(s.cell(c, 22), before.cell(c, 22));

  // The highlight: XOR 127 twice gives the cells back.
  s.xor_attr(1, 1, 10, 1, 127);
  EXPECT_EQ(s.cell(3, 1).attr, before.cell(3, 1).attr ^ 127);
  s.xor_attr(1, 1, 10, 1, 127);
  EXPECT_EQ(s.cell(3, 1), before.cell(3, 1));
}

TEST(Screen, OnlyRealChangesAreDirty) {
  Screen s;
  EXPECT_EQ(s.dirty_count(), 80 * 25);  // a new screen has never been shown
  s.clear_dirty();
  EXPECT_FALSE(s.any_dirty());

  s.set_cell(3, 3, Cell{' ', 7});  // the same value
  s.fill(1, 1, 80, 25, Cell{' ', 7});
  EXPECT_FALSE(s.any_dirty());

  s.set_cell(3, 3, Cell{'x', 7});
  s.set_cell(3, 3, Cell{'y', 7});
  s.set_cell(4, 3, Cell{' ', 0x17});
  EXPECT_EQ(s.dirty_count(), 2);
  EXPECT_TRUE(s.dirty(3, 3));
  EXPECT_TRUE(s.dirty(4, 3));
  EXPECT_FALSE(s.dirty(5, 3));

  s.clear_dirty();
  s.mark_all_dirty();
  EXPECT_TRUE(s.dirty(80, 25));
}

TEST(Screen, RowsReadBackAsGlyphs) {
  Screen s;
  s.write_text(1, 1, "╔═ Grüße ═╗"_cp, 0x1F);
  s.write_text(78, 2, "abcdef", 7);  // cut at the edge
  EXPECT_EQ(s.row_utf8(1).substr(0, std::string("╔═ Grüße ═╗").size()), "╔═ Grüße ═╗");
  EXPECT_EQ(s.row_text(2, 78, 3), "abc");
  EXPECT_EQ(s.cell(1, 3).ch, ' ');
}

}  // namespace
}  // namespace forms
