/*
 * Supplies the parts that the setup screens build their forms from: opening a form, loading the
 * record lists, binding fields and drop-downs, and showing statistics. Scroll boxes and pick lists
 * here do not hold records. An IndexPage is filled with row numbers, and the format and take
 * routines use such a number to find the entry in st.ctx at the moment of the call. A caller
 * therefore loads the list first, takes its size as the count, and keeps the IndexPage alive until
 * the form is closed.
 */
#include "tbsetup/manager_common.h"

#include <cstring>

#include "core/address.h"
#include "core/date_format.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "forms/scroll_box.h"
#include "forms/edit_line.h"
#include "forms/window.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "tbsetup/system_screens.h"

namespace tbsetup {

const char* const kMissingField = "%s: Notwendige Angabe fehlt!";

// On failure the form is already closed and the message shown, so a caller just returns. On
// success the caller has to close the form. The name is passed on to the error text.
bool open_form(Setup& st, forms::Form& f, int help, int col, int row, int width, int height,
               const std::string& markup, const char* name) {
  forms::form_init(st.sys, f);
  if (forms::form_open(f, help, col, row, width, height) != 0 || forms::form_build(f, markup) != 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, name);
    return false;
  }
  return true;
}

int read_groups(Setup& st) {
  int r = core::groups_read(st.ctx);
  st.reporter.done();
  return r;
}

int read_areas(Setup& st) {
  int r = core::areas_read(st.ctx);
  st.reporter.done();
  return r;
}

int read_users(Setup& st) {
  // The state is noted before users_read, which would otherwise hide whether this call did the
  // loading. The account names are then filled in once after a load and not again at each call.
  const bool fresh = !st.ctx.flags.loaded[core::kKindUsers];
  int r = core::users_read(st.ctx);
  st.reporter.done();
  if (r == 0 && fresh) {
    for (core::UserRecord& u : st.ctx.users) core::fill_account_name(u);
  }
  return r;
}

// The users are loaded first; if that fails, the user areas are not read at all.
int read_userareas(Setup& st) {
  if (read_users(st) != 0) return 1;
  int r = core::userareas_read(st.ctx);
  st.reporter.done();
  return r;
}

// Wrapping is the default of the scroll box, so the flag is set when the option is off.
uint16_t scroll_flags(const Setup& st) {
  uint16_t flags = forms::kScrollShowPosition;
  if (!(st.ctx.config.options & core::kWrapScrollBoxes)) flags |= forms::kScrollNoWrap;
  return flags;
}

// The cast to unsigned char keeps characters above 127 positive: where char is signed, a result of
// -28 is returned as 228 and not as a negative key code.
int upper_key(int ch) { return static_cast<unsigned char>(text::upper_char(static_cast<char>(ch))); }
int lower_key(int ch) { return static_cast<unsigned char>(text::lower_char(static_cast<char>(ch))); }

int bind_file_field(Setup& st, forms::Form& f, char* variable, int max_length, int width) {
  return forms::bind_text(f, variable, max_length, width, nullptr, forms::file_name_key_filter,
                          [&st](char* t) { return check_path(st, t); });
}

// The field is completed in place, so the buffer must hold max_length bytes. With 80, a text of 78
// characters gets its backslash at index 78 and the zero at 79; one of 79 characters is refused.
// An empty text gets no backslash and goes to check_path as it is.
int check_directory_field(Setup& st, char* t, int max_length) {
  std::size_t n = std::strlen(t);
  if (n > 0 && t[n - 1] != '\\') {
    if (static_cast<int>(n) + 1 >= max_length) {
      forms::refuse(st.sys);  // no room left for the backslash
      return 1;
    }
    t[n] = '\\';
    t[n + 1] = 0;
  }
  return check_path(st, t);
}

int bind_directory_field(Setup& st, forms::Form& f, char* variable, int max_length, int width) {
  return forms::bind_text(
      f, variable, max_length, width, nullptr, forms::file_name_key_filter,
      [&st, max_length](char* t) { return check_directory_field(st, t, max_length); });
}

