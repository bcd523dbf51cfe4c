// The help file of the menu system (tbsetup.hlp) as text: splitting it into lines the way the
// reader takes them, finding the page for a form and item, and measuring it. show_help (help.h)
// puts the result on the screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace forms {

// The lines of the file as they are read: at most 99 characters each, the line end ("\n")
// included when it fits; the rest of a longer line is skipped. Comments (from the first ";")
// are already cut off, so a comment line is left empty.
std::vector<std::string> split_help_lines(std::string_view text);

struct HelpLine {
  enum Kind { kText, kTitle, kPause };
  Kind kind = kText;
  std::string text;  // kText: the line as read (line end included); kTitle, kPause: its text
  int measure = 0;   // columns it counts for the window width (+1: the dropped last character)
};

struct HelpPage {
  bool found = false;
  std::string default_title;   // the last "@deftitle" before the page, empty when none
  std::vector<HelpLine> lines;  // every line of the page that shows or acts, in order
  int shown = 0;                // lines of the first screen: text and pause lines up to the first pause
  int greatest = 0;             // greatest measure among them
  int width() const;            // inside width of the window, 1 to 77
  int height() const;           // outer height of the window, 1 to 24
};

// The page for help number form_help and item (1-based; a page for item 0 serves any item):
// the first "@menu" line that matches, or the first "@default" line, whichever comes first.
HelpPage find_help_page(const std::vector<std::string>& lines, int form_help, int item);

}  // namespace forms
