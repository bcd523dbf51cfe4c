/*
 * Brings one local file into a file area by building a TIC record for it and handing both to the
 * toss import. hatch_command drives the work: it takes its parameters from the command line or an
 * option file, finds the area, resolves the file parameter to a directory and a name, and turns
 * the options into TIC text. The search comes before the options because a bare /r needs the name
 * that was found. File and options are settled before open_toss, so a bad parameter ends the
 * command with no toss state opened; after that the order is import, close, save.
 */
#include "tambrl/commands/hatch.h"

#include <algorithm>

#include "core/address.h"
#include "core/date_format.h"
#include "core/dir_list.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/lists.h"
#include "core/names.h"
#include "core/record_files.h"
#include "core/wildcard.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tambrl/frontend/dispatcher.h"
#include "tambrl/toss/file_list.h"
#include "tambrl/toss/import.h"
#include "tambrl/toss/seenby.h"
#include "tambrl/toss/tic.h"
#include "tambrl/toss/tic_checks.h"
#include "tambrl/toss/toss_state.h"

namespace commands {

namespace {

const char* const kHatchHelp =
    "■ HATCH\t\t<Area> <Datei> [/d:\"Beschr.\"] [/m:xxx] [/r[:Datei]] [/n]\n\n"
    "Hatcht <Datei> in <Area>. <Datei> kann vollgültige UNIX Wildcards enthalten.\n"
    "Wird kein absoluter Pfad angegeben, durchsucht TAMBRL den lokalen, dann den\n"
    "Areapfad. Wird mehr als eine passende Datei gefunden, wird die neueste ver-\n"
    "wendet. <Area> darf keine Wildcards enthalten. Ist <Datei> nicht schon im\n"
    "Areapfad, wird sie dorthin verschoben, sofern nicht /n (nicht löschen)\n"
    "angegeben wird. Die Beschreibung muß in Anführungsstriche gesetzt werden.\n"
    "\"$D$\" and \"$T$\" werden durch aktuelle Zeit und Datum ersetzt. $su$,\n"
    "$mo$, $tu$, $we$, $th$, $fr$ und $sa$ durch den Julianischen Tag in der\n"
    "aktuellen Woche. Für die letzte Woche z.B. gebe $fr-1$ an.\n\n"
    "Optionale Parameter:\n\n"
    "/d:\"xxx\" Schicke Beschreibung in TIC\n"
    "/m:xxx\t Datei sollte mit Magic xxx requestbar sein\n"
    "/r\t ersetzt eine Datei desselben Namens\n"
    "/r:Datei\t ersetzt \"Datei\"\n"
    "/n\t Original nach dem Hatch nicht aus lokalem Pfad löschen\n"
    "\t (wird die Datei im lokalen Pfad gefunden, wird sie nur kopiert)\n"_cp;

const char* const kNoMatchingFiles = "Keine passenden Dateien für \"%s\" gefunden!"_cp;

// Weekday codes of the description macros, indexed by the day of the week (Sunday 0).
const char* const kWeekdayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerWeek = 604800;
// Week offsets beyond this would leave the range of the time functions.
constexpr long kMaxWeekOffset = 99999;

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::equal_nocase(text.substr(0, prefix.size()), prefix);
}

// The index counts like tm_wday (Sunday 0), so expand_hatch_macros can subtract one from the
// other. -1 means that the two letters are no weekday code, and the text is then copied as it
// stands.
int weekday_code(char a, char b) {
  for (int i = 0; i < 7; ++i) {
    if (text::upper_char(a) == kWeekdayCodes[i][0] && text::upper_char(b) == kWeekdayCodes[i][1])
      return i;
  }
  return -1;
}

// An optional sign and the decimal digits at the start of the text, as atoi reads them (limited).
long leading_weeks(std::string_view s) {
  // Text after the digits is ignored and no digits give 0, so "$fr$" means the current week.
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // The limit is applied at each digit, which keeps the product at 999999 or less, so a long row
    // of digits cannot overflow: "1234567" reaches 12345 and then stays at 99999.
    value = std::min(value * 10 + (s[i] - '0'), kMaxWeekOffset);
  }
  return negative ? -value : value;
}

