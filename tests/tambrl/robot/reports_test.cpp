// The line layouts of the reports, the transfer statistics and messages made from a file.
#include "tambrl/robot/reports.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/fields.h"
#include "platform/clock.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "tambrl/netmail/netmail_store.h"
#include "tambrl/robot/netmail_file.h"

using namespace testing_support;

namespace {

constexpr uint32_t kDay = 86400;

// Each test gets its own temporary directory with an empty netmail directory and a context
// pointing to it. The message numbers are kept outside the context, so they are forgotten before
// and after each test; otherwise numbers from one directory would carry over into the next.
struct Reports : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  std::string dir;

  Reports() {
    netmail::netmail_forget_numbers();
    make_dirs(t / "netmail");
    // The same directory that make_dirs has just created, written in DOS form with the closing
    // backslash, because message file names are appended to it.
    dir = t.dos() + "netmail\\";
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
    core::parse_address("2:240/5853", ctx.config.main_address);
    core::set_field(ctx.config.netmail_path, dir);
    ctx.config.max_message_size = 5000;
    for (auto kind :
         {core::kKindGroups, core::kKindAreas, core::kKindUsers, core::kKindUserAreas}) {
      ctx.flags.loaded[kind] = true;
    }
  }
  ~Reports() override { netmail::netmail_forget_numbers(); }

  // The format "%s" with an empty argument starts a message without text, so what close() returns
  // is exactly what the tested function has written.
  netmail::MessagePtr open() {
    core::NodeAddress to;
    core::parse_address("2:240/100", to);
    return netmail::robot_netmail(ctx, "Hans", "Test", to, 0x0101, 0, false, "%s", "");
  }

  // Closes the message and returns its text after the kludge lines.
  std::string close(netmail::MessagePtr& msg) {
    // The returned number names the file to read back; 0 means that the message was not stored.
    const int32_t number = netmail::netmail_close(ctx, msg);
    EXPECT_NE(number, 0) << messages.all();
    return text_of(number);
  }

  std::string text_of(int32_t number) {
    std::string bytes = read_file(t / ("netmail/" + std::to_string(number) + ".msg"));
    // Cuts off the fixed header in front and the single closing byte at the end.
    bytes = bytes.substr(netmail::kMsgHeaderSize, bytes.size() - netmail::kMsgHeaderSize - 1);
    // PID is the last kludge line, so the text begins after its carriage return. Without that line
    // both searches give npos, npos + 1 wraps to 0, and the text comes back with everything before
    // it.
    const std::size_t pid = bytes.find("\x01PID:");
    return bytes.substr(bytes.find('\r', pid) + 1);
  }
};

core::AreaRecord make_area(const char* name, const char* description, uint16_t group,
                           uint16_t level) {
  core::AreaRecord a;
  core::set_field(a.area_name, name);
  core::set_field(a.area_description, description);
  a.area_group = group;
  a.area_level = level;
  return a;
}

