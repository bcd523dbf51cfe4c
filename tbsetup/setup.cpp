/*
 * Provides what the screens lean on: message and question boxes, saving, and the running of other
 * programs. Changes are tracked in two ways: the configuration is compared in its stored form with
 * a snapshot, while the other kinds rely on their changed flags; save_setup and end_question bring
 * both together. Core messages reach the screen through SetupReporter, whose single window stays
 * open until done() or the next reading or writing message. run_tambrl ties these parts together:
 * question, command, then emptied records and a fresh load_config. A snapshot must exist before
 * config_differs means anything, so load_config takes one first.
 */
#include "tbsetup/setup.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>
#include <optional>

#include "build_info.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "core/record_files.h"
#include "core/run_lock.h"
#include "forms/menu_bar.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tbsetup/menus.h"

namespace tbsetup {

namespace {

// The name between the first pair of double quotes of a message.
std::string quoted_name(std::string_view text) {
  // Without a quote the result is empty; with an opening quote only, it is everything after that
  // quote. Lese "a.dat" gives a.dat.
  std::size_t a = text.find('"');
  if (a == std::string_view::npos) return std::string();
  std::size_t b = text.find('"', a + 1);
  if (b == std::string_view::npos) return std::string(text.substr(a + 1));
  return std::string(text.substr(a + 1, b - a - 1));
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The wording is tested before the level, so reading and writing messages get their window at any
// level. Of the rest, only level 0 is shown, except for lines starting with "Written:". The German
// prefixes are therefore part of the contract with the core: rewording a message there changes
// what appears here.
void SetupReporter::message(int level, std::string_view text) {
  std::string shown;
  if (starts_with(text, "Lese \"")) {
    shown = text::sformat(" Lese \"%s\"...", quoted_name(text).c_str());
  } else if (starts_with(text, "Sichere \"") || starts_with(text, "Aktualisiere \"")) {
    shown = text::sformat(" Schreibe \"%s\"...", quoted_name(text).c_str());
  } else if (level == 0 && !starts_with(text, "Written:")) {
    std::string t(text);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    // Passed through "%s" because the text may contain percent signs, which must not be read as
    // format codes. An open reading window stays beneath the box.
    error_box(setup_, "%s", t.c_str());
    return;
  } else {
    return;  // progress and summaries of the batch program's log
  }
  // The previous window has to go first, as window_init on an open one would lose track of it.
  done();
  forms::window_init(window_);
  forms::message_box(setup_.ui.screen, window_, 10, forms::kFrameSingle, "%s", shown.c_str());
  forms::flush(setup_.ui);
}

void SetupReporter::done() {
  if (window_.is_open) forms::window_close(setup_.ui.screen, window_);
}

// The context keeps a pointer to the reporter member, and the reporter keeps a reference to this
// object. Both would point at the wrong object in a copy, which is why Setup cannot be copied.
Setup::Setup(forms::Ui& u) : ui(u), sys(u), reporter(*this) {
  ctx.reporter = &reporter;
  // Links made and removed here are the sysop's own, and the account files say so.
  ctx.account_words = {"LinkedBySysop", "UnlinkedBySysop"};
}

bool error_box(Setup& st, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string t = text::vsformat(format, ap);
  va_end(ap);
  forms::TextWindow w;
  forms::window_init(w);
  forms::window_colors(w, forms::kYellow, forms::kRed);
  // The text is already formatted, so it goes in as an argument; a percent sign in a path would
  // otherwise be expanded a second time.
  forms::message_box(st.ui.screen, w, 12, forms::kFrameDouble, "%s", t.c_str());
  forms::Key k = forms::get_key(st.ui);
  forms::window_close(st.ui.screen, w);
  return k == forms::keys::kEscape;
}

int confirm(Setup& st, int help, const char* markup) {
  forms::Form f;
  forms::form_init(st.sys, f);
  if (forms::form_open(f, help, 25, 8, 30, 7) != 0 || forms::form_build(f, markup) != 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "confirm()");
    // Running out of memory counts as the second button, not as Escape, so callers must not take 1
    // as proof that the user was asked.
    return 1;
  }
  forms::window_title(st.ui.screen, f.window, "%s", " BITTE BESTÄTIGEN"_cp);
  // The buttons are bound in the order of the markup, so the markup passed in must hold exactly
  // two: the first yields 2, the second 1.
  forms::bind_button(f, forms::Routine(), 2);
  forms::bind_button(f, forms::Routine(), 1);
  int r = forms::form_run(f);
  forms::form_close(f);
  return r;
}

int not_available(Setup& st) {
  forms::TextWindow w;
  forms::window_init(w);
  forms::window_colors(w, forms::kYellow, forms::kRed);
  forms::message_box(st.ui.screen, w, st.sys.current_row + 1, forms::kFrameDoubleTop, "%s",
                     " Nicht verfügbar in dieser Version."_cp);
  forms::get_key(st.ui);
  forms::window_close(st.ui.screen, w);
  return 0;
}

int run_command_line(const Setup& st, const std::string& command_line) {
  // Only the first word is examined and replaced. For "tambrl toss" start is 0 and end is 6, so
  // the host path takes those six characters and " toss" stays as it is. A blank line finds no
  // word and is handed on unchanged.
  std::string line = command_line;
  std::size_t start = line.find_first_not_of(" \t");
  bool tambrl = false;
  if (start != std::string::npos) {
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    tambrl = text::equal_nocase(std::string_view(line).substr(start, end - start), "tambrl");
    if (tambrl && !st.tambrl_host_path.empty())
      line.replace(start, end - start, st.tambrl_host_path);
  }
  int code = -1;
  // Lives until the function returns and so spans the whole child run. Other programs leave it
  // empty and get no lock handed down.
  std::optional<host::RunLock::HandDown> hand_down;
  if (tambrl) hand_down.emplace(st.ctx.run_lock);
  if (!host::run_child(line, "", code)) return -1;
  return code;
}

int run_program(Setup& st, const std::string& command_line) {
  forms::Screen& s = st.ui.screen;
  // Cells, cursor and colour are all read before the clear below, which would destroy them.
  std::vector<forms::Cell> saved = s.read_rect(1, 1, forms::kScreenCols, forms::kScreenRows);
  const int col = s.cursor_col(), row = s.cursor_row();
  const uint8_t attr = s.attr();
  const bool cursor = s.cursor_shown();
  s.set_attr(forms::make_attr(forms::kLightGray, forms::kBlack));
  s.clear();
  s.set_cursor(1, 1);
  forms::suspend(st.ui);
  // A runner that has been set replaces run_command_line completely, including its handling of the
  // word "tambrl" and of the lock.
  int code = st.runner ? st.runner(command_line) : run_command_line(st, command_line);
  // The cells go back first and colour and cursor after them, so that the writing cannot disturb
  // the restored values.
  s.write_rect(1, 1, forms::kScreenCols, forms::kScreenRows, saved);
  s.set_attr(attr);
  s.set_cursor(col, row);
  s.show_cursor(cursor);
  forms::resume(st.ui);
  return code;
}

int run_tambrl(Setup& st, const std::string& command_line) {
  // Both "JA" after a successful save and "NEIN" give 1 and go on. After "NEIN" the edits in
  // memory are dropped by the clearing and reloading below.
  if (end_question(st) != 1) return -2;
  int code = run_program(st, command_line);
  core::Context& ctx = st.ctx;
  // Records and flags are reset together: old records with fresh flags, or the reverse, would no
  // longer describe the same state. The flags must also be reset before load_config, which sets
  // those of the configuration again on a first start.
  ctx.groups.clear();
  ctx.areas.clear();
  ctx.users.clear();
  ctx.flags = core::KindFlags{};
  for (std::string& as_read : ctx.damaged) as_read.clear();
  load_config(st);  // failures shown in the error box
  return code;
}

int hold_session_lock(Setup& st) {
  core::ScreenReporter screen;
  // A local reporter stands in while the form screen is not yet in use. The context must get its
  // own reporter back before the return, or it would keep a pointer to a destroyed object.
  st.ctx.reporter = &screen;
  core::LockOutcome r = core::take_run_lock(st.ctx, "tbsetup", core::lock_wait_seconds(st.ctx));
  if (r == core::kLockTimedOut) {
    core::log_msg(st.ctx, 0, core::kWorkDirBusy, core::work_dir_shown(st.ctx).c_str());
  }
  st.ctx.reporter = &st.reporter;
  console::flush();
  return r == core::kLockHeld ? 0 : r == core::kLockTimedOut ? 2 : 3;
}


void take_snapshot(Setup& st) {
  core::encode_config(st.ctx.config, st.snapshot);
  core::encode_config_extension(st.ctx.config_ext, st.snapshot_tail);
}

bool config_differs(const Setup& st) {
  core::ConfigBytes now;
  core::encode_config(st.ctx.config, now);
  core::ConfigTail tail;
  core::encode_config_extension(st.ctx.config_ext, tail);
  // Both sides skip the same number of leading bytes, so a change confined to that head does not
  // count as a change of the configuration. The tail is compared whole.
  return std::memcmp(now.data() + core::kConfigShortUpdateSize,
                     st.snapshot.data() + core::kConfigShortUpdateSize,
                     core::kConfigRecordSize - core::kConfigShortUpdateSize) != 0 ||
         tail != st.snapshot_tail;
}

int save_setup(Setup& st) {
  if (config_differs(st)) {
    // From here on config_differs reports no difference, so the changed flag set next is what
    // carries the pending change into save_all and, if it remains set, into a later end question.
    take_snapshot(st);
    st.ctx.flags.changed[core::kKindConfig] = true;
  }
  int r = core::save_all(st.ctx);
  st.reporter.done();
  return r;
}

int end_question(Setup& st) {
  if (config_differs(st)) st.ctx.flags.changed[core::kKindConfig] = true;
  bool any = false;
  // One flagged kind is enough, so edits to groups, areas or users bring up the question even when
  // the configuration is untouched.
  for (bool c : st.ctx.flags.changed) any = any || c;
  if (!any) return 1;

  forms::Form f;
  forms::form_init(st.sys, f);
  if (forms::form_open(f, kHelpQuestion, 25, 8, 30, 7) != 0 ||
      forms::form_build(f, "\n        Setup sichern?\n\n    {%k  ^JA  }  {%k  ^NEIN  }") != 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "save_setup()");
    // Treated like Escape: as nobody could be asked, the program keeps running with its changes.
    return 0;
  }
  forms::window_title(st.ui.screen, f.window, "%s", " BITTE BESTÄTIGEN"_cp);
  forms::bind_button(f, forms::Routine(), 'J');
  forms::bind_button(f, forms::Routine(), 'N');
  // Always a dialog at depth 3, whatever the depth it was asked from.
  const int depth = st.sys.form_depth;
  // form_run works with this shared counter, so the caller's value is put back straight after it,
  // before any result is looked at.
  st.sys.form_depth = 2;
  int r = forms::form_run(f);
  st.sys.form_depth = depth;
  forms::form_close(f);
  if (r == 'J') {
    // A save that failed (shown in the error box) keeps the program running, so the changes
    // are not lost with its end.
    return save_setup(st) == 0 ? 1 : 0;
  }
  return r == 'N' ? 1 : 0;
}

// Each unit is kept until its number would need six digits: 99999 stays "99999 Bytes", 100000
// becomes "97 KB", and 8 GiB shows as "8192 MB". The shifts round down. The ull suffixes matter,
// because 100000 * 1024 * 1024 does not fit into 32 bits.
std::string memory_text(uint64_t bytes) {
  if (bytes >= 100000ull * 1024 * 1024)
    return text::sformat("%llu GB", static_cast<unsigned long long>(bytes >> 30));
  if (bytes >= 100000ull * 1024)
    return text::sformat("%llu MB", static_cast<unsigned long long>(bytes >> 20));
  if (bytes >= 100000ull)
    return text::sformat("%llu KB", static_cast<unsigned long long>(bytes >> 10));
  return text::sformat("%llu Bytes", static_cast<unsigned long long>(bytes));
}

void info_box(Setup& st, bool from_menu) {
  forms::Screen& s = st.ui.screen;
  forms::TextWindow w;
  forms::window_init(w);
  forms::window_open(s, w, from_menu ? 3 : 23, from_menu ? 3 : 7, 34, 12, forms::kWindowNoWrap,
                     forms::kFrameDouble);
  if (from_menu) forms::window_title(s, w, "%s", " PROGRAMM INFO ");
  forms::window_printf(
      s, w, "\n     Tambrelux Setup V0.76.ß\n         Deutsche Version\n\n Freier Speicher: %s"_cp,
      memory_text(host::free_memory()).c_str());
  forms::window_printf(s, w, "\n\n Compiled %s at %s", __DATE__, __TIME__);
  forms::window_printf(s, w, "\n Linux-Paket tambrl %s", build_info::kPackageVersion);
  // From the menu the box waits without limit; at the start the 3000 milliseconds let the program
  // go on unattended.
  if (from_menu) {
    forms::get_key(st.ui);
  } else {
    forms::InputEvent ev;
    forms::next_event(st.ui, ev, 3000);
  }
  forms::window_close(s, w);
}

std::vector<std::string> make_default_directories(Setup& st) {
  const core::SystemConfig& c = st.ctx.config;
  std::vector<std::string> made;
  for (std::string_view dir :
       {core::field_text(c.netmail_path), core::field_text(c.inbound_path),
        core::field_text(c.secured_inbound_path), core::field_text(c.outbound_path),
        core::field_text(c.bad_files_path), core::field_text(c.passthru_path),
        core::field_text(c.accounts_path)}) {
    // Empty fields and directories that already exist are passed over, so the list holds only what
    // was really created.
    if (dir.empty() || core::check_directory(dir) == 0) continue;
    // A directory that cannot be made is reported by the directory checks that follow.
    if (core::make_path(dir) == 0) made.emplace_back(dir);
  }
  return made;
}

void first_start_box(Setup& st, const std::vector<std::string>& made) {
  if (made.empty()) return;
  const std::string heading = " Neue Konfiguration: diese Verzeichnisse wurden angelegt:";
  // The heading has 57 characters, which gives a width of 58. A directory needs its length plus 4,
  // three of them for the indent, so one of 60 characters widens the box to 64. The cap then keeps
  // the box within the screen.
  int width = static_cast<int>(heading.size()) + 1;
  for (const std::string& d : made) width = std::max(width, static_cast<int>(d.size()) + 4);
  width = std::min(width, forms::kScreenCols - 4);
  const int height = static_cast<int>(made.size()) + 4;
  forms::Screen& s = st.ui.screen;
  forms::TextWindow w;
  forms::window_init(w);
  forms::window_open(s, w, 40 - (width + 2) / 2, (forms::kScreenRows - height) / 2 + 1, width,
                     height, forms::kWindowNoWrap, forms::kFrameDouble);
  forms::window_title(s, w, "%s", " Erster Start ");
  forms::window_printf(s, w, "%s\n", heading.c_str());
  for (const std::string& d : made) forms::window_printf(s, w, "\n   %s", d.c_str());
  forms::get_key(st.ui);
  forms::window_close(s, w);
}

int check_config_paths(Setup& st) {
  const core::SystemConfig& c = st.ctx.config;
  const struct {
    const char* label;
    std::string_view value;
  } checks[] = {
      {"Netmail", core::field_text(c.netmail_path)},
      {"Inbound", core::field_text(c.inbound_path)},
      {"Secured Inbound", core::field_text(c.secured_inbound_path)},
      {"Outbound", core::field_text(c.outbound_path)},
      {"Bad Files", core::field_text(c.bad_files_path)},
      {"Passthru Hold", core::field_text(c.passthru_path)},
      {"Konten", core::field_text(c.accounts_path)},
      {"Logfile", core::field_text(c.log_file)},
      {"Areaslog", core::field_text(c.area_log)},
      {"Magic List", core::field_text(c.magic_list)},
      {"Freq List", core::field_text(c.freq_list)},
      {"Secured Freq List", core::field_text(c.secured_freq_list)},
  };
  int result = 0;
  // A failure does not stop the loop, so each bad entry gets its own box and a single one is
  // enough for the result 1.
  for (const auto& check : checks) {
    if (core::check_directory(check.value) != 0) {
      // Fetched directly after the failed check, before another call can replace the error.
      core::ErrorInfo e = core::current_error();
      // Copied because error_box needs a terminated string, which a string_view does not promise.
      std::string value(check.value);
      error_box(st, core::kPathError, check.label, value.c_str(), e.number, e.text);
      result = 1;
    }
  }
  return result;
}

}  // namespace tbsetup
