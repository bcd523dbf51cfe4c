/*
 * Converts between single-byte code page 437 text and UTF-8. Outward, bytes go through the kGlyph
 * table and append_utf8; inward, from_utf8 decodes each sequence and asks from_unicode for its
 * byte.
 */
#include "platform/cp437.h"

namespace cp437 {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2500 takes this branch and becomes E2 94 80: the top 4 bits, then twice 6 bits.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char b : bytes) {
    // Control bytes stay as they are here, unlike in glyphs_to_utf8, which turns them into their
    // screen symbols too.
    if (b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      append_utf8(out, kGlyph[b]);
    }
  }
  return out;
}

std::string glyphs_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) append_utf8(out, kGlyph[b]);
  return out;
}

std::string from_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t c = 0;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      c = b & 0x07;
    }
    // A stray continuation byte leaves len at 0, and a sequence cut off by the end of the text
    // fails the size test before any byte beyond it is read.
    bool valid = len > 0 && i + len <= s.size();
    for (int k = 1; valid && k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!valid) {
      // Only this one byte is copied, unchanged; decoding starts afresh at the next.
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int mapped = from_unicode(c);
    out += static_cast<char>(mapped < 0 ? '?' : mapped);
    i += len;
  }
  return out;
}

}  // namespace cp437