// The user has level 10 and group 3. An area at level 10 is still visible, one at level 11 or in
// group 4 is not, but a link overrides this: "linked" has level 11 and is listed all the same. The
// link is stored as "LINKED", so names must match regardless of case.
TEST_F(Reports, AreaLineByModeLinkAndVisibility) {
  core::UserRecord user;
  user.user_level = 10;
  user.set_group(3, true);
  core::UserAreaEntry link;
  core::set_field(link.area_name, "LINKED");
  user.links.push_back(link);

  const auto now = static_cast<uint32_t>(host::now());
  core::AreaRecord busy = make_area("BUSY", "Vier Tage alt", 3, 10);
  // 4 MB over four days is 1 MB, printed as 1024 KB, and 9 files / 4 gives 2, rounded down. The
  // extra hour keeps the count at three whole days even if the clock moves on during the test.
  busy.stats_since = now - 3 * kDay - 3600;  // three whole days: divided by four
  busy.bytes_in = 4 * 1024 * 1024;
  busy.files_in = 9;
  core::AreaRecord fresh = make_area("FRESH", "Heute erzeugt", 3, 0);
  fresh.stats_since = now - 3600;  // days 0: nothing per day, whatever came in
  fresh.bytes_in = 7 * 1024 * 1024;
  fresh.files_in = 12;
  core::AreaRecord linked = make_area("linked", "Gelinkt aber hoher Level", 3, 11);
  core::AreaRecord foreign = make_area("FOREIGN", "Fremde Gruppe", 4, 0);
  core::AreaRecord too_high = make_area("HIGH", "Zu hoher Level", 3, 11);

  using robot::ReportMode;
  // Only the list and statistics modes put "* " or two blanks before the name. The other modes pad
  // the name two columns wider, so the description starts in the same column. The last member is
  // the return value, which reports the link even when no line is written, as for "linked" in
  // kUnlinked.
  struct Case {
    ReportMode mode;
    const core::AreaRecord* area;
    const char* text;
    int linked;
  } cases[] = {
      {ReportMode::kList, &busy,
       "  BUSY            Vier Tage alt                                  1024        2\r\n", 0},
      {ReportMode::kList, &fresh,
       "  FRESH           Heute erzeugt                                     0        0\r\n", 0},
      {ReportMode::kList, &linked,
       "* linked          Gelinkt aber hoher Level                          0        0\r\n", 1},
      {ReportMode::kList, &foreign, "", 0},
      {ReportMode::kList, &too_high, "", 0},
      {ReportMode::kQuery, &busy, "", 0},
      {ReportMode::kQuery, &linked,
       "linked            Gelinkt aber hoher Level                          0        0\r\n", 1},
      {ReportMode::kUnlinked, &busy,
       "BUSY              Vier Tage alt                                  1024        2\r\n", 0},
      {ReportMode::kUnlinked, &linked, "", 1},
      {ReportMode::kUnlinked, &foreign, "", 0},
      // No transfer yet: the name line only.
      {ReportMode::kStatistics, &busy, "  BUSY            Vier Tage alt\r\n", 0},
      {ReportMode::kStatistics, &linked, "* linked          Gelinkt aber hoher Level\r\n", 1},
  };
  for (const Case& c : cases) {
    netmail::MessagePtr msg = open();
    ASSERT_TRUE(msg) << messages.all();
    EXPECT_EQ(robot::report_area_line(ctx, user, *c.area, msg, c.mode), c.linked)
        << c.area->area_name << " " << static_cast<int>(c.mode);
    EXPECT_EQ(close(msg), c.text) << c.area->area_name << " " << static_cast<int>(c.mode);
  }
}

// The description is cut from 59 to 42 characters, but the name is never cut: its 21 characters
// plus one blank move all later columns to the right.
TEST_F(Reports, DescriptionIsCutAndLongNamesPushTheColumns) {
  core::UserRecord user;
  user.set_group(0, true);
  core::AreaRecord a = make_area("A_VERY_LONG_AREA_NAME", "", 0, 0);
  core::set_field(a.area_description, std::string(59, 'd'));
  a.stats_since = static_cast<uint32_t>(host::now());
  netmail::MessagePtr msg = open();
  robot::report_area_line(ctx, user, a, msg, robot::ReportMode::kList);
  EXPECT_EQ(close(msg),
            "  A_VERY_LONG_AREA_NAME " + std::string(42, 'd') + "        0        0\r\n");
}

// Sizes are printed in whole KB, rounded down: 3 * 1024 + 1023 bytes give 3. The last two numbers
// are daily averages of the first size and count, here 10240 / 10 = 1024 and 50 / 10 = 5. With a
// start one day ahead, -1 + 1 would make the divisor 0.
TEST_F(Reports, TransferStatsDayCountsAndAverages) {
  const auto now = static_cast<uint32_t>(host::now());
  const uint32_t today = now / kDay * kDay;
  // The conversions must keep this order and these types: date and days of the start, date and
  // days of the last transfer, then six unsigned numbers.
  const char* format = "%s|%li|%s|%li|%lu|%lu|%lu|%lu|%lu|%lu";
  struct Case {
    robot::TransferStats stats;
    const char* tail;  // after the second date
  } cases[] = {
      // Nine days since the start: ten days to divide by.
      {{today - 9 * kDay, today - 2 * kDay, 10 * 1024 * 1024, 50, 3 * 1024 + 1023, 4},
       "|2|10240|50|3|4|1024|5"},
      // Started today: divided by one.
      {{today, today, 2048, 3, 0, 0}, "|0|2|3|0|0|2|3"},
      // A start in the future (clock set wrong): no averages, and no division by zero.
      {{today + kDay, today + 2 * kDay, 2048, 3, 0, 0}, "|-2|2|3|0|0|0|0"},
  };
  for (const Case& c : cases) {
    netmail::MessagePtr msg = open();
    robot::print_transfer_stats(ctx, c.stats, msg, format);
    const std::string text = close(msg);
    // Finds the third separator, the one after the second date. The dates before it change with
    // the day of the run and are not compared.
    const std::size_t second_days = text.find('|', text.find('|', text.find('|') + 1) + 1);
    ASSERT_NE(second_days, std::string::npos) << text;
    EXPECT_EQ(text.substr(second_days), c.tail) << text;
  }

  netmail::MessagePtr msg = open();
  robot::print_transfer_stats(ctx, {today - kDay, 0, 5, 5, 5, 5}, msg, format);
  EXPECT_EQ(close(msg), "");  // no transfer yet: nothing at all
}

