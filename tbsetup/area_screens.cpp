/*
 * Lets the user list, edit, insert and delete areas, and link or unlink users for one area. The
 * list passes positions in the context's area list to its callbacks, and a position at or past the
 * end makes the editor create an area. The editor works on a copy and stores it only after the
 * user has agreed and the checks have passed; files are moved after that, since the test for a
 * shared directory needs the stored path. On deletion the order is reversed: the directory is
 * offered for removal first, then the record goes. Long steps over files and areas look for a
 * waiting key between items and stop there, keeping what is already done.
 */
#include "tbsetup/area_screens.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/address.h"
#include "core/date_format.h"
#include "core/dir_list.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "forms/scroll_box.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tbsetup/manager_common.h"
#include "tbsetup/user_screens.h"

namespace tbsetup {

namespace {

const char* const kAbortTitle = "Mit jeder Taste abbrechen";

// Compares the encoded records rather than the structs, so padding between members plays no part.
// Only the first kAreaMeaningful bytes count: a difference behind them is not a change, and the
// editor then closes without asking.
bool same_area(const core::AreaRecord& a, const core::AreaRecord& b) {
  core::AreaBytes x, y;
  core::encode_area(a, x);
  core::encode_area(b, y);
  return std::memcmp(x.data(), y.data(), core::kAreaMeaningful) == 0;
}

// The editor uses these arrays as C strings, for example area_name in a "%s" message. It calls
// this on the original before copying it, so both sides of same_area start out alike.
void terminate_area(core::AreaRecord& a) {
  terminated(a.area_name);
  terminated(a.area_description);
  terminated(a.area_path);
  terminated(a.replace_area);
  terminated(a.area_extension);
}

// The format must take the path, the error number and the error text, in that order. The error is
// fetched before the box is drawn, so that drawing cannot replace it.
void report(Setup& st, const char* format, const std::string& path) {
  core::ErrorInfo e = core::current_error();
  error_box(st, format, path.c_str(), e.number, e.text);
}

// A small box titled "Mit jeder Taste abbrechen" that says what is being done.
void progress_box(Setup& st, forms::TextWindow& w, int row, const std::string& text) {
  // The caller owns the window and must pass it to close_box on every way out, also before it
  // shows an error.
  forms::window_init(w);
  forms::message_box(st.ui.screen, w, row, forms::kFrameDoubleTop, "%s", text.c_str());
  forms::window_title(st.ui.screen, w, "%s", kAbortTitle);
  // Without the flush the text might not be on the screen until the slow step it announces is
  // over.
  forms::flush(st.ui);
}

void close_box(Setup& st, forms::TextWindow& w) { forms::window_close(st.ui.screen, w); }

// A key in the keyboard buffer stops the long steps; it is left for the screen that follows.
bool stop_key(Setup& st) { return forms::key_waiting(st.ui); }

// Whether the directory is another area's or one the configuration names: those keep their files.
bool directory_in_use(Setup& st, const std::string& path, std::size_t skip) {
  // Both sides of each comparison go through append_backslash, so a path stored with a trailing
  // backslash matches the same path stored without one. Case is ignored too.
  std::string dir = core::append_backslash(path);
  for (std::size_t i = 0; i < st.ctx.areas.size(); ++i) {
    // skip is the position of the area being removed; without it the area would find its own path
    // and its directory would always count as in use.
    if (i != skip && text::equal_nocase(core::append_backslash(core::field_text(st.ctx.areas[i].area_path)), dir))
      return true;
  }
  const core::SystemConfig& c = st.ctx.config;
  for (std::string_view used : {std::string_view(st.ctx.work_path), core::field_text(c.netmail_path),
                                core::field_text(c.inbound_path), core::field_text(c.secured_inbound_path),
                                core::field_text(c.outbound_path), core::field_text(c.bad_files_path),
                                core::field_text(c.passthru_path), core::field_text(c.accounts_path)}) {
    // An unset path names no directory, so it is passed over before the comparison.
    if (!used.empty() && text::equal_nocase(core::append_backslash(used), dir)) return true;
  }
  return false;
}

// The old files.bbs is appended to the new one (after a line break) and deleted.
void append_file_list(Setup& st, const std::string& old_list, const std::string& new_list) {
  // The old list is read whole, added to the new one, and deleted only when the new one has been
  // written and closed. Any earlier failure returns with the old list still in place.
  forms::TextWindow w;
  progress_box(st, w, 10, text::sformat("Verschiebe %s -> %s", old_list.c_str(), new_list.c_str()));
  std::string bytes;
  if (!host::read_file(old_list, bytes)) {
    close_box(st, w);
    report(st, core::kCannotOpen, old_list);
    return;
  }
  host::File out;
  // Append mode keeps the entries already in the new list and creates the file when there is none.
  if (!out.open(new_list, "ab")) {
    close_box(st, w);
    report(st, core::kCannotOpen, new_list);
    return;
  }
  // The close belongs to the check because buffered bytes may reach the disk only then, and a full
  // disk would show up here. The old list must not be deleted before that.
  if (!out.write("\r\n") || !out.write(bytes) || !out.close()) {
    close_box(st, w);
    report(st, core::kCannotWrite, new_list);
    return;
  }
  close_box(st, w);
  if (!host::remove_file(old_list)) report(st, core::kCannotDelete, old_list);
}

// The marks add up: an area that is both unlinked and auto created gets " Areamanager [UNLINKED]
// [AUTO CREATED]".
std::string area_title(const core::AreaRecord& a) {
  std::string t = " Areamanager";
  if (a.area_status & core::kStatusUnlinked) t += " [UNLINKED]";
  if (a.area_status & core::kStatusReqPending) t += " [REQ PENDING]";
  if (a.area_status & core::kStatusAutoCreated) t += " [AUTO CREATED]";
  if (a.area_status & core::kStatusAutoAdded) t += " [AUTO ADDED]";
  return t;
}

}  // namespace

// The editor takes this record as its original as well, so a new area left with these defaults
// counts as unchanged and is not added.
core::AreaRecord new_area() {
  core::AreaRecord a;
  core::set_field(a.area_extension, "*");
  a.area_flags = core::kAreaDupecheck | core::kAreaCheckCrc | core::kAreaTouch | core::kAreaAnnounce;
  // One field holds two things: the place of an entry in the file list, and a separate bit for
  // replacing descriptions. The editor splits them and joins them again.
  a.file_list_mode = core::kListAtEnd | core::kListReplaceDescription;
  a.stats_since = static_cast<uint32_t>(host::now());
  return a;
}

// Each text has exactly eight characters, as in "21.07.94" and "12:00:00", which with the
// terminator fills the nine bytes.
void last_hatch_texts(uint32_t time, char (&date)[9], char (&clock)[9]) {
  std::tm t = host::local_time(static_cast<int64_t>(time));
  core::set_field(date, core::format_date("%d.%m.%y", t));
  core::set_field(clock, core::format_date("%H:%M:%S", t));
}

// The reverse of last_hatch_texts, in local time. Text that gives no valid time returns 0.
uint32_t parse_last_hatch(const char* date, const char* clock) {
  unsigned day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(date, "%u.%u.%u", &day, &month, &year) != 3) return 0;
  // An empty clock means midnight, and one number is enough: "12" gives 12:00:00, as the parts not
  // read keep their 0.
  if (clock[0] != 0 && std::sscanf(clock, "%u:%u:%u", &hour, &minute, &second) < 1) return 0;
  // Two-digit years turn at 70: 69 becomes 2069, 70 becomes 1970 and 94 becomes 1994. Years from
  // 100 on are taken as typed.
  if (year < 70) {
    year += 2000;
  } else if (year < 100) {
    year += 1900;
  }
  // Rejects a year such as 150, which the step above leaves alone. A day of 31 passes here in
  // every month; the comparison after the conversion catches the short months.
  if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59 || year < 1970)
    return 0;
  std::tm t{};
  t.tm_mday = static_cast<int>(day);
  t.tm_mon = static_cast<int>(month) - 1;
  t.tm_year = static_cast<int>(year) - 1900;
  t.tm_hour = static_cast<int>(hour);
  t.tm_min = static_cast<int>(minute);
  t.tm_sec = static_cast<int>(second);
  // A negative value leaves it to the time library to find out whether summer time applies on that
  // day. With 0, a summer time would come out an hour off.
  t.tm_isdst = -1;
  int64_t v = host::make_time(t);
  // The record keeps the time in 32 unsigned bits, so a larger value would be cut to a wrong date
  // by the cast at the end.
  if (v < 0 || v > static_cast<int64_t>(UINT32_MAX)) return 0;
  // 31.02. and the like are no dates.
  std::tm back = host::local_time(v);
  // The conversion carries surplus days over: 31.02.94 becomes 03.03.94, whose day 3 differs from
  // the 31 typed in.
  if (back.tm_mday != t.tm_mday || back.tm_mon != t.tm_mon) return 0;
  return static_cast<uint32_t>(v);
}

