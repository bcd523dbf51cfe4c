#include "forms/term/key_decoder.h"

#include <vector>

#include "platform/cp437.h"

namespace forms {

namespace {

using Status = DecodeResult::Status;

constexpr unsigned char kEsc = 0x1B;

// Modifier bits as the terminals report them (parameter - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

DecodeResult event(std::size_t length, Key k) {
  return DecodeResult{Status::kEvent, length, InputEvent::of(k)};
}
DecodeResult ignored(std::size_t length) { return DecodeResult{Status::kIgnored, length, {}}; }
DecodeResult need_more() { return DecodeResult{Status::kNeedMore, 0, {}}; }

// The cursor-block keys with their plain, Ctrl and Alt scan codes.
enum class Nav { kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn };
struct NavCodes {
  uint8_t plain, ctrl, alt;
};
constexpr NavCodes kNavCodes[] = {
    {72, 141, 152}, {80, 145, 160}, {77, 116, 157}, {75, 115, 155}, {71, 119, 151},
    {79, 117, 159}, {82, 146, 162}, {83, 147, 163}, {73, 132, 153}, {81, 118, 161},
};

Key nav_key(Nav n, int mods) {
  const NavCodes& c = kNavCodes[static_cast<int>(n)];
  if (mods & kCtrl) return Key{0, c.ctrl};
  if (mods & (kAlt | kMeta)) return Key{0, c.alt};
  return Key{0, c.plain};
}

Key function_key(int n, int mods) {
  if (mods & kCtrl) return keys::ctrl_f(n);
  if (mods & (kAlt | kMeta)) return keys::alt_f(n);
  if (mods & kShift) return keys::shift_f(n);
  return keys::f(n);
}

// A key reported as a character code with modifiers (xterm's modifyOtherKeys, CSI u).
Key coded_key(int code, int mods) {
  bool ctrl = mods & kCtrl, alt = mods & (kAlt | kMeta), shift = mods & kShift;
  switch (code) {
    case 9:
      return ctrl ? keys::kCtrlTab : alt ? keys::kAltTab : shift ? keys::kShiftTab : keys::kTab;
    case 13:
      return ctrl ? keys::kCtrlEnter : alt ? keys::kAltEnter : keys::kEnter;
    case 8:
    case 127:
      return ctrl ? keys::kCtrlBackspace : alt ? keys::kAltBackspace : keys::kBackspace;
    case 27:
      return alt ? keys::kAltEscape : keys::kEscape;
    default:
      break;
  }
  if (code < 0x20 || code > 0x7E) {
    int b = code >= 0x80 ? cp437::from_unicode(static_cast<char32_t>(code)) : -1;
    return b > 0 ? Key{static_cast<uint8_t>(b), 0} : Key{};
  }
  char c = static_cast<char>(code);
  if (alt) return keys::alt(c);
  if (ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return keys::ctrl(c);
  return Key{static_cast<uint8_t>(c), 0};
}

// ESC + one character: Alt with that key; 0/0 when it has no Alt form.
Key alt_key(unsigned char c) {
  switch (c) {
    case kEsc:
      return keys::kAltEscape;
    case '\r':
    case '\n':
      return keys::kAltEnter;
    case 127:
    case 8:
      return keys::kAltBackspace;
    case '\t':
      return keys::kAltTab;
    default:
      return keys::alt(static_cast<char>(c));
  }
}

Key plain_byte_key(unsigned char b) {
  switch (b) {
    case 0:
      return keys::kCtrlSpace;
    case 8:
    case 127:
      return keys::kBackspace;
    default:
      return Key{b, 0};
  }
}

DecodeResult decode_utf8(std::string_view bytes, bool at_end) {
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  // Not a lead byte: taken as a code page 437 byte as it stands.
  if (len == 0) return event(1, Key{b, 0});
  char32_t c = b & (0x3F >> (len - 1));
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= bytes.size()) return at_end ? event(1, Key{b, 0}) : need_more();
    unsigned char n = static_cast<unsigned char>(bytes[i]);
    if ((n & 0xC0) != 0x80) return event(1, Key{b, 0});
    c = (c << 6) | (n & 0x3F);
  }
  int mapped = cp437::from_unicode(c);
  if (mapped <= 0) return ignored(len);
  return event(len, Key{static_cast<uint8_t>(mapped), 0});
}

// Numbers separated by ';' (an empty one counts as 0 / missing).
struct Params {
  std::vector<int> v;
  int at(std::size_t i, int dflt) const { return i < v.size() && v[i] > 0 ? v[i] : dflt; }
  int mods() const { return at(1, 1) - 1; }
};

// Parses "<params><final>" from pos. Returns the index of the final byte, or npos when the
// bytes end first, or npos - 1 when a byte that cannot be part of a sequence comes.
constexpr std::size_t kIncomplete = std::string_view::npos;
constexpr std::size_t kBroken = std::string_view::npos - 1;

std::size_t parse_params(std::string_view bytes, std::size_t pos, Params& p) {
  int cur = -1;
  for (std::size_t i = pos; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 100000) cur = 100000;
    } else if (c == ';' || c == ':') {
      p.v.push_back(cur);
      cur = -1;
    } else if (c >= 0x40 && c <= 0x7E) {
      p.v.push_back(cur);
      return i;
    } else if (c < 0x20 || c >= 0x7F) {
      return kBroken;
    }
    if (i - pos > 32) return kBroken;
  }
  return kIncomplete;
}

