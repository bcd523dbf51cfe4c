// A menu system on the headless back end: tests script keys, run real forms and read the grid.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "forms/form.h"
#include "forms/menu_bar.h"
#include "forms/term/headless_backend.h"
#include "platform/cp437.h"

namespace forms_test {

class FormFixture : public ::testing::Test {
 protected:
  FormFixture() {
    ui.backend = &backend;
    forms::menu_system_init(sys);
  }

  // Opens and builds a dialog; depth 2 as a dialog opened from a pull-down (form_run adds one).
  void open(const std::string& markup, int col = 10, int row = 5, int width = 40, int height = 10,
            int help = 100) {
    forms::form_init(sys, form);
    ASSERT_EQ(forms::form_open(form, help, col, row, width, height), 0);
    ASSERT_EQ(forms::form_build(form, markup), 0);
    sys.form_depth = 1;
  }

  // Part of a screen row as UTF-8 glyphs (the grid as it stands now).
  std::string at(int col, int row, int width) const {
    return cp437::glyphs_to_utf8(ui.screen.row_text(row, col, width));
  }
  // The same on the grid the back end last showed (the state while the program waited for a key).
  std::string shown(int col, int row, int width) const {
    std::string bytes;
    for (int c = col; c < col + width; ++c) bytes.push_back(static_cast<char>(backend.cell(c, row).ch));
    return cp437::glyphs_to_utf8(bytes);
  }
  uint8_t attr(int col, int row) const { return ui.screen.cell(col, row).attr; }

  forms::HeadlessBackend backend;
  forms::Ui ui;
  forms::MenuSystem sys{ui};
  forms::Form form;
};

inline forms::Key key(char c) { return forms::Key{static_cast<uint8_t>(c), 0}; }

}  // namespace forms_test
