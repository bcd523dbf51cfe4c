/*
 * Reads the whole help file, picks the page for the help number and item that form_run keeps in
 * sys, and shows it in a window near that item. The page is measured before the window opens,
 * because its size decides the position. Lines are then printed in order, with a wait for a key at
 * each pause and at the end.
 */
#include "forms/help.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "forms/help_file.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace forms {

namespace {

// Reads the help file; false with errno when it cannot be opened.
bool read_help_file(const std::string& dos_name, std::string& text, int& error) {
  std::string host_name;
  if (!host::resolve_path(dos_name, host_name)) {
    error = ENODEV;
    return false;
  }
  std::FILE* fp = std::fopen(host_name.c_str(), "rb");
  if (!fp) {
    error = errno;
    return false;
  }
  std::string raw;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) raw.append(buf, n);
  std::fclose(fp);
  text = host::from_dos_text(raw);
  return true;
}

}  // namespace

void show_help(MenuSystem& sys) {
  Screen& s = sys.screen();
  std::string text;
  int error = 0;
  if (!read_help_file(sys.help_file, text, error)) {
    TextWindow box;
    window_init(box);
    message_box(s, box, 10, kFrameDouble, "Can't read %s! Error No %i: %s", sys.help_file.c_str(), error,
                std::strerror(error));
    get_key(sys.ui);
    window_close(s, box);
    return;
  }
  HelpPage page = find_help_page(split_help_lines(text), sys.help_number, sys.current_item);
  if (!page.found || page.shown == 0) return;

  const int width = page.width(), height = page.height();
  // The upper limit keeps the frame on the screen: with width 40 and current column 50 the window
  // starts at 38, and its right frame is in column 79.
  int col = std::max(1, std::min(sys.current_col + 2, 78 - width));
  int row = std::max(1, std::min(sys.current_row + 2, 25 - height));
  TextWindow w;
  window_init(w);
  window_open(s, w, col, row, width, height, kWindowNoWrap, kFrameDoubleTop);
  if (!page.default_title.empty()) window_title(s, w, " %s ", page.default_title.c_str());

  bool first = true;
  for (const HelpLine& line : page.lines) {
    if (line.kind == HelpLine::kTitle) {
      window_title(s, w, " %s ", line.text.c_str());
    } else if (line.kind == HelpLine::kPause) {
      window_printf(s, w, "\n %s", line.text.c_str());
      first = false;
      if (get_key(sys.ui) == keys::kEscape) {
        window_close(s, w);
        return;
      }
    } else {
      if (!first) window_putc(s, w, '\n');
      first = false;
      // The last character, normally the line end, is dropped because breaks are printed before
      // lines. Text lines are never empty here, as find_help_page skips empty ones, so size() - 1
      // cannot wrap.
      window_puts(s, w, std::string_view(line.text).substr(0, line.text.size() - 1));
    }
  }
  // An extended key arrives here as one pair, so the second read DOS needed for its scan code
  // has nothing left to wait for.
  get_key(sys.ui);
  window_close(s, w);
}

}  // namespace forms
