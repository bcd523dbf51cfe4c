// Date parsing and the date formatter on any bytes: the first line is a date as NEWFILEHATCH
// takes it, the second the date and time of the setup program's "Letzter hatch" field, the rest
// a format text. Dates that are taken come back from their text form.
#include <cstring>
#include <string>

#include "core/date_format.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "tambrl/commands/newfilehatch.h"
#include "tbsetup/area_screens.h"

namespace {

std::string_view next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz_support::as_text(data, size);
  const std::string hatch_date(next_line(rest));
  const std::string last_hatch(next_line(rest));
  const std::string format(rest.substr(0, rest.find('\0')));

  // A date NEWFILEHATCH takes is one second after midnight of a day it can hold.
  const int64_t seconds = commands::parse_newfilehatch_date(hatch_date);
  FUZZ_CHECK(seconds == -1 || (seconds >= 0 && seconds <= int64_t{UINT32_MAX}));
  if (seconds >= 0) {
    const std::tm t = host::local_time(seconds);
    FUZZ_CHECK(t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 1);
  }

  // The setup program's field: a time it takes shows as the same texts again.
  const std::size_t blank = last_hatch.find(' ');
  const std::string date_text = last_hatch.substr(0, blank).substr(0, 8);
  const std::string clock_text =
      blank == std::string::npos ? std::string() : last_hatch.substr(blank + 1).substr(0, 8);
  const uint32_t taken = tbsetup::parse_last_hatch(date_text.c_str(), clock_text.c_str());
  if (taken != 0) {
    char date[9], clock[9];
    tbsetup::last_hatch_texts(taken, date, clock);
    const std::tm t = host::local_time(taken);
    // Two-digit years reach 2069; later times show as a year the field reads as 19xx.
    if (t.tm_year + 1900 < 2070) FUZZ_CHECK(tbsetup::parse_last_hatch(date, clock) == taken);
  }

  // The formatter never writes past its buffer and tells the length it wrote.
  std::tm when = host::local_time(seconds > 0 ? seconds : 1);
  for (std::size_t buffer_size : {std::size_t{1}, std::size_t{16}, std::size_t{256}}) {
    std::string buffer(buffer_size, '\x7F');
    const std::size_t length = core::format_date(buffer.data(), buffer_size, format.c_str(), when);
    FUZZ_CHECK(length < buffer_size);
    if (length > 0) FUZZ_CHECK(buffer[length] == '\0');
  }
  const std::string shown = core::format_date(format.c_str(), when);
  FUZZ_CHECK(shown.size() < 256);
  return 0;
}
