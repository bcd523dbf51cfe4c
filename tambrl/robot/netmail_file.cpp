#include "tambrl/robot/netmail_file.h"

#include <algorithm>
#include <string>

#include "core/errors.h"
#include "platform/fs.h"

namespace robot {

namespace {

// Text is handed to the message store a line at a time, so that a split falls between lines;
// a line longer than this is handed over in pieces.
constexpr std::size_t kPieceSize = 1024;

}  // namespace

netmail::MessagePtr robot_netmail_file(core::Context& ctx, std::string_view to_name,
                                       std::string_view subject,
                                       const core::NodeAddress& destination, uint16_t attribute,
                                       uint16_t kludge_flags, bool close_at_once,
                                       std::string_view file_name) {
  netmail::MessagePtr msg = netmail::robot_netmail(ctx, to_name, subject, destination, attribute,
                                                   kludge_flags, false, "%s", "");
  if (!msg) {
    core::report_path_error(ctx, core::kCannotOpen, "message");
    return nullptr;
  }

  std::string bytes;
  if (!host::read_file(file_name, bytes)) {
    const core::ErrorInfo error = core::current_error();  // closing must not change it
    netmail::netmail_close(ctx, msg);
    core::report_error(ctx, core::kCannotOpen, std::string(file_name).c_str(), error.number,
                       error.text);
    return nullptr;
  }
  bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());

  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    end = end == std::string::npos ? bytes.size() : end + 1;
    end = std::min(end, pos + kPieceSize);
    if (netmail::netmail_printf(ctx, msg, "%.*s", static_cast<int>(end - pos), bytes.data() + pos) <
        0) {
      // The store has reported the failure; what was written so far is still sent.
      break;
    }
    pos = end;
  }

  if (!close_at_once) return msg;
  const int32_t number = netmail::netmail_close(ctx, msg);
  if (number == 0) return nullptr;
  auto done = std::make_unique<netmail::NetmailMessage>();
  done->number = number;
  done->published = true;
  return done;
}

}  // namespace robot
