/*
 * Drives the setup program's menus: setup_run builds the bar, loads the configuration on the first
 * pass and repeats until the end question lets the program go. A pull-down is a PullDown table
 * plus a list of routines, which pull_down pairs by position. The routines open manager screens,
 * show the not-available box, or run the batch program through run_tambrl. One Setup is shared by
 * reference throughout, and its current_col and current_row place each pull-down under its bar
 * item. The work path has to be set before load_config, which derives the default configuration
 * from it.
 */
#include "tbsetup/menus.h"

#include <cstdlib>
#include <vector>

#include "build_info.h"
#include "core/config_file.h"
#include "core/data_files.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "core/record_files.h"
#include "forms/menu_bar.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tbsetup/area_screens.h"
#include "tbsetup/group_screens.h"
#include "tbsetup/manager_common.h"
#include "tbsetup/system_screens.h"
#include "tbsetup/user_screens.h"

namespace tbsetup {

// The order of the items here is the order in which setup_run binds its routines: the seven bar
// items first, then the three of kStatusText. Moving an item in the text alone attaches it to
// another item's routine.
const char* const kMenuBarText =
    "   {^≡}    {^System}   {^Areas}    {^User}    {A^nnouncements}    {U^tilities}       {C^orvendale}"_cp;
const char* const kStatusText =
    "   {~F1 Help}   {~F2 Setup sichern}                          {^ALT-X Setup verlassen}";

namespace {

// The height is the number of markup lines plus two: ten entries give 12, four give 6. Adding an
// entry means changing the markup, the height and the routine list together.
struct PullDown {
  int help;
  int offset;  // column relative to the bar item
  int width, height;
  const char* markup;
  const char* name;  // for the out-of-memory box
};

const PullDown kSystemMenu{kHelpSystem, -4, 13, 12,
                           "{^Addressen}\n{^Domains}\n{^Filenamen}\n{^Pfade}\n{^Umpacken}\n"
                           "{Pa^cker}\n{^Optionen}\n{^Verschiedenes}\n{^Linux}\n{DOS ^Shell}",
                           "system_menu()"};
const PullDown kAreaMenu{kHelpAreas, -6, 16, 8,
                         "{^Gruppen}\n{Gruppen^defaults}\n{Area^link Manager}\n{^Area Manager}\n{Glo^bal}\n{^Import}",
                         "area_menu()"};
const PullDown kUserMenu{kHelpUser, -5, 13, 6, "{^User Manager}\n{User ^Konten}\n{Glo^bal}\n{^Import}",
                         "user_menu()"};
const PullDown kUtilitiesMenu{
    kHelpUtilities,
    -6,
    18,
    14,
    "{Kontoführung   ^F3 }\n{Sende Auszug   ^F4 }\n{Tossen         ^F5 }\n{Scannen        ^F6 }\n"
    "{Clean          ^F7 }\n{Hatch          ^F8 }\n{Newfilehatch   ^F9 }\n{Sende Report   ^F10}\n"
    "{Rescan         ^F11}\n{Bad Files      ^F12}\n{^Import}\n{^Export}"_cp,
    "utilities_menu()"};

// Opens a pull-down below its bar item and runs it. The menu bar learns of Left and Right at its
// edge through last_form_result, so the result of the form is not passed on.
int pull_down(Setup& st, const PullDown& pd, const std::vector<forms::Routine>& entries) {
  forms::Form f;
  forms::form_init(st.sys, f);
  std::string markup = pd.markup;
  if (forms::form_open(f, pd.help, st.sys.current_col + pd.offset, st.sys.current_row + 1, pd.width,
                       pd.height) != 0 ||
      forms::form_build(f, markup) != 0) {
    // The form is closed even when it never opened, which form_init above makes possible. The box
    // comes after the close, and 0 lets the menu bar carry on.
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, pd.name);
    return 0;
  }
  // Routines go to the markup entries in order, so an entry without a function of its own still
  // needs one, usually the not-available box.
  for (const forms::Routine& r : entries) forms::bind_menu_entry(f, r);
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

int dos_shell(Setup& st) {
  run_program(st, host::command_shell());
  core::change_directory(st.ctx.work_path);
  return 0;
}

int sibling_program(Setup& st) {
  // With no_sibling set the program is not even tried. Only -1, a failed start, brings up the box;
  // any exit code of a program that ran is ignored.
  if (st.no_sibling || run_program(st, "cvsetup /NOTAMBRL") == -1) not_available(st);
  return 0;
}

int system_menu(Setup& st) {
  // The function pointer is captured by value because the parameter is gone once r returns; st is
  // captured by reference and outlives the pull-down.
  auto r = [&st](int (*fn)(Setup&)) { return forms::Routine([&st, fn] { return fn(st); }); };
  return pull_down(
      st, kSystemMenu,
      {r(address_menu), r(domains_menu), r(filename_menu), r(path_menu), r(repack_menu),
       r(packers_menu), r(options_menu), r(misc_menu), r(linux_menu), r(dos_shell)});
}

int area_menu(Setup& st) {
  forms::Routine na = [&st] { return not_available(st); };
  // Groups, defaults and uplinks open the same list; only the GroupListUse value tells it which
  // job it has.
  forms::Routine groups = [&st] { return selectgroup_menu(st, GroupListUse::kGroups); };
  forms::Routine defaults = [&st] { return selectgroup_menu(st, GroupListUse::kDefaults); };
  forms::Routine uplinks = [&st] { return selectgroup_menu(st, GroupListUse::kUplinks); };
  forms::Routine areas = [&st] { return selectarea_menu(st); };
  return pull_down(st, kAreaMenu, {groups, defaults, uplinks, areas, na, na});
}

int user_menu(Setup& st) {
  // Read before the pull-down is opened, so that the reading window is closed again by the time
  // the menu is drawn.
  read_userareas(st);
  forms::Routine na = [&st] { return not_available(st); };
  forms::Routine manager = [&st] { return selectuser_menu(st, UserListUse::kManager); };
  forms::Routine accounts = [&st] { return selectuser_menu(st, UserListUse::kAccounts); };
  return pull_down(st, kUserMenu, {manager, accounts, na, na});
}

int utilities_menu(Setup& st) {
  forms::Routine na = [&st] { return not_available(st); };
  forms::Routine toss = [&st] {
    run_tambrl(st, "tambrl toss");
    return 0;
  };
  forms::Routine scan = [&st] {
    run_tambrl(st, "tambrl scan");
    return 0;
  };
  forms::Routine clean = [&st] { return clean_menu(st); };
  return pull_down(st, kUtilitiesMenu, {na, na, toss, scan, clean, na, na, na, na, na, na, na});
}

}  // namespace

bool has_no_sibling_option(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && text::equal_nocase(argv[i], "/NOCORVEN")) return true;
  return false;
}