// The kinds of HATCH option.
enum class OptionKind { kDescription, kReplaceSame, kReplaceName, kMagic, kNoDelete };

// Options hold positions in the parameter list, not copies, so hatch_options must not add, remove
// or reorder parameters while it uses them.
struct Option {
  OptionKind kind;
  std::size_t index;               // of its parameter
  std::vector<std::size_t> owned;  // description words that follow a /d:
};

// Whether a /d: option opens a description in double quotes, which may go on over the following
// parameters (as a DOS command line passes /d:"Nodelist Update": two words, quotes included).
// A shell takes the quotes away and passes the one parameter /d:Nodelist Update: such a
// description is complete as it stands.
bool opens_quote(std::string_view param) { return param.size() > 3 && param[3] == '"'; }

// Keeps the text at 19999 characters or less: a part that does not fit is cut, and a full text
// takes nothing more.
void append_limited(std::string& text, std::string_view part) {
  if (text.size() >= kMaxHatchText - 1) return;
  text.append(part.substr(0, kMaxHatchText - 1 - text.size()));
}

// The words replace the whole of params once the file has been read; on failure the list is left
// as it was.
int read_option_file(core::Context& ctx, std::string_view name, std::vector<std::string>& params) {
  const std::string path = host::import_path(name);
  std::string content;
  if (path.empty() || !host::read_text_file(path, content)) {
    // An empty path skips the read, so the error number is set by hand before the report.
    if (path.empty()) host::set_error_number(1);
    core::report_path_error(ctx, core::kCannotOpen, path);
    return 1;
  }
  params = split_option_words(content);
  return 0;
}

}  // namespace

// The lower-cased pattern stays in the caller's variable even when nothing is found, and
// find_file2hatch goes on with it in the second directory. The directory is joined to the name as
// it stands, so it has to end in its separator.
int find_newest_file(core::Context& ctx, std::string& pattern, std::string_view directory,
                     int64_t& time) {
  pattern = text::to_lower(pattern);
  const bool wildcards = core::has_wildcards(pattern);
  core::DirList list;
  if (!list.open(directory)) {
    core::report_path_error(ctx, core::kCannotOpen, directory);
    return 0;
  }
  std::string taken;
  while (const core::DirEntry* e = list.read()) {
    if (e->name.empty() || e->name[0] == '.' || (e->attributes & host::kAttrDirectory)) continue;
    // No TIC can name it: too long, with a blank, or a TIC itself.
    if (!toss::is_plain_file_name(e->name)) continue;
    if (core::wildcard_match(pattern, e->name) != core::kWildcardMatch) continue;
    // The type is checked after the match, so a link that has nothing to do with the pattern is
    // passed over without a report.
    if (!e->regular) {  // a link, FIFO or device is never hatched
      core::report_error(ctx, core::kNotRegular, (std::string(directory) + e->name).c_str());
      continue;
    }
    // A plain name needs no comparison of times, so the first match ends the search. The time 0
    // tells find_file2hatch that the name was given exactly.
    if (!wildcards) {
      taken = e->name;
      time = 0;
      break;
    }
    // The caller's time is the lower bound. Starting from 0, files with the times 100, 300 and 300
    // leave the first 300 in place, because an equal time does not replace it.
    if (e->mtime > time) {
      taken = e->name;
      time = e->mtime;
    }
  }
  list.close();
  if (taken.empty()) return 0;
  pattern = taken;
  return 1;
}

int find_file2hatch(core::Context& ctx, std::string& pattern, std::string& directory,
                    const core::AreaRecord& area, bool& in_area) {
  const std::string current = host::current_directory();
  if (current.empty()) {
    core::ErrorInfo err = core::current_error();
    core::report_error(ctx, core::kObjectError, "find_file2hatch()", err.number, err.text);
    return -1;
  }
  in_area = false;
  int64_t time = 0;
  const int found = find_newest_file(ctx, pattern, current, time);
  directory = current;
  // Found with time 0 means a plain name: the local file wins and the area is not searched. After
  // a wildcard match the time is above 0 and the search goes on.
  if (found && time == 0) return 1;
  const std::string area_path(core::field_text(area.area_path));
  // After a wildcard match the pattern already holds the name found, so this looks for exactly
  // that name: if *.zip picked news.zip locally, the area's news.zip is taken even when it is
  // older. If nothing was found, the pattern is still the one asked for and time is still 0.
  if (find_newest_file(ctx, pattern, area_path, time)) {
    directory = area_path;
    in_area = true;
    return 1;
  }
  // This is 1 when a wildcard match of the current directory has no namesake in the area;
  // directory and in_area then still describe the current directory.
  return found;
}

