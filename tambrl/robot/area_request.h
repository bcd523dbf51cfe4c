// Area request lines of a request to the robot: link, unlink or relink the areas that match a
// pattern for the requesting linked system, order areas this system does not carry from an
// uplink, and send or list an area's files again (rescan).
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/records.h"
#include "tambrl/netmail/netmail_store.h"
#include "tambrl/robot/request.h"

namespace robot {

// One area request line for the user (the working copy the scan writes back). line is the
// request line without its operation character; op is '+', '-' or '='. The line's rescan starts
// from request.rescan_requested. Result: 1 ends the request body (the area list cannot be
// loaded), else 0.
int area_request(core::Context& ctx, Request& request, core::UserRecord& user, std::string line,
                 char op);

// What a request line asks for besides its operation: "AREA,R=5,D=30,S".
struct AreaOptions {
  std::string pattern;     // the area name or pattern, as given
  bool rescan = false;     // this line's copy of the rescan switch
  bool list_only = false;  // S: list the files instead of sending them
  int day_limit = 0;       // D=n, 0: no limit
  int count_limit = 0;     // R=n, 0: no limit
};

// Splits the line at commas: the first piece is the pattern, each further piece an option. An
// unknown option letter is answered in the reply and turns the rescan off for this line.
AreaOptions parse_area_options(core::Context& ctx, Request& request, std::string_view line,
                               bool rescan);

// Sends (or with list_only lists) the files of the area to the user again, the n newest with a
// count limit, those of the last days with a day limit. 0 when done, 1 when refused (the reason
// is in the reply).
int rescan_area(core::Context& ctx, Request& request, core::UserRecord& user,
                core::AreaRecord& area, int day_limit, int count_limit, bool list_only);

// Orders the area from the group's uplink: creates it here (linked to the uplink), links the
// user as receiver and appends the name to the uplink's request message, which is created on
// first use. 0 when ordered, 1 on failure (reported).
int order_from_uplink(core::Context& ctx, Request& request, netmail::MessagePtr& uplink_message,
                      core::UserRecord& uplink, core::UserRecord& user,
                      const core::GroupRecord& group, core::AreaRecord& new_area,
                      std::string_view name, std::string_view description, bool rescan);

}  // namespace robot
