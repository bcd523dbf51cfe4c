#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/text.h"

namespace {

TEST(Text, LiteralsBecomeCodePage437AtCompileTime) {
  EXPECT_EQ(std::string("ÄÖÜäöüß■"_cp), "\x8e\x99\x9a\x84\x94\x81\xe1\xfe");
  EXPECT_EQ(std::string("╔═╗│░▀▄»«▼"_cp), "\xc9\xcd\xbb\xb3\xb0\xdf\xdc\xaf\xae\x1f");
  EXPECT_EQ(std::string("↑↓→←"_cp), "\x18\x19\x1a\x1b");
  EXPECT_EQ(std::string("plain %s\n"_cp), "plain %s\n");
}

TEST(Text, EveryByteSurvivesTheTripThroughUtf8) {
  std::string all;
  for (int b = 0x80; b < 0x100; ++b) all += static_cast<char>(b);
  EXPECT_EQ(cp437::from_utf8(cp437::to_utf8(all)), all);
  EXPECT_EQ(cp437::to_utf8("\x84\xfe"), "ä■");
  EXPECT_EQ(cp437::to_utf8("a\r\n\b"), "a\r\n\b");  // control bytes stay control bytes
  EXPECT_EQ(cp437::glyphs_to_utf8("\x01\x1a"), "☺→");
  EXPECT_EQ(cp437::from_utf8("€"), "?");
}

TEST(Text, FormattingAndFolding) {
  // Widths count bytes, which are characters in code page 437.
  EXPECT_EQ(text::sformat("%-6s|%3i|%08lx", "M\x84rz", 7, 0xABCDEFul), "M\x84rz  |  7|00abcdef");
  EXPECT_EQ(text::sformat("%s", std::string(2000, 'x').c_str()).size(), 2000u);
  EXPECT_EQ(text::to_lower("C:\\FIDO\\\x8e"), "c:\\fido\\\x8e");  // only A-Z fold
  EXPECT_EQ(text::to_upper("nodelist.z45"), "NODELIST.Z45");
  EXPECT_TRUE(text::equal_nocase("TOSS", "toss"));
  EXPECT_FALSE(text::equal_nocase("TOSS", "tos"));
}

TEST(Text, ShownFormattingTurnsControlCharactersOfValuesIntoQuestionMarks) {
  // The format's own line ends, tabs and backspaces stay; those of the values never act.
  EXPECT_EQ(text::sformat_shown("TIC %-12s: %s\t\r\n", "a\nb\x1b[2J", "x\x7f\x01y"),
            "TIC a?b?[2J     : x??y\t\r\n");
  // Widths, precisions (also as *), numbers of every size and %% as printf gives them.
  EXPECT_EQ(text::sformat_shown("%*s|%-*.*s|%.3s|%5.1f|%li|%lu|%08lX|%c%c|%%|%zu|%lld", 4, "a", 5, 2, "b\nc", "abcdef",
                                2.25, -7L, 4294967295ul, 0xABCDEFul, 'k', '\n', std::size_t{9}, -1LL),
            "   a|b?   |abc|  2.2|-7|4294967295|00ABCDEF|k?|%|9|-1");
  // A precision reads no further than it allows: the value need not end with a NUL.
  const char unterminated[3] = {'a', '\r', 'b'};
  EXPECT_EQ(text::sformat_shown("[%.3s]", unterminated), "[a?b]");
  EXPECT_EQ(text::sformat_shown("%s", std::string(2000, '\n').c_str()), std::string(2000, '?'));
  EXPECT_EQ(text::shown("\x84\xfe ok\x1f"), "\x84\xfe ok?");  // code page 437 letters stay
}

}  // namespace
