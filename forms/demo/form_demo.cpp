// Mode "form": a dialog with a text field, a check box and a button. After the dialog ends the
// values it left are shown until a key ends the program.
#include <cstdint>
#include <cstring>

#include "forms/demo/demo.h"
#include "forms/form.h"
#include "forms/menu_bar.h"
#include "forms/window.h"
#include "platform/text.h"

namespace forms::demo {

namespace {

int run_form_demo(Ui& ui) {
  MenuSystem sys{ui};
  menu_system_init(sys);
  Screen& s = ui.screen;
  s.fill(1, 1, kScreenCols, kScreenRows, Cell{static_cast<uint8_t>("░"_cp[0]), make_attr(kBlue, kLightGray)});

  char name[36] = "Alter Name";
  uint16_t flags = 0;
  Form form;
  form_init(sys, form);
  form_open(form, 100, 10, 5, 50, 7);
  window_title(s, form.window, " %s ", "Benutzer"_cp);
  form_build(form, " {^Name  :} \n {^Aktiv :%f}\n\n {%k  ^OK  }"_cp);
  bind_text(form, name, sizeof name, 30, nullptr, nullptr, nullptr);
  bind_flags(form, &flags, 0, 1, {0x0001});
  bind_button(form, nullptr, 1);
  sys.form_depth = 1;  // a dialog opened from a pull-down
  int result = form_run(form);
  form_close(form);

  TextWindow w;
  window_init(w);
  window_open(s, w, 10, 14, 50, 4, kWindowNoWrap, kFrameDouble);
  window_printf(s, w, "Ergebnis %d: Name=\"%s\" Aktiv=%d"_cp, result, name, flags & 1);
  get_key(ui);
  window_close(s, w);
  menu_system_close(sys);
  return 0;
}

Mode form_mode("form", run_form_demo);

}  // namespace

}  // namespace forms::demo
