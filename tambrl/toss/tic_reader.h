// Reading inbound TICs: the text of each TIC of the table is read and the lines that the checks
// and the routing need are parsed into its TicRecord; every other line stays in the text and
// travels on. Also the small line helpers that the writer and later steps use on a TIC text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "tambrl/toss/tic.h"

namespace toss {

// A TIC file larger than this is not read: it is reported and left in the inbound.
inline constexpr uint64_t kMaxTicFileSize = 1024 * 1024;

// Reads the texts of the first count records of the table, then parses them. A TIC that cannot
// be opened or read, or that is too large, is reported and dropped from this run (its tic_name
// is cleared; the file stays in the inbound). A Log line goes to the log and the screen at once.
// Returns count.
unsigned read_tics(core::Context& ctx, TicTable& table, unsigned count);

// Fills the record's fields from the lines of its text (the text as tic_text_from_file gives it);
// a Log line goes to the log and the screen at once.
void parse_tic(core::Context& ctx, TicRecord& record);

// The text of a TIC file as the reader keeps it: read as DOS text (CR LF becomes LF, a Ctrl-Z
// ends it), a lone CR also ends a line, and a NUL byte ends the text.
std::string tic_text_from_file(std::string_view raw);

// Line walking on a TIC text. Lines end with LF or CR (CR LF counts as one end); the text ends at
// its end or at a NUL byte.
// The end of the line that starts at pos (the position of its line end or of the text's end).
std::size_t tic_line_end(std::string_view text, std::size_t pos);
// The start of the line after the one that holds pos; the text's end when there is none.
std::size_t tic_next_line(std::string_view text, std::size_t pos);
// The end of the text: its size or the position of its first NUL.
std::size_t tic_text_end(std::string_view text);

// True when the line begins with the keyword of the table, case ignored.
bool tic_line_belongs(std::string_view line, int keyword);

// From position on (a position inside a line continues with the next line), the next line that
// belongs to the keyword: the position just behind the keyword and one more character, the start
// of its value (never beyond the line's end); nothing when no further line belongs to it.
std::optional<std::size_t> find_tic_line(std::string_view text, int keyword, std::size_t position);

// The value of a line: from its first blank on, blanks skipped, the rest of the line cut to limit
// characters; empty when the line has no blank.
std::string copy_tic_value(std::string_view line, std::size_t limit);

// The last word of the line (the text after its last blank, at most 99 characters) read as an
// address; a line without a blank, or ending with a blank, gives the empty address.
void parse_tic_address(core::NodeAddress& address, std::string_view line);

// The number after the first blank of the line, 0 when there is no blank. decimal: read as a
// decimal number. Otherwise hexadecimal when the value holds a letter, decimal when it is longer
// than 8 digits, else hexadecimal. The result is the low 32 bits of the value.
uint32_t parse_tic_number(std::string_view line, bool decimal);

}  // namespace toss