// The routine keeps a pointer to this page, so the page must neither move nor end before the form
// does. With first = 20 the rows become 20, 21, 22 and so on; the size of rows limits them even if
// more are asked for.
forms::FillRoutine IndexPage::fill() {
  return [this](void*, int first, int n) {
    for (int r = 0; r < n && r < static_cast<int>(rows.size()); ++r) rows[static_cast<std::size_t>(r)] = first + r;
    return 0;
  };
}

// The record size is that of an int because the box pages through row numbers. The callers treat a
// negative result as out of memory. A null routine leaves that action unbound.
int bind_index_box(Setup& st, forms::Form& f, IndexPage& page, int count, forms::FormatRoutine format,
                   forms::RecordRoutine edit, forms::RecordRoutine insert, forms::RecordRoutine remove) {
  return forms::bind_scroll_box(f, &page.list, count, static_cast<int>(sizeof(int)), scroll_flags(st),
                                std::move(format), std::move(edit), std::move(insert), std::move(remove),
                                page.fill());
}

namespace {

const char* const kDots35 = "...................................";

forms::PickList pick_list(Setup& st, int help, const char* markup, IndexPage& page, int count,
                          forms::FormatRoutine format, forms::TakeRoutine take) {
  forms::PickList p;
  p.help = help;
  p.col = 35;
  p.row = 3;
  p.width = 35;
  p.height = 17;
  p.markup = markup;
  p.list = &page.list;
  p.count = count;
  p.record_size = static_cast<int>(sizeof(int));
  p.flags = scroll_flags(st);
  p.format = std::move(format);
  p.fill = page.fill();
  p.take = std::move(take);
  return p;
}

}  // namespace

// The number is looked up, not used as a position. An unknown number gives an empty text.
std::string group_description(Setup& st, uint16_t number) {
  for (const core::GroupRecord& g : st.ctx.groups)
    if (g.group_number == number) return std::string(core::field_text(g.group_description));
  return std::string();
}

// What is stored is the group's number, not its row: picking row 2 with a group numbered 7 stores
// 7. The drawing goes the opposite way through group_description.
int bind_group_drop_down(Setup& st, forms::Form& f, uint16_t* group_number, int width, IndexPage& page) {
  read_groups(st);
  core::Context& ctx = st.ctx;
  forms::FormatRoutine format = [&ctx](const void* entry) -> std::string {
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.groups.size())) return kDots35;
    std::string d(core::field_text(ctx.groups[static_cast<std::size_t>(i)].group_description));
    return text::sformat("%-35.35s", d.c_str());
  };
  forms::TakeRoutine take = [&ctx](void* variable, const void*, int index) {
    if (index >= 0 && index < static_cast<int>(ctx.groups.size()))
      *static_cast<uint16_t*>(variable) = ctx.groups[static_cast<std::size_t>(index)].group_number;
  };
  forms::DrawRoutine draw = [&st](const void* variable) {
    return group_description(st, *static_cast<const uint16_t*>(variable));
  };
  return forms::bind_drop_down(
      f, group_number, draw, width,
      pick_list(st, kHelpPickGroup, "{%13s    Wähle Gruppe                   }"_cp, page,
                static_cast<int>(ctx.groups.size()), format, take));
}

// Here the row itself is the stored value. Empty addresses, those with zone 0, therefore stay in
// the list as dotted rows; leaving them out would shift the rows behind them to wrong indexes.
int bind_aka_drop_down(Setup& st, forms::Form& f, uint16_t* aka_index, int width, IndexPage& page) {
  core::SystemConfig& config = st.ctx.config;
  forms::FormatRoutine format = [&config](const void* entry) -> std::string {
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= core::kOwnAddressCount) return kDots35;
    core::NodeAddress a = config.own_addresses()[static_cast<std::size_t>(i)];
    if (a.zone == 0) return kDots35;
    return text::sformat("%-35.35s", core::format_address(a).c_str());
  };
  // An index whose address is empty keeps the previous one.
  forms::TakeRoutine take = [&config](void* variable, const void*, int index) {
    if (index < 0 || index >= core::kOwnAddressCount) return;
    if (config.own_addresses()[static_cast<std::size_t>(index)].zone == 0) return;
    *static_cast<uint16_t*>(variable) = static_cast<uint16_t>(index);
  };
  forms::DrawRoutine draw = [&config](const void* variable) -> std::string {
    uint16_t i = *static_cast<const uint16_t*>(variable);
    if (i >= core::kOwnAddressCount) return std::string();
    return core::format_address(config.own_addresses()[i]);
  };
  return forms::bind_drop_down(f, aka_index, draw, width,
                               pick_list(st, kHelpPickAka, "{%13s    Wähle AKA                      }"_cp, page,
                                         core::kOwnAddressCount, format, take));
}

