// The pure parts of HATCH and NEWFILEHATCH: description macros, the options made into TIC lines,
// the words of an option file, and the NEWFILEHATCH date and options.
#include "tambrl/commands/hatch.h"

#include <gtest/gtest.h>

#include "core/fields.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "tambrl/commands/newfilehatch.h"

using namespace testing_support;

namespace {

int64_t local(int year, int month, int day, int hour, int minute, int second) {
  return testing_support::local_time_of(year, month, day, hour, minute, second);
}

TEST(HatchMacros, DateTimeAndWeekdays) {
  const int64_t now = local(1994, 12, 14, 22, 15, 49);  // a Wednesday, day 348 of the year
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"Nodelist vom $D$", "Nodelist vom 14.12.94"},
      {"$d$ um $t$", "14.12.94 um 22:15:49"},
      {"$we$", "348"},
      {"$SU$ bis $sa$", "345 bis 351"},        // Sunday to Saturday of the same week
      {"Freitag $FR-1$", "Freitag 343"},       // the Friday of the week before
      {"$fr+2$ $mo1$", "364 353"},
      {"$frxyz$", "350"},                      // text after the code gives no weeks and is dropped
      {"$fr-1 ohne Ende", "$fr-1 ohne Ende"},  // no closing "$": copied as it stands
      {"5 $ und $$ und $x$", "5 $ und $$ und $x$"},
      {"$D", "$D"},
      {"$fr und $D$", "350D$"},  // the next "$" closes the weekday macro
  };
  for (const Case& c : cases) EXPECT_EQ(commands::expand_hatch_macros(c.source, now), c.expected) << c.source;

  // Across the turn of the year the day is that of the other year.
  EXPECT_EQ(commands::expand_hatch_macros("$sa$", local(1995, 1, 2, 12, 0, 0)), "007");
  EXPECT_EQ(commands::expand_hatch_macros("$su$", local(1995, 1, 2, 12, 0, 0)), "001");
  EXPECT_EQ(commands::expand_hatch_macros("$mo$", local(1995, 1, 1, 12, 0, 0)), "002");
  EXPECT_EQ(commands::expand_hatch_macros("$fr-1$", local(1995, 1, 1, 12, 0, 0)), "364");  // 30 December
}

struct HatchOptions : ::testing::Test {
  CaptureReporter log;
  core::Context ctx;
  core::AreaRecord area;
  const int64_t now = local(1994, 12, 14, 22, 15, 49);

  HatchOptions() {
    ctx.reporter = &log;
    ctx.config.main_address = {2, 2400, 10, 0};
    ctx.config.aka[0] = {2, 2400, 11, 0};
    core::set_field(ctx.config.domains[0].domain_name, "fidonet");
    ctx.config.domains[0].zone_from = 1;
    ctx.config.domains[0].zone_to = 6;
    core::set_field(area.area_name, "NODELIST");
    area.area_aka = 1;
  }

  // The hatch text of the options, or "invalid" with the logged line.
  std::string text(std::vector<std::string> options, bool* no_delete = nullptr, bool* described = nullptr) {
    std::vector<std::string> params = {"NODELIST", "nodelist.*"};
    params.insert(params.end(), options.begin(), options.end());
    commands::HatchText out;
    log.lines.clear();
    if (commands::hatch_options(ctx, area, "nodelist.a23", params, out, now) != 0) return "invalid: " + log.all();
    if (no_delete) *no_delete = out.no_delete;
    if (described) *described = out.has_description;
    return out.text;
  }
};

TEST_F(HatchOptions, LinesInTheirOrder) {
  const std::string origin = "Origin 2:2400/11@fidonet\n";
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{}, origin},
      // The example of the general help, as a DOS command line passes it: quotes included, the
      // description split at its blank.
      {{"/d:\"Nodelist", "Update\"", "/r", "/m:NODELIST"},
       origin + "replaces nodelist.a23\nmagic nodelist\nDesc Nodelist Update\n"},
      // The same from a Linux shell, which takes the quotes away.
      {{"/d:Nodelist Update", "/r", "/m:NODELIST"}, origin + "replaces nodelist.a23\nmagic nodelist\nDesc Nodelist Update\n"},
      {{"-R:OLD.ZIP", "/r", "/R:Second-Name-Too-Long.zip"},
       origin + "replaces old.zip\nreplaces nodelist.a23\nreplaces second-name-\n"},
      {{"/m:First", "/M:second"}, origin + "magic first\n"},
      {{"/d:\"Eins\"", "/d:\"Zwei\""}, origin + "Desc Eins\n"},
      // Words inside a quoted description are never options.
      {{"/d:\"Mit", "/x", "und", "/r\"", "/n"}, origin + "Desc Mit /x und /r\n"},
      // A quote that never closes takes every remaining parameter.
      {{"/d:\"Offen", "/r", "/m:x"}, origin + "Desc Offen /r /m:x\n"},
      {{"/D:\"Stand $D$\""}, origin + "Desc Stand 14.12.94\n"},
      {{"/d:\"", "Blank", "davor\""}, origin + "Desc  Blank davor\n"},
      {{"/d:"}, origin + "Desc \n"},
      // A line end in a value never starts a TIC line of its own.
      {{"/d:Neu\nPw X", "/r:a\rb.zip", "/m:m\nPw"}, origin + "replaces a b.zip\nmagic m pw\nDesc Neu Pw X\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& o : c.options) joined += o + " | ";
    EXPECT_EQ(text(c.options), c.expected) << joined;
  }

  bool no_delete = false, described = true;
  EXPECT_EQ(text({"/N"}, &no_delete, &described), origin);
  EXPECT_TRUE(no_delete);
  EXPECT_FALSE(described);
  EXPECT_EQ(text({"/d:x"}, &no_delete, &described), origin + "Desc x\n");
  EXPECT_FALSE(no_delete);
  EXPECT_TRUE(described);
}

