// The log of a tambrl run: every message on the screen and, by level, in the log file with a
// time prefix; the opening line with the date, the closing run-time summary; and the areas
// action log.
#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"
#include "platform/fs.h"

namespace frontend {

class Log : public core::Reporter {
 public:
  explicit Log(core::Context& ctx) : ctx_(ctx) {}

  // Opens the log file for appending and writes its opening line. 0 on success, 1 when the file
  // cannot be opened or the line not written.
  int open(const std::string& path);
  bool is_open() const { return file_.is_open(); }
  // Screen, and the log file when open and level <= log_level. A failed write to the log is
  // reported once on the error output and closes the log; the run goes on and ends with exit
  // code 2.
  void message(int level, std::string_view text) override;
  // The line as it stands, with a line end, when the log is open; a failed write as in message.
  void raw_log_line(std::string_view line) override;
  // The run-time summary and the closing line; nothing when the log is not open.
  void close() override;

  int64_t start_time() const { return start_time_; }

 private:
  bool write(std::string_view text);
  void write_failed();

  core::Context& ctx_;
  host::File file_;
  std::string path_;
  int64_t start_time_ = 0;
};

// The run-time summary: "Laufzeit:   1:02:05   Extern  :   0:01:01" for 3725 and 61 seconds.
std::string run_time_line(int64_t run_seconds, int64_t external_seconds);

// Appends one line, dated "%d.%m.%y ", to the areas action log. A log that cannot be opened or
// written is reported; the run goes on and ends with exit code 2.
void area_log_line(core::Context& ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace frontend
