/*
 * Fills the records of inbound TICs in two passes over the same table slots. The first loads each
 * file under a size limit and normalises its line ends; the second walks that text line by line
 * and sets the record's fields. A file that could not be read leaves an empty tic_name in its
 * slot, and that mark makes the second pass skip the parsing. The line helpers share one notion of
 * where a line and the text end, and the writer uses them too, so a change there affects both
 * sides.
 */
#include "tambrl/toss/tic_reader.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/fields.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace toss {

namespace {

constexpr int kErrorFileTooLarge = 20;  // "File zu groß"
constexpr std::size_t kMaxAddressWord = 99;

bool starts_nocase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && text::equal_nocase(line.substr(0, prefix.size()), prefix);
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Has to run straight after the failing table call, before anything else can replace the current
// error.
void report_tic_object_error(core::Context& ctx) {
  core::ErrorInfo e = core::current_error();
  core::report_error(ctx, core::kObjectError, "TIC", e.number, e.text);
}

void store_back(core::Context& ctx, TicTable& table, std::size_t slot, TicRecord& record) {
  if (table.put_ticdata(slot, std::move(record)) != 0) report_tic_object_error(ctx);
}

// Reads the TIC file into text. false when it was reported and is to be dropped.
bool read_tic_file(core::Context& ctx, const std::string& path, std::string& text) {
  host::File f;
  // Never through a link, and a FIFO put there in place of a TIC cannot make the run wait.
  if (!f.open_regular(path)) {
    core::report_path_error(ctx, core::kCannotOpen, path);
    return false;
  }
  uint64_t size = 0;
  if (f.size(size) && size > kMaxTicFileSize) {
    host::set_error_number(kErrorFileTooLarge);
    core::report_path_error(ctx, core::kCannotOpen, path);
    return false;
  }
  // The file may still grow while we read it: never take in more than the limit.
  std::string raw;
  // One byte more than the reported size, so a file that has not grown ends with a read of 0 bytes
  // and needs no resize. Growth stops at kMaxTicFileSize + 1 = 1048577 bytes; the extra byte is
  // what reveals a file over the limit.
  raw.resize(static_cast<std::size_t>(std::min<uint64_t>(size, kMaxTicFileSize)) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == raw.size()) {
      if (raw.size() > kMaxTicFileSize) break;
      raw.resize(std::min<std::size_t>(raw.size() * 2 + 1, kMaxTicFileSize + 1));
    }
    std::size_t n = f.read_some(raw.data() + have, raw.size() - have);
    if (n == 0) break;
    have += n;
  }
  // A read of 0 bytes means end of file or an error; only the stream's error flag tells them
  // apart, and a partly read TIC must not be parsed.
  if (std::ferror(f.get())) {
    host::set_error_from_errno();
    core::report_path_error(ctx, core::kCannotRead, path);
    return false;
  }
  if (have > kMaxTicFileSize) {
    host::set_error_number(kErrorFileTooLarge);
    core::report_path_error(ctx, core::kCannotOpen, path);
    return false;
  }
  raw.resize(have);
  text = tic_text_from_file(raw);
  return true;
}

// The text of a Log line goes to the log file (indented under the message that announces it,
// without a time of its own) and to the screen.
void write_log_entry(core::Context& ctx, std::string_view value) {
  const std::string entry = text::shown(value);  // no escape sequence reaches a terminal
  if (ctx.reporter) ctx.reporter->raw_log_line("         " + entry);
  core::log_text(ctx, core::kScreenOnly, entry + "\n");
}

}  // namespace

