#include "core/names.h"

#include <algorithm>

#include "platform/text.h"

namespace core {

namespace {

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool is_filename_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kAllowed = "ÄÖÜäöüß_^$~!#%&-{}()@':\\."_cp;
  // The view ends before the terminator, so NUL is not in the set.
  return kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string make_dos_name(std::string_view text, std::size_t buffer_size) {
  const std::size_t limit = buffer_size == 0 ? 0 : std::min<std::size_t>(buffer_size - 1, 12);
  std::string name;
  std::size_t kept = 0;
  for (const char c : text) {
    if (name.size() >= limit) break;
    if (!is_filename_char(static_cast<unsigned char>(c))) continue;
    if (kept == 8) {
      // The "." goes in only when the character after it fits as well: a trailing "." is no
      // part of a DOS name, and on Linux it would make a different name.
      if (name.size() + 2 > limit) break;
      name += '.';
    }
    name += c == '.' ? '_' : c;
    ++kept;
  }
  return text::to_lower(name);
}

bool has_wildcards(std::string_view text) {
  return text.find_first_of("*?[\\") != std::string_view::npos;
}

std::string lower_copy(std::string_view text) { return text::to_lower(text); }

std::string trim(std::string_view text) {
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string replace_char(std::string_view text, char from, char to) {
  std::string out(text);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

}  // namespace core