// The line end lets hatch_options append further lines; newfilehatch_area uses this line as its
// whole TIC text.
std::string origin_line(const core::Context& ctx, const core::AreaRecord& area) {
  const core::DomainAddress own =
      core::address_domain(toss::area_own_address(ctx.config, area), ctx.config.domains);
  return "Origin " + core::format_address_domain(own) + "\n";
}

// Goes from left to right and tries at each "$" first the one-letter macros, then the weekday
// codes. A "$" that starts neither is copied like any other character, so "5$" comes out
// unchanged.
std::string expand_hatch_macros(std::string_view source, int64_t now) {
  std::string out;
  std::size_t i = 0;
  while (i < source.size()) {
    if (source[i] != '$') {
      out += source[i++];
      continue;
    }
    const std::string_view rest = source.substr(i);
    if (rest.size() >= 3 && rest[2] == '$') {
      const char letter = text::upper_char(rest[1]);
      if (letter == 'D' || letter == 'T') {
        std::string value =
            core::format_date(letter == 'D' ? "%d.%m.%y" : "%H:%M:%S", host::local_time(now));
        out += value.substr(0, 10);
        i += 3;
        continue;
      }
    }
    if (rest.size() >= 3) {
      const int code = weekday_code(rest[1], rest[2]);
      // Without a closing "$" the weekday code stays in the text as typed. hatch_options expands
      // word by word, so a macro cannot reach into the next parameter.
      const std::size_t close = code < 0 ? std::string_view::npos : source.find('$', i + 3);
      if (close != std::string_view::npos) {
        const long weeks = leading_weeks(source.substr(i + 3, close - (i + 3)));
        // The weeks are applied first, then the day is moved within the week reached. With now on
        // a Wednesday (3), "$fr-1$" goes 7 days back and 5 - 3 = 2 forward, and "$su$" goes 3 days
        // back.
        int64_t moment = now + static_cast<int64_t>(weeks) * kSecondsPerWeek;
        const int weekday = host::local_time(moment).tm_wday;
        moment += static_cast<int64_t>(code - weekday) * kSecondsPerDay;
        out += core::format_date("%j", host::local_time(moment));
        i = close + 1;
        continue;
      }
    }
    out += source[i++];
  }
  return out;
}

