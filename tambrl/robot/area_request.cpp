/*
 * Carries out one line of an area request: it links, unlinks or relinks the areas that match a
 * pattern, orders areas from an uplink, and sends or lists an area's files again. area_request
 * checks the user's right, splits the line into pattern and options and walks the local areas. A
 * pattern with wildcards, or a plain name without a local match, then goes on to the uplinks'
 * forward lists. One found flag passes through these steps and decides at the end whether the user
 * is told that nothing was found. Answers are added to the reply as each step is done.
 */
#include "tambrl/robot/area_request.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "core/date_format.h"
#include "core/dir_list.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/file_util.h"
#include "core/lists.h"
#include "core/names.h"
#include "core/record_files.h"
#include "core/wildcard.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tambrl/frontend/log.h"
#include "tambrl/toss/file_list.h"
#include "tambrl/toss/forward.h"
#include "tambrl/toss/import.h"
#include "tambrl/toss/seenby.h"
#include "tambrl/toss/tic.h"
#include "tambrl/toss/toss_state.h"

namespace robot {

namespace {

constexpr const char* kNotFound = "Nicht gefunden      : %s\r\n";
constexpr const char* kRescanRefused = "Rescan nicht möglich: %s (%s)\r\n"_cp;
constexpr const char* kNotAuthorisedCommand =
    " >   Du bis nicht autorisiert um das \"%%%s\" Kommando zu benutzen.\r\n";
constexpr const char* kRescanOutOfMemory =
    "Nicht genug Speicher, um Deinen Request auszuführen. Bitte wähle weniger Dateien mit \"R=n\""_cp;
constexpr std::size_t kTicBufferSize = 20000;
constexpr std::size_t kForwardLineLimit = 255;
constexpr std::size_t kMaxAreaName = 49;
constexpr int64_t kSecondsPerDay = 86400;

// Result of link_matching_areas besides 0: the area list is missing (ends the request), or the
// links could not be read (ends the line).
constexpr int kAreasMissing = 1;
constexpr int kLineEnded = 2;

std::string address_text(const core::UserRecord& user) { return core::format_address(user.address()); }

// The decimal number at the third character of an option piece ("R=5"), as atoi reads it; a
// negative number is no limit.
int option_number(std::string_view piece) {
  // A piece shorter than letter, separator and one digit holds no number: "R" and "R=" both give
  // 0, which means no limit.
  if (piece.size() < 3) return 0;
  const std::string digits(piece.substr(2));
  const long value = std::strtol(digits.c_str(), nullptr, 10);
  if (value <= 0) return 0;
  // strtol stops at LONG_MAX on overflow, and where long is wider than int the cast would change a
  // large value. "R=99999999999" therefore ends as INT_MAX.
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// A name that may become an area here and a line of an uplink's request message: no wildcard,
// no path or control character, nothing the uplink's robot would read as a command or an
// unlink, and short enough for an area name.
bool is_orderable_tag(std::string_view name) {
  if (name.empty() || name.size() > kMaxAreaName) return false;
  if (name[0] == '%' || name[0] == '-' || name[0] == '+' || name[0] == '=') return false;
  if (core::has_wildcards(name)) return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // in the test below. Names with such bytes are allowed.
    const unsigned char u = static_cast<unsigned char>(c);
    // A comma starts an option in parse_area_options, and a blank ends the name in a request line
    // as well as in a forward list, so a name holding either could not be requested again.
    if (u <= 0x20 || u == 0x7F || c == '/' || c == ',') return false;
  }
  return true;
}

// Compares whole names without regard to case, because the forward list walk passes names in upper
// case while the area list may hold them in another spelling.
bool area_exists(const core::Context& ctx, std::string_view name) {
  for (const core::AreaRecord& a : ctx.areas) {
    if (core::compare_nocase(core::field_text(a.area_name), name) == 0) return true;
  }
  return false;
}

// Looks only at the links the user record holds at the moment; it does not load them itself.
bool has_link(const core::UserRecord& user, std::string_view area_name) {
  for (const core::UserAreaEntry& link : user.links) {
    if (core::compare_nocase(core::field_text(link.area_name), area_name) == 0) return true;
  }
  return false;
}

// The groups whose uplink the user may order from.
bool uplink_usable(const core::GroupRecord& group, const core::UserRecord& user) {
  // All three conditions must hold: the uplink is switched on, the user's level reaches the
  // group's default level, and the user belongs to the group. Both passes of forward_to_uplink use
  // this same test.
  return (group.uplink_flags & core::kUplinkActive) && user.user_level >= group.default_level &&
         user.in_group(group.group_number);
}

// Link made, or "=" on an area that was linked already: the answers of a link.
void report_linked(core::Context& ctx, Request& request, const core::AreaRecord& area,
                   const core::UserRecord& user) {
  const std::string name(core::field_text(area.area_name));
  const std::string address = address_text(user);
  reply_printf(ctx, request, "Area bestellt       : %s\r\n", name.c_str());
  core::log_msg(ctx, 1, "Area \"%s\" für %s gelinkt"_cp, name.c_str(), address.c_str());
  frontend::area_log_line(ctx, "LINKED    %-19s %s", address.c_str(), name.c_str());
}

// Links ("+", "="), or unlinks ("-") the user. already tells whether the area was linked before a
// link. 1 when the links cannot be read, else 0.
int change_link(core::Context& ctx, Request& request, char op, const core::AreaRecord& area,
                core::UserRecord& user, bool& already) {
  // Becomes true only when link_area did not make a new link, so after an unlink or a fresh link
  // the caller sees false.
  already = false;
  const std::string name(core::field_text(area.area_name));
  if (op == '-') {
    // The refusal still returns 0: the line has been answered and the walk over further matching
    // areas goes on. Without a link there is nothing to protect, and the request runs on to
    // unlink_area like any other.
    if ((area.area_flags & core::kAreaMandatory) && has_link(user, name)) {
      reply_printf(ctx, request, " >   Kann eine Pflichtarea nicht abschalten (\"%s\")!\r\n", name.c_str());
      return 0;
    }
    if (core::userareas_read(ctx) != 0) return 1;
    if (core::unlink_area(ctx, user, name) == 0) {
      const std::string address = address_text(user);
      reply_printf(ctx, request, "Area abbstellt      : %s\r\n", name.c_str());
      core::log_msg(ctx, 1, "Area \"%s\" für %s deaktiviert"_cp, name.c_str(), address.c_str());
      frontend::area_log_line(ctx, "UNLINKED  %-19s %s", address.c_str(), name.c_str());
    } else {
      reply_printf(ctx, request, "Area nicht aktiv    : %s\r\n", name.c_str());
    }
    return 0;
  }

  if (core::userareas_read(ctx) != 0) return 1;
  // A result other than 0 is taken as "was linked before". From there "+" and "=" differ only in
  // their answer, and already lets the caller treat them differently for a rescan.
  if (core::link_area(ctx, user, name, user.user_direction, false) == 0) {
    report_linked(ctx, request, area, user);
    return 0;
  }
  already = true;
  if (op == '=') {
    core::log_msg(ctx, 1, "Area relinked       : %s\r\n", name.c_str());
    reply_printf(ctx, request, "Area relinked       : %s\r\n", name.c_str());
  } else {
    reply_printf(ctx, request, "Area bereits aktiv  : %s\r\n", name.c_str());
  }
  return 0;
}

// Every area matching the pattern that the user may see (for "-": every matching area) is linked
// or unlinked, and rescanned when the line asks for it. 0, kAreasMissing or kLineEnded.
int link_matching_areas(core::Context& ctx, Request& request, char op, const AreaOptions& options,
                        core::UserRecord& user, bool& found) {
  if (core::areas_read(ctx) != 0) return kAreasMissing;
  std::size_t start = 0;
  while (auto match = core::find_area(ctx, options.pattern, start)) {
    // The next search begins behind this match; starting at the match itself would find the same
    // area forever.
    start = match->position + 1;
    core::AreaRecord area = match->area;
    // The level and group test is left out for "-", so that a user who has lost access to an area
    // can still drop its link.
    if (op != '-' && (user.user_level < area.area_level || !user.in_group(area.area_group))) continue;
    bool already = false;
    if (change_link(ctx, request, op, area, user, already) != 0) return kLineEnded;
    // Set even when the answer was "already active" or a refusal to unlink: the area exists here,
    // so a plain name must not go to an uplink or be answered as not found.
    found = true;
    if (!options.rescan || op == '-') continue;
    // Only "=" rescans an area that was linked before. "+NEWS,R=5" on an active NEWS is refused,
    // "=NEWS,R=5" sends the five newest files.
    if (op == '+' && already) {
      reply_printf(ctx, request, kRescanRefused, area.area_name,
                   "Area ist bereits aktiv. Verwende '=AREA' zum Relink.");
    } else if (user.user_flags & core::kUserCmdRescan) {
      // The result is ignored on purpose of the loop: a refused rescan has put its reason into the
      // reply, and the remaining areas are still handled.
      rescan_area(ctx, request, user, area, options.day_limit, options.count_limit, options.list_only);
    } else {
      reply_printf(ctx, request, kNotAuthorisedCommand, "RESCAN");
    }
  }
  return 0;
}

// The forward list's lines, each cut to its first 255 characters. False when it cannot be read
// (reported).
bool read_forward_list(core::Context& ctx, const core::GroupRecord& group, std::vector<std::string>& lines) {
  std::string path(core::field_text(group.uplink_forward_list));
  core::make_absolute(ctx, path);
  std::string content;
  if (!host::read_text_file(path, content)) {
    core::report_path_error(ctx, core::kCannotOpen, path);
    return false;
  }
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    // Only the stored copy is cut. pos moves on from the real end of the line, so the tail of an
    // overlong line is dropped and not read as a line of its own.
    lines.push_back(content.substr(pos, std::min(end - pos, kForwardLineLimit)));
    pos = end + 1;
  }
  return true;
}

// The uplink of the group, reported when there is none. users_missing is set when the users
// cannot be read at all.
std::optional<core::UserRecord> group_uplink(core::Context& ctx, const core::GroupRecord& group,
                                             bool& users_missing) {
  auto uplink = core::find_user(ctx, group.uplink_address);
  if (uplink) return uplink;
  // An empty result has two causes. If the user list is not loaded, no other group can succeed
  // either and the caller gives up; if it is loaded, only this group is misconfigured and gets
  // skipped.
  if (!ctx.flags.loaded[core::kKindUsers]) {
    users_missing = true;
    return std::nullopt;
  }
  core::report_error(ctx, "Konfigurationsfehler: Uplink %s existiert nicht.",
                     core::format_address(group.uplink_address).c_str());
  return std::nullopt;
}

// The message pointer stays null until order_from_uplink creates the message, so a list from which
// nothing was ordered has nothing to close.
void close_uplink_message(core::Context& ctx, netmail::MessagePtr& message) {
  if (message) netmail::netmail_close(ctx, message);
}

// Orders the areas of the uplinks' forward lists that match the pattern and do not exist here;
// with "Immer bestellen" a plain name that no list offers. 1 when the groups (or users) cannot be
// read, else 0.
int forward_to_uplink(core::Context& ctx, Request& request, const std::string& pattern, char op,
                      core::UserRecord& user, bool rescan, bool& found) {
  // An unlink concerns only areas that exist here, so found stays as it was and the caller gives
  // the final answer.
  if (op == '-') return 0;
  if (core::groups_read(ctx) != 0) return 1;
  const std::string wanted = text::to_upper(pattern);
  const bool wildcards = core::has_wildcards(pattern);
  // The loops run over a copy, so their references stay valid whatever the calls that receive ctx
  // do to its group list.
  const std::vector<core::GroupRecord> groups = ctx.groups;
  bool users_missing = false;

  for (const core::GroupRecord& group : groups) {
    if (!uplink_usable(group, user)) continue;
    auto uplink = group_uplink(ctx, group, users_missing);
    if (users_missing) return 1;
    if (!uplink) continue;
    std::vector<std::string> lines;
    if (!read_forward_list(ctx, group, lines)) continue;

    // One message per group gathers all names ordered from its uplink: the first order creates it,
    // later ones add a line, and it is closed after the list has been walked.
    netmail::MessagePtr uplink_message;
    bool ordered_here = false;
    for (const std::string& raw : lines) {
      const std::string line = core::trim(raw);
      // Entries that begin with "%" or "-" are never offered as areas, and neither are blank
      // lines.
      if (line.empty() || line[0] == '%' || line[0] == '-') continue;
      // The first blank separates name and description: "NEWS Daily files" gives NEWS and "Daily
      // files". Without a blank the whole line is the name and the description stays empty.
      const std::size_t blank = line.find_first_of(" \t");
      const std::string name = text::to_upper(line.substr(0, blank));
      // Pattern and name are both in upper case here, which makes the match independent of case.
      if (core::wildcard_match(wanted, name) != core::kWildcardMatch) continue;
      if (!is_orderable_tag(name) || area_exists(ctx, name)) continue;
      const std::string description = blank == std::string::npos ? std::string() : core::trim(line.substr(blank));
      core::log_msg(ctx, 1, "Beschreibung für Area \"%s\" eingefügt: \"%s\"."_cp, name.c_str(),
                    description.c_str());
      core::AreaRecord new_area;
      if (order_from_uplink(ctx, request, uplink_message, *uplink, user, group, new_area, name,
                            description, rescan) == 0) {
        found = true;
        ordered_here = true;
      }
      // A plain name can name just one area, so the first entry tried settles this list, even if
      // the order failed. A wildcard pattern reads on to the end.
      if (!wildcards) break;
    }
    close_uplink_message(ctx, uplink_message);
    // A plain name is ordered from one uplink only; if the order failed here, the next group gets
    // its chance. Wildcards collect from every usable group.
    if (!wildcards && ordered_here) break;
  }

  if (found || wildcards) return 0;
  // "Immer bestellen": the plain name goes to the first uplink that takes every order, unless
  // an area of that name exists here (one the user may not see included).
  if (!is_orderable_tag(wanted) || core::find_area(ctx, wanted)) return 0;
  for (const core::GroupRecord& group : groups) {
    // Only the first usable group with this flag and an existing uplink is tried; the break at the
    // end of the loop body holds whether or not the order succeeds.
    if (!uplink_usable(group, user) || !(group.uplink_flags & core::kUplinkAlwaysOrder)) continue;
    // A missing uplink was reported by the walk of the lists already.
    auto uplink = core::find_user(ctx, group.uplink_address);
    if (!uplink) continue;
    reply_printf(ctx, request, kNotFound, pattern.c_str());
    netmail::MessagePtr uplink_message;
    core::AreaRecord new_area;
    if (order_from_uplink(ctx, request, uplink_message, *uplink, user, group, new_area, wanted, "",
                          rescan) == 0) {
      found = true;
    }
    close_uplink_message(ctx, uplink_message);
    break;
  }
  return 0;
}

// A file of the area directory that a rescan takes.
struct RescanFile {
  std::string name;
  int64_t mtime = 0;
  uint64_t size = 0;
};

// Decides by age, file type and name whether a directory entry takes part in a rescan, before any
// count limit is applied.
bool rescannable(const core::DirEntry& e, int64_t today, int day_limit) {
  if (e.name.empty() || e.name[0] == '.') return false;
  if (day_limit != 0) {
    const int64_t day = e.mtime / kSecondsPerDay;
    // Age is counted in whole days since the epoch, not in 24 hour spans. With D=1 on day 100, a
    // file of day 99 has age 1 and is taken, one of day 98 has age 2 and is not. A time stamp in
    // the future counts as age 0.
    const int64_t age = day > today ? 0 : today - day;
    if (age > day_limit) return false;
  }
  if (!e.regular) return false;  // a link, FIFO or device in an area is never sent
  if (e.name == "files.bbs" || e.name == "descript.ion") return false;
  if (e.name.find(".bak") != std::string::npos || e.name.find("tempfile.") != std::string::npos) return false;
  // A TIC names its file in 8.3 form: a longer name could only send another (or no) file.
  return e.name.size() <= 12;
}

}  // namespace

