/*
 * Sends status messages and optional reports to the users whose address or name matches a pattern
 * on the command line. notify_command has the parameters parsed into one request, takes the run
 * lock, loads the links and then tries every pattern on every user. notify_user creates the
 * messages for one match, and notify_due can hold them back to one run per calendar month. The
 * date of the last notification is changed in the shared lists, which are saved once at the end.
 */
#include "tambrl/robot/notify.h"

#include "core/address.h"
#include "core/fields.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "core/wildcard.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "tambrl/frontend/dispatcher.h"
#include "tambrl/robot/reports.h"

namespace robot {

namespace {

const char* const kNotifyHelp =
    "■ NOTIFY\t</t:Adresse|/n:\"Name\"> [/d] [/a] [/l] [/q] [/u] [/h] [/s] [/x]\n\n"
    "Schickt Notifys an die angegebenen Nodes. Adressen und Namen können Wildcards\n"
    "enthalten. Usernamen müssen in Anführungsstriche gesetzt werden. Options und\n"
    "Namen können in jeder beliebigen Reihenfolge angegeben werden.\n\n"
    "Optionale Parameter:\n\n"
    "/d\tDetailliertes Info\n"
    "/a\tAutomatische Erzeugung nur einmal pro Monat\n"
    "/l\tSchicke Liste aller verfügbaren Areas\n"
    "/q\tSchicke Liste aller gelinkten Areas\n"
    "/u\tSchicke Liste aller ungelinkten Areas\n"
    "/h\tSchicke Hilfen\n"
    "/s\tSchicke Kontoauszug\n"
    "/x\tSchicke Areastatistiken\n"_cp;

// Returns 1 so that the parser can log and fail in one statement; the first bad parameter ends the
// parsing.
int invalid_option(core::Context& ctx, const std::string& param) {
  core::log_msg(ctx, 0, "Ungültige Option: \"%s\"!\n"_cp, param.c_str());
  return 1;
}

// An empty text has no last character, which happens when the parameter ends right after the
// opening quote.
bool ends_with_quote(std::string_view s) { return !s.empty() && s.back() == '"'; }

// Names are compared in upper case with wildcards, addresses by their own pattern rules.
bool user_matches(const NotifyPattern& pattern, const core::UserRecord& user) {
  if (!pattern.by_name) return core::address_matches(pattern.text, user.address()) == 1;
  return core::wildcard_match(text::to_upper(pattern.text),
                              text::to_upper(core::field_text(user.user_name))) ==
         core::kWildcardMatch;
}

}  // namespace

int parse_notify_options(core::Context& ctx, const std::vector<std::string>& params,
                         NotifyRequest& request) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    if (p.size() < 2 || (p[0] != '/' && p[0] != '-')) return invalid_option(ctx, p);
    NotifyOptions& o = request.options;
    // Only the character after the "/" or "-" selects the option, in either case.
    switch (text::upper_char(p[1])) {
      case 'D':
        o.details = true;
        break;
      case 'A':
        o.once_a_month = true;
        break;
      case 'L':
        o.list = true;
        break;
      case 'Q':
        o.query = true;
        break;
      case 'U':
        o.unlinked = true;
        break;
      case 'H':
        o.help = true;
        break;
      case 'S':
        o.statement = true;
        break;
      case 'X':
        o.statistics = true;
        break;
      case 'T':
        // The pattern follows the colon; "/t" without one names nobody and is refused.
        if (p.size() < 3 || p[2] != ':') return invalid_option(ctx, p);
        request.patterns.push_back({false, p.substr(3)});
        break;
      case 'N': {
        if (p.size() < 3 || p[2] != ':') return invalid_option(ctx, p);
        std::string name = p.substr(3);
        if (!name.empty() && name.front() == '"') {
          name.erase(0, 1);
          // The quoted name runs on through the following parameters up to the one that ends
          // with the closing quote.
          while (!ends_with_quote(name) && i + 1 < params.size()) {
            // The parameters "/n:"John" and "Doe"" become John, then John Doe" and finally John
            // Doe. If no closing quote follows, all remaining parameters go into the name.
            name += ' ';
            name += params[++i];
          }
          if (ends_with_quote(name)) name.pop_back();
        }
        request.patterns.push_back({true, name});
        break;
      }
      default:
        return invalid_option(ctx, p);
    }
  }
  return 0;
}

// Compares calendar months, not elapsed days: after 31 January, 1 February is due again. The year
// is compared too, so the same month a year later counts as new.
bool notify_due(core::Context& ctx, core::UserRecord& user) {
  if (!(user.user_flags & core::kUserNotifys)) return false;
  const int64_t now = host::now();
  const std::tm today = host::local_time(now);
  const std::tm last = host::local_time(user.last_notify);
  if (today.tm_mon == last.tm_mon && today.tm_year == last.tm_year) return false;
  // The date is stored before the reports are made, so a report that fails is not repeated within
  // the month.
  user.last_notify = static_cast<uint32_t>(now);
  core::update_user(ctx, user);
  return true;
}

int notify_user(core::Context& ctx, core::UserRecord user, const NotifyOptions& options) {
  // Without this option neither the user's notify flag nor the last date is looked at, and the
  // date stays unchanged.
  if (options.once_a_month && !notify_due(ctx, user)) return 0;
  core::log_msg(ctx, 1, "Erzeuge Notify für %s (%s)"_cp,
                std::string(core::field_text(user.user_name)).c_str(),
                core::format_address(user.address()).c_str());
  // The status is always sent. The results are joined with OR, so one failed report does not stop
  // the others but still shows in the result.
  int result = send_status(ctx, user, options.details);
  if (options.list) result |= send_list(ctx, user);
  if (options.query) result |= send_query(ctx, user);
  if (options.unlinked) result |= send_unlinked(ctx, user);
  if (options.help) result |= send_help(ctx, user);
  if (options.statement) result |= send_statement(ctx, user);
  if (options.statistics) result |= send_statistics(ctx, user);
  return result;
}

int notify_command(core::Context& ctx, const std::vector<std::string>& params) {
  if (frontend::command_help(kNotifyHelp, params, 1) != 0) return 0;
  NotifyRequest request;
  if (parse_notify_options(ctx, params, request) != 0) return 1;
  frontend::hold_run_lock(ctx);
  // The reports need each user's links as well.
  if (core::userareas_read(ctx) != 0) return 1;

  int result = 0;
  for (std::size_t i = 0; i < ctx.users.size(); ++i) {
    for (const NotifyPattern& pattern : request.patterns) {
      // A fresh copy for every pattern: a notification once a month made under the first
      // pattern is seen by the second.
      const core::UserRecord user = ctx.users[i];
      // A user who matches two patterns is notified twice, unless the monthly limit stops the
      // second run. Without patterns nobody is notified.
      if (user_matches(pattern, user)) result |= notify_user(ctx, user, request.options);
    }
  }
  // Saving runs even after failed reports, so that the dates already set are kept.
  if (core::save_all(ctx) != 0) result = 1;
  return result;
}

}  // namespace robot
