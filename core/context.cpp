/*
 * Formats messages and hands them to the context's reporter, or to a temporary ScreenReporter when
 * none is set.
 */
#include "core/context.h"

#include "platform/console.h"
#include "platform/text.h"

namespace core {

void ScreenReporter::message(int level, std::string_view text) {
  std::string line;
  if (level != kScreenOnly) line = "■ "_cp;
  line += text;
  char last = text.empty() ? '\0' : text.back();
  // Text ending in \r or \b gets no newline, so the next output can overwrite it, as with the
  // "Lese" message of config_read.
  if (last != '\n' && last != '\b' && last != '\r') line += '\n';
  console::out(line);
}

void log_text(Context& ctx, int level, std::string_view text) {
  if (ctx.reporter) {
    ctx.reporter->message(level, text);
  } else {
    ScreenReporter().message(level, text);
  }
}

void log_msg(Context& ctx, int level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = text::vsformat_shown(format, ap);
  va_end(ap);
  log_text(ctx, level, s);
}

}  // namespace core