// The name of the area is copied as text. The length comes from AreaRecord::replace_area, so any
// field passed as area_name must have at least that size, including the one of a group's defaults.
int bind_replace_drop_down(Setup& st, forms::Form& f, char* area_name, int width, IndexPage& page) {
  read_areas(st);
  core::Context& ctx = st.ctx;
  forms::FormatRoutine format = [&ctx](const void* entry) -> std::string {
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.areas.size())) return kDots35;
    std::string n(core::field_text(ctx.areas[static_cast<std::size_t>(i)].area_name));
    return text::sformat("%-35.35s", n.c_str());
  };
  forms::TakeRoutine take = [&ctx](void* variable, const void*, int index) {
    if (index >= 0 && index < static_cast<int>(ctx.areas.size()))
      core::set_field(static_cast<char*>(variable), sizeof(core::AreaRecord::replace_area),
                      core::field_text(ctx.areas[static_cast<std::size_t>(index)].area_name));
  };
  forms::DrawRoutine draw = [](const void* variable) {
    return std::string(core::field_text(static_cast<const char*>(variable), sizeof(core::AreaRecord::replace_area)));
  };
  return forms::bind_drop_down(
      f, area_name, draw, width,
      pick_list(st, kHelpPickReplace, "{%13s    Wähle Replace Area             }"_cp, page,
                static_cast<int>(ctx.areas.size()), format, take));
}

std::string date_time_text(uint32_t time) {
  return core::format_date("%d.%m.%y %H:%M:%S", host::local_time(static_cast<int64_t>(time)));
}

void statistics_box(Setup& st, uint32_t since, uint32_t last, uint32_t bytes_in, uint32_t files_in,
                    uint32_t bytes_out, uint32_t files_out) {
  forms::Screen& s = st.ui.screen;
  forms::TextWindow w;
  forms::window_init(w);
  forms::window_open(s, w, 13, 5, 45, 14, 0, forms::kFrameDoubleTop);
  forms::window_title(s, w, " Statistiken seit %s ", date_time_text(since).c_str());
  std::string last_text = last == 0 ? std::string(" Nicht verfügbar."_cp) : date_time_text(last);
  // Calendar days are counted, both ends included: the same day gives 1, two days later gives 3.
  // If since lies in the future the count can be 0 or negative; the totals are then shown
  // undivided, which also avoids a division by zero.
  const int64_t days = host::now() / 86400 - static_cast<int64_t>(since) / 86400 + 1;
  // Whole KB are used from here on, so 2047 bytes count as 1, and the daily value is rounded down
  // once more: 10 KB in 3 days show as 3.
  const unsigned long kb_in = bytes_in / 1024;
  const unsigned long per_day_kb = days > 0 ? static_cast<unsigned long>(kb_in / static_cast<uint64_t>(days)) : kb_in;
  const unsigned long per_day_files =
      days > 0 ? static_cast<unsigned long>(files_in / static_cast<uint64_t>(days)) : files_in;
  forms::window_printf(s, w,
                       "\n Letzter Vorgang   : %s\n\n KB empfangen      : %lu\n Files empfangen   : %lu\n\n"
                       " KB gesendet       : %lu\n Files gesendet    : %lu\n\n KB pro Tag        : %lu\n"
                       " Files pro Tag     : %lu",
                       last_text.c_str(), kb_in, static_cast<unsigned long>(files_in),
                       static_cast<unsigned long>(bytes_out / 1024), static_cast<unsigned long>(files_out), per_day_kb,
                       per_day_files);
  // The box stays until a key is pressed; closing it at once would leave nothing to read.
  forms::get_key(st.ui);
  forms::window_close(s, w);
}

int save_changes_question(Setup& st) { return confirm(st, kHelpQuestion, kSaveChangesMarkup); }

}  // namespace tbsetup