// All parameters are sorted into a list first and the list is then walked once for each kind of
// line. The TIC lines therefore keep their order however the options were typed, and an invalid
// option returns before any line is added to the Origin line.
int hatch_options(core::Context& ctx, const core::AreaRecord& area, std::string_view found_name,
                  const std::vector<std::string>& given, HatchText& out, int64_t now) {
  // A value may come from a script that passes on what others typed: a line end in it would
  // start a line of its own in the TIC (a Replaces or Pw line), so it becomes a blank.
  std::vector<std::string> params = given;
  for (std::string& p : params) {
    for (char& c : p) {
      if (c == '\r' || c == '\n') c = ' ';
    }
  }
  out = HatchText{};
  out.text = origin_line(ctx, area);

  std::vector<Option> options;
  // The first two parameters are the area and the file.
  for (std::size_t i = 2; i < params.size();) {
    const std::string& p = params[i];
    const std::string_view body =
        p.size() >= 2 ? std::string_view(p).substr(1) : std::string_view();
    Option option{OptionKind::kNoDelete, i, {}};
    const bool valid = p.size() >= 2 && (p[0] == '-' || p[0] == '/');
    if (valid && starts_with_nocase(body, "d:")) {
      option.kind = OptionKind::kDescription;
      // A description in quotes owns the following words up to the one that closes the quote;
      // a parameter that closes its own quote owns none.
      if (opens_quote(p) && !(p.size() > 4 && p.back() == '"')) {
        // With /d:"Nodelist at index 2 and Update" at 3, the option owns index 3 and the scan goes
        // on at 4. If no word closes the quote, the rest of the parameters belongs to the
        // description, even those that look like options.
        std::size_t j = i + 1;
        for (; j < params.size(); ++j) {
          option.owned.push_back(j);
          if (!params[j].empty() && params[j].back() == '"') {
            ++j;
            break;
          }
        }
        options.push_back(option);
        i = j;
        continue;
      }
    } else if (valid && text::equal_nocase(body, "r")) {
      option.kind = OptionKind::kReplaceSame;
    } else if (valid && starts_with_nocase(body, "r:")) {
      option.kind = OptionKind::kReplaceName;
    } else if (valid && starts_with_nocase(body, "m:")) {
      option.kind = OptionKind::kMagic;
    } else if (valid && text::equal_nocase(body, "n")) {
      option.kind = OptionKind::kNoDelete;
    } else {
      core::log_msg(ctx, 0, "Ungültige Option: \"%s\"!\n"_cp, p.c_str());
      return 1;
    }
    options.push_back(option);
    ++i;
  }

  for (const Option& o : options) {
    // The offset 3 skips "/r:". The lower case covers the keyword too, and the name is cut at 12
    // characters: /r:OLD.ZIP gives "replaces old.zip".
    if (o.kind == OptionKind::kReplaceName) {
      append_limited(
          out.text, text::to_lower(text::sformat("Replaces %.12s\n", params[o.index].c_str() + 3)));
    } else if (o.kind == OptionKind::kReplaceSame) {
      // found_name is a view and need not end in a zero byte, so it is copied into a string before
      // it goes to %s.
      append_limited(out.text, text::to_lower(text::sformat("Replaces %.12s\n",
                                                            std::string(found_name).c_str())));
    }
  }
  for (const Option& o : options) {
    if (o.kind != OptionKind::kMagic) continue;
    append_limited(out.text,
                   text::to_lower(text::sformat("Magic %.12s\n", params[o.index].c_str() + 3)));
    break;
  }
  for (const Option& o : options) {
    if (o.kind != OptionKind::kDescription) continue;
    out.has_description = true;
    const std::string& p = params[o.index];
    const bool quoted = opens_quote(p);
    std::string line =
        "Desc " + expand_hatch_macros(std::string_view(p).substr(quoted ? 4 : 3), now);
    for (std::size_t w : o.owned) line += " " + expand_hatch_macros(params[w], now);
    // The closing quote is no part of the description.
    if (quoted && line.back() == '"') line.pop_back();
    // Unlike append_limited, this keeps a place for the line end: with 19990 characters in the
    // text, room is 9, the line is cut to 8 and the line end makes 19999.
    const std::size_t room = kMaxHatchText - 1 - std::min(out.text.size(), kMaxHatchText - 1);
    if (room == 0) break;
    if (line.size() + 1 > room) line.resize(room - 1);
    out.text += line + "\n";
    break;
  }
  for (const Option& o : options) {
    if (o.kind == OptionKind::kNoDelete) out.no_delete = true;
  }
  return 0;
}

// As the quotes are dropped, /d:"Nodelist Update" in the file becomes the single parameter
// /d:Nodelist Update, which hatch_options takes as a complete description.
std::vector<std::string> split_option_words(std::string_view content) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : content) {
    const bool line_end = c == '\n' || c == '\r';
    // This comes before the blank test, so a line end inside an open quote still ends the word.
    if (line_end) quoted = false;
    if (c == '"' && !line_end) {
      quoted = !quoted;
      // A quote starts a word by itself, so "" gives an empty word instead of nothing.
      in_word = true;
      continue;
    }
    const bool blank = c == ' ' || c == '\t' || c == '\v' || c == '\f' || line_end;
    if (blank && !quoted) {
      // Blanks in a row, or a carriage return before a line feed, find no open word and add
      // nothing.
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    word += c;
    in_word = true;
  }
  // The last word may end with the file, without a blank behind it.
  if (in_word) words.push_back(word);
  return words;
}

