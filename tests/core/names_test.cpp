#include "core/names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace core {
namespace {

TEST(NamesFilenameChar, AllowedSet) {
  const std::string allowed = std::string("abcxyzABCXYZ0189") + "ÄÖÜäöüß_^$~!#%&-{}()@':\\."_cp;
  for (const char c : allowed) {
    EXPECT_TRUE(is_filename_char(static_cast<unsigned char>(c)))
        << int(static_cast<unsigned char>(c));
  }
  // The umlauts are the code page 437 bytes, not their Latin-1 or UTF-8 bytes.
  for (const int c : {0x8E, 0x99, 0x9A, 0x84, 0x94, 0x81, 0xE1}) {
    EXPECT_TRUE(is_filename_char(static_cast<unsigned char>(c))) << c;
  }
  // Also 0: NUL, the blank, pattern and path characters, and every other byte above 127 (the
  // Latin-1 codes of the umlauts included).
  for (const int c : {0x00, 0x20, 0x2A, 0x3F, 0x2F, 0x5B, 0x5D, 0x22, 0x3C, 0x3E, 0x7C, 0x2B,
                      0x2C, 0x3B, 0x3D, 0x09, 0x7F, 0x80, 0xC4, 0xD6, 0xDF, 0xE4, 0xFF}) {
    EXPECT_FALSE(is_filename_char(static_cast<unsigned char>(c))) << c;
  }
  int count = 0;
  for (int c = 0; c < 256; ++c) count += is_filename_char(static_cast<unsigned char>(c));
  EXPECT_EQ(count, 26 + 26 + 10 + 7 + 18);
}

TEST(NamesDosName, FromFreeText) {
  struct Case {
    std::string text;
    std::size_t buffer_size;
    std::string expected;
  };
  const Case cases[] = {
      {"Hans Meier", 13, "hansmeie.r"},
      {"P.Mueller-Ltd", 13, "p_muelle.r-l"},  // twelve characters, the rest is dropped
      {"P.Mueller-Ltd", 80, "p_muelle.r-l"},  // never more than twelve
      {"Meier", 13, "meier"},
      {"Abcdefgh", 13, "abcdefgh"},  // no "." without a ninth character
      {"  * **  ", 13, ""},          // only blanks and "*"
      {"", 13, ""},
      {"a?b/c*d", 13, "abcd"},
      {"Jörg Müller"_cp, 13, "j\x94rgm\x81ll.er"},  // umlauts kept, not folded
      {"ÄRGER"_cp, 13, "\x8Erger"},
      {"Hans Meier", 9, "hansmeie"},  // the buffer of the account names: eight characters
      {"Hans Meier", 11, "hansmeie.r"},
      {"Hans Meierhof", 12, "hansmeie.rh"},
      {"Hans Meier", 10, "hansmeie"},  // only the "." would fit: no trailing "."
      {"Hans Meier", 4, "han"},
      {"Hans Meier", 1, ""},
      {"Hans Meier", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_dos_name(c.text, c.buffer_size), c.expected)
        << "\"" << c.text << "\" size " << c.buffer_size;
  }
}

TEST(NamesWildcards, DetectsPatternCharacters) {
  for (const char* text : {"*", "a?", "[ab]", "a\\b", "FILE*.ZIP"})
    EXPECT_TRUE(has_wildcards(text)) << text;
  for (const char* text : {"", "FILE.ZIP", "A-B_C!^{}", "]"})
    EXPECT_FALSE(has_wildcards(text)) << text;
}

TEST(NamesText, LowerTrimReplace) {
  EXPECT_EQ(lower_copy("ABC xyz 09 \x8E\x99"), "abc xyz 09 \x8E\x99");  // only A to Z
  EXPECT_EQ(trim(" \t ab c \r\n"), "ab c");
  EXPECT_EQ(trim("  "), "");
  EXPECT_EQ(trim("x"), "x");
  EXPECT_EQ(replace_char("a.b.c", '.', '_'), "a_b_c");
  EXPECT_EQ(replace_char("abc", '.', '_'), "abc");
}

}  // namespace
}  // namespace core
