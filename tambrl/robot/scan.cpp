#include "tambrl/robot/scan.h"

#include <cstring>

#include "core/address.h"
#include "core/dir_list.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/lists.h"
#include "core/names.h"
#include "core/record_files.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "tambrl/frontend/dispatcher.h"
#include "tambrl/netmail/msg_header.h"
#include "tambrl/netmail/netmail_store.h"
#include "tambrl/robot/area_request.h"

namespace robot {

namespace {

const char* const kScanHelp =
    "■ SCAN\t\t[/f]\n\n"
    "Scannt Netmails nach Arealink, Unlink, Status und Parameteränderungs-\n"
    "Requests. Normalerweise beachtet TAMBRL  nur neue Mails. /f (\"force\")\n"
    "zwingt TAMBRL, alle Messages zu scannen, was wesentlich länger dauert.\n"
    "Verwende dies, wenn der Verdacht besteht, daß alte Messages noch nicht\n"
    "bearbeitet wurden.\n"_cp;

const char* const kRobotNames[] = {"Tambrelux", "TAMBRL", "FileScan", "FileMgr",
                                   "FileFix",   "Raid",   "AllFix",   "TICK"};

const char* const kStampName = "tambrl.tim";

// The rule above and below the heading of a reply: six blanks and 61 hyphens.
const std::string kReplyRule = std::string(6, ' ') + std::string(61, '-');

enum EntryResult { kGoOn, kEndScan };

int invalid_option(core::Context& ctx, const std::string& param) {
  core::log_msg(ctx, 0, "Ungültige Option: \"%s\"!\n"_cp, param.c_str());
  return 1;
}

std::string message_name(int32_t number) {
  return text::sformat("%ld.msg", static_cast<long>(number));
}

// Removes a message of ours or a request; the failure is reported with the message's name.
void delete_message(core::Context& ctx, const std::string& directory, int32_t number) {
  const std::string name = message_name(number);
  core::log_msg(ctx, 1, "Lösche %s"_cp, name.c_str());
  if (netmail::netmail_delete(directory, number) != 0) {
    core::report_path_error(ctx, core::kCannotDelete, name);
  }
}

// Private and Local, KillSent when the robot's mails are to be killed: the answers to senders we
// do not serve.
uint16_t stranger_attribute(const core::SystemConfig& config) {
  uint16_t attribute = netmail::kAttrPrivate | netmail::kAttrLocal;
  if (config.options & core::kKillMailsFromRobot) attribute |= netmail::kAttrKillSent;
  return attribute;
}

// A body line as the C string it is read into: it ends at its first NUL byte.
std::string_view c_string(const std::string& line) {
  return std::string_view(line.data(), strnlen(line.data(), line.size()));
}

// The last lines of a reply with something in it, or the removal of a reply without any.
void finish_reply(core::Context& ctx, Request& request) {
  if (request.reply_empty) {
    const std::string directory(core::field_text(ctx.config.netmail_path));
    const int32_t number = netmail::netmail_close(ctx, request.reply);
    if (number != 0) delete_message(ctx, directory, number);
    return;
  }
  netmail::netmail_printf(ctx, request.reply, "\r\n");
  netmail::netmail_printf(ctx, request.reply, "%s\r\n", kReplyRule.c_str());
  netmail::netmail_close(ctx, request.reply);
}

// One entry of the netmail directory: passed over, or taken as a request and run.
EntryResult scan_entry(core::Context& ctx, const std::string& directory,
                       const core::DirEntry& entry, int64_t last_scan, bool& found) {
  if (entry.attributes & host::kAttrDirectory) return kGoOn;
  if (entry.name.find(".msg") == std::string::npos) return kGoOn;
  const int32_t number = netmail::name_number(entry.name);
  if (number == 0) return kGoOn;
  if (!entry.regular) {  // a link, FIFO or device is no message (and a FIFO would never answer)
    core::report_error(ctx, core::kNotRegular, (directory + entry.name).c_str());
    return kGoOn;
  }
  if (entry.mtime < last_scan) return kGoOn;
  core::log_msg(ctx, core::kScreenOnly, "Scanne  : %12s\r", entry.name.c_str());

  netmail::StoredMessage msg;
  host::File stream = netmail::netmail_open(ctx, directory, number, msg);
  if (!stream.is_open()) return kGoOn;
  msg.origin = core::address_domain(msg.origin.address, ctx.config.domains);
  if (msg.attribute & netmail::kAttrReceived) return kGoOn;
  if (!core::address_in_list(msg.destination, ctx.config.own_addresses())) return kGoOn;
  if (!is_robot_name(core::field_text(msg.to_name))) return kGoOn;

  found = true;
  const std::string from(core::field_text(msg.from_name));
  const std::string sender = core::format_address_domain(msg.origin);
  core::log_msg(ctx, 1, "Message von       : %s (%s)\n", from.c_str(), sender.c_str());

  // The users with their links are read before the request is marked, so that a user list that
  // cannot be read leaves the request for the next scan.
  if (core::userareas_read(ctx) != 0) return kEndScan;
  // A request that cannot be marked could be run a second time: it waits until it can be.
  if (netmail::netmail_set_attribute(ctx, directory, number, netmail::kAttrReceived, true) != 0) {
    return kGoOn;
  }

  std::optional<core::UserRecord> user = core::find_user(ctx, msg.origin.address);
  if (!user) {
    core::log_msg(ctx, 0, "Security Verletzung: %s (%s) darf hier keine Arealink Requests machen.",
                  from.c_str(), sender.c_str());
    netmail::robot_netmail(ctx, from, "Dein Arealinkrequest auf meinem System", msg.origin.address,
                           stranger_attribute(ctx.config), 0, true, "%s",
                           "Du bist nicht autorisiert auf meinem System Fileareas zu bestellen. "
                           "Wenn Du meinst, dass dies nicht korrekt ist, informiere bitte Deinen "
                           "Sysop.");
    return kGoOn;
  }

  const std::string subject(core::field_text(msg.subject));
  const std::size_t blank = subject.find(' ');
  const std::string password = subject.substr(0, blank);
  if (!text::equal_nocase(password, core::field_text(user->user_password))) {
    core::log_msg(ctx, 0, "Security Verletzung: %s (%s) verwendete falsches Passwort.",
                  from.c_str(), sender.c_str());
    netmail::robot_netmail(
        ctx, from, "Dein Arealinkrequest auf meinem System", msg.origin.address,
        stranger_attribute(ctx.config), 0, true,
        "Dein Request wurde ignoriert, da Du nicht das richtige Passwort angegeben hast.\r\n\r\n"
        "Absender Name       : %s\r\n"
        "Absender Adresse    : %.39s\r\n"
        "Verwendetes Passwort: \"%s\"\r\n\r\n"
        "Wenn Du denkst, dass dies nicht korrekt ist, informiere bitte Deinen Sysop.",
        from.c_str(), sender.c_str(), password.c_str());
    return kGoOn;
  }

  std::optional<std::string> options;
  if (blank != std::string::npos) options = subject.substr(blank + 1);
  const int processed = process_request(ctx, *user, options, stream);
  stream.close();
  core::update_user(ctx, *user);
  if (processed != 0) {
    // Nothing of the request was run: it stays, without its Received mark and newer than the
    // time stamp, for the next scan.
    netmail::netmail_set_attribute(ctx, directory, number, netmail::kAttrReceived, false);
    return kGoOn;
  }
  if (ctx.config.options & core::kKillMailsToRobot) delete_message(ctx, directory, number);
  return kGoOn;
}

// tambrl.tim made anew, dated with the time the scan began: a request that arrives while the scan
// runs is newer and is found by the next scan. 0, or 1 when it could not be made (reported).
int renew_stamp(core::Context& ctx, const std::string& stamp, int64_t scan_began) {
  host::remove_file(stamp);
  host::File file;
  if (!file.open(stamp, "wb")) {
    core::report_path_error(ctx, core::kCannotCreate, stamp);
    return 1;
  }
  if (!file.close() || !host::set_file_time(stamp, scan_began)) {
    core::report_path_error(ctx, core::kCannotWrite, stamp);
    return 1;
  }
  return 0;
}

}  // namespace

bool is_robot_name(std::string_view name) {
  for (const char* robot : kRobotNames) {
    if (text::equal_nocase(name, robot)) return true;
  }
  return false;
}

char split_request_op(std::string& line) {
  if (!line.empty() && (line[0] == '+' || line[0] == '-' || line[0] == '=')) {
    const char op = line[0];
    line.erase(0, 1);
    return op;
  }
  return '+';
}

std::vector<std::string> subject_pieces(std::string_view options) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos <= options.size()) {
    std::size_t end = options.find('-', pos);
    if (end == std::string_view::npos) end = options.size();
    if (end > pos) pieces.emplace_back(options.substr(pos, end - pos));
    pos = end + 1;
  }
  return pieces;
}

