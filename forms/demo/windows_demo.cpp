// Mode "windows": a desktop, a framed window with a title and umlauts, the last key shown as its
// PC pair, "m" opens a message box, Escape or Alt-X ends.
#include "forms/demo/demo.h"
#include "forms/window.h"
#include "platform/text.h"

namespace forms::demo {

namespace {

int run_windows_demo(Ui& ui) {
  Screen& s = ui.screen;
  s.fill(1, 1, kScreenCols, 1, Cell{' ', make_attr(kBlack, kLightGray)});
  s.write_text(2, 1, "Demo  m Nachricht  ESC Ende"_cp, make_attr(kBlack, kLightGray));
  s.fill(1, 2, kScreenCols, kScreenRows - 1,
         Cell{static_cast<uint8_t>("░"_cp[0]), make_attr(kBlue, kLightGray)});

  TextWindow w;
  window_init(w);
  window_open(s, w, 10, 4, 44, 8, kWindowNoWrap, kFrameDouble);
  window_title(s, w, " %s ", "Grüße"_cp);
  window_printf(s, w, "Grüße aus Köln, äöü ÄÖÜ ß\n"_cp);
  window_printf(s, w, "Drücke eine Taste."_cp);

  int count = 0;
  while (true) {
    Key k = get_key(ui);
    if (k == keys::kEscape || k == keys::kAltX) break;
    if (k == Key{'m', 0}) {
      TextWindow box;
      window_init(box);
      message_box(s, box, 14, kFrameSingle, "Übung macht den Meister, weiter mit einer Taste"_cp);
      get_key(ui);
      window_close(s, box);
      continue;
    }
    ++count;
    window_set_cursor(w, 1, 4);
    window_printf(s, w, "Taste %u/%u, Tasten: %d   ", k.ascii, k.scan, count);
  }
  window_close(s, w);
  return 0;
}

Mode windows_mode("windows", run_windows_demo);

}  // namespace

}  // namespace forms::demo
