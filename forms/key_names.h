// Key names that a markup text may use after "^" or "~" instead of a hot letter ("^F3 ",
// "~F1 Help", "^ALT-X"): the name text with the ASCII code and scan code the PC keyboard
// delivers for that key (ASCII 0 for extended keys).
#pragma once

#include <cstdint>
#include <string_view>

namespace forms {

struct KeyName {
  const char* name;  // code page 437; single-digit function keys end in a blank ("F1 ")
  uint8_t ascii;
  uint8_t scan;
};

inline constexpr int kKeyNameCount = 89;
extern const KeyName kKeyNames[kKeyNameCount];

// The first row whose name is a prefix of text (exact, case-sensitive), or nullptr. "F1 Help"
// finds "F1 ", "F10" finds "F10", "F1x" finds nothing.
const KeyName* find_key_name(std::string_view text);

}  // namespace forms
