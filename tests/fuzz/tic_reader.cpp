// The TIC reader on any bytes: the file as read from an inbound, its line walking, the values the
// checks rely on, and the lines it logs.
#include "tambrl/toss/tic_reader.h"

#include <cstring>

#include "core/context.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"
#include "tambrl/toss/tic.h"
#include "tambrl/toss/tic_checks.h"

namespace {

using fuzz_support::terminated;

// No control character reaches a log line or the screen; a message may end with the line end
// its format writes.
class CheckingReporter : public core::Reporter {
 public:
  void message(int, std::string_view text) override {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    check(text);
  }
  void raw_log_line(std::string_view line) override { check(line); }

 private:
  static void check(std::string_view text) {
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      FUZZ_CHECK(u >= 0x20 && u != 0x7F);
    }
  }
};

bool has_byte_in(std::string_view s, char from, char to) {
  for (char c : s) {
    if (c >= from && c <= to) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view raw = fuzz_support::as_text(data, size);
  CheckingReporter reporter;
  core::Context ctx;
  ctx.reporter = &reporter;

  const std::string text = toss::tic_text_from_file(raw);
  // The reader's text has single line feeds and ends at the first NUL or Ctrl-Z; reading it
  // again changes nothing.
  FUZZ_CHECK(text.find('\r') == std::string::npos);
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  FUZZ_CHECK(text.find('\x1A') == std::string::npos);
  FUZZ_CHECK(toss::tic_text_from_file(text) == text);
  FUZZ_CHECK(text.size() <= raw.size());

  // Line walking always moves on and never leaves the text.
  const std::size_t end = toss::tic_text_end(text);
  for (std::size_t pos = 0; pos < end;) {
    const std::size_t line_end = toss::tic_line_end(text, pos);
    const std::size_t next = toss::tic_next_line(text, pos);
    FUZZ_CHECK(line_end >= pos && line_end <= end);
    FUZZ_CHECK(next > pos && next <= end);
    pos = next;
  }
  for (int keyword = 0; keyword < toss::kTicKeywordCount; ++keyword) {
    std::size_t from = 0;
    while (auto at = toss::find_tic_line(text, keyword, from)) {
      FUZZ_CHECK(*at <= end && *at >= from);
      from = *at + 1;
      if (from > end) break;
    }
  }

  toss::TicRecord record;
  std::strcpy(record.tic_name, "fuzz.tic");
  record.text = text;
  toss::parse_tic(ctx, record);
  FUZZ_CHECK(terminated(record.area) && terminated(record.file) && terminated(record.password));
  FUZZ_CHECK(!has_byte_in(record.area, 'a', 'z'));
  FUZZ_CHECK(!has_byte_in(record.password, 'a', 'z'));
  FUZZ_CHECK(!has_byte_in(record.file, 'A', 'Z'));
  FUZZ_CHECK(record.text == text);

  // A name the checks let through names a file in the directory itself and no TIC.
  const std::string file(record.file);
  if (toss::is_plain_file_name(file)) {
    FUZZ_CHECK(file.find_first_of("/\\: ") == std::string::npos);
    FUZZ_CHECK(file != "." && file != ".." && file.size() <= toss::kMaxFileName);
    FUZZ_CHECK(file.find(".tic") == std::string::npos);
  }
  // What messages show of a refused value is the whole value the line gave.
  const std::string file_value = toss::received_value(record, "FILE ");
  FUZZ_CHECK(file == text::to_lower(file_value).substr(0, sizeof record.file - 1));

  // The same bytes read from a TIC file in an inbound give the same record.
  static const std::string inbound = fuzz_support::scratch().dos();
  testing_support::write_file(fuzz_support::scratch() / "fuzz.tic", std::string(raw));
  toss::TicTable table;
  FUZZ_CHECK(table.allocate(1));
  toss::TicRecord slot;
  std::strcpy(slot.tic_name, "fuzz.tic");
  slot.inbound_dir = inbound;
  FUZZ_CHECK(table.put_ticdata(0, slot) == 0);
  toss::read_tics(ctx, table, 1);
  toss::TicRecord read;
  FUZZ_CHECK(table.get_ticdata(0, read) == 0);
  FUZZ_CHECK(read.text == record.text);
  FUZZ_CHECK(std::strcmp(read.area, record.area) == 0 && std::strcmp(read.file, record.file) == 0);
  FUZZ_CHECK(read.from == record.from && read.to == record.to && read.dest == record.dest);
  FUZZ_CHECK(read.size == record.size && read.date == record.date && read.crc == record.crc);
  return 0;
}
