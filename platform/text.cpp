/*
 * Formats printf-style text into strings as long as the result needs, and folds or compares the
 * letters A to Z without regard to case. Plain formatting hands the whole format to vsnprintf.
 * Text for the screen or log is built piece by piece instead: the format's own characters are
 * copied as they stand, while each conversion is formatted alone, so that strings and characters
 * can have their control bytes replaced first. The variadic functions only wrap the va_list ones,
 * and nothing is kept between calls.
 */
#include "platform/text.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace text {

std::string vsformat(const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  // A pass over a va_list uses it up, so the first try works on a copy and leaves ap fresh for the
  // second.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the closing NUL: 511 bytes still fit the buffer, 512 need the second pass into a
  // string one byte longer, which is cut back afterwards.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, ap);
  out.resize(n);
  return out;
}

std::string sformat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vsformat(fmt, ap);
  va_end(ap);
  return s;
}

std::string shown(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    // Without the cast a byte such as 0x81 would be negative where char is signed, fall below 0x20
    // and turn into '?'.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

namespace {

// Formats one conversion (spec is its whole text, "%-12s") with its one value.
template <typename T>
void append_one(std::string& out, const std::string& spec, T value) {
  char small[256];
  // T must be the type that spec asks for. The value is an ordinary parameter, so the second call
  // can use it again without a va_copy.
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string vsformat_shown(const char* fmt, va_list ap) {
  va_list args;
  va_copy(args, ap);
  std::string out;
  const char* p = fmt;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    // One conversion: flags, width, precision, length, conversion letter. A "*" takes its number
    // from the values and is written into the spec.
    std::string spec = "%";
    ++p;
    while (*p && std::strchr("-+ #0'", *p)) spec += *p++;
    if (*p == '*') {
      // A negative width reads as the '-' flag and a width, as printf treats it: -8 gives "%-8s".
      spec += std::to_string(va_arg(args, int));
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') spec += *p++;
    }
    long precision = -1;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        precision = va_arg(args, int);
        ++p;
      } else {
        precision = 0;
        while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
      }
      // A negative precision taken from the values counts as none, as in printf; a lone "." means
      // 0.
      if (precision >= 0) spec += "." + std::to_string(precision);
    }
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
    const char conversion = *p;
    if (!conversion) break;
    ++p;
    spec += length;
    spec += conversion;
    switch (conversion) {
      case 'd': case 'i':
        // The type fetched must match the one passed, or the values after it are misread. Values
        // for h and hh arrive promoted to int; the spec keeps those letters, so snprintf narrows
        // them.
        if (length == "l") append_one(out, spec, va_arg(args, long));
        else if (length == "ll" || length == "q") append_one(out, spec, va_arg(args, long long));
        else if (length == "j") append_one(out, spec, va_arg(args, intmax_t));
        else if (length == "z") append_one(out, spec, va_arg(args, ssize_t));
        else if (length == "t") append_one(out, spec, va_arg(args, ptrdiff_t));
        else append_one(out, spec, va_arg(args, int));
        break;
      case 'u': case 'o': case 'x': case 'X':
        if (length == "l") append_one(out, spec, va_arg(args, unsigned long));
        else if (length == "ll" || length == "q") append_one(out, spec, va_arg(args, unsigned long long));
        else if (length == "j") append_one(out, spec, va_arg(args, uintmax_t));
        else if (length == "z") append_one(out, spec, va_arg(args, size_t));
        else if (length == "t") append_one(out, spec, va_arg(args, ptrdiff_t));
        else append_one(out, spec, va_arg(args, unsigned));
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (length == "L") append_one(out, spec, va_arg(args, long double));
        else append_one(out, spec, va_arg(args, double));
        break;
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        append_one(out, spec, static_cast<int>(shown(std::string_view(&c, 1))[0]));
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        // A precision limits how much of the value is read (it need not end with a NUL then).
        const std::size_t n = precision >= 0 ? strnlen(s, static_cast<std::size_t>(precision)) : std::strlen(s);
        append_one(out, spec, shown(std::string_view(s, n)).c_str());
        break;
      }
      case 'p':
        append_one(out, spec, va_arg(args, void*));
        break;
      default:  // %n and anything unknown write nothing
        // Nothing is stored through the pointer, but it must leave the list so that the next
        // conversion gets its own value.
        if (conversion == 'n') (void)va_arg(args, void*);
        break;
    }
  }
  va_end(args);
  return out;
}

std::string sformat_shown(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vsformat_shown(fmt, ap);
  va_end(ap);
  return s;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_char(c);
  return out;
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_char(c);
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_char(a[i]) != lower_char(b[i])) return false;
  }
  return true;
}

}  // namespace text
