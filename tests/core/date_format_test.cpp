// The German date formatter.
#include "core/date_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/text.h"

namespace {

// A broken-down time with weekday and day of the year filled in; daylight saving unknown.
std::tm make_tm(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  // Members not set below start at zero, since timegm reads the structure as a whole.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Called for its side effect: it brings the fields into range and fills in tm_wday and tm_yday.
  // Day 60 of January 1994 becomes 1 March, which the loop over the days of a year relies on. It
  // works in UTC, so the local zone cannot move the date.
  timegm(&t);
  // Has to come after timegm, which may overwrite this field.
  t.tm_isdst = -1;
  return t;
}

struct Case {
  const char* format;
  std::tm time;
  std::string expected;
};

TEST(DateFormat, Conversions) {
  // %U counts the Sundays of the year so far and %W the Mondays. 31 December 2024 is day 365
  // counted from 0 in a year that began on a Monday: 52 Sundays and 53 Mondays. An unknown
  // conversion vanishes together with its letter, and E and O are no modifiers here, so "%Ec"
  // leaves a plain "c". A single % at the end stays as it is, which is why "%%%" gives two.
  const Case cases[] = {
      {"%A, %d. %B %Y", make_tm(1994, 3, 1), "Dienstag, 01. März 1994"_cp},
      {"--- %A, %d. %B %Y Tambrelux V0.76.ß 286/DOS"_cp, make_tm(1994, 12, 12),
       "--- Montag, 12. Dezember 1994 Tambrelux V0.76.ß 286/DOS"_cp},
      {"%a %b %h", make_tm(1994, 3, 6), "Son Mär Mär"_cp},
      {"%c", make_tm(1994, 12, 12, 8, 3, 9), "Mon Dez 12 08:03:09 1994"},
      {"%D|%x", make_tm(2005, 1, 9), "01/09/05|01/09/05"},
      {"%d.%m.%y", make_tm(2000, 7, 4), "04.07.00"},
      {"%e|%e", make_tm(1994, 3, 5), " 5| 5"},
      {"%e", make_tm(1994, 3, 15), "15"},
      {"%j", make_tm(1994, 1, 1), "001"},
      {"%j", make_tm(1996, 12, 31), "366"},
      {"%j", make_tm(1994, 4, 10), "100"},
      {"%H %I %p", make_tm(1994, 1, 1, 0, 0, 0), "00 12 AM"},
      {"%H %I %p", make_tm(1994, 1, 1, 11, 59, 59), "11 11 AM"},
      {"%H %I %p", make_tm(1994, 1, 1, 12, 0, 0), "12 12 PM"},
      {"%H %I %p", make_tm(1994, 1, 1, 23, 0, 0), "23 11 PM"},
      {"%r", make_tm(1994, 1, 1, 13, 4, 5), "01:04:05 PM"},
      {"%T|%X|%H:%M:%S", make_tm(1994, 1, 1, 7, 8, 9), "07:08:09|07:08:09|07:08:09"},
      {"%w %a %A", make_tm(2023, 1, 1), "0 Son Sonntag"},
      {"%w %a %A", make_tm(2023, 1, 7), "6 Sam Samstag"},
      {"%Y %y", make_tm(2001, 1, 1), "2001 01"},
      // Weeks around the first Sunday and Monday of the year.
      {"%U %W", make_tm(2022, 1, 1), "00 00"},  // Saturday
      {"%U %W", make_tm(2022, 1, 2), "01 00"},  // first Sunday
      {"%U %W", make_tm(2022, 1, 3), "01 01"},  // first Monday
      {"%U %W", make_tm(2023, 1, 1), "01 00"},  // the year begins on a Sunday
      {"%U %W", make_tm(2024, 1, 1), "00 01"},  // the year begins on a Monday
      {"%U %W", make_tm(2024, 12, 31), "52 53"},
      // Plain characters, escapes and the odd cases.
      {"%n%t", make_tm(1994, 1, 1), "\n\t"},
      {"100%% sicher", make_tm(1994, 1, 1), "100% sicher"},
      {"a%Qb%Ec%Od%1e", make_tm(1994, 1, 1), "abcde"},
      {"50%", make_tm(1994, 1, 1), "50%"},
      {"%%%", make_tm(1994, 1, 1), "%%"},
      {"", make_tm(1994, 1, 1), ""},
      {"%Z", make_tm(1994, 1, 1), ""},  // daylight saving unknown
  };
  for (const Case& c : cases) {
    char buffer[128];
    const std::size_t length = core::format_date(buffer, sizeof buffer, c.format, c.time);
    // The string is built from the returned length and not up to the zero, so a wrong length
    // shows; the terminator is tested separately below.
    EXPECT_EQ(std::string(buffer, length), c.expected) << c.format;
    EXPECT_EQ(buffer[length], '\0') << c.format;
  }
}

TEST(DateFormat, GermanNames) {
  const char* const months =
      "Jan Januar|Feb Februar|Mär März|Apr April|Mai Mai|Jun Juni|Jul Juli|Aug August|"
      "Sep September|Okt Oktober|Nov November|Dez Dezember|"_cp;
  std::string all_months;
  for (int month = 1; month <= 12; ++month) {
    // The separators keep each name apart, so one comparison covers the spelling and order of all
    // twelve.
    all_months += core::format_date("%b %B|", make_tm(2000, month, 1));
  }
  EXPECT_EQ(all_months, months);
  // 2 January 2000 was a Sunday.
  std::string all_days;
  for (int day = 2; day <= 8; ++day) all_days += core::format_date("%a %A|", make_tm(2000, 1, day));
  EXPECT_EQ(all_days,
            "Son Sonntag|Mon Montag|Die Dienstag|Mit Mittwoch|Don Donnerstag|Fre Freitag|"
            "Sam Samstag|");
  // Tests the byte of the ä itself, without the _cp helper that the other expectations depend on.
  // The cast is needed because char may be signed and 0x84 would then compare as negative.
  EXPECT_EQ(static_cast<unsigned char>(core::format_date("%b", make_tm(2000, 3, 1))[1]), 0x84);
}

// %U, %W, %j and %w agree with the C library's definitions on every day of years beginning on
// each weekday, leap years among them.
TEST(DateFormat, WeekNumbersAgreeWithStrftime) {
  for (int year = 1994; year <= 2006; ++year) {
    for (int yday = 0; yday < 366; ++yday) {
      std::tm t = make_tm(year, 1, 1 + yday);
      // Only leap years have a day 365 counted from 0. In the others make_tm carries it over to 1
      // January of the next year, and the loop must stop there.
      if (t.tm_year != year - 1900) break;
      char expected[32];
      // Only numeric conversions are compared, so the names in the C library's locale play no
      // part.
      std::strftime(expected, sizeof expected, "%U %W %j %w", &t);
      EXPECT_EQ(core::format_date("%U %W %j %w", t), expected) << year << " day " << yday;
    }
  }
}

TEST(DateFormat, ResultMustFitWithItsTerminator) {
  const std::tm t = make_tm(1994, 3, 1);  // "Dienstag": 8 characters
  char buffer[16];
  // The size includes the terminating zero: 8 characters need 9 bytes. What does not fit gives 0
  // and is not cut. An empty format gives 0 as well, so the length alone does not tell a caller
  // which of the two happened.
  EXPECT_EQ(core::format_date(buffer, 9, "%A", t), 8u);
  EXPECT_EQ(std::string(buffer), "Dienstag");
  EXPECT_EQ(core::format_date(buffer, 8, "%A", t), 0u);
  EXPECT_EQ(core::format_date(buffer, 9, "x%A", t), 0u);
  EXPECT_EQ(core::format_date(nullptr, 0, "x", t), 0u);
  // A composite conversion that runs past the end.
  EXPECT_EQ(core::format_date(buffer, 16, "%c", t), 0u);
  EXPECT_EQ(core::format_date(buffer, 9, "%D", t), 8u);

  // The string form uses a buffer of 256 bytes.
  EXPECT_EQ(core::format_date(std::string(255, 'x').c_str(), t), std::string(255, 'x'));
  EXPECT_EQ(core::format_date(std::string(256, 'x').c_str(), t), "");
}

// TZ belongs to the whole process, so the old value is saved and put back for the tests that run
// afterwards. The optional tells a variable that was not set from one set to an empty string.
class DateFormatZone : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the pointer from getenv may not survive the setenv below.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    // Summer time runs from the last Sunday in March to the last Sunday in October. The C library
    // takes over a new TZ only with tzset, hence the call after each change.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// The name follows tm_isdst and not the date: a day in July marked 0 gives CET. With -1 nothing is
// written rather than a guess.
TEST_F(DateFormatZone, NameFollowsDaylightSaving) {
  std::tm t = make_tm(1994, 7, 1);
  t.tm_isdst = 0;
  EXPECT_EQ(core::format_date("[%Z]", t), "[CET]");
  t.tm_isdst = 1;
  EXPECT_EQ(core::format_date("[%Z]", t), "[CEST]");
  t.tm_isdst = -1;
  EXPECT_EQ(core::format_date("[%Z]", t), "[]");
}

}  // namespace
