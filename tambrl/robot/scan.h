// The SCAN command: requests to the robot in the netmail directory. Every new message to one of
// the robot names at one of our addresses is marked Received, its sender authenticated by address
// and password, and its body run line by line (area requests and "%" commands) with the answers
// collected in one reply message; subject options run after the body.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/records.h"
#include "platform/fs.h"
#include "tambrl/robot/request.h"
#include "tambrl/robot/robot_commands.h"

namespace robot {

// The to-names that address the robot, compared without regard to case.
bool is_robot_name(std::string_view name);

// The SCAN command of the dispatcher: 0, or 1 on a bad option or when the netmail directory or
// the user list cannot be read (also when the configuration cannot be saved or the time stamp
// not renewed).
int scan_command(core::Context& ctx, const std::vector<std::string>& params);

// Runs one authenticated request for the user (the working copy the caller writes back): opens
// the reply, runs the body read from the stream (standing at the message text) and the subject
// options (the subject after the password; none when it had no blank), and keeps the reply only
// when something was written into it. 1 when the reply could not be created (the body is then
// not read), else 0.
int process_request(core::Context& ctx, core::UserRecord& user,
                    const std::optional<std::string>& subject_rest, host::File& stream);

// The reply to a request from the user, open for further lines, with its heading written; its
// number is kept in the request. False when it could not be created (reported).
bool open_reply(core::Context& ctx, const core::UserRecord& user, Request& request);

// The operation of a request line: '+', '-' or '=' when the line begins with it (the character is
// removed from the line), else '+'.
char split_request_op(std::string& line);

// The pieces of the subject options: the text split at every "-", empty pieces left out, blanks
// kept.
std::vector<std::string> subject_pieces(std::string_view options);

// The robot command that a subject option's first letter stands for: Q, L, U, H, I, S, P, R;
// anything else is invalid.
RobotCommand subject_option_command(std::string_view piece);

}  // namespace robot