TEST_F(Reports, TransferStatsWriteGermanDates) {
  // The year counts from 1900 and the month from 0, so this is 1 March 1994. The weekday is not
  // set here; "Dienstag" has to come from converting the time stamp.
  std::tm t{};
  t.tm_year = 94;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  t.tm_isdst = -1;
  const auto when = static_cast<uint32_t>(host::make_time(t));
  netmail::MessagePtr msg = open();
  robot::print_transfer_stats(ctx, {when, when, 0, 0, 0, 0}, msg,
                              "%s/%li/%s/%li/%lu/%lu/%lu/%lu/%lu/%lu");
  // Only the first date is compared, since the day count behind it grows with the date of the run.
  const std::string text = close(msg);
  const std::string expected = "Dienstag, 01. M\x84rz 94 09:05:07/";
  EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
}

TEST_F(Reports, FileMessageKeepsTheBytesButNul) {
  // The explicit length of 22 keeps the NUL and what follows it; without it the string would end
  // after "zwei".
  write_file(t / "text.txt", std::string("erste Zeile\r\nzwei\0te\r\n", 22));
  core::NodeAddress to;
  core::parse_address("2:240/100", to);
  netmail::MessagePtr msg =
      robot::robot_netmail_file(ctx, "Hans", "Datei", to, 0x0101, 0, false, t.dos() + "text.txt");
  ASSERT_TRUE(msg) << messages.all();
  // The message is returned still open, so a caller can add text after the file's content.
  netmail::netmail_printf(ctx, msg, "danach\r\n");
  EXPECT_EQ(close(msg), "erste Zeile\r\nzweite\r\ndanach\r\n");
}

TEST_F(Reports, FileMessageFailures) {
  core::NodeAddress to;
  core::parse_address("2:240/100", to);
  // A missing file: the empty message stays, the file is reported.
  EXPECT_FALSE(
      robot::robot_netmail_file(ctx, "Hans", "Datei", to, 0x0101, 0, true, t.dos() + "fehlt.txt"));
  // The first message in an empty netmail directory gets number 2.
  EXPECT_EQ(text_of(2), "");
  // The literal is split because "f" is a hex digit and would otherwise be read as part of the
  // \x94 escape.
  EXPECT_NE(messages.all().find("fehlt.txt\" nicht \x94"
                                "ffnen! Fehler Nr.1: "),
            std::string::npos)
      << messages.all();

  // No message at all: reported with the word "message".
  core::set_field(ctx.config.netmail_path, t.dos() + "gone\\");
  messages.lines.clear();
  // The source file exists this time, so only creating the message in the missing directory can
  // fail.
  write_file(t / "da.txt", "x");
  EXPECT_FALSE(
      robot::robot_netmail_file(ctx, "Hans", "Datei", to, 0x0101, 0, true, t.dos() + "da.txt"));
  EXPECT_NE(messages.all().find("Kann \"message\" nicht \x94"
                                "ffnen!"),
            std::string::npos)
      << messages.all();
}

TEST_F(Reports, ReportFailsWhenItsMessageCannotBeCreated) {
  // This directory is never created, so each report fails at opening its message and returns 1.
  core::set_field(ctx.config.netmail_path, t.dos() + "gone\\");
  core::UserRecord user;
  core::set_field(user.user_name, "Hans");
  core::parse_address("2:240/100", user.user_addresses[0]);
  EXPECT_EQ(robot::send_list(ctx, user), 1);
  EXPECT_EQ(robot::send_status(ctx, user, true), 1);
  EXPECT_EQ(robot::send_statement(ctx, user), 1);
  // The line announcing the area list is logged even though no message could be created.
  EXPECT_NE(messages.all().find("Sende Arealiste an Hans (2:240/100)."), std::string::npos);
}

}  // namespace
