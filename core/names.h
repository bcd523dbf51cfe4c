// Character and name helpers shared by both programs: the characters allowed
// in generated file names, short DOS names built from free text, wildcard detection, case folding
// and small text edits. All texts are code page 437 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// True for the ASCII letters and digits and the code page 437 characters of
// "ÄÖÜäöüß_^$~!#%&-{}()@':\." (backslash and dot included); false for everything else, NUL too.
bool is_filename_char(unsigned char c);

// A short file name made from text for a buffer of buffer_size bytes: the allowed characters in
// order, "." turned into "_", a "." inserted after the eighth, at most min(buffer_size - 1, 12)
// characters, folded to lower case. "Hans Meier" gives "hansmeie.r". No name ends with the
// inserted ".": when only the "." would still fit, the name stops before it.
[[nodiscard]] std::string make_dos_name(std::string_view text, std::size_t buffer_size);

// True when text holds "*", "?", "[" or a backslash (a pattern for wildcard_match).
bool has_wildcards(std::string_view text);

// A copy folded to lower case, letters A to Z only.
[[nodiscard]] std::string lower_copy(std::string_view text);

// A copy without the white space (blank, tab, CR, LF, VT, FF) at both ends.
[[nodiscard]] std::string trim(std::string_view text);

// A copy in which every from is replaced by to.
[[nodiscard]] std::string replace_char(std::string_view text, char from, char to);

}  // namespace core