RobotCommand subject_option_command(std::string_view piece) {
  switch (piece.empty() ? '\0' : text::upper_char(piece[0])) {
    case 'Q':
      return RobotCommand::kQuery;
    case 'L':
      return RobotCommand::kList;
    case 'U':
      return RobotCommand::kUnlinked;
    case 'H':
      return RobotCommand::kHelp;
    case 'I':
      return RobotCommand::kInfo;
    case 'S':
      return RobotCommand::kStatement;
    case 'P':
      return RobotCommand::kPause;
    case 'R':
      return RobotCommand::kRescan;
    default:
      return RobotCommand::kInvalid;
  }
}

bool open_reply(core::Context& ctx, const core::UserRecord& user, Request& request) {
  const netmail::MessageAttributes attr = netmail::user_message_attributes(ctx.config, user);
  request.reply = netmail::robot_netmail(
      ctx, core::field_text(user.user_name),
      "Antwort auf Deinen Aenderungsrequest auf meinem System", user.address(), attr.attribute,
      attr.kludge_flags, false, "%s\r\n         %s\r\n%s\r\n\r\n", kReplyRule.c_str(),
      "Dies ist das Ergebnis eines Aenderungsrequests auf meinem System", kReplyRule.c_str());
  if (!request.reply) return false;
  request.reply_number = request.reply->number;
  return true;
}

