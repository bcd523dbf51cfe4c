/*
 * Pins selected rows of kKeyNames to their index, spelling, character and scan code, then looks
 * names up through find_key_name, which returns a pointer to an entry or null. The first test
 * addresses rows by number, so inserting a row ahead of a checked one fails it even while lookups
 * still work.
 */
#include "forms/key_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

using forms::find_key_name;

TEST(KeyNames, TableRowsInOrder) {
  struct Row {
    int index;
    const char* name;
    int ascii, scan;
  };
  const Row rows[] = {
      {0, "F1 ", 0, 59},         {9, "F10", 0, 68},         {11, "F12", 0, 134},
      {14, "PAGE↑"_cp, 0, 73},   {18, "↑"_cp, 0, 72},       {22, "BS", 8, 0},
      {23, "ESC", 27, 0},        {24, "SHIFT-F1 ", 0, 84},  {35, "SHIFT-F12", 0, 136},
      {36, "CTRL-F1 ", 0, 94},   {53, "CTRL-PAGE↓"_cp, 0, 118}, {59, "CTRL-BS", 127, 0},
      {60, "CTRL-ENTER", 10, 0}, {61, "ALT-F1 ", 0, 104},   {72, "ALT-F12", 0, 140},
      {82, "ALT-→"_cp, 0, 157},  {83, "ALT-TAB", 0, 165},   {88, "ALT-Q", 0, 16},
  };
  for (const Row& r : rows) {
    const forms::KeyName& k = forms::kKeyNames[r.index];
    EXPECT_EQ(std::string(k.name), r.name) << "row " << r.index;
    EXPECT_EQ(k.ascii, r.ascii) << "row " << r.index;
    EXPECT_EQ(k.scan, r.scan) << "row " << r.index;
  }
}

TEST(KeyNames, PrefixMatchTakesTheBlankIntoAccount) {
  struct Case {
    std::string text;
    int scan;  // -1: no name
  };
  const Case cases[] = {
      {"F1 Help", 59},          {"F10", 68},     {"F1x", -1},         {"F1", -1},
      {"F3 ", 61},              {"ALT-X Setup verlassen", 45},        {"alt-x", -1},
      {"SHIFT-F10", 93},        {"CTRL-F1 ", 94}, {"CTRL-F1x", -1},   {std::string("PAGE↓"_cp) + "x", 81},
      {"System", -1},           {"", -1},
  };
  // The name must be a case-sensitive prefix of the text, trailing blank included: "F1 Help"
  // begins with "F1 " and gives 59, while "F1x" and a bare "F1" find nothing and "F10" reaches its
  // own row, 68.
  for (const Case& c : cases) {
    const forms::KeyName* k = find_key_name(c.text);
    if (c.scan < 0) {
      EXPECT_EQ(k, nullptr) << '"' << c.text << '"';
    } else {
      ASSERT_NE(k, nullptr) << '"' << c.text << '"';
      EXPECT_EQ(k->scan, c.scan) << '"' << c.text << '"';
    }
  }
  const forms::KeyName* esc = find_key_name("ESC");
  ASSERT_NE(esc, nullptr);
  EXPECT_EQ(esc->ascii, 27);
}

}  // namespace