// Groups are read before areas because an area needs a group to belong to; with none defined there
// is nothing useful to edit. Returns 1 when the list could not be shown, else 0.
int selectarea_menu(Setup& st) {
  if (read_groups(st) != 0) return 1;
  core::Context& ctx = st.ctx;
  if (ctx.groups.empty()) {
    error_box(st, "%s", "Wenigstens eine Gruppe muß definiert sein!"_cp);
    return 1;
  }
  if (read_areas(st) != 0) return 1;
  forms::Form f;
  if (!open_form(st, f, kHelpAreaList, 9, 3, 66, 20,
                 "{%16s Area          Beschreibung                          Flags   Level}", "selectarea_menu()"))
    return 1;
  IndexPage page;
  forms::FormatRoutine format = [&ctx](const void* entry) -> std::string {
    // Rows without an entry arrive as null, and a position may lie outside the list. Both get the
    // empty row, which keeps the column lines unbroken.
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.areas.size()))
      return ".............│....................................│.........│....."_cp;
    const core::AreaRecord& a = ctx.areas[static_cast<std::size_t>(i)];
    std::string name(core::field_text(a.area_name)), desc(core::field_text(a.area_description));
    auto flag = [&a](uint16_t mask, char letter) { return (a.area_flags & mask) ? letter : ' '; };
    // The first mark works the other way round from the rest: '$' appears when the free flag is
    // not set. The nine marks fill the Flags column, each in a fixed place, with a blank for a
    // flag that is off.
    return text::sformat("%-13.13s│%-36.36s│%c%c%c%c%c%c%c%c%c│%5u"_cp, name.c_str(), desc.c_str(),
                         (a.area_flags & core::kAreaFree) ? ' ' : '$', flag(core::kAreaPassthru, 'P'),
                         flag(core::kAreaTouch, 'T'), flag(core::kAreaDupecheck, 'D'), flag(core::kAreaCheckCrc, 'C'),
                         flag(core::kAreaCheckSize, 'S'), flag(core::kAreaCheckDate, 'F'),
                         flag(core::kAreaAnnounce, 'A'), flag(core::kAreaNewfilehatch, 'N'),
                         static_cast<unsigned>(a.area_level));
  };
  forms::RecordRoutine edit = [&st](void*, int index) {
    areamanager_menu(st, static_cast<std::size_t>(index));
    return 0;
  };
  // The size of the list is one past the last area, which areamanager_menu takes as a request for
  // a new one. The result is 0 only when an area was added.
  forms::RecordRoutine insert = [&st](void*, int) { return areamanager_menu(st, st.ctx.areas.size()); };
  forms::RecordRoutine remove = [&st](void*, int index) {
    std::size_t position = static_cast<std::size_t>(index);
    if (position >= st.ctx.areas.size()) return 1;
    const core::AreaRecord a = st.ctx.areas[position];
    if (!forms::confirm_delete(st.sys, "area", std::string(core::field_text(a.area_name)))) return 1;
    std::string path(core::field_text(a.area_path));
    // The result is not looked at: a user who keeps the files can still delete the area. position
    // is passed so that the area's own path does not count as another user of the directory.
    if (!path.empty()) remove_area_path(st, path, position);
    if (read_userareas(st) != 0) return 1;
    int r = core::delete_area(st.ctx, position);
    st.reporter.done();
    return r;
  };
  // The callbacks and the page refer to locals of this function, so these must live until form_run
  // returns. On failure the form is already open and has to be closed here.
  if (bind_index_box(st, f, page, static_cast<int>(ctx.areas.size()), format, edit, insert, remove) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "selectarea_menu()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  // Runs after each visit to the list and goes through the areas from the start, not just the
  // edited ones.
  test_area_paths(st);
  return 0;
}

