/*
 * Covers the German error texts and how reports made from them reach the reporter. current_error
 * and report_path_error take the number from the host layer, so each test sets it there first.
 */
#include <gtest/gtest.h>

#include "core/errors.h"
#include "platform/error.h"
#include "platform/text.h"
#include "support/capture.h"

using namespace testing_support;

namespace {

TEST(Errors, TextsAndTheUnknownNumber) {
  EXPECT_STREQ(core::error_text(0), "Interner Fehler");
  EXPECT_STREQ(core::error_text(12), "Kein Speicherplatz auf Laufwerk");
  EXPECT_STREQ(core::error_text(39), "Verzeichnis nicht leer");
  EXPECT_STREQ(core::error_text(3), "Ungültiges EXE Format"_cp);

  // 40 lies just past the last text tested above and -1 below the first; both must end as number
  // 9.
  host::set_error_number(40);
  core::ErrorInfo e = core::current_error();
  EXPECT_EQ(e.number, 9);
  EXPECT_STREQ(e.text, "Unknown error");
  host::set_error_number(-1);
  EXPECT_EQ(core::current_error().number, 9);
}

TEST(Errors, ReportsArePlainTextCutAt255) {
  CaptureReporter messages;
  core::Context ctx;
  ctx.reporter = &messages;
  host::set_error_number(1);
  // The "%s" in the path must come out unchanged, so a path may not be used as a format.
  core::report_path_error(ctx, core::kCannotOpen, "c:\\100%s\\d.tic");
  ASSERT_EQ(messages.lines.size(), 1u);
  EXPECT_EQ(messages.lines[0].first, 0);
  EXPECT_EQ(messages.lines[0].second,
            "Kann \"c:\\100%s\\d.tic\" nicht öffnen! Fehler Nr.1: Datei oder Verzeichnis existiert nicht."_cp);

  core::report_error(ctx, "%s", std::string(300, 'x').c_str());
  EXPECT_EQ(messages.lines[1].second.size(), 255u);
}

}  // namespace
