/*
 * Builds the reports for a linked system and sends each as a netmail message of its own.
 * open_report logs the report and creates the message, the single report adds its text with
 * netmail_printf, and close_report ends it. send_help differs, as it hands a whole file to
 * robot_netmail_file. The area reports share report_body, which walks ctx.areas and leaves the
 * choice and layout of each line to report_area_line. The open message is passed by reference
 * throughout, because netmail_printf may put a continuation in its place. If opening fails the
 * report stops with 1; once open, the message is closed even after a failed body.
 */
#include "tambrl/robot/reports.h"

#include <cstdarg>
#include <string>

#include "build_info.h"
#include "core/data_files.h"
#include "core/date_format.h"
#include "core/fields.h"
#include "core/file_util.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tambrl/robot/netmail_file.h"

namespace robot {

namespace {

// The bound is inclusive. An area with a higher group number gets no section and can only turn up
// in the alphabetical list.
constexpr uint16_t kLastReportGroup = 254;  // group sections cover the numbers 0 to 254
// Signed and 64 bits wide, so that a time difference divided by it keeps its sign.
constexpr int64_t kSecondsPerDay = 86400;

// 78 hyphens under each group heading.
const char* const kGroupRule =
    "------------------------------------------------------------------------------";

// print_transfer_stats supplies ten values by position: date and days for the start, date and days
// for the last transfer, then six unsigned longs. A reworded text must keep these conversions,
// their order and their types.
const char* const kUserStatsFormat =
    "\r\nEinige Statistiken seit %s (%li Tage):\r\n\r\n"
    "Das letzte Mal, dass Du Dateien von meinem System empfangen/an mein System gesendet hast "
    "war am %s (vor %li Tagen).\r\n\r\n"
    "Bisher hast Du %lu KB/%lu Dateien empfangen und %lu KB/%lu Dateien gesendet.\r\n\r\n"
    "Das sind durchschnittlich %lu KB/%lu Dateien pro Tag.\r\n";

// Takes the same ten values in the same order as kUserStatsFormat, since one call in
// print_transfer_stats serves both.
const char* const kAreaStatsFormat =
    "\r\nStatistik seit    : %s (%li Tag(e))\r\n"
    "Letzter Vorgang   : %s (%li Tag(e))\r\n"
    "KB empfangen      : %lu\r\n"
    "Dateien empfangen : %lu\r\n"
    "KB gesendet       : %lu\r\n"
    "Dateien gesendet  : %lu\r\n"
    "KB pro Tag        : %lu\r\n"
    "Dateien pro Tag   : %lu\r\n\r\n";

const char* yes_no(bool on) { return on ? "Ja" : "Nein"; }

// Makes a string of its own from the field, so that callers can pass c_str() to the logging and
// message functions.
std::string name_of(const core::UserRecord& user) {
  return std::string(core::field_text(user.user_name));
}

// A link is matched by area name alone, ignoring case. Level and group play no part, so a user can
// be linked to an area that is_visible refuses. Links that hold the old name of a renamed area no
// longer match.
bool is_linked(const core::UserRecord& user, const core::AreaRecord& area) {
  const std::string_view name = core::field_text(area.area_name);
  for (const core::UserAreaEntry& link : user.links) {
    if (text::equal_nocase(core::field_text(link.area_name), name)) return true;
  }
  return false;
}

// Both conditions must hold, and an equal level is enough: a user of level 50 sees areas of level
// 50 but not of level 51.
bool is_visible(const core::UserRecord& user, const core::AreaRecord& area) {
  return area.area_level <= user.user_level && user.in_group(area.area_group);
}

std::string date_text(uint32_t seconds) {
  return core::format_date("%A, %d. %B %y %H:%M:%S", host::local_time(seconds));
}

// Logs the report's line and creates its message to the user's first address with the first
// text. Null when the message could not be created (reported by the message store).
netmail::MessagePtr open_report(core::Context& ctx, const core::UserRecord& user,
                                const char* log_format, const char* subject,
                                const char* first_format, ...)
    __attribute__((format(printf, 5, 6)));
netmail::MessagePtr open_report(core::Context& ctx, const core::UserRecord& user,
                                const char* log_format, const char* subject,
                                const char* first_format, ...) {
  const std::string name = name_of(user);
  // log_format must take two strings, the name and then the address. The line is logged before the
  // message exists, so a report that cannot be created leaves it too.
  core::log_msg(ctx, 0, log_format, name.c_str(), core::format_address(user.address()).c_str());
  va_list ap;
  va_start(ap, first_format);
  // The text is finished here and goes on as an argument of "%s". Used as a format again, a
  // "%PAUSE" made from "%%PAUSE" would be read as a conversion.
  const std::string first = text::vsformat(first_format, ap);
  va_end(ap);
  const netmail::MessageAttributes attr = netmail::user_message_attributes(ctx.config, user);
  return netmail::robot_netmail(ctx, name, subject, user.address(), attr.attribute,
                                attr.kludge_flags, false, "%s", first.c_str());
}

// Closes the report; 1 when the message could not be completed or its body failed.
int close_report(core::Context& ctx, netmail::MessagePtr& msg, int body_result) {
  // Closing comes before the look at body_result, so a message with a failed body is not left
  // open. netmail_close gives nonzero on success, the reverse of the results in this code.
  const bool published = netmail::netmail_close(ctx, msg) != 0;
  return published && body_result == 0 ? 0 : 1;
}

// The three area lists differ only in their texts and the mode of the body.
int send_area_report(core::Context& ctx, const core::UserRecord& user, const char* log_format,
                     const char* subject, const char* first_text, ReportMode mode) {
  netmail::MessagePtr msg = open_report(ctx, user, log_format, subject, "%s", first_text);
  // Without a message there is nothing to fill or close, so close_report is passed over.
  if (!msg) return 1;
  const int body = report_body(ctx, user, msg, mode);
  return close_report(ctx, msg, body);
}

}  // namespace

TransferStats stats_of(const core::UserRecord& user) {
  // The values are assigned by position, here and in the overload for areas. They must follow the
  // order of the fields in TransferStats; two swapped uint32_t values would still compile.
  return {user.stats_since, user.stats_last, user.bytes_in,
          user.files_in,    user.bytes_out,  user.files_out};
}

TransferStats stats_of(const core::AreaRecord& area) {
  return {area.stats_since, area.stats_last, area.bytes_in,
          area.files_in,    area.bytes_out,  area.files_out};
}

const char* direction_text(uint16_t user_direction) {
  const bool sends = user_direction & core::kDirectionSends;
  const bool receives = user_direction & core::kDirectionReceives;
  // The pair is tested before the single bits, otherwise a user with both would be described as
  // sending only. With neither bit the text is empty.
  if (sends && receives) return "Du sendest und empfaengst Dateien";
  if (sends) return "Du sendest Dateien";
  if (receives) return "Du empfaengst Dateien";
  return "";
}

void print_transfer_stats(core::Context& ctx, const TransferStats& stats, netmail::MessagePtr& msg,
                          const char* format) {
  if (stats.stats_last == 0) return;
  // Days are compared as whole day numbers, not as elapsed hours: the seconds 86399 and 86401 give
  // the days 0 and 1 and so lie one day apart.
  const long today = static_cast<long>(host::now() / kSecondsPerDay);
  const long since_days = today - static_cast<long>(stats.stats_since / kSecondsPerDay);
  const long last_days = today - static_cast<long>(stats.stats_last / kSecondsPerDay);
  // A start in the future (a clock that was set wrong) gives no averages rather than a
  // division by zero or a negative divisor.
  unsigned long kb_per_day = 0;
  unsigned long files_per_day = 0;
  if (since_days >= 0) {
    // The first day counts as well, so a start today divides by 1. With since_days 4 and bytes_in
    // 10485760 the divisor is 5, and 2097152 bytes a day make 2048 KB. Integer division drops the
    // rest, so less than 1024 bytes a day shows as 0. The averages take in only bytes_in and
    // files_in.
    const unsigned long divisor = static_cast<unsigned long>(since_days) + 1;
    kb_per_day = stats.bytes_in / divisor / 1024;
    files_per_day = stats.files_in / divisor;
  }
  // The casts are needed because the format asks for %lu and a variable argument list does not
  // convert a uint32_t to it.
  netmail::netmail_printf(ctx, msg, format, date_text(stats.stats_since).c_str(), since_days,
                          date_text(stats.stats_last).c_str(), last_days,
                          static_cast<unsigned long>(stats.bytes_in / 1024),
                          static_cast<unsigned long>(stats.files_in),
                          static_cast<unsigned long>(stats.bytes_out / 1024),
                          static_cast<unsigned long>(stats.files_out), kb_per_day, files_per_day);
}

int report_area_line(core::Context& ctx, const core::UserRecord& user, const core::AreaRecord& area,
                     netmail::MessagePtr& msg, ReportMode mode) {
  const bool linked = is_linked(user, area);
  // A link alone is enough to go on, so an area whose level or group now shuts the user out still
  // appears among the linked ones. An area without a link must be visible.
  if (!linked && !is_visible(user, area)) return 0;

  // This counts full periods of 24 hours, unlike the day numbers in print_transfer_stats. The
  // start is widened to a signed type before the subtraction, so a start in the future gives zero
  // or less instead of wrapping round, and the averages stay 0.
  const int64_t days = (host::now() - static_cast<int64_t>(area.stats_since)) / kSecondsPerDay;
  unsigned long kb_per_day = 0;
  unsigned long files_per_day = 0;
  if (days > 0) {
    // With days 9 the divisor is 10. In the first 24 hours days is 0, this branch is not taken and
    // both averages are shown as 0.
    const uint32_t divisor = static_cast<uint32_t>(days + 1);
    kb_per_day = area.bytes_in / divisor / 1024;
    files_per_day = area.files_in / divisor;
  }

  const char* name = area.area_name;
  const char* description = area.area_description;
  const char mark = linked ? '*' : ' ';
  // The layouts share their columns: the mark, a blank and 15 places for the name fill the same 17
  // as the name without a mark. With the description and the averages a line has 17+1+42+1+8+1+8 =
  // 78 places, the width of kGroupRule. A longer name is not cut and pushes the rest to the right.
  switch (mode) {
    case ReportMode::kQuery:
      if (linked) {
        netmail::netmail_printf(ctx, msg, "%-17s %-42.42s %8lu %8lu\r\n", name, description,
                                kb_per_day, files_per_day);
      }
      break;
    case ReportMode::kList:
      netmail::netmail_printf(ctx, msg, "%c %-15s %-42.42s %8lu %8lu\r\n", mark, name, description,
                              kb_per_day, files_per_day);
      break;
    case ReportMode::kUnlinked:
      if (!linked) {
        netmail::netmail_printf(ctx, msg, "%-17s %-42.42s %8lu %8lu\r\n", name, description,
                                kb_per_day, files_per_day);
      }
      break;
    case ReportMode::kStatistics:
      netmail::netmail_printf(ctx, msg, "%c %-15s %s\r\n", mark, name, description);
      // Adds nothing for an area without a transfer so far, which then has just its name line.
      print_transfer_stats(ctx, stats_of(area), msg, kAreaStatsFormat);
      break;
  }
  // Tells of the link, not of a printed line. In kUnlinked mode a linked area prints nothing and
  // still gives 1, so report_body counts active areas the same way in every mode.
  return linked ? 1 : 0;
}

// Outside statistics mode a visible area is handled twice if its group has a section: there and in
// the alphabetical list. The caller keeps the message and has to close it after a result of 1 too.
int report_body(core::Context& ctx, const core::UserRecord& user, netmail::MessagePtr& msg,
                ReportMode mode) {
  unsigned groups = 0;
  unsigned available = 0;
  unsigned active = 0;

  if (mode != ReportMode::kStatistics) {
    for (uint16_t number = 0; number <= kLastReportGroup; ++number) {
      if (!user.in_group(number)) continue;
      // A group without a record has no description to print, so it gets no section and is not
      // counted. Its areas still come up in the alphabetical list.
      const auto group = core::group_by_number(ctx, number);
      if (!group) continue;
      ++groups;
      // The heading is laid out to the area lines: "KB/T" ends at place 69 and "Files/T" at place
      // 78, where the two averages end.
      netmail::netmail_printf(ctx, msg, "\r\n >      %-50.50s       KB/T  Files/T\r\n%s\r\n\r\n",
                              group->group_description, kGroupRule);
      // A failure here can come after sections have been written; the text so far stays in the
      // message.
      if (core::areas_read(ctx) != 0) return 1;
      for (const core::AreaRecord& area : ctx.areas) {
        // The user is known to be in the group, so this is the test of is_visible narrowed to one
        // group. Linked areas out of the user's reach are therefore absent from the sections. The
        // result of the line is dropped, as counting here would count areas twice.
        if (area.area_group == number && area.area_level <= user.user_level) {
          report_area_line(ctx, user, area, msg, mode);
        }
      }
    }
    netmail::netmail_printf(ctx, msg, "\r\nDies ist eine alphabetische Liste:\r\n\r\n");
  }

  if (core::areas_read(ctx) != 0) return 1;
  // Both area totals come from this pass. A linked area out of reach raises active but not
  // available: one visible area without a link and two such linked ones give 1 available and 2
  // active. Nothing is sorted here, so the lines follow the order of ctx.areas.
  for (const core::AreaRecord& area : ctx.areas) {
    if (is_visible(user, area)) ++available;
    if (report_area_line(ctx, user, area, msg, mode) == 1) ++active;
  }

  if (mode != ReportMode::kStatistics) {
    netmail::netmail_printf(
        ctx, msg, "\r\nVerfuegbare Grupppen: %u  Verfuegbare Areas: %u  Aktive Areas: %u\r\n",
        groups, available, active);
  }
  return 0;
}

int send_query(core::Context& ctx, const core::UserRecord& user) {
  return send_area_report(
      ctx, user, "Sende Query Info an %s (%s).", "Ergebnis des Query Request",
      "Dies ist eine Liste aller fuer Dich aktiven Areas auf meinem System:\r\n",
      ReportMode::kQuery);
}

int send_list(core::Context& ctx, const core::UserRecord& user) {
  return send_area_report(
      ctx, user, "Sende Arealiste an %s (%s).", "Ergebnis des List Requests",
      "Dies ist eine Liste aller fuer Dich verfuegbaren Areas auf meinem System.\r\n"
      "Areas, die mit einem '*' markiert sind, sind ausserdem aktiv:\r\n",
      ReportMode::kList);
}

int send_unlinked(core::Context& ctx, const core::UserRecord& user) {
  return send_area_report(
      ctx, user, "Sende Liste der abbestellten Areas an %s (%s).", "Ergebnis des Unlinked Requests",
      "Dies ist eine Liste aller ungelinkten Areas auf meinem System:\r\n", ReportMode::kUnlinked);
}

// Does not go through send_area_report, because the user's own statistics and a second
// introduction stand between the opening and the body.
int send_statistics(core::Context& ctx, const core::UserRecord& user) {
  netmail::MessagePtr msg =
      open_report(ctx, user, "Sende Areastatistiken an %s (%s).",
                  "Statistiken ueber die Areas, die Du hier bestellen kannst", "%s", "");
  if (!msg) return 1;
  print_transfer_stats(ctx, stats_of(user), msg, kUserStatsFormat);
  netmail::netmail_printf(ctx, msg,
                          "\r\nHier sind einige Statistiken ueber die Areas auf meinem System:"
                          "\r\n\r\n");
  const int body = report_body(ctx, user, msg, ReportMode::kStatistics);
  return close_report(ctx, msg, body);
}

int send_statement(core::Context& ctx, const core::UserRecord& user) {
  netmail::MessagePtr msg =
      open_report(ctx, user, "Sende Kontoauszug an %s (%s).", "Ein Kontoauszug", "%s", "");
  if (!msg) return 1;
  netmail::netmail_printf(ctx, msg, "Statements are not yet available\r\n");
  return close_report(ctx, msg, 0);
}

// Uses neither open_report nor close_report: robot_netmail_file takes the text from the file, and
// the pointer it returns is only tested for success.
int send_help(core::Context& ctx, const core::UserRecord& user) {
  const std::string name = name_of(user);
  core::log_msg(ctx, 0, "Sende Hilfen an %s (%s).", name.c_str(),
                core::format_address(user.address()).c_str());
  std::string file = "help.txt";
  core::make_absolute(ctx, file);  // a missing directory shows when the file is read
  // The sysop's own text in the work directory, else the one the installation ships.
  file = core::find_data_file(file, host::program_path(nullptr), build_info::kDataDirFromProgram);
  const netmail::MessageAttributes attr = netmail::user_message_attributes(ctx.config, user);
  const netmail::MessagePtr done =
      robot_netmail_file(ctx, name, "Hilfen wie man TAMBRL auf meinem System verwendet",
                         user.address(), attr.attribute, attr.kludge_flags, true, file);
  return done ? 0 : 1;
}

int send_status(core::Context& ctx, const core::UserRecord& user, bool details) {
  // A status line and its value are matched by position, so a new line needs its argument at the
  // same place in the list. "%%" in the text leaves one percent sign in the message.
  const uint16_t f = user.user_flags;
  netmail::MessagePtr msg =
      open_report(ctx, user, "Sende Statusinfo an %s (%s).", "Infos ueber Dein System",
                  "\r\nEine kurze Uebersicht ueber Dein System:\r\n\r\n"
                  "Aktiv             : %s\r\n"
                  "Security Level    : %u\r\n"
                  "Richtung          : %s\r\n"
                  "Bekommt TICs      : %s\r\n"
                  "Bekommt Notifys   : %s\r\n"
                  "Areas erzeugen    : %s\r\n"
                  "Areas bestellen   : %s\r\n"
                  "Areas abbestellen : %s\r\n"
                  "%%PAUSE Kommando   : %s\r\n"
                  "%%PWD Kommando     : %s\r\n"
                  "%%COMPRESS Kommando: %s\r\n"
                  "%%TIC Kommando     : %s\r\n"
                  "%%NOTIFY Kommando  : %s\r\n"
                  "%%RESCAN Kommando  : %s\r\n"
                  "Komprimiere TICs  : %s\r\n"
                  "Komprimiere Files : n/a\r\n"
                  "Komprimierungstyp : %s\r\n"
                  "Dein Linker       : %s\r\n",
                  yes_no(f & core::kUserActive), static_cast<unsigned>(user.user_level),
                  direction_text(user.user_direction), yes_no(f & core::kUserTics),
                  yes_no(f & core::kUserNotifys), yes_no(f & core::kUserMayCreate),
                  yes_no(f & core::kUserMayLink), yes_no(f & core::kUserMayUnlink),
                  yes_no(f & core::kUserCmdPause), yes_no(f & core::kUserCmdPwd),
                  yes_no(f & core::kUserCmdCompress), yes_no(f & core::kUserCmdTic),
                  yes_no(f & core::kUserCmdNotify), yes_no(f & core::kUserCmdRescan),
                  yes_no(user.mail_flags & core::kMailCompressTics),
                  core::robot_type_name(user.robot_type), user.robot_name);
  if (!msg) return 1;

  if (details) {
    // The sysop sends this report to tell a link its settings; the link holds its password
    // already, and every TIC to it carries it.
    const std::string password(core::field_text(user.user_password));
    netmail::netmail_printf(ctx, msg, "Passwort          : %s\r\n", password.c_str());
    netmail::netmail_printf(ctx, msg, "\r\n");
    if (f & core::kUserFreeAccess) {
      netmail::netmail_printf(ctx, msg, "Du hast freien Zugriff auf alle Gruppen.\r\n");
    }
    if (f & core::kUserIsUplink) netmail::netmail_printf(ctx, msg, "Du bist ein Uplink.\r\n");
    if (f & core::kUserForwardRequests) {
      netmail::netmail_printf(
          ctx, msg, "Deine Arealink Requests werden geforwardet wenn nicht hier verfuegbar.\r\n");
    }
    netmail::netmail_printf(ctx, msg, "\r\n");
    // The packer table ends at the first empty extension. Testing the first entry beforehand
    // leaves out the heading when no packer is configured.
    if (ctx.config.packers[0].extension[0] != '\0') {
      netmail::netmail_printf(ctx, msg, "Verfuegbare Packer:\r\n\r\n");
      for (const core::PackerEntry& packer : ctx.config.packers) {
        if (packer.extension[0] == '\0') break;
        netmail::netmail_printf(ctx, msg, " - %s\r\n",
                                std::string(core::field_text(packer.extension)).c_str());
      }
    }
    print_transfer_stats(ctx, stats_of(user), msg, kUserStatsFormat);
  }

  netmail::netmail_printf(ctx, msg, "\r\nDu hast Zugriff auf diese Gruppen:\r\n\r\n");
  for (uint16_t number = 0; number <= kLastReportGroup; ++number) {
    if (!user.in_group(number)) continue;
    // A group number the user belongs to but which has no record is passed over, as in
    // report_body.
    if (const auto group = core::group_by_number(ctx, number)) {
      netmail::netmail_printf(ctx, msg, " - %s\r\n", group->group_description);
    }
  }
  // The results of netmail_printf are not collected, so the body counts as good and only a failed
  // close gives 1 here.
  return close_report(ctx, msg, 0);
}

}  // namespace robot