DecodeResult final_key(char final, const Params& p, std::size_t length, int extra_mods) {
  int mods = p.mods() | extra_mods;
  switch (final) {
    case 'A':
      return event(length, nav_key(Nav::kUp, mods));
    case 'B':
      return event(length, nav_key(Nav::kDown, mods));
    case 'C':
      return event(length, nav_key(Nav::kRight, mods));
    case 'D':
      return event(length, nav_key(Nav::kLeft, mods));
    case 'H':
      return event(length, nav_key(Nav::kHome, mods));
    case 'F':
      return event(length, nav_key(Nav::kEnd, mods));
    case 'P':
      return event(length, function_key(1, mods));
    case 'Q':
      return event(length, function_key(2, mods));
    case 'R':
      return event(length, function_key(3, mods));
    case 'S':
      return event(length, function_key(4, mods));
    case 'Z':
      return event(length, keys::kShiftTab);
    default:
      return ignored(length);
  }
}

DecodeResult tilde_key(const Params& p, std::size_t length, int extra_mods) {
  int mods = p.mods() | extra_mods;
  int n = p.at(0, 0);
  switch (n) {
    case 1:
    case 7:
      return event(length, nav_key(Nav::kHome, mods));
    case 2:
      return event(length, nav_key(Nav::kIns, mods));
    case 3:
      return event(length, nav_key(Nav::kDel, mods));
    case 4:
    case 8:
      return event(length, nav_key(Nav::kEnd, mods));
    case 5:
      return event(length, nav_key(Nav::kPgUp, mods));
    case 6:
      return event(length, nav_key(Nav::kPgDn, mods));
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return event(length, function_key(n - 10, mods));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return event(length, function_key(n - 11, mods));
    case 23:
    case 24:
      return event(length, function_key(n - 12, mods));
    case 27: {  // modifyOtherKeys: ESC [ 27 ; mods ; code ~
      Key k = coded_key(p.at(2, 0), mods);
      return k.none() ? ignored(length) : event(length, k);
    }
    default:
      return ignored(length);
  }
}

DecodeResult sgr_mouse(const Params& p, char final, std::size_t length) {
  int b = p.at(0, 0);
  if (p.v.size() < 3 || (final != 'M' && final != 'm')) return ignored(length);
  if (b & 64) {  // wheel
    if (final == 'm') return ignored(length);
    return event(length, (b & 1) ? keys::kDown : keys::kUp);
  }
  if (b & 32) return ignored(length);  // motion
  MouseButton button;
  switch (b & 3) {
    case 0:
      button = MouseButton::kLeft;
      break;
    case 1:
      button = MouseButton::kMiddle;
      break;
    case 2:
      button = MouseButton::kRight;
      break;
    default:
      return ignored(length);
  }
  MouseEvent m{p.at(1, 1), p.at(2, 1), button, final == 'm'};
  return DecodeResult{Status::kEvent, length, InputEvent::of(m)};
}

