// A terminal back end shows the screen grid and delivers keys and mouse events. The ncurses back
// end drives a real terminal; the headless one serves tests from a script.
#pragma once

#include "forms/keys.h"
#include "forms/screen.h"

namespace forms {

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the dirty cells of the screen and the cursor (position and visibility), then clears
  // the screen's dirty marks.
  virtual void present(Screen& screen) = 0;

  // Waits up to timeout_ms (negative: without limit) for the next event and stores it in ev.
  // False on timeout. Mouse presses and releases are both delivered.
  virtual bool poll(InputEvent& ev, int timeout_ms) = 0;

  // The speaker: a tone of hz for ms milliseconds (a terminal can only ring its bell).
  virtual void beep(int hz, int ms) = 0;

  // Waits ms milliseconds (the headless back end only records the time).
  virtual void delay(int ms) = 0;

  // Number of mouse buttons; 0 when there is no mouse.
  virtual int mouse_buttons() const = 0;

  // Hands the terminal to a child program and takes it back. resume() marks the whole screen
  // dirty and shows it again.
  virtual void suspend() = 0;
  virtual void resume(Screen& screen) = 0;
};

}  // namespace forms