// Returns 0 for an existing area whatever the user does. For a new one, 0 means it was added and 1
// that it was not, so the caller can tell whether the list grew.
int areamanager_menu(Setup& st, std::size_t position) {
  core::Context& ctx = st.ctx;
  const bool is_new = position >= ctx.areas.size();
  core::AreaRecord original = is_new ? new_area() : ctx.areas[position];
  terminate_area(original);
  core::AreaRecord work = original;
  char date[9] = {}, clock[9] = {};
  last_hatch_texts(work.last_hatch, date, clock);
  // Each pass builds the form anew from work, date and clock. A refused save therefore brings the
  // user back to the same entries instead of losing them.
  for (;;) {
    forms::Form f;
    if (!open_form(st, f, kHelpAreaEditor, 2, 2, 75, 22,
                   "\n {Areaname    :}\n {Beschreibung:}\n {Pfad        :}\n {Level       :}\n\n {Gruppe      :}\n"
                   " {AKA         :}\n {Replacearea :}\n {Extension   :}\n\n Areatyp : {Passthru   %f}\n"
                   " Tests   : {Dupecheck  %f} {Checke CRC  %f} {Checke Größe %f} {Checke Datum %f}\n"
                   " Optionen: {Freie Area %f} {Keine Pause %f} {Pflichtarea  %f} {Touch        %f}\n"
                   "           {Announcen  %f} {Automaint   %f}\n\n"
                   " {Newfilehatch: %f}  {Letzter hatch :}          {}            {%k^STATISTIKEN}\n\n"
                   " Files   : {%xSORTIERT%xAM ANFANG%xAM ENDE%xKEIN EINTRAG} {Ersetze Beschreibung %f}"
                   "         {%k   ^LINKS   }"_cp,
                   "areamanager_menu()"))
      return is_new ? 1 : 0;
    forms::window_title(st.ui.screen, f.window, "%s", area_title(work).c_str());
    IndexPage group_page, aka_page, replace_page;
    // The choice field must see one of its four values, so the replace bit is masked out here and
    // gets a check box of its own. The two are joined again when the form closes.
    uint16_t mode = static_cast<uint16_t>(work.file_list_mode & ~core::kListReplaceDescription);
    uint16_t replace = static_cast<uint16_t>(work.file_list_mode & core::kListReplaceDescription);
    // Taken anew on each pass. After a refused save the edited texts are the new reference, and
    // last_hatch, already computed from them, is not computed again.
    const char shown_date[9] = {date[0], date[1], date[2], date[3], date[4], date[5], date[6], date[7], 0};
    const char shown_clock[9] = {clock[0], clock[1], clock[2], clock[3], clock[4], clock[5], clock[6], clock[7], 0};
    // The bind calls must follow the order of the fields in the form text above; a field moved
    // there must be moved here too.
    forms::bind_text(f, work.area_name, 50, 50, nullptr, upper_key, nullptr);
    forms::bind_text(f, work.area_description, 60, 60, nullptr, nullptr, nullptr);
    bind_directory_field(st, f, work.area_path, 80, 60);
    forms::bind_unsigned(f, &work.area_level, 5, 5, nullptr);
    bind_group_drop_down(st, f, &work.area_group, 49, group_page);
    bind_aka_drop_down(st, f, &work.area_aka, 30, aka_page);
    bind_replace_drop_down(st, f, work.replace_area, 50, replace_page);
    forms::bind_text(f, work.area_extension, 4, 4, nullptr, nullptr, nullptr);
    // The twelve masks stand in the order of the check boxes, from Passthru to Newfilehatch, not
    // in the order of the list's Flags column.
    forms::bind_flags(f, &work.area_flags, forms::kBoxMask, 12,
                      {core::kAreaPassthru, core::kAreaDupecheck, core::kAreaCheckCrc, core::kAreaCheckSize,
                       core::kAreaCheckDate, core::kAreaFree, core::kAreaNoPause, core::kAreaMandatory,
                       core::kAreaTouch, core::kAreaAnnounce, core::kAreaAutomaint, core::kAreaNewfilehatch});
    forms::bind_text(f, date, 9, 9, ".01234567890", nullptr, nullptr);
    forms::bind_text(f, clock, 9, 9, ":01234567890", nullptr, nullptr);
    forms::bind_button(f, [&st, &work] {
      statistics_box(st, work.stats_since, work.stats_last, work.bytes_in, work.files_in, work.bytes_out,
                     work.files_out);
      return 0;
    }, 0);
    forms::bind_choice(f, &mode, {core::kListSorted, core::kListAtStart, core::kListAtEnd, core::kListNoEntry});
    forms::bind_flags(f, &replace, forms::kBoxMask, 1, {core::kListReplaceDescription});
    // Takes the edited copy, so the links are looked up under the name held in work. The area is
    // passed as const: linking users does not make work differ from the original.
    forms::bind_button(f, [&st, &work] {
      linkedusers_menu(st, work);
      return 0;
    }, 0);
    forms::form_run(f);
    forms::form_close(f);
    work.file_list_mode = static_cast<uint16_t>(mode | replace);
    // The time is read back only when its texts were edited, so an untouched one stays as it is.
    if (std::strcmp(date, shown_date) != 0 || std::strcmp(clock, shown_clock) != 0)
      work.last_hatch = parse_last_hatch(date, clock);

    if (same_area(work, original)) return is_new ? 1 : 0;
    // 0 goes back to the form, 2 saves, and any other answer drops the changes.
    int answer = save_changes_question(st);
    if (answer == 0) continue;
    if (answer != 2) return is_new ? 1 : 0;
    if (work.area_name[0] == 0) {
      error_box(st, kMissingField, "Areaname");
      continue;
    }
    if (work.area_path[0] == 0) {
      error_box(st, kMissingField, "Areapath");
      continue;
    }
    bool duplicate = false;
    // The area may keep its own name, so its position is left out. For a new area the position
    // lies past the end and every stored name is compared. Case does not count: "UTILS" and
    // "utils" clash.
    for (std::size_t i = 0; i < ctx.areas.size(); ++i) {
      if (i != position &&
          core::compare_nocase(core::field_text(ctx.areas[i].area_name), core::field_text(work.area_name)) == 0)
        duplicate = true;
    }
    if (duplicate) {
      error_box(st, "Area \"%s\" existiert bereits.", work.area_name);
      continue;
    }
    // The free flag of a group binds its areas: one without kAreaFree is refused there, and the
    // user must set the flag or choose another group.
    bool free_group = false;
    for (const core::GroupRecord& g : ctx.groups)
      if (g.group_number == work.area_group && (g.group_flags & core::kGroupFree)) free_group = true;
    if (free_group && !(work.area_flags & core::kAreaFree)) {
      error_box(st, "%s", "Du kannst keine Gebühren verlangen für eine Area in einer kostenlosen Gruppe!"_cp);
      continue;
    }
    if (is_new) {
      int r = core::add_area(ctx, work);
      st.reporter.done();
      return r != 0 ? 1 : 0;
    }
    // Copied out before the store, which replaces the record this path is read from.
    std::string old_path(core::field_text(ctx.areas[position].area_path));
    std::string new_path(core::field_text(work.area_path));
    core::store_area_at(ctx, position, work);
    st.reporter.done();
    if (!old_path.empty() && old_path != new_path) {
      // The old directory keeps its files while another area still uses it.
      bool shared = false;
      // The edited area already has its new path here, so it does not normally match. If only the
      // case changed, say from C:\Files to C:\FILES, it matches itself and nothing is moved onto
      // its own place.
      for (const core::AreaRecord& a : ctx.areas)
        if (text::equal_nocase(core::field_text(a.area_path), old_path)) shared = true;
      if (!shared) move_area_files(st, old_path, new_path);
    }
    return 0;
  }
}

