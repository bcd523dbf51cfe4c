// The fixed text fields of the stored records: at most width - 1 characters, zero-filled.
#pragma once

#include <cstddef>
#include <string_view>

namespace core {

// Copies text into a fixed field: at most size - 1 characters, the rest zero-filled.
void set_field(char* field, std::size_t size, std::string_view text);
template <std::size_t N>
void set_field(char (&field)[N], std::string_view text) {
  set_field(field, N, text);
}

// The text of a fixed field (up to its first zero byte or its width).
std::string_view field_text(const char* field, std::size_t size);
template <std::size_t N>
std::string_view field_text(const char (&field)[N]) {
  return field_text(field, N);
}

}  // namespace core
