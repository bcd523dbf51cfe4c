/*
 * Turns back-end events into a queue of keys and mouse releases and sends the screen out around
 * them. The input calls look at the queue first; only when it is empty do they present the screen
 * and poll, so the user sees current output before input is read. Without a back end, get_key
 * answers Escape and the output calls do nothing.
 */
#include "forms/ui.h"

namespace forms {

namespace {

// Reads from the back end into the pending queue; presses of mouse buttons are dropped, since
// the library acts on releases only.
bool fetch(Ui& ui, int timeout_ms) {
  if (!ui.backend) return false;
  InputEvent ev;
  while (ui.backend->poll(ev, timeout_ms)) {
    if (ev.is_mouse() && !ev.mouse.released) {
      ui.last_press = ev.mouse.button;
      continue;
    }
    // A release may come without its button, as in X10 reports; left pressed, then kNone released,
    // becomes a left release.
    if (ev.is_mouse() && ev.mouse.button == MouseButton::kNone) ev.mouse.button = ui.last_press;
    ui.pending.push_back(ev);
    return true;
  }
  return false;
}

// Stops at the first key or release, so order is kept.
void drop_presses(Ui& ui) {
  while (!ui.pending.empty() && ui.pending.front().is_mouse() && !ui.pending.front().mouse.released)
    ui.pending.pop_front();
}

}  // namespace

void flush(Ui& ui) {
  if (ui.backend) ui.backend->present(ui.screen);
}

bool next_event(Ui& ui, InputEvent& ev, int timeout_ms) {
  drop_presses(ui);
  if (ui.pending.empty()) {
    flush(ui);
    if (!fetch(ui, timeout_ms)) return false;
  }
  ev = ui.pending.front();
  ui.pending.pop_front();
  return true;
}

bool key_waiting(Ui& ui) {
  drop_presses(ui);
  if (ui.pending.empty()) {
    flush(ui);
    fetch(ui, 0);
  }
  // Only peeks: the key stays queued, and a release in front gives false even with a key behind
  // it.
  return !ui.pending.empty() && ui.pending.front().is_key();
}

bool mouse_released(Ui& ui, MouseEvent& out) {
  drop_presses(ui);
  if (ui.pending.empty()) {
    flush(ui);
    fetch(ui, 0);
  }
  if (ui.pending.empty() || !ui.pending.front().is_mouse()) return false;
  out = ui.pending.front().mouse;
  ui.pending.pop_front();
  return true;
}

Key click_key(const Ui& ui, const MouseEvent& m) {
  switch (m.button) {
    case MouseButton::kLeft:
      return keys::kEnter;
    case MouseButton::kRight:
      // NcursesBackend reports 3 buttons while mouse reporting is on, otherwise 0.
      if (mouse_buttons(ui) >= 3 && !ui.help_key.none()) return ui.help_key;
      return keys::kEscape;
    default:
      return keys::kEscape;
  }
}

Key get_key(Ui& ui) {
  InputEvent ev;
  if (!ui.backend) return keys::kEscape;
  while (true) {
    if (!next_event(ui, ev, -1)) continue;
    if (ev.is_key()) return ev.key;
    if (ev.is_mouse() && ev.mouse.button != MouseButton::kNone) return click_key(ui, ev.mouse);
  }
}

int mouse_buttons(const Ui& ui) { return ui.backend ? ui.backend->mouse_buttons() : 0; }

void speaker(Ui& ui, int hz, int ms) {
  if (!ui.backend) return;
  flush(ui);
  ui.backend->beep(hz, ms);
}

void delay(Ui& ui, int ms) {
  if (!ui.backend) return;
  // Presented first, so the pause shows the latest drawing.
  flush(ui);
  ui.backend->delay(ms);
}

void suspend(Ui& ui) {
  if (!ui.backend) return;
  flush(ui);
  ui.backend->suspend();
}

void resume(Ui& ui) {
  if (ui.backend) ui.backend->resume(ui.screen);
}

}  // namespace forms
