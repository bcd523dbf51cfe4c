// The NOTIFY command: the robot's reports sent on the sysop's initiative to every linked system
// whose first address or name matches a pattern, optionally at most once per calendar month.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/records.h"

namespace robot {

// The reports a NOTIFY run sends besides the status report.
struct NotifyOptions {
  bool details = false;       // /d: the status report with details
  bool once_a_month = false;  // /a: only when notify_due says so
  bool list = false;          // /l
  bool query = false;         // /q
  bool unlinked = false;      // /u
  bool help = false;          // /h
  bool statement = false;     // /s
  bool statistics = false;    // /x
};

// A /t: or /n: parameter: whom to notify.
struct NotifyPattern {
  bool by_name = false;  // /n: the name pattern (quotes removed), else /t: an address pattern
  std::string text;
};

struct NotifyRequest {
  NotifyOptions options;
  std::vector<NotifyPattern> patterns;  // in the order of the command line
};

// Parses the parameters. A name pattern "/n:\"Hans *\"" may come as several parameters
// ("/n:\"Hans" and "*\""), which are joined with single blanks; one without its opening quote
// (the shell took the quotes away) is taken as it stands. On an invalid parameter it logs
// "Ungültige Option" and returns 1.
int parse_notify_options(core::Context& ctx, const std::vector<std::string>& params,
                         NotifyRequest& request);

// With notifications once a month: true only for a user with "Notifys" whose last notification
// is not of the present month; then last_notify becomes now and the user is stored back.
bool notify_due(core::Context& ctx, core::UserRecord& user);

// The status report and the chosen reports for one user; the OR of their results.
int notify_user(core::Context& ctx, core::UserRecord user, const NotifyOptions& options);

// The NOTIFY command of the dispatcher: 0, or 1 on a bad option, an unreadable user list or a
// failed report.
int notify_command(core::Context& ctx, const std::vector<std::string>& params);

}  // namespace robot
