// The NOTIFY parameters and the once-a-month rule.
#include "tambrl/robot/notify.h"

#include <gtest/gtest.h>

#include "core/fields.h"
#include "platform/clock.h"
#include "support/capture.h"

using namespace testing_support;

namespace {

// Builds one compact string so that a whole request compares in a single check. Flag letters come
// in the fixed order d a l q u h s x, whatever the order of the parameters, and the patterns
// follow in stored order, each with a leading blank. A request without flags therefore starts with
// a blank, as in " n[Otto] t[2:240/100]".
std::string describe(const robot::NotifyRequest& r) {
  const robot::NotifyOptions& o = r.options;
  std::string s;
  s += o.details ? "d" : "";
  s += o.once_a_month ? "a" : "";
  s += o.list ? "l" : "";
  s += o.query ? "q" : "";
  s += o.unlinked ? "u" : "";
  s += o.help ? "h" : "";
  s += o.statement ? "s" : "";
  s += o.statistics ? "x" : "";
  for (const robot::NotifyPattern& p : r.patterns) s += (p.by_name ? " n[" : " t[") + p.text + "]";
  return s;
}

// Options start with "-" or "/" and ignore case. A quoted name may arrive split over several
// parameters, which are joined with one blank until the closing quote: "/n:\"Hans" and "*\"" give
// "Hans *".
TEST(NotifyOptions, ParsedFromTheParameters) {
  struct Case {
    std::vector<std::string> params;
    const char* parsed;
  } cases[] = {
      {{"/t:2:*", "/l"}, "l t[2:*]"},
      {{"-D", "/A", "-l", "/Q", "/u", "/h", "/s", "/X", "/details"}, "dalquhsx"},
      {{"/n:\"Hans", "*\"", "/a"}, "a n[Hans *]"},
      {{"/n:\"Hans", "von", "der", "Heide\"", "/t:1:*"}, " n[Hans von der Heide] t[1:*]"},
      {{"/N:\"Otto\"", "-T:2:240/100"}, " n[Otto] t[2:240/100]"},
      {{"/n:\"", "*\""}, " n[ *]"},                 // the opening quote alone, then a blank
      {{"/n:Hans *"}, " n[Hans *]"},                // the shell has taken the quotes away
      {{"/n:\"Hans", "*", "/l"}, " n[Hans * /l]"},  // never closed: runs to the end
      {{"/t:*", "/n:\"*\""}, " t[*] n[*]"},
  };
  for (const Case& c : cases) {
    core::Context ctx;
    CaptureReporter log;
    ctx.reporter = &log;
    robot::NotifyRequest r;
    EXPECT_EQ(robot::parse_notify_options(ctx, c.params, r), 0) << c.parsed << log.all();
    EXPECT_EQ(describe(r), c.parsed);
    EXPECT_TRUE(log.lines.empty()) << log.all();
  }
}

TEST(NotifyOptions, InvalidParameterIsLoggedAndFails) {
  for (const char* bad : {"/y", "x", "-", "", "/t", "/n", "/txyz"}) {
    core::Context ctx;
    CaptureReporter log;
    ctx.reporter = &log;
    robot::NotifyRequest r;
    // The valid "/l" comes first, so exactly one logged line shows that only the bad parameter is
    // reported.
    EXPECT_EQ(robot::parse_notify_options(ctx, {"/l", bad}, r), 1) << bad;
    ASSERT_EQ(log.lines.size(), 1u) << bad;
    EXPECT_EQ(log.lines[0].first, 0);
    EXPECT_EQ(log.lines[0].second, std::string("Ung\x81ltige Option: \"") + bad + "\"!\n");
  }
}

TEST(NotifyDue, OncePerCalendarMonthForUsersWithNotifys) {
  const int64_t now = host::now();
  // Gives the first of a shifted month at the current time of day. On 31 March, going back one
  // month without resetting the day would mean 31 February, which normalises into March again. In
  // January the month becomes -1 and make_time has to carry it into the previous year.
  auto shifted = [now](int months, int years) {
    std::tm t = host::local_time(now);
    t.tm_mday = 1;  // a day every month has
    t.tm_mon += months;
    t.tm_year += years;
    t.tm_isdst = -1;
    return static_cast<uint32_t>(host::make_time(t));
  };
  struct Case {
    const char* name;
    uint16_t flags;
    uint32_t last_notify;
    bool due;
  } cases[] = {
      {"never notified", core::kUserNotifys, 0, true},
      {"earlier this month", core::kUserNotifys, shifted(0, 0), false},
      {"last month", core::kUserNotifys, shifted(-1, 0), true},
      {"this month last year", core::kUserNotifys, shifted(0, -1), true},
      {"without Notifys", core::kUserActive, 0, false},
  };
  for (const Case& c : cases) {
    core::Context ctx;
    CaptureReporter log;
    ctx.reporter = &log;
    ctx.flags.loaded[core::kKindUsers] = true;
    core::UserRecord u;
    core::parse_address("2:240/100", u.user_addresses[0]);
    u.user_flags = c.flags;
    u.last_notify = c.last_notify;
    // The context holds a copy of the record, so the checks below can tell the caller's record
    // from the stored one; both must receive the new time.
    ctx.users = {u};
    EXPECT_EQ(robot::notify_due(ctx, u), c.due) << c.name;
    // Due: the time is taken now and the stored user changed, so that it is saved.
    EXPECT_EQ(ctx.flags.changed[core::kKindUsers], c.due) << c.name;
    if (c.due) {
      // The clock may have moved on since now was read, hence "at least" and not "equal".
      EXPECT_GE(ctx.users[0].last_notify, static_cast<uint32_t>(now)) << c.name;
      EXPECT_EQ(u.last_notify, ctx.users[0].last_notify) << c.name;
    } else {
      EXPECT_EQ(ctx.users[0].last_notify, c.last_notify) << c.name;
    }
  }
}

}  // namespace