// ESC [ ... ; pos is the index of '['. extra_mods adds Alt for the ESC ESC [ form.
DecodeResult decode_csi(std::string_view bytes, bool at_end, int extra_mods) {
  std::size_t pos = 2;
  if (bytes.size() <= pos) return at_end ? ignored(0) : need_more();
  char c = bytes[pos];
  if (c == 'M') {  // X10 mouse: ESC [ M b x y
    if (bytes.size() < 6) return at_end ? ignored(0) : need_more();
    int b = static_cast<unsigned char>(bytes[3]) - 32;
    int x = static_cast<unsigned char>(bytes[4]) - 32;
    int y = static_cast<unsigned char>(bytes[5]) - 32;
    if (b & 64) return event(6, (b & 1) ? keys::kDown : keys::kUp);
    if (b & 32) return ignored(6);
    static constexpr MouseButton kButtons[] = {MouseButton::kLeft, MouseButton::kMiddle,
                                               MouseButton::kRight, MouseButton::kNone};
    MouseEvent m{x, y, kButtons[b & 3], (b & 3) == 3};
    return DecodeResult{Status::kEvent, 6, InputEvent::of(m)};
  }
  if (c == '[') {  // Linux console: ESC [ [ A .. E are F1 .. F5
    if (bytes.size() < 4) return at_end ? ignored(0) : need_more();
    char f = bytes[3];
    if (f >= 'A' && f <= 'E') return event(4, function_key(f - 'A' + 1, extra_mods));
    return ignored(4);
  }
  bool sgr = c == '<';
  bool private_marker = c == '?' || c == '>' || c == '=';
  if (sgr || private_marker) ++pos;
  Params p;
  std::size_t fin = parse_params(bytes, pos, p);
  if (fin == kIncomplete) return at_end ? ignored(0) : need_more();
  if (fin == kBroken) return ignored(0);
  std::size_t length = fin + 1;
  char final = bytes[fin];
  if (sgr) return sgr_mouse(p, final, length);
  if (private_marker) return ignored(length);
  if (final == '~') return tilde_key(p, length, extra_mods);
  if (final == 'u') {
    Key k = coded_key(p.at(0, 0), p.mods() | extra_mods);
    return k.none() ? ignored(length) : event(length, k);
  }
  return final_key(final, p, length, extra_mods);
}

// ESC O ...: cursor and F1-F4 keys in application mode, modifiers as digits ("ESC O 5 P").
DecodeResult decode_ss3(std::string_view bytes, bool at_end, int extra_mods) {
  if (bytes.size() < 3) return at_end ? ignored(0) : need_more();
  Params p;
  std::size_t fin = parse_params(bytes, 2, p);
  if (fin == kIncomplete) return at_end ? ignored(0) : need_more();
  if (fin == kBroken) return ignored(0);
  // A lone number is the modifier here ("ESC O 5 P"), not a key number.
  if (p.v.size() == 1 && p.v[0] > 0) p.v = {1, p.v[0]};
  char final = bytes[fin];
  if (final == 'M') return event(fin + 1, keys::kEnter);  // keypad Enter
  return final_key(final, p, fin + 1, extra_mods);
}

}  // namespace

DecodeResult decode_input(std::string_view bytes, bool at_end) {
  if (bytes.empty()) return ignored(0);
  unsigned char b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 != kEsc) {
    if (b0 < 0x80) return event(1, plain_byte_key(b0));
    return decode_utf8(bytes, at_end);
  }
  if (bytes.size() == 1) return at_end ? event(1, keys::kEscape) : need_more();

  unsigned char b1 = static_cast<unsigned char>(bytes[1]);
  int extra_mods = 0;
  std::string_view seq = bytes;
  std::size_t skip = 0;
  // ESC ESC [ ... : a sequence key with Alt (rxvt and others).
  if (b1 == kEsc) {
    if (bytes.size() == 2) {
      if (!at_end) return need_more();
      return event(2, keys::kAltEscape);
    }
    unsigned char b2 = static_cast<unsigned char>(bytes[2]);
    if (b2 == '[' || b2 == 'O') {
      seq = bytes.substr(1);
      skip = 1;
      extra_mods = kAlt;
      b1 = b2;
    } else {
      return event(2, keys::kAltEscape);
    }
  }
  DecodeResult r;
  if (b1 == '[') {
    r = decode_csi(seq, at_end, extra_mods);
  } else if (b1 == 'O') {
    r = decode_ss3(seq, at_end, extra_mods);
  } else {
    Key k = alt_key(b1);
    if (!k.none()) return event(2, k);
    // No Alt form: Escape, and the character is decoded on its own next.
    return event(1, keys::kEscape);
  }
  if (r.status == Status::kNeedMore) return r;
  if (r.length == 0) {
    // Not a sequence after all: ESC [ or ESC O typed as Alt with that character (Alt-O has a
    // PC code; "[" has none), or a broken sequence: Escape alone.
    if (skip) return event(1, keys::kEscape);
    Key k = alt_key(b1);
    return k.none() ? event(1, keys::kEscape) : event(2, k);
  }
  r.length += skip;
  return r;
}

}  // namespace forms
