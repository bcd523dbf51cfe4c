// One request to the robot while it is being answered: the reply message that collects the
// answers of every body line and subject option, and the two per-request switches.
//
// The request scan (scan.h) opens the reply and runs the body; each area request line goes to
// area_request (area_request.h), each "%" line and each subject option to run_robot_command
// (robot_commands.h). Every handler that writes into the reply does so through reply_printf,
// which clears reply_empty so that the reply is kept.
#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/records.h"
#include "tambrl/netmail/netmail_store.h"

namespace robot {

struct Request {
  netmail::MessagePtr reply;      // the open reply; netmail_printf may replace it by its continuation
  int32_t reply_number = 0;       // the reply's number as created
  bool reply_empty = true;        // nothing written into the reply yet
  bool rescan_requested = false;  // newly linked areas are rescanned (subject option R, %RESCAN)
};

// Appends formatted text to the reply and clears reply_empty. The result of netmail_printf.
int reply_printf(core::Context& ctx, Request& request, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace robot