// For "NEWS,R=5,S" the pattern becomes NEWS, the first option sets count_limit to 5 and the second
// sets list_only; both switch the rescan on. Pieces are handled from left to right, so a repeated
// option overrides the earlier value.
AreaOptions parse_area_options(core::Context& ctx, Request& request, std::string_view line, bool rescan) {
  AreaOptions options;
  options.rescan = rescan;
  std::size_t comma = line.find(',');
  std::string first = core::trim(line.substr(0, comma));
  // Text behind the name is dropped: "NEWS please" asks for NEWS.
  options.pattern = core::trim(first.substr(0, first.find_first_of(" \t")));
  while (comma != std::string_view::npos) {
    const std::size_t start = comma + 1;
    comma = line.find(',', start);
    const std::string piece =
        core::trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // An empty piece, as in "NEWS,", switches off a rescan that was on for the whole request. A
    // valid option after it switches it on again.
    if (piece.empty()) {
      options.rescan = false;
      continue;
    }
    const char letter = text::upper_char(piece[0]);
    switch (letter) {
      case 'R':
        options.count_limit = option_number(piece);
        options.rescan = true;
        break;
      case 'D':
        options.day_limit = option_number(piece);
        options.rescan = true;
        break;
      case 'S':
        options.list_only = true;
        options.rescan = true;
        break;
      default:
        reply_printf(ctx, request, " >   Ungültige Option '%c' in Arearequest für \"%s\"\r\n"_cp, letter,
                     options.pattern.c_str());
        options.rescan = false;
        break;
    }
  }
  return options;
}