TEST_F(HatchOptions, InvalidOptions) {
  for (const char* bad : {"/x", "r", "/", "/rr", "/nn", "/m", "x:", "\"/d:x\""}) {
    EXPECT_EQ(text({"/r", bad, "/n"}), std::string("invalid: ") + "Ungültige Option: \""_cp + bad + "\"!\n\n") << bad;
  }
}

TEST_F(HatchOptions, TextNeverGrowsBeyondItsBuffer) {
  std::vector<std::string> words = {"/d:\"Lang"};
  for (int i = 0; i < 3000; ++i) words.push_back("wort-wort");
  std::string t = text(words);
  EXPECT_EQ(t.size(), commands::kMaxHatchText - 1);
  EXPECT_EQ(t.back(), '\n');
}

TEST(HatchOptionFile, WordsAsAShellWouldReadThem) {
  struct Case {
    const char* content;
    std::vector<std::string> words;
  } cases[] = {
      {"NODELIST nodelist.* /d:\"Nodelist Update\" /r /m:NODELIST\n",
       {"NODELIST", "nodelist.*", "/d:Nodelist Update", "/r", "/m:NODELIST"}},
      {"  UTIL\tfoo.zip\n\n/n  \n", {"UTIL", "foo.zip", "/n"}},
      {"A \"\" B", {"A", "", "B"}},
      {"A \"offen\nB", {"A", "offen", "B"}},  // a quote ends with its line
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::split_option_words(c.content), c.words) << c.content;
}

TEST(NewfilehatchDate, TwoDigitYearsAndRollOver) {
  struct Case {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"14.12.94", local(1994, 12, 14, 0, 0, 1)},
      {"1.1.05", local(2005, 1, 1, 0, 0, 1)},
      {"01.01.69", local(2069, 1, 1, 0, 0, 1)},
      {"01.01.70", local(1970, 1, 1, 0, 0, 1) < 0 ? -1 : local(1970, 1, 1, 0, 0, 1)},
      {"24.12.2024", local(2024, 12, 24, 0, 0, 1)},
      {"31.02.94", local(1994, 3, 3, 0, 0, 1)},  // rolls into March
      {"1.13.94", -1},
      {"0.12.94", -1},
      {"32.1.94", -1},
      {"1.1.1905", -1},
      {"12.05", -1},
      {"12", -1},
      {"1.1.999999999999", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::parse_newfilehatch_date(c.text), c.expected) << c.text;
}

TEST(NewfilehatchArgs, DateAndOptions) {
  CaptureReporter log;
  core::Context ctx;
  ctx.reporter = &log;
  struct Case {
    std::vector<std::string> params;
    unsigned expected;
    int64_t date;
    const char* logged;
  } cases[] = {
      {{"*"}, 0, 0, ""},
      {{"*", "/s"}, commands::kNewfilehatchSimulate, 0, ""},
      {{"*", "-Info", "/S"}, commands::kNewfilehatchSimulate | commands::kNewfilehatchInfo, 0, ""},
      {{"*", "14.12.94", "/s"}, commands::kNewfilehatchSimulate, local(1994, 12, 14, 0, 0, 1), ""},
      {{"*", "1.13.94"}, commands::kNewfilehatchError, 0, "Ungültiges Datum: 1.13.94\n"_cp},
      {{"*", "/s", "14.12.94"}, commands::kNewfilehatchError, 0, "Ungültige Option: 14.12.94\n"_cp},
      {{"*", "/x"}, commands::kNewfilehatchError, 0, "Ungültige Option: /x\n"_cp},
      {{"*", "s"}, commands::kNewfilehatchError, 0, "Ungültige Option: s\n"_cp},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    int64_t date = -5;
    EXPECT_EQ(commands::parse_newfilehatch_args(ctx, c.params, date), c.expected) << c.params.back();
    if (c.expected != commands::kNewfilehatchError) {
      EXPECT_EQ(date, c.date) << c.params.back();
    }
    EXPECT_EQ(log.all(), c.logged);
  }
  // The date's message is a level-1 line, the option's a level-0 line.
  log.lines.clear();
  int64_t date = 0;
  commands::parse_newfilehatch_args(ctx, {"*", "99.1.94"}, date);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, 1);
}

}  // namespace