void parse_tic(core::Context& ctx, TicRecord& record) {
  const std::string_view text = record.text;
  const std::size_t end = tic_text_end(text);
  // Fields are overwritten as the lines come, so of two File lines the last one counts.
  for (std::size_t pos = 0; pos < end; pos = tic_next_line(text, pos)) {
    const std::string_view line = text.substr(pos, tic_line_end(text, pos) - pos);
    if (starts_nocase(line, "AREA ")) {
      core::set_field(record.area, text::to_upper(copy_tic_value(line, 51)));
    } else if (starts_nocase(line, "FROM ")) {
      parse_tic_address(record.from, line);
    } else if (starts_nocase(line, "TO ")) {
      parse_tic_address(record.to, line);
    } else if (starts_nocase(line, "RTRCPT")) {
      parse_tic_address(record.rtrcpt, line);
    } else if (starts_nocase(line, "DEST ")) {
      parse_tic_address(record.dest, line);
    } else if (starts_nocase(line, "FILE ")) {
      core::set_field(record.file, text::to_lower(copy_tic_value(line, 13)));
    } else if (starts_nocase(line, "SIZE ")) {
      // The low 32 bits go into a signed field: 3000000000 is stored as -1294967296, and
      // make_tic_text casts it back to unsigned for the Size line.
      record.size = static_cast<int32_t>(parse_tic_number(line, true));
    } else if (starts_nocase(line, "DATE ")) {
      record.date = static_cast<int32_t>(parse_tic_number(line, false));
    } else if (starts_nocase(line, "CRC ")) {
      record.crc = parse_tic_number(line, false);
    } else if (starts_nocase(line, "PW ")) {
      core::set_field(record.password, text::to_upper(copy_tic_value(line, 9)));
    } else if (starts_nocase(line, "LOG ")) {
      // Shows sender and area as parsed so far, so From and Area lines below the Log line do not
      // show up in this message.
      core::log_msg(ctx, 0,
                    "TIC %-12s von %s (Area: \"%s\") hat einen Logeintrag:", record.tic_name,
                    core::format_address(record.from).c_str(), record.area);
      write_log_entry(ctx, line.substr(4));
    }
  }
}

std::string tic_text_from_file(std::string_view raw) {
  std::string dos = host::from_dos_text(raw);
  std::size_t nul = dos.find('\0');
  if (nul != std::string::npos) dos.resize(nul);
  std::string out;
  out.reserve(dos.size());
  for (std::size_t i = 0; i < dos.size(); ++i) {
    if (dos[i] != '\r') {
      out += dos[i];
    } else if (i + 1 >= dos.size() || dos[i + 1] != '\n') {
      out += '\n';  // a lone CR ends a line too; a CR before an LF is dropped
    }
  }
  return out;
}

std::size_t tic_text_end(std::string_view text) {
  std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text.size() : nul;
}

std::size_t tic_line_end(std::string_view text, std::size_t pos) {
  const std::size_t end = tic_text_end(text);
  while (pos < end && !is_line_end(text[pos])) ++pos;
  return std::min(pos, end);
}

// The result lies behind pos whenever pos is before the end, which lets the walking loops
// terminate. In "A\r\nB" the line at 0 ends at 1 and the next one starts at 3.
std::size_t tic_next_line(std::string_view text, std::size_t pos) {
  const std::size_t end = tic_text_end(text);
  std::size_t e = tic_line_end(text, pos);
  if (e >= end) return end;
  if (text[e] == '\r' && e + 1 < end && text[e + 1] == '\n') return e + 2;
  return e + 1;
}

// Only the prefix is compared and no blank is demanded, so a longer word that starts with a
// keyword belongs to that keyword too.
bool tic_line_belongs(std::string_view line, int keyword) {
  if (keyword < 0 || keyword >= kTicKeywordCount) return false;
  return starts_nocase(line, tic_keyword_table[keyword]);
}

// Passing the returned position back in steps through repeated lines. With a four-letter keyword
// and "File A.ZIP\nFile B.ZIP", position 0 gives 5; 5 lies inside the first line, so the search
// goes on at 11 and gives 16. The keyword must be a valid table index.
std::optional<std::size_t> find_tic_line(std::string_view text, int keyword, std::size_t position) {
  const std::size_t end = tic_text_end(text);
  std::size_t pos = position;
  if (pos >= end) return std::nullopt;
  if (pos > 0 && !is_line_end(text[pos - 1])) {
    pos = tic_next_line(text, pos);
  } else if (pos > 0 && text[pos - 1] == '\r' && text[pos] == '\n') {
    ++pos;  // between the two characters of a CR LF
  }
  const std::size_t length = std::strlen(tic_keyword_table[keyword]);
  for (; pos < end; pos = tic_next_line(text, pos)) {
    const std::size_t line_end = tic_line_end(text, pos);
    if (tic_line_belongs(text.substr(pos, line_end - pos), keyword)) {
      // A line that is nothing but the keyword has no character behind it; the cap keeps the
      // result at the line's end instead of in the next line.
      return std::min(pos + length + 1, line_end);
    }
  }
  return std::nullopt;
}