// Returns 0 when there was nothing to move or the user declined, 1 after an error or a key press.
// The area record is already stored and is not changed by the outcome.
int move_area_files(Setup& st, const std::string& old_path, const std::string& new_path) {
  const std::string from = core::append_backslash(old_path), to = core::append_backslash(new_path);
  if (!host::is_directory(from)) return 0;
  // The number meaning consent depends on the layout of the buttons: 2 here, but 1 in
  // remove_area_path, where NEIN and JA change places. Changing the order in the text means
  // changing the number.
  if (confirm(st, kHelpMoveFiles, "\n  Files in Pfad verschieben?\n\n    {%k  ^JA  }   {%k ^NEIN  }") != 2) return 0;
  core::DirList list;
  if (!list.open(from)) {
    report(st, core::kCannotOpen, from);
    return 1;
  }
  int result = 0;
  if (stop_key(st)) return 1;
  // Handled before the loop because the new directory may have a list of its own, which a plain
  // move would put at risk. The loop then leaves this name out.
  if (host::exists(from + "files.bbs")) append_file_list(st, from + "files.bbs", to + "files.bbs");
  while (const core::DirEntry* e = list.read()) {
    if (stop_key(st)) return 1;
    const std::string& name = e->name;
    if (name.empty() || name[0] == '.' || name == "files.bbs" || name.find(".ion") != std::string::npos) continue;
    forms::TextWindow w;
    progress_box(st, w, 10, text::sformat("Verschiebe %s -> %s", (from + name).c_str(), (to + name).c_str()));
    int r = core::move_file(from + name, to + name);
    close_box(st, w);
    // A file that cannot be moved is reported and the loop goes on with the next; the failure is
    // kept in the result.
    if (r != 0) {
      report(st, core::kCannotMove, from + name);
      result = 1;
    }
  }
  if (stop_key(st)) return 1;
  if (!host::remove_directory(core::strip_backslashes(from))) {
    report(st, core::kCannotDelete, from);
    result = 1;
  }
  return result;
}