// A variable that is set decides alone: when its directory fails the check the result is 1, with
// no fallback to the program's directory. In that case ctx.work_path already holds the rejected
// path. Both branches store the path in lower case.
int set_work_path(core::Context& ctx, const std::string& program_path, const char* variable) {
  const char* env = std::getenv(variable);
  if (env) {
    ctx.work_path = text::to_lower(core::append_backslash(host::import_path(env)));
    return core::check_directory(ctx.work_path) == 0 ? 0 : 1;
  }
  ctx.work_path = text::to_lower(core::directory_part(host::import_path(program_path)));
  return 0;
}

std::string help_file_name(const std::string& program_path) {
  const std::string beside =
      text::to_lower(core::directory_part(host::import_path(program_path))) + "tbsetup.hlp";
  return core::find_data_file(beside, program_path, build_info::kDataDirFromProgram);
}

int load_config(Setup& st) {
  core::Context& ctx = st.ctx;
  std::string name = "tambrl.cfg";
  core::make_absolute(ctx, name);
  if (!host::exists(name)) {
    core::config_defaults(ctx.config, ctx.work_path);
    ctx.flags.loaded[core::kKindConfig] = true;
    // The snapshot taken below already contains the defaults, so config_differs finds nothing.
    // This flag alone makes the end question appear and a save write the new file.
    ctx.flags.changed[core::kKindConfig] = true;
    // Has to follow config_defaults, since the directories to make are taken from the
    // configuration just filled in.
    st.made_on_first_start = make_default_directories(st);
  } else if (core::config_read(ctx) != 0) {
    st.reporter.done();
    return 1;
  }
  st.reporter.done();
  // Reached only with a complete configuration; after a failed read the previous snapshot stays.
  take_snapshot(st);
  return 0;
}

