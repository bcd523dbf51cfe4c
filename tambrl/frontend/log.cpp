/*
 * Sends the messages of a run to the screen and to the log file, and single lines to the separate
 * area log. The log file stays open between open and close; once a failed write has closed it, the
 * later calls skip it while messages still reach the screen. Such a failure sets ctx.run_failed,
 * which tambrl_main turns into the exit code. area_log_line depends on none of this and opens and
 * closes its own file at each call.
 */
#include "tambrl/frontend/log.h"

#include <cstdarg>

#include "core/date_format.h"
#include "core/errors.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"

namespace frontend {

int Log::open(const std::string& path) {
  start_time_ = host::now();
  ctx_.external_seconds = 0;
  path_ = path;
  if (!file_.open(path, "ab")) return 1;
  // Formatted twice: sformat fills in %s and turns each "%%" into "%", which leaves "%A, %d. %B
  // %Y" for format_date.
  std::string format = text::sformat("--- %%A, %%d. %%B %%Y Tambrelux V0.76.ß 286/%s"_cp, "DOS");
  char line[100];
  std::tm now = host::local_time(start_time_);
  std::size_t n = core::format_date(line, sizeof line, format.c_str(), now);
  if (!write("\n" + std::string(line, n) + "\n")) {
    file_.close();
    return 1;
  }
  return 0;
}

// Flushing each text makes a write error show at the line concerned instead of at the end of the
// run.
bool Log::write(std::string_view text) {
  // The log is a DOS text file: its lines end with CR LF.
  return file_.write(host::to_dos_text(text)) && file_.flush();
}

void Log::message(int level, std::string_view text) {
  char last = text.empty() ? '\0' : text.back();
  // Text ending in a backspace or carriage return keeps the cursor on its screen line, so no line
  // feed is added there; the log file gets one all the same.
  bool complete = last == '\n' || last == '\b' || last == '\r';
  std::string screen;
  if (level != core::kScreenOnly) screen = "■ "_cp;
  screen += text;
  if (!complete) screen += '\n';
  console::out(screen);

  if (!file_.is_open() || level > ctx_.config.log_level) return;
  std::string line = core::format_date("%H:%M:%S", host::local_time(host::now()));
  line += ' ';
  line += text;
  if (last != '\n') line += '\n';
  if (!write(line)) write_failed();
}

void Log::raw_log_line(std::string_view line) {
  if (!file_.is_open()) return;
  if (!write(std::string(line) + "\n")) write_failed();
}

void Log::write_failed() {
  // Fetched before the close, which may change the error number.
  core::ErrorInfo e = core::current_error();
  std::string failed = text::sformat(core::kCannotWrite, path_.c_str(), e.number, e.text);
  file_.close();  // nothing more goes into a log that cannot be written; the run goes on
  console::err(failed + "\n");
  ctx_.run_failed = true;
}

// Hours are not wrapped into days: 90000 seconds show as 25:00:00.
std::string run_time_line(int64_t r, int64_t x) {
  return text::sformat("Laufzeit: %3i:%02i:%02i   Extern  : %3i:%02i:%02i",
                       static_cast<int>(r / 3600), static_cast<int>(r % 3600 / 60),
                       static_cast<int>(r % 60), static_cast<int>(x / 3600),
                       static_cast<int>(x % 3600 / 60), static_cast<int>(x % 60));
}

void Log::close() {
  if (!file_.is_open()) return;
  int64_t r = host::now() - start_time_;
  // The clock may have been set back during the run.
  if (r < 0) r = 0;
  int64_t x = static_cast<int64_t>(ctx_.external_seconds);
  core::log_text(ctx_, 0, run_time_line(r, x));
  if (!file_.is_open()) return;  // the summary could not be written
  char line[100];
  std::size_t n = core::format_date(line, sizeof line, "--- Schließe Logfile: %H:%M:%S"_cp,
                                    host::local_time(host::now()));
  write(std::string(line, n) + "\n");
  file_.close();
}

void area_log_line(core::Context& ctx, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string body = text::vsformat_shown(format, ap);
  va_end(ap);
  std::string path(core::field_text(ctx.config.area_log));
  host::File f;
  if (!f.open(path, "ab")) {
    core::report_path_error(ctx, core::kCannotOpen, path);
    ctx.run_failed = true;  // the run goes on; its exit code tells
    return;
  }
  std::string line = core::format_date("%d.%m.%y", host::local_time(host::now()));
  line += ' ';
  line += body;
  line += '\n';
  // The close is checked as well, because buffered text may reach the disk only then.
  if (!f.write(host::to_dos_text(line)) || !f.close()) {
    core::report_path_error(ctx, core::kCannotWrite, path);
    ctx.run_failed = true;
  }
}

}  // namespace frontend
