/*
 * Turns the text of the help file into one measured page. split_help_lines cuts the text into
 * lines, and find_help_page goes through them with a single index: first to the marker of the
 * wanted page, then over its body up to the next marker. The counts gathered up to the first pause
 * give the window size.
 */
#include "forms/help_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace forms {

namespace {

constexpr std::size_t kLineMax = 99;

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string without_line_end(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace

std::vector<std::string> split_help_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t stop = (end == std::string_view::npos) ? text.size() : end + 1;
    // Only the copy is limited; pos still moves to stop, so the tail of a long line never becomes
    // a line of its own.
    std::string line(text.substr(pos, std::min(stop - pos, kLineMax)));
    std::size_t semi = line.find(';');
    if (semi != std::string::npos) line.erase(semi);
    lines.push_back(std::move(line));
    pos = stop;
  }
  return lines;
}

// The measure includes the last character that show_help drops: "Hello\n" counts 6 and needs width
// 5. The height adds two rows to the lines shown.
int HelpPage::width() const { return std::clamp(greatest - 1, 1, 77); }
int HelpPage::height() const { return std::clamp(shown + 2, 1, 24); }

HelpPage find_help_page(const std::vector<std::string>& lines, int form_help, int item) {
  HelpPage page;
  std::size_t i = 0;
  // The increment still runs after a match, so i then points at the first line of the body.
  for (; i < lines.size() && !page.found; ++i) {
    const std::string& line = lines[i];
    if (starts_with(line, "@deftitle")) {
      std::string title = without_line_end(line.size() > 10 ? line.substr(10) : std::string());
      page.default_title = title.substr(0, 79);
    } else if (starts_with(line, "@default")) {
      page.found = true;
    } else if (starts_with(line, "@menu")) {
      int number = 0, entry = 0;
      // Both numbers must be present: "@menu 3,2" serves item 2 of form 3, "@menu 3,0" any of its
      // items.
      if (std::sscanf(line.c_str() + 5, "%i,%i", &number, &entry) == 2 && number == form_help &&
          (entry == 0 || entry == item))
        page.found = true;
    }
  }
  if (!page.found) return page;

  bool paused = false;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;  // nothing left once the comment is gone
    // A command may stand anywhere in the line, and text before it is dropped. An unknown word
    // after "@" leaves the line as plain text.
    std::size_t at = line.find('@');
    if (at != std::string::npos) {
      std::string_view word = std::string_view(line).substr(at + 1);
      if (starts_with(word, "menu") || starts_with(word, "default")) break;
      if (starts_with(word, "deftitle")) continue;
      if (starts_with(word, "title")) {
        std::string title = without_line_end(std::string(word.substr(5)));
        if (!title.empty() && title[0] == ' ') title.erase(0, 1);
        page.lines.push_back({HelpLine::kTitle, title, 0});
        continue;
      }
      if (starts_with(word, "pause")) {
        std::string rest(word.substr(5));
        std::string shown = without_line_end(rest);
        if (!shown.empty() && shown[0] == ' ') shown.erase(0, 1);
        // The measure keeps the blank and line end: " Go on\n" counts 7, giving width 6 for the
        // blank and "Go on" that show_help prints.
        page.lines.push_back({HelpLine::kPause, shown, static_cast<int>(rest.size())});
        if (!paused) {
          page.shown++;
          page.greatest = std::max(page.greatest, static_cast<int>(rest.size()));
        }
        paused = true;
        continue;
      }
    }
    page.lines.push_back({HelpLine::kText, line, static_cast<int>(line.size())});
    if (!paused) {
      page.shown++;
      page.greatest = std::max(page.greatest, static_cast<int>(line.size()));
    }
  }
  return page;
}

}  // namespace forms