int clean_menu(Setup& st) {
  forms::Form f;
  forms::form_init(st.sys, f);
  if (forms::form_open(f, kHelpClean, st.sys.current_col - 3, st.sys.current_row + 1, 18, 9) != 0 ||
      forms::form_build(f,
                        "\n    {%k CLEAN }\n\n {Passthrough  %f}\n {TICs         %f}\n {Messages   "
                        "  %f}\n {Dupe Records %f}") != 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "clean_menu()");
    return 1;
  }
  // All four boxes start ticked: 1 + 2 + 4 + 8 = 15. The bits stand for the markup lines from top
  // to bottom.
  uint16_t what = 15;
  forms::bind_button(f, forms::Routine(), 1);
  forms::bind_flags(f, &what, forms::kBoxMask, 4, {1, 2, 4, 8});
  int r = forms::form_run(f);
  // Closed before the command starts, so that the screen run_program saves and later restores no
  // longer holds this dialog.
  forms::form_close(f);
  if (r == 1) {
    // Each cleared bit leaves an empty word: what = 5 gives /p and /m with additional blanks
    // between and after them.
    run_tambrl(
        st, text::sformat("tambrl clean %s %s %s %s", (what & 1) ? "/p" : "",
                          (what & 2) ? "/t" : "", (what & 4) ? "/m" : "", (what & 8) ? "/d" : ""));
  }
  return 0;
}

int setup_run(Setup& st) {
  forms::MenuSystem& sys = st.sys;
  // Each pass builds the menu system anew, because the previous one was closed at the end of the
  // loop. Escape in the end question leads back here.
  for (;;) {
    forms::menu_system_init(sys);
    forms::menu_bar_build(sys, kMenuBarText, kStatusText, "");
    forms::Form& bar = sys.menu_bar;
    forms::bind_menu_entry(bar, [&st] {
      info_box(st, true);
      return 0;
    });
    forms::bind_menu_entry(bar, [&st] { return system_menu(st); });
    forms::bind_menu_entry(bar, [&st] { return area_menu(st); });
    forms::bind_menu_entry(bar, [&st] { return user_menu(st); });
    forms::bind_menu_entry(bar, [&st] { return not_available(st); });
    forms::bind_menu_entry(bar, [&st] { return utilities_menu(st); });
    forms::bind_menu_entry(bar, [&st] { return sibling_program(st); });
    forms::bind_help_entry(sys);
    forms::bind_menu_entry(bar, [&st] {
      save_setup(st);
      return 0;
    });
    forms::bind_menu_entry(bar, [&st] { return end_question(st); });

    // Loading only once keeps unsaved edits when the loop comes round again; a second load would
    // replace them with the file's contents.
    if (st.first_pass) {
      st.first_pass = false;
      if (load_config(st) != 0) {
        forms::menu_system_close(sys);
        return 3;
      }
    }
    info_box(st, false);
    first_start_box(st, st.made_on_first_start);
    // Emptied after showing, since first_start_box runs on each pass and would otherwise list the
    // same directories again.
    st.made_on_first_start.clear();
    check_config_paths(st);

    int r = forms::form_run(bar);
    // Result 1 ends the program without another question, as end_question returns 1 once it has
    // been settled. Any other result asks here, and only 1 leaves the loop.
    if (r == 1 || end_question(st) == 1) {
      forms::menu_system_close(sys);
      return 0;
    }
    forms::menu_system_close(sys);
  }
}

}  // namespace tbsetup