int process_request(core::Context& ctx, core::UserRecord& user,
                    const std::optional<std::string>& subject_rest, host::File& stream) {
  Request request;
  request.reply_empty = true;
  request.rescan_requested = false;
  if (!open_reply(ctx, user, request)) return 1;

  std::vector<std::string> pieces;
  if (subject_rest) pieces = subject_pieces(*subject_rest);
  // R among the subject options turns the rescan on for every area line of the body.
  for (const std::string& piece : pieces) {
    if (text::upper_char(piece[0]) == 'R') request.rescan_requested = true;
  }

  std::string raw;
  while (netmail::netmail_read_line(raw, netmail::kLineSize, stream)) {
    const std::string_view line = c_string(raw);
    if (!line.empty() && line[0] == '\x01') continue;  // kludge
    if (line.starts_with("---")) break;                // tear line
    std::string text = core::trim(line);
    if (text.empty()) continue;
    int result = 0;
    if (text[0] == '%') {
      const RobotCommand command = parse_robot_command(text);
      result = run_robot_command(ctx, user, text, command, request);
    } else {
      const char op = split_request_op(text);
      result = area_request(ctx, request, user, text, op);
    }
    if (result != 0) break;
  }

  for (const std::string& piece : pieces) {
    run_robot_command(ctx, user, piece, subject_option_command(piece), request);
  }
  finish_reply(ctx, request);
  return 0;
}

int scan_command(core::Context& ctx, const std::vector<std::string>& params) {
  if (frontend::command_help(kScanHelp, params, 0) != 0) return 0;
  bool force = false;
  for (const std::string& p : params) {
    if (p.size() < 2 || (p[0] != '-' && p[0] != '/') || text::upper_char(p[1]) != 'F') {
      return invalid_option(ctx, p);
    }
    force = true;
  }
  frontend::hold_run_lock(ctx);

  const std::string directory(core::field_text(ctx.config.netmail_path));
  const int64_t scan_began = host::now();
  core::DirList list;
  if (!list.open(directory)) {
    core::report_path_error(ctx, core::kCannotOpen, directory);
    return 1;
  }
  list.sort([](const core::DirEntry& a, const core::DirEntry& b) {
    return netmail::compare_by_number(a.name, b.name);
  });
  core::log_msg(ctx, 2, "Scanne Inbound nach Messages");

  const std::string stamp = directory + kStampName;
  int64_t last_scan = 0;
  host::FileInfo info;
  if (!force && host::stat_path(stamp, info)) last_scan = info.mtime;

  bool found = false;
  while (const core::DirEntry* entry = list.read()) {
    if (scan_entry(ctx, directory, *entry, last_scan, found) == kEndScan) return 1;
  }
  list.close();

  int result = renew_stamp(ctx, stamp, scan_began);
  if (!found) {
    core::log_msg(ctx, 1, "Keine Messages gefunden - nichts zu tun!");
  } else if (core::save_all(ctx) != 0) {
    result = 1;
  }
  return result;
}

}  // namespace robot