int hatch_command(core::Context& ctx, const std::vector<std::string>& command_line) {
  std::vector<std::string> params = command_line;
  if (params.size() == 1 && !params[0].empty() && params[0][0] == '@') {
    // A copy, because read_option_file overwrites the list it came from and the message below
    // still needs the name.
    const std::string name = params[0].substr(1);
    if (read_option_file(ctx, name, params) != 0) return 1;
    if (frontend::command_help(kHatchHelp, params, 0) != 0) return 0;
    if (params.size() < 2) {
      core::log_msg(ctx, 0, "Zu wenige Parameter in \"%s\"!", name.c_str());
      return 1;
    }
  }
  // The code below reads params[0] and params[1] without looking at the size, so it relies on this
  // call to return non-zero for a shorter list. The lock is taken after it, so showing the help
  // does not need the lock.
  if (frontend::command_help(kHatchHelp, params, 2) != 0) return 0;
  frontend::hold_run_lock(ctx);

  const std::string& tag = params[0];
  if (core::has_wildcards(tag)) {
    core::log_msg(ctx, 0, "Hier mag ich keine Wildcards in den Areanamen...!");
    return 1;
  }
  auto match = core::find_area(ctx, tag);
  if (!match) {
    core::log_msg(ctx, 0, "Area \"%s\" haben wir hier nicht!", tag.c_str());
    return 1;
  }
  core::AreaRecord area = match->area;

  // Paths from the command line come in with "/" turned into "\".
  std::string file =
      text::to_lower(host::import_path(std::string_view(params[1]).substr(0, kMaxFileParameter)));
  std::size_t separator = file.rfind('\\');
  if (separator == std::string::npos) separator = file.find(':');

  std::string pattern;
  std::string directory;
  bool in_area = false;
  if (separator != std::string::npos) {
    pattern = file.substr(separator + 1);
    directory = file.substr(0, separator + 1);
    int64_t time = 0;
    // in_area stays false here even if the typed directory is the area's own; the same_file test
    // further down settles that case.
    if (!find_newest_file(ctx, pattern, directory, time)) {
      core::log_msg(ctx, 0, kNoMatchingFiles, pattern.c_str());
      return 1;
    }
  } else {
    pattern = file;
    const int found = find_file2hatch(ctx, pattern, directory, area, in_area);
    if (found < 0) return 1;
    if (found == 0) {
      core::log_msg(ctx, 0, kNoMatchingFiles, pattern.c_str());
      return 1;
    }
  }
  core::log_msg(ctx, 0, "Hatche Datei: %s", pattern.c_str());
  host::FileInfo found;
  if (host::stat_entry(directory + pattern, found) && found.size > toss::kMaxFileSize) {
    // Sizes are 32 bits in TICs, the duplicate database and the statistics.
    core::log_msg(ctx, 0, "Datei %s ist zu groß (4 GByte oder mehr)!"_cp, pattern.c_str());
    return 1;
  }

  HatchText hatch;
  if (hatch_options(ctx, area, pattern, params, hatch, host::now()) != 0) return 1;

  // The import places the file in this directory: a file that lies there already, however its
  // directory was spelled, is hatched in place and never moved or copied onto itself.
  const std::string destination = toss::area_file_directory(ctx, area);
  const bool in_place = host::same_file(directory, destination);
  // A file that the search found in the area has to stay there, whether or not /n was given.
  if (in_area) hatch.no_delete = true;

  toss::TicRecord record;
  // Only the text is moved out of hatch; has_description and no_delete are still read below.
  toss::make_tic_record(record, core::field_text(area.area_name), "LOCALHATCH", pattern,
                        std::move(hatch.text));
  // /d: takes precedence: the list is asked for a description only when the option is absent, and
  // after the record has been made.
  if (!hatch.has_description) toss::read_list_description(ctx, record, area);

  toss::TossState state;
  if (toss::open_toss(ctx, state, toss::LOCALHATCH) != 0) return 1;
  // A duplicate from outside goes to the bad files; a file of the area itself stays in the area.
  const int result = toss::import_file(ctx, state, record, area, directory, hatch.no_delete,
                                       in_place, !in_place, toss::LOCALHATCH);
  // Closing and saving do not depend on the result, so they also follow a failed or duplicate
  // import.
  toss::close_toss(ctx, state, toss::LOCALHATCH);
  core::save_all(ctx);
  return result;
}

}  // namespace commands
