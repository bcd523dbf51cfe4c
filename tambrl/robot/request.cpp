/*
 * Formats the text first and passes it on through "%s", so percent signs in an inserted value are
 * not read as conversions.
 */
#include "tambrl/robot/request.h"

#include <cstdarg>

#include "platform/text.h"

namespace robot {

int reply_printf(core::Context& ctx, Request& request, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = text::vsformat(format, args);
  va_end(args);
  request.reply_empty = false;
  return netmail::netmail_printf(ctx, request.reply, "%s", text.c_str());
}

}  // namespace robot