// A directory still in use is left alone without a question and counts as success, as does a
// missing one.
int remove_area_path(Setup& st, const std::string& path, std::size_t skip) {
  const std::string dir = core::append_backslash(path);
  if (!host::is_directory(dir) || directory_in_use(st, dir, skip)) return 0;
  if (confirm(st, kHelpRemovePath, "\n  Pfad und Files entfernen?\n\n    {%k ^NEIN  }   {%k  ^JA  }") != 1) return 0;
  core::DirList list;
  if (!list.open(dir)) {
    report(st, core::kCannotOpen, dir);
    return 1;
  }
  int result = 0;
  while (const core::DirEntry* e = list.read()) {
    if (stop_key(st)) return 1;
    // Passes over "." and ".." along with other names that begin with a dot. Unlike in
    // move_area_files, files.bbs gets no special treatment and is deleted with the rest.
    if (e->name.empty() || e->name[0] == '.') continue;
    if (!host::remove_file(dir + e->name)) {
      report(st, core::kCannotDelete, dir + e->name);
      result = 1;
    }
  }
  if (stop_key(st)) return 1;
  if (!host::remove_directory(core::strip_backslashes(dir))) {
    report(st, core::kCannotDelete, dir);
    result = 1;
  }
  return result;
}

// Returns 1 when at least one path failed. A key ends the test early, and the result then covers
// only the areas tested so far.
int test_area_paths(Setup& st) {
  int result = 0;
  for (std::size_t i = 0; i < st.ctx.areas.size(); ++i) {
    if (stop_key(st)) break;
    const core::AreaRecord a = st.ctx.areas[i];
    std::string path(core::field_text(a.area_path)), name(core::field_text(a.area_name));
    forms::TextWindow w;
    progress_box(st, w, 8, text::sformat("Teste \"%s\"", path.c_str()));
    // The result is 0 when the path exists, the opposite of what a test by this name suggests.
    int missing = core::path_exists(path);
    close_box(st, w);
    if (missing != 0) {
      core::ErrorInfo e = core::current_error();
      error_box(st, "Pfad zu Area %s \"%s\": Fehler Nr.%i: %s.", name.c_str(), path.c_str(), e.number, e.text);
      result = 1;
    }
  }
  return result;
}

