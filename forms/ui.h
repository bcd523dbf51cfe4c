// The context of the form library: the one screen of the program and the back end that shows it,
// with the key-and-mouse reader on top. The program owns one Ui; the form engine keeps its own
// state (menu bar, form depth, last key) in a struct that refers to it.
#pragma once

#include <deque>

#include "forms/keys.h"
#include "forms/screen.h"
#include "forms/term/backend.h"

namespace forms {

struct Ui {
  Screen screen;
  Backend* backend = nullptr;  // not owned; set before the first input call
  // The key the right button of a three-button mouse stands for: the key of the menu bar's help
  // entry, set by the form layer. While it is 0/0 that button gives Escape like the middle one.
  Key help_key{};
  // Events read from the back end but not yet taken (key_waiting looks ahead).
  std::deque<InputEvent> pending;
  // The button of the last press, for terminals whose release reports do not name the button.
  MouseButton last_press = MouseButton::kNone;
};

// Shows the changed cells now (every input call does this before it waits).
void flush(Ui& ui);

// Next key or mouse release, waiting up to timeout_ms (negative: without limit). Mouse presses
// are skipped. False on timeout.
bool next_event(Ui& ui, InputEvent& ev, int timeout_ms = -1);

// True when a key is waiting (without waiting for one). Mouse presses ahead of it are dropped.
bool key_waiting(Ui& ui);

// True and the release when the next waiting event is a mouse release (taken); false otherwise
// (nothing is taken).
bool mouse_released(Ui& ui, MouseEvent& out);

// Waits for a key or a mouse click and returns it as a key: a left click is Enter; the middle
// button, and the right button of a two-button mouse, are Escape; the right button of a
// three-button mouse is ui.help_key (Escape while none is set).
Key get_key(Ui& ui);

// The key a mouse release stands for, by the rule of get_key.
Key click_key(const Ui& ui, const MouseEvent& m);

// Number of mouse buttons (0: no mouse).
int mouse_buttons(const Ui& ui);

// The speaker: hz for ms milliseconds (the terminal bell).
void speaker(Ui& ui, int hz, int ms);

// Shows the screen, then waits ms milliseconds.
void delay(Ui& ui, int ms);

// Hands the terminal to a child program and takes it back, redrawing the whole screen.
void suspend(Ui& ui);
void resume(Ui& ui);

}  // namespace forms
