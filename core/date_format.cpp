// The German date formatter.
#include "core/date_format.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/text.h"

namespace core {

namespace {

const char* const kShortMonths[12] = {
    "Jan", "Feb", "Mär"_cp, "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez",
};
const char* const kLongMonths[12] = {
    "Januar", "Februar", "März"_cp,   "April",   "Mai",      "Juni",
    "Juli",   "August",  "September", "Oktober", "November", "Dezember",
};
const char* const kShortDays[7] = {"Son", "Mon", "Die", "Mit", "Don", "Fre", "Sam"};
const char* const kLongDays[7] = {
    "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag",
};

// Writes up to the buffer's end and keeps counting beyond it, so the caller learns whether the
// whole result fitted.
class Output {
 public:
  Output(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

  void put(char c) {
    if (length_ < size_) buffer_[length_] = c;
    ++length_;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
  // value in decimal, padded on the left with fill to width characters.
  void number(long value, int width, char fill) {
    char digits[24];
    std::snprintf(digits, sizeof digits, fill == '0' ? "%0*ld" : "%*ld", width, value);
    put(digits);
  }

  std::size_t finish() {
    if (length_ + 1 > size_) return 0;
    buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// A name from a table, or "?" for a value outside it.
const char* pick(const char* const* names, int count, int index) {
  return (index >= 0 && index < count) ? names[index] : "?";
}

// Week of the year whose weeks begin on the given weekday (0 Sunday, 1 Monday); the days before
// the year's first such weekday are in week 0.
int week_of_year(const std::tm& t, int first_weekday) {
  const int days_since_week_start = (t.tm_wday - first_weekday + 7) % 7;
  return (t.tm_yday + 7 - days_since_week_start) / 7;
}

void format_into(Output& out, const char* format, const std::tm& t) {
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    const char conversion = *++p;
    switch (conversion) {
      case '\0':  // a "%" at the very end stands for itself
        out.put('%');
        return;
      case 'a':
        out.put(pick(kShortDays, 7, t.tm_wday));
        break;
      case 'A':
        out.put(pick(kLongDays, 7, t.tm_wday));
        break;
      case 'b':
      case 'h':
        out.put(pick(kShortMonths, 12, t.tm_mon));
        break;
      case 'B':
        out.put(pick(kLongMonths, 12, t.tm_mon));
        break;
      case 'c':
        format_into(out, "%a %b %d %H:%M:%S %Y", t);
        break;
      case 'd':
        out.number(t.tm_mday, 2, '0');
        break;
      case 'D':
      case 'x':
        format_into(out, "%m/%d/%y", t);
        break;
      case 'e':
        out.number(t.tm_mday, 2, ' ');
        break;
      case 'H':
        out.number(t.tm_hour, 2, '0');
        break;
      case 'I':
        out.number(t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, 2, '0');
        break;
      case 'j':
        out.number(t.tm_yday + 1, 3, '0');
        break;
      case 'm':
        out.number(t.tm_mon + 1, 2, '0');
        break;
      case 'M':
        out.number(t.tm_min, 2, '0');
        break;
      case 'n':
        out.put('\n');
        break;
      case 'p':
        out.put(t.tm_hour < 12 ? "AM" : "PM");
        break;
      case 'r':
        format_into(out, "%I:%M:%S %p", t);
        break;
      case 'S':
        out.number(t.tm_sec, 2, '0');
        break;
      case 't':
        out.put('\t');
        break;
      case 'T':
      case 'X':
        format_into(out, "%H:%M:%S", t);
        break;
      case 'U':
        out.number(week_of_year(t, 0), 2, '0');
        break;
      case 'w':
        out.number(t.tm_wday, 1, '0');
        break;
      case 'W':
        out.number(week_of_year(t, 1), 2, '0');
        break;
      case 'y':
        out.number(((t.tm_year + 1900) % 100 + 100) % 100, 2, '0');
        break;
      case 'Y':
        out.number(t.tm_year + 1900L, 1, '0');
        break;
      case 'Z':
        if (t.tm_isdst >= 0) out.put(host::zone_name(t.tm_isdst > 0).c_str());
        break;
      case '%':
        out.put('%');
        break;
      default:  // an unknown conversion gives nothing
        break;
    }
  }
}

}  // namespace

std::size_t format_date(char* buffer, std::size_t size, const char* format, const std::tm& time) {
  Output out(buffer, size);
  format_into(out, format, time);
  return out.finish();
}

std::string format_date(const char* format, const std::tm& time) {
  char buffer[256];
  const std::size_t length = format_date(buffer, sizeof buffer, format, time);
  return std::string(buffer, length);
}

}  // namespace core