std::string copy_tic_value(std::string_view line, std::size_t limit) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::string();
  std::size_t start = line.find_first_not_of(' ', blank);
  if (start == std::string_view::npos) return std::string();
  return std::string(line.substr(start, limit));
}

// Taking the last word lets one routine read both "From 2:240/1" and "To Name, 2:240/1", the form
// make_tic_text writes. The address is cleared first, so a line without a blank leaves no earlier
// value behind.
void parse_tic_address(core::NodeAddress& address, std::string_view line) {
  address = core::NodeAddress{};
  std::size_t blank = line.rfind(' ');
  if (blank == std::string_view::npos) return;
  core::parse_address(line.substr(blank + 1, kMaxAddressWord), address);
}

uint32_t parse_tic_number(std::string_view line, bool decimal) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return 0;
  std::string_view value = line.substr(blank + 1);
  std::size_t start = value.find_first_not_of(" \t");
  if (start == std::string_view::npos) return 0;
  value = value.substr(start);
  std::string_view word = value.substr(0, value.find_first_of(" \t"));

  // Without a fixed base the first word decides: "12345678" has 8 digits and is read as
  // 0x12345678, "1234567890" has ten and is decimal, "1A" has a letter and is hexadecimal. Text
  // behind the first word, such as the weekday in a Date line, has no say.
  if (!decimal) {
    bool letter = std::any_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    decimal = !letter && word.size() > 8;
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  uint32_t result = 0;  // arithmetic modulo 2^32, so a ten-digit CRC keeps all its bits
  if (decimal) {
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
      result = result * 10u + static_cast<uint32_t>(value[i] - '0');
    }
  } else {
    if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X'))
      i += 2;
    for (; i < value.size(); ++i) {
      char c = text::lower_char(value[i]);
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else {
        break;
      }
      result = result * 16u + digit;
    }
  }
  return negative ? 0u - result : result;
}

// Slots are not removed or moved, so an index means the same TIC in both passes and the returned
// count includes dropped ones. inbound_dir is joined to the name as it is and therefore has to end
// with a separator. All files are read before the first is parsed, so Log entries come after the
// file errors.
unsigned read_tics(core::Context& ctx, TicTable& table, unsigned count) {
  // First pass: the texts.
  for (unsigned i = 0; i < count; ++i) {
    console::progress(text::sformat("Lese TICs: %u\r", i + 1));
    TicRecord record;
    if (table.get_ticdata(i, record) != 0) {
      report_tic_object_error(ctx);
      continue;
    }
    if (core::field_text(record.tic_name).empty()) continue;
    std::string path = record.inbound_dir + std::string(core::field_text(record.tic_name));
    std::string text;
    if (read_tic_file(ctx, path, text)) {
      record.text = std::move(text);
    } else {
      // The TIC stays in the inbound and takes no further part in this run.
      core::set_field(record.tic_name, "");
      record.text.clear();
    }
    store_back(ctx, table, i, record);
  }

  // Second pass: the lines the checks and the routing need.
  for (unsigned i = 0; i < count; ++i) {
    TicRecord record;
    if (table.get_ticdata(i, record) != 0) {
      report_tic_object_error(ctx);
      continue;
    }
    // parse_tic sets the size only when there is a Size line; without this reset an older value
    // could stay.
    record.size = 0;
    if (!core::field_text(record.tic_name).empty()) parse_tic(ctx, record);
    store_back(ctx, table, i, record);
  }
  return count;
}

}  // namespace toss