int area_request(core::Context& ctx, Request& request, core::UserRecord& user, std::string line, char op) {
  const bool unlink = op == '-';
  // Linking and unlinking are separate rights; "=" falls under the right to link.
  if (!(user.user_flags & (unlink ? core::kUserMayUnlink : core::kUserMayLink))) {
    reply_printf(ctx, request, " >   Du bis nicht autorisiert zum %s.\r\n",
                 unlink ? "Abbstellen von Areas" : "Bestellen von Areas");
    return 0;
  }
  const AreaOptions options = parse_area_options(ctx, request, line, request.rescan_requested);
  bool found = false;
  const int linked = link_matching_areas(ctx, request, op, options, user, found);
  // Only a missing area list ends the whole request. Every other outcome returns 0, so that the
  // following lines are still worked on.
  if (linked == kAreasMissing) return 1;
  if (linked == kLineEnded) return 0;
  // Wildcards ask the uplinks even when local areas matched, since the lists may offer more. A
  // plain name goes there only when it was not found here.
  if (core::has_wildcards(options.pattern) || !found) {
    if (forward_to_uplink(ctx, request, options.pattern, op, user, options.rescan, found) != 0) return 0;
  }
  if (!found) reply_printf(ctx, request, kNotFound, options.pattern.c_str());
  return 0;
}

