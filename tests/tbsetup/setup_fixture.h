// The setup program on the headless back end: a work directory of its own, keys from a script,
// and every screen the program showed while it waited for a key, to compare with golden rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "forms/menu_bar.h"
#include "forms/term/headless_backend.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "support/test_dir.h"
#include "tbsetup/menus.h"
#include "tbsetup/setup.h"

namespace tbsetup_test {

// Keeps the screen shown at every wait for a key.
class RecordingBackend : public forms::HeadlessBackend {
 public:
  bool poll(forms::InputEvent& ev, int timeout_ms) override {
    waits.push_back(text());
    return HeadlessBackend::poll(ev, timeout_ms);
  }
  std::vector<std::string> waits;  // UTF-8, 25 rows each ending in "\n"
};

inline std::string row_of(const std::string& screen, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = screen.find('\n', start) + 1;
  return screen.substr(start, screen.find('\n', start) - start);
}

// Columns col .. col + width - 1 of a UTF-8 row.
inline std::string cols_of(const std::string& row, int col, int width) {
  std::string bytes = cp437::from_utf8(row);
  return cp437::glyphs_to_utf8(bytes.substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(width)));
}

class SetupTest : public ::testing::Test {
 protected:
  SetupTest() {
    ui.backend = &backend;
    st.ctx.work_path = dir.dos();
    st.sys.help_file = text::to_lower(host_to_dos(TAMBRL_SOURCE_DIR "/docs/tbsetup.hlp"));
    st.runner = [this](const std::string& line) {
      commands.push_back(line);
      return 0;
    };
  }

  static std::string host_to_dos(std::string p) {
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }

  // The standard directories of the default configuration.
  void make_standard_dirs() {
    for (const char* sub : {"netmail", "inbound", "outbound", "badfiles", "passthru", "accounts"})
      testing_support::make_dirs(dir / sub);
  }

  // A dialog opened from a pull-down item at col,row: the configuration has its defaults.
  void dialog_setup(int col = 5, int row = 9) {
    core::config_defaults(st.ctx.config, st.ctx.work_path);
    tbsetup::take_snapshot(st);
    forms::menu_system_init(st.sys);
    forms::menu_bar_build(st.sys, tbsetup::kMenuBarText, tbsetup::kStatusText, "");
    st.sys.current_col = col;
    st.sys.current_row = row;
    st.sys.form_depth = 1;
  }

  void keys(std::initializer_list<forms::Key> ks) {
    for (forms::Key k : ks) backend.push_key(k);
  }
  void type(const std::string& ascii) { backend.push_text(ascii); }

  // Whether any screen shown while waiting held the text (UTF-8).
  bool seen(const std::string& utf8) const {
    for (const std::string& s : backend.waits)
      if (s.find(utf8) != std::string::npos) return true;
    return false;
  }
  // The last screen shown while waiting that held the text; empty when none.
  std::string screen_with(const std::string& utf8) const {
    for (auto it = backend.waits.rbegin(); it != backend.waits.rend(); ++it)
      if (it->find(utf8) != std::string::npos) return *it;
    return std::string();
  }

  testing_support::TempDir dir;
  RecordingBackend backend;
  forms::Ui ui;
  tbsetup::Setup st{ui};
  std::vector<std::string> commands;
};

inline forms::Key ch(char c) { return forms::Key{static_cast<uint8_t>(c), 0}; }

}  // namespace tbsetup_test
