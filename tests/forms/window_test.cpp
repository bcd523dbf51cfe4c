#include "forms/window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/text.h"

namespace forms {
namespace {

// UTF-8 glyphs of a part of a screen row.
std::string glyphs(const Screen& s, int row, int col, int width) {
  return cp437::glyphs_to_utf8(s.row_text(row, col, width));
}

// The inside of a window line as code page 437 text.
std::string inside(const Screen& s, const TextWindow& w, int line) {
  return s.row_text(w.row + line, w.col + 1, w.width);
}

TEST(Window, InitGivesTheDefaults) {
  TextWindow w;
  w.text_color = 3;
  w.col = 40;
  window_init(w);
  EXPECT_EQ(w.text_color, 15);
  EXPECT_EQ(w.background, 1);
  EXPECT_EQ(w.frame_color, 14);
  EXPECT_EQ(w.cursor_color, 15);
  EXPECT_EQ(w.field_color, 3);
  EXPECT_EQ(w.field_background, 1);
  EXPECT_EQ(w.col, 1);
  EXPECT_FALSE(w.is_open);

  window_colors(w, 0, -1, -1);
  EXPECT_EQ(w.text_color, 0);
  EXPECT_EQ(w.background, 1);
  EXPECT_EQ(w.frame_color, 14);
  window_colors(w, 0, 7, 15);
  EXPECT_EQ(w.background, 7);
  EXPECT_EQ(w.frame_color, 15);
}

TEST(Window, PositionIsClampedOntoTheScreen) {
  struct Case {
    int col, row, width, height;
    int want_col, want_row;
  } cases[] = {
      {30, 5, 60, 10, 19, 5},    // column + width - 1 = 89 > 80: 79 - width
      {5, 20, 20, 10, 5, 14},    // row + height - 1 = 29 > 25: 24 - height
      {21, 16, 60, 10, 21, 16},  // exactly at the limits: kept (the frame then leaves the screen)
      {-4, -1, 10, 5, 0, 0},    {75, 24, 10, 4, 69, 20},
  };
  for (const Case& c : cases) {
    Screen s;
    TextWindow w;
    window_init(w);
    EXPECT_EQ(window_open(s, w, c.col, c.row, c.width, c.height, 0, 0), 0);
    EXPECT_EQ(w.col, c.want_col) << c.col << "," << c.row;
    EXPECT_EQ(w.row, c.want_row) << c.col << "," << c.row;
  }
}

TEST(Window, WideWindowAtTheRightEdgeHasNoShadowColumn) {
  Screen s;  // blanks, grey on black
  TextWindow w;
  window_init(w);
  window_open(s, w, 30, 5, 60, 10, 0, 0);
  ASSERT_EQ(w.col, 19);
  // Frame from column 19 to 80.
  EXPECT_EQ(glyphs(s, 5, 19, 1), "╔");
  EXPECT_EQ(glyphs(s, 5, 80, 1), "╗");
  EXPECT_EQ(glyphs(s, 14, 80, 1), "╝");
  EXPECT_EQ(s.cell(80, 5).attr, make_attr(14, 1));
  // The shadow row: row 15 from column 20 to the screen's edge; column 19 untouched.
  EXPECT_EQ(s.cell(19, 15).attr, 0x07);
  for (int c : {20, 50, 80}) EXPECT_EQ(s.cell(c, 15).attr, 0x17) << c;
  // The saved area stops at the screen edge: 62 columns by 11 rows.
  EXPECT_EQ(w.saved_width, 62);
  EXPECT_EQ(w.saved_height, 11);
}

TEST(Window, ShadowOverBlackTurnsBlueAndOverAGreyDialogDark) {
  Screen s;
  // A grey dialog (black on light grey) on the left part of the screen.
  s.fill(1, 1, 20, 25, Cell{'x', make_attr(kBlack, kLightGray)});
  TextWindow w;
  window_init(w);
  window_open(s, w, 5, 3, 10, 6, 0, 1);
  // Right shadow column 5 + 10 + 2 = 17, rows 4 to 8; bottom shadow row 9, columns 6 to 17.
  EXPECT_EQ(s.cell(17, 4), (Cell{'x', 0x00}));
  EXPECT_EQ(s.cell(17, 8), (Cell{'x', 0x00}));
  EXPECT_EQ(s.cell(6, 9), (Cell{'x', 0x00}));
  EXPECT_EQ(s.cell(17, 3).attr, 0x70);  // the row of the top frame has no shadow
  EXPECT_EQ(s.cell(5, 9).attr, 0x70);   // nor the first column below
  EXPECT_EQ(s.cell(18, 4).attr, 0x70);

  TextWindow v;
  window_init(v);
  window_open(s, v, 40, 3, 10, 6, 0, 1);
  EXPECT_EQ(s.cell(52, 5), (Cell{' ', 0x17}));
  EXPECT_EQ(s.cell(45, 9), (Cell{' ', 0x17}));
}

TEST(Window, FrameStyles) {
  struct Case {
    int style;
    const char* top;
    const char* middle;
    const char* bottom;
  } cases[] = {
      {0, "╔═══╗", "║   ║", "╚═══╝"}, {1, "┌───┐", "│   │", "└───┘"},
      {2, "╓───╖", "║   ║", "╙───╜"}, {3, "╒═══╕", "│   │", "╘═══╛"},
      {4, "╔═══╗", "║   ║", "╚═══╝"}, {9, "╔═══╗", "║   ║", "╚═══╝"},
  };
  for (const Case& c : cases) {
    Screen s;
    TextWindow w;
    window_init(w);
    window_open(s, w, 10, 10, 3, 3, 0, c.style);
    EXPECT_EQ(glyphs(s, 10, 10, 5), c.top) << "style " << c.style;
    EXPECT_EQ(glyphs(s, 11, 10, 5), c.middle) << "style " << c.style;
    EXPECT_EQ(glyphs(s, 12, 10, 5), c.bottom) << "style " << c.style;
    EXPECT_EQ(s.cell(10, 10).attr, make_attr(14, 1));
    EXPECT_EQ(s.cell(11, 11).attr, make_attr(15, 1));
  }
}

TEST(Window, TitleIsCentredAndCut) {
  Screen s;
  TextWindow w;
  window_init(w);
  window_open(s, w, 10, 2, 20, 5, 0, 0);
  window_title(s, w, " %s ", "Test");  // length 6: column 10 + 1 + 7
  EXPECT_EQ(glyphs(s, 2, 10, 22), "╔═══════ Test ═══════╗");
  EXPECT_EQ(s.cell(18, 2).attr, make_attr(14, 1));

  window_title(s, w, " %s ", "Gruppe");  // a new title redraws the whole line
  EXPECT_EQ(glyphs(s, 2, 10, 22), "╔══════ Gruppe ══════╗");

  window_title(s, w, " %s ", "Ein viel zu langer Titel");
  EXPECT_EQ(glyphs(s, 2, 10, 22), "╔ Ein viel zu langer ╗");
}

struct OutputCase {
  const char* name;
  int flags;
  const char* text;
  std::vector<std::string> lines;  // the inside lines afterwards
};

TEST(Window, OutputWrapsCutsScrollsAndSteers) {
  const OutputCase cases[] = {
      {"wrap", 0, "abcdefg", {"abcde", "fg   ", "     "}},
      {"exact width then newline", 0, "abcde\nx", {"abcde", "x    ", "     "}},
      {"cut drops the rest", kWindowNoWrap, "abcdefg\nxy", {"abcde", "     ", "     "}},
      {"scroll", 0, "1\n2\n3\n4", {"2    ", "3    ", "4    "}},
      {"scroll by wrap", 0, "aaaaabbbbbcccccdd", {"bbbbb", "ccccc", "dd   "}},
      {"no scroll blanks", kWindowNoScroll, "1\n2\nlong\n4", {"1    ", "2    ", "4    "}},
      {"carriage return", 0, "abc\rX", {"Xbc  ", "     ", "     "}},
      {"backspace", 0, "abc\b\bX", {"aXc  ", "     ", "     "}},
      {"backspace to the line above", 0, "ab\n\bZ", {"ab  Z", "     ", "     "}},
      {"backspace at the top-left", 0, "\bQ", {"Q    ", "     ", "     "}},
  };
  for (const OutputCase& c : cases) {
    Screen s;
    TextWindow w;
    window_init(w);
    window_open(s, w, 10, 5, 5, 5, c.flags, 0);
    window_printf(s, w, "%s", c.text);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(inside(s, w, i + 1), c.lines[i]) << c.name << " line " << i + 1;
    // The frame below the inside is never written over.
    EXPECT_EQ(glyphs(s, 9, 10, 7), "╚═════╝") << c.name;
  }
}

TEST(Window, OutputFollowsTheCursorAndTheWindowColours) {
  Screen s;
  TextWindow w;
  window_init(w);
  window_colors(w, 0, 7);
  window_open(s, w, 1, 1, 30, 6, kWindowNoWrap, 1);
  window_set_cursor(w, 4, 2);
  window_printf(s, w, "%05d|%-4s|", 42, "ab");
  EXPECT_EQ(s.row_text(3, 5, 11), "00042|ab  |");
  EXPECT_EQ(s.cell(5, 3).attr, make_attr(0, 7));
  // A cut line does not end later calls: each call starts afresh.
  window_set_cursor(w, 28, 3);
  window_printf(s, w, "12345");
  window_set_cursor(w, 1, 4);
  EXPECT_TRUE(window_putc(s, w, 'k'));
  EXPECT_EQ(s.row_text(4, 29, 3), "123");
  EXPECT_EQ(s.cell(32, 4).ch, 0xB3);  // "│" still there
  EXPECT_EQ(s.cell(2, 5).ch, 'k');
}

TEST(Window, CloseRestoresTheCoveredAreaExactly) {
  Screen s;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      s.set_cell(c, r,
                 Cell{static_cast<uint8_t>('a' + (c * 7 + r) % 26),
                      static_cast<uint8_t>((c + r * 3) & 0xFF)});
  Screen before = s;

  // Nested windows, one at the bottom-right corner whose shadow leaves the screen.
  TextWindow a, b;
  window_init(a);
  window_init(b);
  window_open(s, a, 10, 5, 30, 12, 0, 0);
  window_printf(s, a, "Hallo");
  window_open(s, b, 60, 19, 20, 6, 0, 2);  // its right frame and shadow are off the screen
  EXPECT_NE(s.row_text(24), before.row_text(24));
  EXPECT_NE(s.cell(70, 25).attr, before.cell(70, 25).attr);
  window_close(s, b);
  window_close(s, a);
  window_close(s, a);  // a second close does nothing
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.cell(c, r), before.cell(c, r)) << c << "," << r;
}

TEST(Window, MessageBoxBreaksLongTextAtTheLastBlank) {
  // 100 characters, the blank at position 70.
  std::string text = std::string(69, 'a') + " " + std::string(30, 'b');
  ASSERT_EQ(text.size(), 100u);
  Screen s;
  TextWindow w;
  window_init(w);
  EXPECT_EQ(message_box(s, w, 12, 0, "%s", text.c_str()), 0);
  EXPECT_EQ(w.width, 70);
  EXPECT_EQ(w.col, 40 - 35);
  EXPECT_EQ(w.row, 12);
  EXPECT_EQ(w.height, 4);  // (100 + 2) / 78 + 3
  EXPECT_EQ(inside(s, w, 1), std::string(69, 'a') + " ");
  EXPECT_EQ(inside(s, w, 2), std::string(30, 'b') + std::string(40, ' '));
  EXPECT_EQ(glyphs(s, 12, 5, 1), "╔");
  EXPECT_EQ(glyphs(s, 15, 76, 1), "╝");
}

TEST(Window, MessageBoxSizes) {
  struct Case {
    std::string text;
    int width, col, height;
  } cases[] = {
      {"Hallo", 6, 37, 3},
      {std::string(75, 'x'), 76, 2, 3},
      {std::string(76, 'x'), 77, 2, 4},  // 76 characters are not broken
      {std::string(77, 'x'), 76, 2, 4},  // no blank: 76, wraps
      {std::string(80, 'y') + " " + std::string(20, 'z'), 76, 2, 4},  // blank after 76: none found
      {std::string(200, 'q'), 76, 2, 5},
  };
  for (const Case& c : cases) {
    Screen s;
    TextWindow w;
    window_init(w);
    message_box(s, w, 10, 1, "%s", c.text.c_str());
    EXPECT_EQ(w.width, c.width) << c.text.size();
    EXPECT_EQ(w.col, c.col) << c.text.size();
    EXPECT_EQ(w.height, c.height) << c.text.size();
    EXPECT_EQ(w.wrap, 1);
  }
  // A text without blank wraps at the window width.
  Screen s;
  TextWindow w;
  window_init(w);
  message_box(s, w, 10, 0, "%s", (std::string(76, 'x') + "END").c_str());
  EXPECT_EQ(inside(s, w, 2).substr(0, 3), "END");
}

TEST(Window, MessageBoxKeepsCodePage437Text) {
  Screen s;
  TextWindow w;
  window_init(w);
  message_box(s, w, 12, 0, "Bist Du sicher, daß Du %s \"%s\" löschen willst (j/N)?"_cp, "area",
              "TEST");
  EXPECT_EQ(cp437::glyphs_to_utf8(inside(s, w, 1)),
            "Bist Du sicher, daß Du area \"TEST\" löschen willst (j/N)? ");
}

}  // namespace
}  // namespace forms
