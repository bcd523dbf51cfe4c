/*
 * Fills, reads and case-folds character fields of a fixed width, which is passed along each time
 * so that no access goes beyond it.
 */
#include "core/fields.h"

#include <algorithm>
#include <cstring>

namespace core {

void set_field(char* field, std::size_t size, std::string_view text) {
  if (size == 0) return;
  // One byte stays free for the zero: a field of 8 takes 7 of 10 characters.
  const std::size_t n = std::min(text.size(), size - 1);
  if (n > 0) std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

// The view leads into the field itself and changes or ends with it.
std::string_view field_text(const char* field, std::size_t size) {
  const void* end = std::memchr(field, 0, size);
  return {field, end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size};
}

void fold_field_lower(char* field, std::size_t size) {
  for (std::size_t i = 0; i < size && field[i]; ++i) {
    if (field[i] >= 'A' && field[i] <= 'Z') field[i] = static_cast<char>(field[i] + 32);
  }
}

void fold_field_upper(char* field, std::size_t size) {
  for (std::size_t i = 0; i < size && field[i]; ++i) {
    if (field[i] >= 'a' && field[i] <= 'z') field[i] = static_cast<char>(field[i] - 32);
  }
}

}  // namespace core
