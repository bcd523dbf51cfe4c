// The console writer: the system's code page 437 screen text goes to the Linux terminal as UTF-8.
// Control bytes stay control bytes. All output goes through the stdio streams and is flushed at
// the end of each call, so it keeps its order with printf-family output of the same program.
#pragma once

#include <string_view>

namespace console {

// Writes to standard output, always. When standard output is not a terminal (a log captured by
// cron, a pipe), the in-place steering is made readable: "\r\n" and a lone "\r" become "\n",
// backspaces are dropped. A "\r" ending one call and a "\n" starting the next give one line end.
void out(std::string_view cp437);

// The same for the error output, judged by whether the error output is a terminal.
void err(std::string_view cp437);

// In-place progress display (copy percentage, spinner, counting dots): written to standard output
// only when it is a terminal, dropped otherwise.
void progress(std::string_view cp437);

// While a full-screen program owns the terminal, out, err and progress write nothing: its messages
// go to its own windows, and a percentage written in between would stay painted on its screen.
void set_screen_owned(bool owned);

bool stdout_is_terminal();
bool stdin_is_terminal();

// Tests: -1 detects whether standard output is a terminal (the default), 0 and 1 force the answer.
void set_stdout_terminal_for_testing(int flag);
// Asks again whether stdout and stderr are terminals (after a test has put other files there).
void redetect_terminals();

// Waits up to timeout_ms milliseconds (negative: without limit) for a key on a terminal standard
// input, with echo and line editing switched off meanwhile. Returns the key's byte (Enter gives
// 13, as on the PC keyboard); an escape sequence (cursor and function keys) is read as a whole
// and gives 0x1B; a UTF-8 character gives its code page 437 byte ('?' when it has none). -1 on
// timeout or when standard input is not a terminal.
int read_key(int timeout_ms);

// Flushes standard output and the error output.
void flush();

}  // namespace console
