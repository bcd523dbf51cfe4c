/*
 * Runs the frontend's command dispatcher against handlers that only record how they were called. A
 * table of these handlers goes into run_commands together with an argument list, and the tests
 * compare the recorded calls, the returned number, the reported messages and the captured screen.
 * The help functions are called directly, with captured output as their result. g_calls and
 * g_result_of_scan outlive a single test, so a test clears the first before it runs commands and
 * puts the second back to 0 afterwards.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/text.h"
#include "support/capture.h"
#include "tambrl/frontend/dispatcher.h"

using namespace testing_support;

namespace {

// Every handler call, as "WORD(p1,p2)", in order.
std::string g_calls;
int g_result_of_scan = 0;

// The command is a template argument because a handler receives just the context and its
// parameters; each instantiation therefore knows its own word to write into g_calls.
template <int Command>
int record(core::Context&, const std::vector<std::string>& params) {
  g_calls += frontend::command_word(Command);
  g_calls += "(";
  // The comma goes before every parameter but the first: BOX and clean.zip become "BOX,clean.zip",
  // and no parameters leave "()".
  for (std::size_t i = 0; i < params.size(); ++i) g_calls += (i ? "," : "") + params[i];
  g_calls += ")";
  return Command == frontend::kScan ? g_result_of_scan : 0;
}

frontend::CommandTable recording_table() {
  frontend::CommandTable table;
  table.handlers[frontend::kToss] = record<frontend::kToss>;
  table.handlers[frontend::kScan] = record<frontend::kScan>;
  table.handlers[frontend::kHatch] = record<frontend::kHatch>;
  table.handlers[frontend::kNotify] = record<frontend::kNotify>;
  table.handlers[frontend::kNewFileHatch] = record<frontend::kNewFileHatch>;
  table.handlers[frontend::kClean] = record<frontend::kClean>;
  return table;
}

// Case does not matter, but the whole word must match: a shortened "TOS" and a longer "TOSSX" both
// give 0, the value for "no command".
TEST(Dispatcher, CommandWords) {
  EXPECT_EQ(frontend::command_from_word("toss"), frontend::kToss);
  EXPECT_EQ(frontend::command_from_word("NewFileHatch"), frontend::kNewFileHatch);
  EXPECT_EQ(frontend::command_from_word("CLEAN"), frontend::kClean);
  EXPECT_EQ(frontend::command_from_word("TOS"), 0);
  EXPECT_EQ(frontend::command_from_word("TOSSX"), 0);
  EXPECT_EQ(frontend::command_from_word(""), 0);
}

TEST(Dispatcher, SplitsCommandsAndParameters) {
  // A command word starts a new call and the words after it are its parameters, so "clean.zip"
  // stays a parameter while "CLEAN" begins a call. An unknown word is an error with result 1 only
  // where no command precedes it. A leading help switch gives 0 and runs nothing, even with "toss"
  // behind it.
  struct Case {
    std::vector<std::string> args;
    std::string calls;
    int result;
    std::vector<std::string> logged;
  } cases[] = {
      {{"toss", "scan"}, "TOSS()SCAN()", 0, {"Führe Kommando \"TOSS\" aus"_cp, "Führe Kommando \"SCAN\" aus"_cp}},
      {{"HATCH", "BOX", "clean.zip"}, "HATCH(BOX,clean.zip)", 0, {"Führe Kommando \"HATCH\" aus"_cp}},
      {{"HATCH", "CLEAN", "x"}, "HATCH()CLEAN(x)", 0, {"Führe Kommando \"HATCH\" aus"_cp, "Führe Kommando \"CLEAN\" aus"_cp}},
      {{"scan", "foo"}, "SCAN(foo)", 0, {"Führe Kommando \"SCAN\" aus"_cp}},
      {{"foo", "scan"}, "", 1, {"Ungültiges Kommando: \"FOO\"!\n"_cp}},
      {{"toss", "foo", "bar", "NOTIFY", "/t:2:*"}, "TOSS(foo,bar)NOTIFY(/t:2:*)", 0,
       {"Führe Kommando \"TOSS\" aus"_cp, "Führe Kommando \"NOTIFY\" aus"_cp}},
      {{"/H"}, "", 0, {}},
      {{"-?", "toss"}, "", 0, {}},
      {{"-h"}, "", 0, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    CaptureReporter messages;
    core::Context ctx;
    ctx.reporter = &messages;
    console::set_stdout_terminal_for_testing(0);
    testing::internal::CaptureStdout();
    int result = frontend::run_commands(ctx, c.args, recording_table());
    std::string screen = testing::internal::GetCapturedStdout();
    console::set_stdout_terminal_for_testing(-1);
    EXPECT_EQ(g_calls, c.calls) << c.args[0];
    EXPECT_EQ(result, c.result) << c.args[0];
    std::vector<std::string> logged;
    for (const auto& [level, text] : messages.lines) {
      EXPECT_EQ(level, 0);
      logged.push_back(text);
    }
    EXPECT_EQ(logged, c.logged) << c.args[0];
    bool help_shown = screen.find("Tambrelux kennt folgende Parameter:") != std::string::npos;
    // The help text must appear in exactly those rows where no handler ran, whether through a help
    // switch or an unknown first word.
    EXPECT_EQ(help_shown, c.calls.empty()) << c.args[0];
  }
}

TEST(Dispatcher, ResultsAreOred) {
  CaptureReporter messages;
  core::Context ctx;
  ctx.reporter = &messages;
  g_calls.clear();
  g_result_of_scan = 1;
  testing::internal::CaptureStdout();
  // SCAN fails first and TOSS then returns 0: 1 | 0 is 1, whereas keeping just the last result
  // would give 0.
  EXPECT_EQ(frontend::run_commands(ctx, {"scan", "toss"}, recording_table()), 1);
  testing::internal::GetCapturedStdout();
  g_result_of_scan = 0;
  EXPECT_EQ(g_calls, "SCAN()TOSS()");  // a failing command does not stop the ones after it
}

TEST(Dispatcher, MissingHandlerIsReportedAsUnavailable) {
  CaptureReporter messages;
  core::Context ctx;
  ctx.reporter = &messages;
  frontend::CommandTable empty;
  testing::internal::CaptureStdout();
  EXPECT_EQ(frontend::run_commands(ctx, {"clean", "/p"}, empty), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(messages.lines.size(), 2u);
  EXPECT_EQ(messages.lines[1].second, "CLEAN: nicht verfügbar"_cp);
}

TEST(Dispatcher, CommandHelpCheck) {
  const char* help = "Hilfe\nZeile 2\n";
  // Help is printed, with result 1, when there are fewer than min parameters or when "-?" or "/?"
  // stands alone at any position. "/?x" and "-H" are ordinary parameters here, although
  // run_commands takes "-h" as a help switch.
  struct Case {
    std::vector<std::string> params;
    int min;
    int result;
  } cases[] = {
      {{}, 0, 0},
      {{"a"}, 2, 1},
      {{"a", "b"}, 2, 0},
      {{"-?"}, 0, 1},
      {{"x", "/?", "y"}, 0, 1},
      {{"/?x"}, 0, 0},
      {{"-H"}, 0, 0},
  };
  for (const Case& c : cases) {
    console::set_stdout_terminal_for_testing(0);
    testing::internal::CaptureStdout();
    int result = frontend::command_help(help, c.params, c.min);
    std::string screen = testing::internal::GetCapturedStdout();
    console::set_stdout_terminal_for_testing(-1);
    EXPECT_EQ(result, c.result);
    // One more line end follows the help text, hence two at the end.
    EXPECT_EQ(screen, c.result ? "Hilfe\nZeile 2\n\n" : "");
  }
}

TEST(Dispatcher, HelpPausesWithoutWaitingWhenNoTerminal) {
  // Standard input of the test is not a terminal: the pauses return at once.
  testing::internal::CaptureStdout();
  frontend::show_help(20);
  std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_EQ(screen.substr(0, 1), "\n");
  EXPECT_NE(screen.find("liefert detaillierte Informationen zu jedem Kommando."), std::string::npos);
  EXPECT_EQ(frontend::wait_key(5), -1);
}

}  // namespace
