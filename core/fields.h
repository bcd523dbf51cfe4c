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

// Folds a fixed field to lower or upper case (letters A-Z only), up to its first zero byte.
void fold_field_lower(char* field, std::size_t size);
void fold_field_upper(char* field, std::size_t size);
template <std::size_t N>
void fold_lower(char (&field)[N]) {
  fold_field_lower(field, N);
}
template <std::size_t N>
void fold_upper(char (&field)[N]) {
  fold_field_upper(field, N);
}

}  // namespace core