int order_from_uplink(core::Context& ctx, Request& request, netmail::MessagePtr& uplink_message,
                      core::UserRecord& uplink, core::UserRecord& user, const core::GroupRecord& group,
                      core::AreaRecord& new_area, std::string_view name, std::string_view description,
                      bool rescan) {
  // The area must exist before the user can be linked to it. If creating it fails, nothing has
  // been promised to the user and no line goes to the uplink.
  if (toss::create_area(ctx, uplink.address(), name, group, new_area, uplink,
                        core::kStatusAutoCreated | core::kStatusReqPending, description,
                        "Area requestet bei $USER$ am $DATE$") != 0) {
    return 1;
  }
  const std::string tag(name);
  core::link_area(ctx, user, tag, core::kLinkReceives, true);
  reply_printf(ctx, request, "Beim Uplink bestellt: %s\r\n", tag.c_str());
  // There are no files here yet that could be sent again, so a requested rescan is declined with
  // this reason.
  if (rescan) reply_printf(ctx, request, kRescanRefused, tag.c_str(), "Area wurde beim Uplink bestellt.");
  const std::string uplink_address = address_text(uplink);
  core::log_msg(ctx, 1, "Bei %s bestellt", uplink_address.c_str());
  frontend::area_log_line(ctx, "REQUESTED %-19s %s", uplink_address.c_str(), tag.c_str());

  if (!uplink_message) {
    const netmail::MessageAttributes attrs = netmail::user_message_attributes(ctx.config, uplink);
    // The group's password is passed as the subject. The message starts without text and stays
    // open, because each further order from the same uplink appends its own line.
    uplink_message = netmail::robot_netmail(ctx, core::field_text(uplink.robot_name),
                                            core::field_text(group.uplink_password), uplink.address(),
                                            attrs.attribute, attrs.kludge_flags, false, "%s", "");
    if (!uplink_message) return 1;
  }
  // Depending on the group's flag the line reads "+NEWS" or just "NEWS". is_orderable_tag rejects
  // names that begin with an operation character, so the prefix cannot be doubled.
  netmail::netmail_printf(ctx, uplink_message, "%s%s\r\n",
                          (group.uplink_flags & core::kUplinkPlusName) ? "+" : "", tag.c_str());
  return 0;
}

