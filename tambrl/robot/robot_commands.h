// The robot's commands: "%" lines in the body of a request and the letters of the subject.
// They ask for reports, which go out as messages of their own, or change the sender's own
// settings in its user record (the working copy the request scan writes back). Every command that
// may change something needs its right in the user's flags.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/records.h"
#include "tambrl/robot/request.h"

namespace robot {

enum class RobotCommand {
  kInvalid,
  kQuery,       // %QUERY
  kList,        // %LIST, %AVAIL
  kUnlinked,    // %UNLINKED
  kHelp,        // %HELP
  kInfo,        // %INFO
  kStatement,   // %STATEMENT
  kStatistics,  // %STATISTICS
  kRescan,      // %RESCAN
  kPause,       // %PAUSE
  kResume,      // %RESUME
  kPwd,         // %PWD <new password>
  kTic,         // %TIC ON|OFF
  kCompress,    // %COMPRESS <setting>
  kNotify,      // %NOTIFY ON|OFF
};

// The command of a trimmed line that begins with "%": its first word compared without regard to
// case. The line is changed in place: for %PWD, %TIC, %COMPRESS and %NOTIFY it becomes the
// argument (the first word after the command, empty when there is none), for the other commands
// it becomes empty, and for an invalid command it becomes the command word.
RobotCommand parse_robot_command(std::string& line);

// Runs the command for the user (the working copy) and answers into the reply. text is the
// argument, the invalid word, or the subject option that named the command. Always 0: a command
// never ends the request.
int run_robot_command(core::Context& ctx, core::UserRecord& user, const std::string& text,
                      RobotCommand command, Request& request);

// %COMPRESS with its argument: TIC=ON, TIC, TIC=OFF, FILES=ON, FILES, FILES=OFF or PACKER=name.
void compress_command(core::Context& ctx, Request& request, core::UserRecord& user,
                      std::string_view argument);

}  // namespace robot
