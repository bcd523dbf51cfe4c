/*
 * Announces the files of an area that have changed since a given moment, by importing them where
 * they lie with a TIC made up for each. newfilehatch_command parses the arguments, opens one toss
 * state for the whole run and walks the areas that match the pattern and carry the newfilehatch
 * flag. newfilehatch_area then lists one directory and imports its new files. The start moment is
 * the date typed or else the area's last_hatch, which moves forward only after a real run of that
 * area without failure. With /s or /i the toss state is never opened.
 */
#include "tambrl/commands/newfilehatch.h"

#include <climits>
#include <ctime>

#include "core/date_format.h"
#include "core/dir_list.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tambrl/commands/hatch.h"
#include "tambrl/frontend/dispatcher.h"
#include "tambrl/toss/import.h"
#include "tambrl/toss/tic.h"

namespace commands {

namespace {

const char* const kNewfilehatchHelp =
    "■ NEWFILEHATCH  <Area> [Datum] [/s] [/i]\n\n"
    "Sendet neue Dateien seit dem letzten Newfilehatch in <Area>. UNIX Wildcards\n"
    "sind zulässig.\n\n"
    "Optional Parameter:\n\n"
    "[Datum]\tberücksichtigt nur Dateien seit TT.MM.JJ\n"
    "/s\tSimuliert den Hatch bloß. Gut zum Testen, was passiert\n"
    "/i\tZeigt alle passenden Areas und Datum des letzten Hatches\n"_cp;

// Reads decimal digits at pos (at least one); the value is limited so that it cannot overflow.
bool read_number(const std::string& s, std::size_t& pos, int& value) {
  const std::size_t start = pos;
  long v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    // Once the value has six digits, further ones are skipped but still consumed, so pos ends
    // behind the number: "1234567" gives 123456.
    if (v < 100000) v = v * 10 + (s[pos] - '0');
    ++pos;
  }
  value = static_cast<int>(v);
  return pos > start;
}

// Files that are no part of an area's offer: hidden names, the file lists, backups and the
// temporary files of the file-list writer.
bool skipped_name(const std::string& name) {
  // ".bak" and "tempfile." count anywhere in the name, so news.bak.zip is skipped as well.
  return name.empty() || name[0] == '.' || name == "files.bbs" || name == "descript.ion" ||
         name.find(".bak") != std::string::npos || name.find("tempfile.") != std::string::npos;
}

std::string time_text(const char* format, int64_t seconds) {
  return core::format_date(format, host::local_time(seconds));
}

}  // namespace

// Returns the local time of one second past midnight on that day, or -1 for a date that cannot be
// used.
int64_t parse_newfilehatch_date(const std::string& text) {
  std::size_t pos = 0;
  int day = 0, month = 0, year = 0;
  if (!read_number(text, pos, day) || pos >= text.size() || text[pos++] != '.' ||
      !read_number(text, pos, month) || pos >= text.size() || text[pos++] != '.' ||
      !read_number(text, pos, year)) {
    return -1;
  }
  if (day < 1 || day > 31 || month < 1 || month > 12) return -1;
  // Two-digit years turn at 70: 24 becomes 2024 and 95 becomes 1995. A year from 100 to 1969 is
  // left as it is and refused below.
  if (year < 70) {
    year += 2000;
  } else if (year < 100) {
    year += 1900;
  }
  if (year < 1970) return -1;
  std::tm t{};
  t.tm_mday = day;
  t.tm_mon = month - 1;
  t.tm_year = year - 1900;
  t.tm_hour = 0;
  t.tm_min = 0;
  t.tm_sec = 1;
  // A negative value leaves it to the time conversion to find out whether daylight saving time
  // applies on that day.
  t.tm_isdst = -1;
  const int64_t seconds = host::make_time(t);
  // The start moment is carried on in 32 bits, like last_hatch, so a later time would be cut.
  if (seconds < 0 || seconds > static_cast<int64_t>(UINT32_MAX)) return -1;
  return seconds;
}

// A date is recognised by its leading digit and may only stand directly after the area; date stays
// 0 when there is none. An error is returned as the special value kNewfilehatchError, which the
// caller must test before it looks at the option bits.
unsigned parse_newfilehatch_args(core::Context& ctx, const std::vector<std::string>& params,
                                 int64_t& date) {
  date = 0;
  if (params.size() < 2) return 0;
  std::size_t first_option = 1;
  const std::string& second = params[1];
  if (!second.empty() && second[0] >= '0' && second[0] <= '9') {
    const int64_t parsed = parse_newfilehatch_date(second);
    if (parsed < 0) {
      core::log_msg(ctx, 1, "Ungültiges Datum: %s"_cp, second.c_str());
      return kNewfilehatchError;
    }
    date = parsed;
    first_option = 2;
  }
  unsigned options = 0;
  for (std::size_t i = first_option; i < params.size(); ++i) {
    const std::string& p = params[i];
    // Only the first letter after the sign counts, so /simulate works like /s. Anything else gives
    // a zero byte and ends in the invalid branch.
    const char letter =
        p.size() >= 2 && (p[0] == '/' || p[0] == '-') ? text::upper_char(p[1]) : '\0';
    if (letter == 'S') {
      options |= kNewfilehatchSimulate;
    } else if (letter == 'I') {
      options |= kNewfilehatchInfo;
    } else {
      core::log_msg(ctx, 0, "Ungültige Option: %s"_cp, p.c_str());
      return kNewfilehatchError;
    }
  }
  return options;
}