int rescan_area(core::Context& ctx, Request& request, core::UserRecord& user, core::AreaRecord& area,
                int day_limit, int count_limit, bool list_only) {
  const std::string name(core::field_text(area.area_name));
  // Puts the reason into the reply and returns 1, so each refusal below is a single return
  // statement.
  auto refuse = [&](const char* reason) {
    reply_printf(ctx, request, kRescanRefused, name.c_str(), reason);
    return 1;
  };
  if (area.area_flags & core::kAreaPassthru) return refuse("Area ist passthrough.");
  if (!(user.user_direction & core::kDirectionReceives)) return refuse("Du empfängst diese Area nicht."_cp);

  const std::string directory = toss::area_file_directory(ctx, area);
  core::DirList listing;
  if (!listing.open(directory)) {
    // The error is copied before it is reported, so that the log and the reply show the same
    // cause.
    const core::ErrorInfo err = core::current_error();
    core::report_error(ctx, core::kCannotOpen, directory.c_str(), err.number, err.text);
    return refuse(err.text);
  }

  // The table of the n newest files never needs more rows than the directory has entries.
  std::vector<RescanFile> table;
  // Reserving here brings a lack of memory to light before the toss is opened, so this refusal has
  // nothing to close.
  if (count_limit > 0) {
    try {
      table.reserve(std::min<std::size_t>(static_cast<std::size_t>(count_limit), listing.entries().size()));
    } catch (const std::bad_alloc&) {
      core::report_error(ctx, core::kOutOfMemory, "rescan_area(): rescan_data");
      return refuse(kRescanOutOfMemory);
    }
  }
  toss::TossState state;
  std::string origin;
  if (!list_only) {
    // From here on every way out must pass close_toss. Listing sends nothing and therefore neither
    // opens nor closes the toss state.
    toss::open_toss(ctx, state, toss::RESCAN);
    try {
      origin.reserve(kTicBufferSize);
    } catch (const std::bad_alloc&) {
      core::report_error(ctx, core::kOutOfMemory, "rescan_area(): ps_tic_buffer");
      toss::close_toss(ctx, state, toss::RESCAN);
      return refuse(kRescanOutOfMemory);
    }
    origin = "Origin " +
             core::format_address_domain(core::address_domain(toss::area_own_address(ctx.config, area),
                                                              ctx.config.domains)) +
             "\n";
  }
  const std::string identification = list_only ? std::string() : netmail::robot_sender_name();

  // Sorting by name fixes the order in which files are taken without R=n, and with it decides
  // which of several equally old files is kept.
  listing.sort([](const core::DirEntry& a, const core::DirEntry& b) { return a.name.compare(b.name); });
  const std::string count_text = count_limit ? text::sformat("  Max. Anzahl: %i", count_limit) : "";
  const std::string day_text = day_limit ? text::sformat("  Max. Tage  : %i", day_limit) : "";
  core::log_msg(ctx, 1, "Rescanne Area: %s%s%s", name.c_str(), count_text.c_str(), day_text.c_str());
  reply_printf(ctx, request, "Area rescannt       : %s%s%s\r\n", name.c_str(), count_text.c_str(),
               day_text.c_str());
  frontend::area_log_line(ctx, "RESCANNED %-19s %s", address_text(user).c_str(), name.c_str());

  unsigned files = 0;
  uint64_t bytes = 0;
  // Counts each chosen file and then lists or sends it. It must run once per file, and only when
  // the choice is final, because a sent file cannot be taken back.
  auto take = [&](const RescanFile& f) {
    ++files;
    bytes += f.size;
    if (list_only) {
      const std::string date = core::format_date("%d.%m.%y  %H:%M:%S", host::local_time(f.mtime));
      reply_printf(ctx, request, " > %-12s  %6liK  %s\r\n", f.name.c_str(), static_cast<long>(f.size / 1024),
                   date.c_str());
      return;
    }
    toss::TicRecord record;
    toss::make_tic_record(record, name, "RESCAN", f.name, origin);
    record.dest = user.address();
    toss::forward_file(ctx, state, record, area, user, identification, toss::RESCAN);
  };

  const int64_t today = host::now() / kSecondsPerDay;
  for (const core::DirEntry& e : listing.entries()) {
    if (!rescannable(e, today, day_limit)) continue;
    RescanFile f{e.name, e.mtime, e.size};
    if (count_limit <= 0) {
      take(f);
    } else if (table.size() < static_cast<std::size_t>(count_limit)) {
      // With a count limit files are only collected at first; until the whole directory has been
      // read, a newer one may still push them out.
      table.push_back(std::move(f));
    } else {
      auto oldest = table.begin();
      for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->mtime < oldest->mtime) oldest = it;
      }
      // Only a strictly newer file replaces the oldest row. With R=2 and times 10, 30, 20 the
      // table holds 10 and 30, then 20 replaces 10; another file of time 20 would change nothing.
      if (oldest->mtime < f.mtime) *oldest = std::move(f);
    }
  }
  // Without a count limit the table is empty here, as the files were already taken during the
  // walk.
  for (const RescanFile& f : table) take(f);

  // With R=n alone the totals are left out; they appear when there is no count limit or when a day
  // limit is set as well. Bytes are summed first and divided once, so small files still add up.
  if (count_limit == 0 || day_limit != 0) {
    reply_printf(ctx, request, " >   %u Dateien/%lu KByte gefunden.\r\n", files,
                 static_cast<unsigned long>(bytes / 1024));
  }
  if (!list_only) toss::close_toss(ctx, state, toss::RESCAN);
  return 0;
}

}  // namespace robot
