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

}  // namespace
