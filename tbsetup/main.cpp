// tbsetup: the full-screen setup program of Tambrelux.
#include <string>

#include "core/errors.h"
#include "forms/term/ncurses_backend.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tbsetup/menus.h"

int main(int argc, char** argv) {
  forms::Ui ui;
  tbsetup::Setup st(ui);
  st.no_sibling = tbsetup::has_no_sibling_option(argc, argv);

  const std::string program = host::program_path(argc > 0 ? argv[0] : "");
  if (tbsetup::set_work_path(st.ctx, program, "TAMBRL") != 0) {
    core::ErrorInfo e = core::current_error();
    console::out(text::sformat(core::kObjectError, core::kWorkPathLabel, e.number, e.text));
    console::out("\n");
    console::flush();
    return 3;
  }
  st.sys.help_file = tbsetup::help_file_name(program);
  // tambrl is installed beside the setup program; without it, it is looked up on the path.
  std::string program_dir = program.substr(0, program.rfind('/') + 1);
  // For "/opt/t/tbsetup" the directory is "/opt/t/", slash included. A program name without a
  // slash gives an empty directory, because npos + 1 wraps to 0, and the test is skipped.
  if (!program_dir.empty() && host::exists(host::import_path(program_dir + "tambrl")))
    st.tambrl_host_path = program_dir + "tambrl";

  if (int code = tbsetup::hold_session_lock(st); code != 0) return code;

  // Errors up to a failed start go to the plain console, since the screen is not yet taken over.
  // The backend is attached to the Ui only once it runs, and the console gets the screen back only
  // after the backend has stopped.
  forms::NcursesBackend backend;
  std::string error;
  if (!backend.start(&error)) {
    console::err(text::sformat("tbsetup: %s\n", error.c_str()));
    console::flush();
    return 3;
  }
  ui.backend = &backend;
  console::set_screen_owned(true);
  int code = tbsetup::setup_run(st);
  backend.stop();
  console::set_screen_owned(false);
  return code;
}
