// The demonstration program of the form library (forms_demo), run by the terminal tests: each
// mode draws something through the real ncurses back end and reacts to keys. A mode lives in a
// file of its own in this folder and registers itself by name:
//
//   static forms::demo::Mode form_mode("form", run_form_demo);
//
// "forms_demo <mode>" runs it; without an argument the mode "windows" runs. The mode's result is
// the exit code.
#pragma once

#include "forms/ui.h"

namespace forms::demo {

using ModeFn = int (*)(Ui& ui);

struct Mode {
  Mode(const char* name, ModeFn fn);
};

}  // namespace forms::demo
