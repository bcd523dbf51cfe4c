/*
 * Checks help text handling without a screen or a file on disk. Raw text is first split into
 * cleaned lines, those lines are then searched for the page of a form and item, and the page found
 * reports the size of its window. Each stage builds on the one before, so a change to which lines
 * keep their line end also shifts the measured widths.
 */
#include "forms/help_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using forms::find_help_page;
using forms::HelpLine;
using forms::split_help_lines;

std::vector<std::string> texts(const forms::HelpPage& p) {
  std::vector<std::string> out;
  for (const HelpLine& l : p.lines) out.push_back(l.text);
  return out;
}

TEST(HelpFile, LinesAreCutAt99CharactersAndLoseTheirComments) {
  std::string long_line(120, 'a');
  auto lines = split_help_lines("eins ; Kommentar\n; nur Kommentar\n\n" + long_line + "\nletzte");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "eins ");
  // A line holding only a comment becomes an empty string, while a blank line keeps its line end.
  // That difference lets a page drop the first and still show the second.
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "\n");
  // The 21 characters past the limit vanish together with the line end; they do not start a line
  // of their own, or the count above would be 6.
  EXPECT_EQ(lines[3], std::string(99, 'a'));
  EXPECT_EQ(lines[4], "letzte");
}

TEST(HelpFile, PageSearch) {
  const std::string file =
      "@deftitle Hilfe\n"
      "@menu 100,3\nDrei\n"
      "@menu 100,0\nAlle von 100\n"
      "@menu 0x65,0\nHex 101\n"
      "@deftitle Spaet\n"
      "@default\nVorgabe\n"
      "@menu 200,0\nNie erreicht\n";
  struct Case {
    int help, item;
    const char* text;
    const char* title;
  };
  // Item 0 in the file stands for any item, so 100,1 falls through to the second page. Help 200
  // has its own page, but @default comes earlier and ends the search. The title is the last
  // @deftitle read before the page found.
  const Case cases[] = {
      {100, 3, "Drei\n", "Hilfe"},     {100, 1, "Alle von 100\n", "Hilfe"},
      {101, 2, "Hex 101\n", "Hilfe"},  {200, 1, "Vorgabe\n", "Spaet"},
      {7, 0, "Vorgabe\n", "Spaet"},
  };
  auto lines = split_help_lines(file);
  for (const Case& c : cases) {
    auto page = find_help_page(lines, c.help, c.item);
    ASSERT_TRUE(page.found) << c.help << "/" << c.item;
    EXPECT_EQ(texts(page), std::vector<std::string>{c.text}) << c.help << "/" << c.item;
    EXPECT_EQ(page.default_title, c.title) << c.help << "/" << c.item;
  }
}

TEST(HelpFile, DefaultBeforeTheMenuPagesWinsAndNoPageFindsNothing) {
  auto page = find_help_page(split_help_lines("@default\nAllgemein\n@menu 100,3\nSpeziell\n"), 100, 3);
  ASSERT_TRUE(page.found);
  EXPECT_EQ(texts(page), std::vector<std::string>{"Allgemein\n"});
  EXPECT_FALSE(find_help_page(split_help_lines("@menu 100,3\nSpeziell\n"), 100, 2).found);
}

TEST(HelpFile, MeasureStopsAtTheFirstPause) {
  auto page = find_help_page(split_help_lines("@menu 5,0\n"
                                              "  @title Seite\n"
                                              "kurz\n"
                                              "; weg\n"
                                              "\n"
                                              "@pause weiter mit Taste\n"
                                              "eine viel laengere Zeile nach der Pause\n"
                                              "@menu 6,0\nfremd\n"),
                             5, 1);
  ASSERT_TRUE(page.found);
  // Title, "kurz", blank line, pause and the line after it; "; weg" leaves no entry, and the next
  // @menu ends the page.
  ASSERT_EQ(page.lines.size(), 5u);
  EXPECT_EQ(page.lines[0].kind, HelpLine::kTitle);
  EXPECT_EQ(page.lines[0].text, "Seite");
  EXPECT_EQ(page.lines[3].kind, HelpLine::kPause);
  EXPECT_EQ(page.lines[3].text, "weiter mit Taste");
  // "kurz\n", "\n" and the pause line; the pause counts " weiter mit Taste\n" (18).
  EXPECT_EQ(page.shown, 3);
  EXPECT_EQ(page.greatest, 18);
  EXPECT_EQ(page.width(), 17);
  EXPECT_EQ(page.height(), 5);
}

TEST(HelpFile, WindowSizeLimits) {
  std::string many = "@default\n";
  for (int i = 0; i < 30; ++i) many += "Zeile\n";
  many += std::string(95, 'w') + "\n";
  auto page = find_help_page(split_help_lines(many), 1, 1);
  // Unlimited, the window would need 31 + 2 = 33 rows and 96 - 1 = 95 columns.
  EXPECT_EQ(page.shown, 31);
  EXPECT_EQ(page.height(), 24);
  EXPECT_EQ(page.width(), 77);
}

}  // namespace
