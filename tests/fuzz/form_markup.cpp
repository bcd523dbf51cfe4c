// The form markup parser on any bytes, on the headless screen: the first four bytes place the
// window, the markup runs to the first NUL, and the bytes after it are typed into the form once
// every item is bound to a variable of its kind.
#include <cstring>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/menu_bar.h"
#include "forms/scroll_box.h"
#include "forms/term/headless_backend.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Variables {
  std::vector<std::vector<char>> texts;
  std::vector<uint16_t> flags;
  std::vector<char> records = std::vector<char>(8 * 4, 'r');
  void* list = nullptr;
};

// Binds the items in markup order; false when an item of a kind with no binding here is left.
bool bind_all(forms::Form& form, Variables& v) {
  v.texts.reserve(static_cast<std::size_t>(form.item_count()));
  v.flags.reserve(static_cast<std::size_t>(form.item_count()));
  v.list = v.records.data();
  while (form.bound < form.item_count()) {
    const forms::FormItem& item = form.items[static_cast<std::size_t>(form.bound)];
    int bound = -1;
    switch (item.kind) {
      case forms::kPlainItem:
        v.texts.emplace_back(21, '\0');
        bound = forms::bind_text(form, v.texts.back().data(), 21, 10, nullptr, nullptr, nullptr);
        break;
      case forms::kCheckBox:
        v.flags.push_back(0);
        bound = forms::bind_flags(form, &v.flags.back(), forms::kBoxBoolean, 1);
        break;
      case forms::kButton:
        bound = forms::bind_button(form, nullptr, 1);
        break;
      case forms::kChoice:
        v.flags.push_back(2);
        bound = forms::bind_choice(form, &v.flags.back(), {1, 2, 3, 4});
        break;
      case forms::kScrollBox:
        bound = forms::bind_scroll_box(
            form, &v.list, 8, 4, forms::kScrollShowPosition,
            [](const void* entry) {
              return entry ? std::string(static_cast<const char*>(entry), 4) : std::string();
            },
            nullptr, nullptr, nullptr, nullptr);
        break;
      default:
        return false;
    }
    if (bound < 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int col = 1 + data[0] % 40, row = 1 + data[1] % 12;
  const int width = 10 + data[2] % 60, height = 3 + data[3] % 18;
  const std::string_view rest = fuzz_support::as_text(data + 4, size - 4);
  const std::size_t nul = rest.find('\0');
  const std::string markup(rest.substr(0, nul));
  const std::string_view keys =
      nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  forms::HeadlessBackend backend;
  forms::Ui ui;
  ui.backend = &backend;
  forms::MenuSystem sys{ui};
  forms::menu_system_init(sys);
  forms::Form form;
  forms::form_init(sys, form);
  FUZZ_CHECK(forms::form_open(form, 100, col, row, width, height) == 0);
  FUZZ_CHECK(forms::form_build(form, markup) == 0);
  for (const forms::FormItem& item : form.items) {
    FUZZ_CHECK(item.width >= 0);
    if (item.kind == forms::kScrollBox) FUZZ_CHECK(item.box.rows >= 0);
  }

  Variables variables;
  if (bind_all(form, variables) && !keys.empty()) {
    // A few keys only: Escape (given when the script runs out) ends the form.
    backend.push_text(keys.substr(0, 24));
    sys.form_depth = 1;
    forms::form_run(form);
  }
  forms::form_close(form);
  return 0;
}