int newfilehatch_area(core::Context& ctx, toss::TossState& state, core::AreaRecord& area,
                      uint32_t since, bool simulate) {
  core::log_msg(ctx, 0, "Area : %-23s  Letzter: %s", area.area_name,
                time_text("%d.%m.%y %H:%M:%S", since).c_str());
  const std::string directory(core::field_text(area.area_path));
  core::DirList list;
  if (!list.open(directory)) {
    core::report_path_error(ctx, core::kCannotOpen, directory);
    return 1;
  }
  // The comparison is three-way, as compare returns it. Sorting makes the files go out in the
  // order of their names.
  list.sort(
      [](const core::DirEntry& a, const core::DirEntry& b) { return a.name.compare(b.name); });

  int result = 0;
  uint16_t count = 0;
  uint32_t total = 0;
  while (const core::DirEntry* e = list.read()) {
    if ((e->attributes & host::kAttrDirectory) || skipped_name(e->name)) continue;
    // A file whose time equals since still counts as new. Old files drop out before the two checks
    // below, so a link or a long name from before that moment is not reported again on each run.
    if (e->mtime < static_cast<int64_t>(since)) continue;
    if (!e->regular) {  // a link, FIFO or device in an area is never announced
      core::report_error(ctx, core::kNotRegular, (directory + e->name).c_str());
      continue;
    }
    if (e->name.size() > 12) {
      core::log_msg(ctx, 1, "Überspringe %s: Name länger als 12 Zeichen"_cp, e->name.c_str());
      continue;
    }
    core::log_msg(ctx, 0, "-> Newfilehatch : %-12s  Datum: %17s  Größe: %8li"_cp, e->name.c_str(),
                  time_text("%d.%m.%y  %H:%M:%S", e->mtime).c_str(), static_cast<long>(e->size));
    // A simulation has to leave the loop here: the caller has not opened the toss state that the
    // import below uses.
    if (simulate) {
      ++count;
      total += static_cast<uint32_t>(e->size);
      continue;
    }
    toss::TicRecord record;
    toss::make_tic_record(record, core::field_text(area.area_name), "NEWFILEHATCH", e->name,
                          origin_line(ctx, area));
    // In the order used by hatch_command, the three flags say: do not delete the original, the
    // file is already in place, and a duplicate stays in the area.
    const int imported = toss::import_file(ctx, state, record, area, directory, true, true, false,
                                           toss::NEWFILEHATCH);
    if (imported == toss::kImportOk) {
      ++count;
      total += static_cast<uint32_t>(e->size);
    }
    // A duplicate is no failure, though it is missing from the totals. Any other result fails the
    // area but not the loop: the remaining files are still imported, last_hatch stays, and the
    // next run tries the same period again.
    if (imported == toss::kImportOk || imported == toss::kImportDupe) {
      ctx.flags.changed[core::kKindAreas] = true;
    } else {
      result = 1;
    }
  }
  list.close();
  core::log_msg(ctx, 1, "Gesamt:    Dateien : %12u\t\t\t   Größe: %8lu"_cp, unsigned{count},
                static_cast<unsigned long>(total));
  console::out("\n");
  return result;
}

int newfilehatch_command(core::Context& ctx, const std::vector<std::string>& params) {
  if (frontend::command_help(kNewfilehatchHelp, params, 1) != 0) return 0;
  int64_t date = 0;
  const unsigned options = parse_newfilehatch_args(ctx, params, date);
  if (options == kNewfilehatchError) return 1;
  frontend::hold_run_lock(ctx);
  const bool info = options & kNewfilehatchInfo;
  const bool simulate = options & kNewfilehatchSimulate;
  // /i wins over /s when both are given, because the loop below lists the area and goes on before
  // it looks at simulate.
  const bool real = !info && !simulate;

  toss::TossState state;
  if (real && toss::open_toss(ctx, state, toss::NEWFILEHATCH) != 0) return 1;
  int result = 0;
  std::size_t start = 0;
  while (auto match = core::find_area(ctx, params[0], start)) {
    // The next search starts behind this match; without the step the same area would be found
    // again and again.
    start = match->position + 1;
    core::AreaRecord area = match->area;
    if (!(area.area_flags & core::kAreaNewfilehatch)) continue;
    if (info) {
      core::log_msg(ctx, 0, "Area : %-23s  Letzter: %s", area.area_name,
                    time_text("%A, %d.%m.%y %H:%M:%S", area.last_hatch).substr(0, 79).c_str());
      continue;
    }
    // A date given on the command line applies to this run only; the stored area keeps its own
    // last_hatch until the run has succeeded.
    const uint32_t since = date != 0 ? static_cast<uint32_t>(date) : area.last_hatch;
    const int area_result = newfilehatch_area(ctx, state, area, since, simulate);
    if (area_result == 0 && !simulate) {
      area.last_hatch = static_cast<uint32_t>(host::now());
      core::update_area(ctx, area);
    }
    // One failed area makes the whole run return 1, but the areas after it are still handled.
    result |= area_result;
  }
  if (!ctx.flags.loaded[core::kKindAreas]) return 1;
  if (real) toss::close_toss(ctx, state, toss::NEWFILEHATCH);
  core::save_all(ctx);
  return result;
}

}  // namespace commands
