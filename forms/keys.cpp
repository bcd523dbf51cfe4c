#include "forms/keys.h"

namespace forms::keys {

Key alt(char c) {
  // Scan codes of the letter keys, a to z, on the PC keyboard.
  static constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return Key{0, kLetterScan[c - 'a']};
  if (c >= 'A' && c <= 'Z') return Key{0, kLetterScan[c - 'A']};
  if (c >= '1' && c <= '9') return Key{0, static_cast<uint8_t>(120 + (c - '1'))};
  if (c == '0') return Key{0, 129};
  if (c == '-') return Key{0, 130};
  if (c == '=') return Key{0, 131};
  return Key{};
}

}  // namespace forms::keys
