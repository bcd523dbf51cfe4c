// Where the messages of the core go: in tambrl the screen and the log file, in the setup program
// its message windows.
#pragma once

#include <string_view>

namespace core {

// Message levels: 0 always logged, 1 from log level "VOLL", 2 from "DEBUG", 255 screen only.
inline constexpr int kScreenOnly = 255;

class Reporter {
 public:
  virtual ~Reporter() = default;
  // One finished message at a level.
  virtual void message(int level, std::string_view text) = 0;
  // A line written into the log file as it stands (no time, no level), when a log is open.
  virtual void raw_log_line(std::string_view line) { (void)line; }
  // The end of the program: the log gets its run-time summary and closing line.
  virtual void close() {}
};

}  // namespace core
