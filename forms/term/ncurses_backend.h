// The back end on a real terminal, through ncursesw: changed cells are drawn with their code page
// 437 glyphs in the 16 colours, input bytes are decoded by decode_input (keys as PC pairs, SGR
// mouse reports), the speaker is the bell. The terminal is restored when the back end stops, at
// normal exit and on SIGINT, SIGTERM, SIGHUP and fatal signals (which then go on to the handler
// that was there before, or end the program).
#pragma once

#include <string>

#include "forms/term/backend.h"

namespace forms {

class NcursesBackend : public Backend {
 public:
  // in_fd/out_fd: the terminal (standard input and output by default). term_type: the terminal
  // type (nullptr: $TERM).
  NcursesBackend(int in_fd = 0, int out_fd = 1, const char* term_type = nullptr);
  ~NcursesBackend() override;
  NcursesBackend(const NcursesBackend&) = delete;
  NcursesBackend& operator=(const NcursesBackend&) = delete;

  // Takes over the terminal. False with a message in *error when it cannot (not a terminal,
  // unknown terminal type, another back end already running).
  bool start(std::string* error);
  // Gives the terminal back (also done by the destructor).
  void stop();
  bool running() const { return running_; }

  // Whether xterm mouse reporting is switched on while running (default on; set before start).
  void set_mouse(bool on) { mouse_wanted_ = on; }

  // --- Backend
  void present(Screen& screen) override;
  bool poll(InputEvent& ev, int timeout_ms) override;
  void beep(int hz, int ms) override;
  void delay(int ms) override;
  int mouse_buttons() const override { return mouse_on_ ? 3 : 0; }
  void suspend() override;
  void resume(Screen& screen) override;

 private:
  bool fill_input(int timeout_ms);
  void mouse_reporting(bool on);
  // The terminal's size, and ncurses told of it.
  void take_size();
  bool too_small() const;
  // Draws every cell anew on a cleared terminal (after a resize, on Ctrl-L).
  void repaint(Screen& screen);
  void show_too_small();
  // A resize noted by the signal handler: the size taken and the screen repainted. True when
  // there was one.
  bool check_resize(Screen* screen);

  int in_fd_;
  int out_fd_;
  std::string term_type_;
  bool running_ = false;
  bool suspended_ = false;
  bool mouse_wanted_ = true;
  bool mouse_on_ = false;
  bool many_colors_ = false;  // 16 colours and 128 pairs; else 8 colours + bold, 64 pairs
  void* screen_ = nullptr;    // the ncurses SCREEN
  void* in_file_ = nullptr;   // FILE* of in_fd
  void* out_file_ = nullptr;  // FILE* of out_fd
  std::string input_;         // bytes read, not yet decoded
  std::string clear_ = "\x1b[H\x1b[2J";  // clears the terminal and homes the cursor
  int rows_ = kScreenRows, cols_ = kScreenCols;
  bool gone_ = false;              // the terminal has gone away
  Screen* last_screen_ = nullptr;  // the screen last shown, repainted after a resize
};

}  // namespace forms
