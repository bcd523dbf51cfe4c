// Keys and mouse events as the form library sees them: a key is the pair a PC keyboard delivers
// through the BIOS, an ASCII code and a scan code. As get_key returns them, a key with an ASCII
// code has scan code 0 (Enter is 13/0, Tab 9/0), and an extended key has ASCII 0 and its scan
// code (F1 is 0/59). Compare ordinary keys by their ASCII code alone when in doubt.
#pragma once

#include <cstdint>

namespace forms {

struct Key {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  constexpr bool extended() const { return ascii == 0 && scan != 0; }
  constexpr bool none() const { return ascii == 0 && scan == 0; }
  friend constexpr bool operator==(const Key&, const Key&) = default;
};

namespace keys {

// Keys with an ASCII code.
inline constexpr Key kBackspace{8, 0};
inline constexpr Key kTab{9, 0};
inline constexpr Key kCtrlEnter{10, 0};
inline constexpr Key kEnter{13, 0};
inline constexpr Key kCtrlY{25, 0};
inline constexpr Key kEscape{27, 0};
inline constexpr Key kSpace{32, 0};
inline constexpr Key kCtrlBackspace{127, 0};
constexpr Key ctrl(char letter) {  // ctrl('Y') is 25/0
  return Key{static_cast<uint8_t>((letter | 0x20) - 'a' + 1), 0};
}

// Extended keys (ASCII 0).
inline constexpr Key kShiftTab{0, 15};
inline constexpr Key kCtrlSpace{0, 3};
inline constexpr Key kUp{0, 72};
inline constexpr Key kDown{0, 80};
inline constexpr Key kLeft{0, 75};
inline constexpr Key kRight{0, 77};
inline constexpr Key kPgUp{0, 73};
inline constexpr Key kPgDn{0, 81};
inline constexpr Key kHome{0, 71};
inline constexpr Key kEnd{0, 79};
inline constexpr Key kIns{0, 82};
inline constexpr Key kDel{0, 83};

inline constexpr Key kCtrlUp{0, 141};
inline constexpr Key kCtrlDown{0, 145};
inline constexpr Key kCtrlLeft{0, 115};
inline constexpr Key kCtrlRight{0, 116};
inline constexpr Key kCtrlPgUp{0, 132};
inline constexpr Key kCtrlPgDn{0, 118};
inline constexpr Key kCtrlHome{0, 119};
inline constexpr Key kCtrlEnd{0, 117};
inline constexpr Key kCtrlIns{0, 146};
inline constexpr Key kCtrlDel{0, 147};
inline constexpr Key kCtrlTab{0, 148};

inline constexpr Key kAltUp{0, 152};
inline constexpr Key kAltDown{0, 160};
inline constexpr Key kAltLeft{0, 155};
inline constexpr Key kAltRight{0, 157};
inline constexpr Key kAltPgUp{0, 153};
inline constexpr Key kAltPgDn{0, 161};
inline constexpr Key kAltHome{0, 151};
inline constexpr Key kAltEnd{0, 159};
inline constexpr Key kAltIns{0, 162};
inline constexpr Key kAltDel{0, 163};
inline constexpr Key kAltTab{0, 165};
inline constexpr Key kAltBackspace{0, 14};
inline constexpr Key kAltEscape{0, 1};
inline constexpr Key kAltEnter{0, 28};

// Function keys: n = 1..12; 0/0 for any other n.
constexpr Key f(int n) {
  if (n >= 1 && n <= 10) return Key{0, static_cast<uint8_t>(58 + n)};
  if (n == 11 || n == 12) return Key{0, static_cast<uint8_t>(122 + n)};
  return Key{};
}
constexpr Key shift_f(int n) {
  if (n >= 1 && n <= 10) return Key{0, static_cast<uint8_t>(83 + n)};
  if (n == 11 || n == 12) return Key{0, static_cast<uint8_t>(124 + n)};
  return Key{};
}
constexpr Key ctrl_f(int n) {
  if (n >= 1 && n <= 10) return Key{0, static_cast<uint8_t>(93 + n)};
  if (n == 11 || n == 12) return Key{0, static_cast<uint8_t>(126 + n)};
  return Key{};
}
constexpr Key alt_f(int n) {
  if (n >= 1 && n <= 10) return Key{0, static_cast<uint8_t>(103 + n)};
  if (n == 11 || n == 12) return Key{0, static_cast<uint8_t>(128 + n)};
  return Key{};
}
inline constexpr Key kF1 = f(1);
inline constexpr Key kF10 = f(10);

// Alt with a letter (either case) or a digit: the PC scan code of that key (Alt-X 0/45,
// Alt-S 0/31, Alt-Q 0/16, Alt-1 0/120 ... Alt-0 0/129); 0/0 for other characters.
Key alt(char c);
inline constexpr Key kAltX{0, 45};
inline constexpr Key kAltS{0, 31};
inline constexpr Key kAltQ{0, 16};

}  // namespace keys

enum class MouseButton : uint8_t { kNone = 0, kLeft = 1, kMiddle = 2, kRight = 3 };

// A mouse button pressed or released at a 1-based screen column and row.
struct MouseEvent {
  int col = 0;
  int row = 0;
  MouseButton button = MouseButton::kNone;
  bool released = false;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// One event from a back end: a key or a mouse button.
struct InputEvent {
  enum class Kind : uint8_t { kNone, kKey, kMouse };
  Kind kind = Kind::kNone;
  Key key;
  MouseEvent mouse;

  static InputEvent of(Key k) { return InputEvent{Kind::kKey, k, {}}; }
  static InputEvent of(MouseEvent m) { return InputEvent{Kind::kMouse, {}, m}; }
  bool is_key() const { return kind == Kind::kKey; }
  bool is_mouse() const { return kind == Kind::kMouse; }
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace forms
