// Decoding of terminal input bytes into PC keys and mouse events, as a pure function.
//
// Understood: printable ASCII and UTF-8 characters (turned into their code page 437 byte),
// control characters (Ctrl letters; 127 and 8 are Backspace, CR is Enter, LF is Ctrl-Enter),
// ESC + a character as Alt (letters, digits, Tab, Enter, Backspace, ESC), the xterm/VT cursor
// and function keys in CSI and SS3 form with modifiers ("ESC [ 1 ; 5 A" is Ctrl-Up, "ESC [ 15 ~"
// F5, "ESC O P" F1, "ESC [ Z" Shift-Tab), the Linux console's "ESC [ [ A" F1-F5, the modified
// keys of xterm's modifyOtherKeys ("ESC [ 27 ; 5 ; 13 ~") and CSI u ("ESC [ 13 ; 5 u"), and
// mouse reports in SGR form ("ESC [ < b ; x ; y M/m") and the older X10 form ("ESC [ M b x y").
// The mouse wheel gives Up and Down.
#pragma once

#include <cstddef>
#include <string_view>

#include "forms/keys.h"

namespace forms {

struct DecodeResult {
  enum class Status {
    kEvent,     // event holds a key or a mouse event; length bytes used
    kIgnored,   // length bytes form something without meaning here (mouse motion, unknown keys)
    kNeedMore,  // the bytes may be the start of a longer sequence: wait briefly for more
  };
  Status status = Status::kIgnored;
  std::size_t length = 0;
  InputEvent event;
};

// Decodes the first event of bytes (which must not be empty). With at_end set no more bytes will
// come soon, so a prefix is taken as what it is: a lone ESC is Escape, ESC + a letter is Alt.
DecodeResult decode_input(std::string_view bytes, bool at_end);

// How long a back end waits for the rest of a sequence before it decodes with at_end set.
inline constexpr int kEscapeDelayMs = 30;

}  // namespace forms
