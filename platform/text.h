// Text of the system: code page 437 bytes in std::string. Literals are written in UTF-8 in the
// source and turned into code page 437 at compile time with the _cp suffix:
//   log_msg(ctx, 0, "Führe Kommando \"%s\" aus"_cp, word);
// A character that code page 437 lacks is a compile error.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace text {

template <std::size_t N>
struct Utf8Literal {
  char chars[N]{};
  consteval Utf8Literal(const char (&in)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = in[i];
  }
};

template <std::size_t N>
struct Cp437Text {
  char data[N]{};
  std::size_t size = 0;
};

// Throwing inside a constant evaluation stops the compilation: that is the compile error for a
// character without a code page 437 form or for broken UTF-8.
template <std::size_t N>
consteval Cp437Text<N> to_cp437(const Utf8Literal<N>& lit) {
  Cp437Text<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {
    unsigned char b = static_cast<unsigned char>(lit.chars[i]);
    char32_t c = 0;
    int len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, len = 4;
    } else {
      throw "invalid UTF-8 in a code page 437 literal";
    }
    for (int k = 1; k < len; ++k) {
      if (i + k + 1 >= N) throw "truncated UTF-8 in a code page 437 literal";
      c = (c << 6) | (static_cast<unsigned char>(lit.chars[i + k]) & 0x3F);
    }
    int mapped = cp437::from_unicode(c);
    if (mapped < 0) throw "character without a code page 437 form";
    out.data[out.size++] = static_cast<char>(mapped);
    i += len;
  }
  return out;
}

template <Utf8Literal L>
struct Cp437Storage {
  static constexpr Cp437Text<sizeof(L.chars)> value = to_cp437(L);
};

// printf-style formatting into a std::string. Widths count bytes, which are characters here.
std::string sformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vsformat(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));

// The same for text that is shown (screen, log): the control characters of the values (%s, %c),
// bytes below 0x20 and 0x7F, are shown as '?'. Only the format itself can so end a line, move
// the cursor or start a terminal sequence; a value from outside never can.
std::string sformat_shown(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vsformat_shown(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
// Control characters (below 0x20, and 0x7F) as '?'.
std::string shown(std::string_view value);

// Case folding of the letters A to Z only, as the system does everywhere.
inline char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
bool equal_nocase(std::string_view a, std::string_view b);

}  // namespace text

// "Lösche %s"_cp: the code page 437 bytes of a UTF-8 literal, in static storage.
template <text::Utf8Literal L>
constexpr const char* operator""_cp() {
  return text::Cp437Storage<L>::value.data;
}