// Each row is a user, and choosing one switches the link to this area on or off.
int linkedusers_menu(Setup& st, const core::AreaRecord& area) {
  if (read_userareas(st) != 0) return 1;
  core::Context& ctx = st.ctx;
  const std::string area_name(core::field_text(area.area_name));
  const uint16_t group = area.area_group, level = area.area_level;
  forms::Form f;
  if (!open_form(st, f, kHelpAreaUsers, 25, 7, 52, 20, "{%16s   Adresse              Username             Gelinkt}",
                 "linkedusers_menu()"))
    return 1;
  forms::window_title(st.ui.screen, f.window, "%s", area_name.c_str());
  // Used for both the display and the choice of action, so the column "Gelinkt" and what a
  // selection does agree.
  auto linked = [&area_name](const core::UserRecord& u) {
    for (const core::UserAreaEntry& l : u.links)
      if (core::compare_nocase(core::field_text(l.area_name), area_name) == 0) return true;
    return false;
  };
  IndexPage page;
  forms::FormatRoutine format = [&](const void* entry) -> std::string {
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.users.size()))
      return "..│....................│......................│....."_cp;
    const core::UserRecord& u = ctx.users[static_cast<std::size_t>(i)];
    std::string name(core::field_text(u.user_name));
    // 'G' marks a user outside the area's group, 'S' one whose level is too low: an area level of
    // 100 marks a user of level 50, while equal levels leave the place blank. The marks only
    // inform; the edit routine does not test them.
    return text::sformat("%c%c│%-20.20s│%-22.22s│%5s"_cp, u.in_group(group) ? ' ' : 'G', level > u.user_level ? 'S' : ' ',
                         core::format_address(u.address()).c_str(), name.c_str(), linked(u) ? "ja" : "nein");
  };
  forms::RecordRoutine edit = [&](void*, int index) {
    // A new area may not have a name yet, and links are kept by name, so there is nothing to link
    // to.
    if (index < 0 || index >= static_cast<int>(ctx.users.size()) || area_name.empty()) return 0;
    core::UserRecord u = ctx.users[static_cast<std::size_t>(index)];
    if (linked(u)) {
      core::unlink_area(ctx, u, area_name);
    } else {
      edit_userarea(st, u, area_name, true, 0);
    }
    st.reporter.done();
    return 0;
  };
  // Without insert and remove routines the list cannot add or delete users; only their links
  // change here.
  if (bind_index_box(st, f, page, static_cast<int>(ctx.users.size()), format, edit, nullptr, nullptr) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "linkedusers_menu()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

}  // namespace tbsetup
