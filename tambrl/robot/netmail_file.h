// A message from the robot whose text is the content of a file (the help text of the robot).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/address.h"
#include "core/context.h"
#include "tambrl/netmail/netmail_store.h"

namespace robot {

// Creates a robot message as robot_netmail does, without a first text, and appends the file's
// bytes through netmail_printf, so that a long file is split into parts. NUL bytes of the file
// are left out: one would end the message text for every reader. With close_at_once the message
// is closed and the result only tells success (and holds the final number); otherwise it is the
// open message. Null on failure (reported): when the message cannot be created, or when the file
// cannot be read - then the message is closed empty and stays.
netmail::MessagePtr robot_netmail_file(core::Context& ctx, std::string_view to_name,
                                       std::string_view subject,
                                       const core::NodeAddress& destination, uint16_t attribute,
                                       uint16_t kludge_flags, bool close_at_once,
                                       std::string_view file_name);

}  // namespace robot
