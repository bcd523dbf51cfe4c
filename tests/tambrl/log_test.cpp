/*
 * Checks the log: which messages reach the file and the screen, how lines end, and what opening
 * and closing write. Log::open writes a dated opening line, message adds lines with a time in
 * front, and close adds the run time and a closing line. Paths go in as DOS names from t.dos(),
 * while the tests read the same files back through t / name. The area log is a separate file,
 * written by a free function without any opened Log.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/config.h"
#include "platform/console.h"
#include "platform/text.h"
#include "support/test_dir.h"
#include "tambrl/frontend/log.h"

using namespace testing_support;

namespace {

// The log file's lines without their "HH:MM:SS " prefix (checked), CR LF ends kept.
std::vector<std::string> log_lines(const std::string& content) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < content.size()) {
    // The line feed stays with its line, and a last line without one is still returned: "a\r\nb"
    // gives "a\r\n" and "b".
    std::size_t end = content.find('\n', pos);
    std::string line = content.substr(pos, end == std::string::npos ? std::string::npos : end + 1 - pos);
    pos = end == std::string::npos ? content.size() : end + 1;
    out.push_back(line);
  }
  return out;
}

// Member order matters: log is built from ctx, so ctx must be declared before it, and the
// temporary directory, declared first, is destroyed last.
struct LogFixture : ::testing::Test {
  TempDir t;
  core::Context ctx;
  frontend::Log log{ctx};
  LogFixture() { ctx.reporter = &log; }
};

TEST_F(LogFixture, OpeningLineNamesTheDayInGerman) {
  ASSERT_EQ(log.open(t.dos() + "tambrl.log"), 0);
  std::string content = read_file(t / "tambrl.log");
  std::regex opening("\r\n--- (Sonntag|Montag|Dienstag|Mittwoch|Donnerstag|Freitag|Samstag), "
                     "[0-9]{2}\\. [^ ]+ [0-9]{4} Tambrelux V0\\.76\\.\xe1 286/DOS\r\n");
  EXPECT_TRUE(std::regex_match(content, opening)) << content;
  EXPECT_EQ(log.open(t.dos() + "no\\such\\dir\\x.log"), 1);
}

TEST_F(LogFixture, LevelsDecideWhatReachesTheFileAndLineEnds) {
  // The file takes a message when its level is not above log_level, while the screen shows every
  // row. Level 255 goes to the screen alone, without the leading square. A final CR or LF is
  // replaced by the proper line end; final backspaces suppress the line end on the screen but stay
  // in the file.
  struct Case {
    int log_level;
    int level;
    const char* text;
    const char* screen;     // expected screen output in UTF-8 (captured, no terminal)
    const char* file_tail;  // expected log line after the time prefix; null: not logged
  } cases[] = {
      {0, 0, "Normal", "■ Normal\n", "Normal\r\n"},
      {0, 1, "Voll", "■ Voll\n", nullptr},
      {2, 1, "Voll", "■ Voll\n", "Voll\r\n"},
      {1, 2, "Debug", "■ Debug\n", nullptr},
      {2, 2, "Debug", "■ Debug\n", "Debug\r\n"},
      {2, 255, "Nur Schirm", "Nur Schirm\n", nullptr},
      {0, 0, "Mit LF\n", "■ Mit LF\n", "Mit LF\r\n"},
      {0, 0, "Lese \"X\"...\r", "■ Lese \"X\"...\n", "Lese \"X\"...\r\n"},
      {0, 0, "Zahl 12\b\b", "■ Zahl 12", "Zahl 12\b\b\r\n"},
  };
  for (const Case& c : cases) {
    ctx.config.log_level = static_cast<uint16_t>(c.log_level);
    std::string path = t / "case.log";
    std::remove(path.c_str());
    ASSERT_EQ(log.open(t.dos() + "case.log"), 0);
    // Measured after open, so the opening line does not count as text added by message.
    std::size_t before = read_file(path).size();
    console::set_stdout_terminal_for_testing(0);
    testing::internal::CaptureStdout();
    log.message(c.level, c.text);
    std::string screen = testing::internal::GetCapturedStdout();
    console::set_stdout_terminal_for_testing(-1);
    EXPECT_EQ(screen, c.screen) << c.text;
    std::string added = read_file(path).substr(before);
    if (c.file_tail) {
      ASSERT_GE(added.size(), 9u) << c.text;
      EXPECT_TRUE(std::regex_match(added.substr(0, 9), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ")))
          << added;
      EXPECT_EQ(added.substr(9), c.file_tail) << c.text;
    } else {
      EXPECT_EQ(added, "") << c.text;
    }
  }
}

TEST_F(LogFixture, ClosingWritesSummaryAndClosingLine) {
  // 3725 seconds are 1 * 3600 + 2 * 60 + 5, so 1:02:05. Hours do not wrap at a day: 360000 seconds
  // give 100:00:00.
  EXPECT_EQ(frontend::run_time_line(3725, 61), "Laufzeit:   1:02:05   Extern  :   0:01:01");
  EXPECT_EQ(frontend::run_time_line(0, 0), "Laufzeit:   0:00:00   Extern  :   0:00:00");
  EXPECT_EQ(frontend::run_time_line(360000, 0), "Laufzeit: 100:00:00   Extern  :   0:00:00");

  ASSERT_EQ(log.open(t.dos() + "tambrl.log"), 0);
  testing::internal::CaptureStdout();
  log.close();
  log.close();  // closing twice does nothing more
  testing::internal::GetCapturedStdout();
  auto lines = log_lines(read_file(t / "tambrl.log"));
  // The opening text counts as two lines, an empty one and the dated one; the run time and the
  // closing line make four.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(9), "Laufzeit:   0:00:00   Extern  :   0:00:00\r\n");
  // The literal is split after \xe1 because a hex escape would otherwise swallow the following "e"
  // as another digit.
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("--- Schlie\xe1" "e Logfile: [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n")))
      << lines[3];
}

TEST_F(LogFixture, AreaLogLinesAreDated) {
  core::set_field(ctx.config.area_log, t.dos() + "areas.log");
  // The address is padded to 19 characters, so 12 blanks follow the 7 of "2:240/5", plus the one
  // in the format. The second call must append to the file.
  frontend::area_log_line(ctx, "LINKED    %-19s %s", "2:240/5", "NODELIST");
  frontend::area_log_line(ctx, "UNLINKED  %-19s %s", "2:240/5", "NODELIST");
  std::string content = read_file(t / "areas.log");
  EXPECT_TRUE(std::regex_match(content, std::regex("[0-9]{2}\\.[0-9]{2}\\.[0-9]{2} LINKED    2:240/5             NODELIST\r\n"
                                                   "[0-9]{2}\\.[0-9]{2}\\.[0-9]{2} UNLINKED  2:240/5             NODELIST\r\n")))
      << content;
}

}  // namespace
