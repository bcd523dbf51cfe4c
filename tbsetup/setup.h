// The state of one run of the setup program and the services every screen uses: the reporter
// that shows the core's reading, writing and errors in windows, the change question, the error
// box, the not-available box, saving, the end question and the running of other programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/config_ext.h"
#include "core/context.h"
#include "core/reporter.h"
#include "forms/form.h"
#include "forms/ui.h"
#include "forms/window.h"

namespace tbsetup {

struct Setup;

// Help numbers of the screens.
inline constexpr int kHelpMenuBar = 0;
inline constexpr int kHelpSystem = 100;
inline constexpr int kHelpAreas = 203;
inline constexpr int kHelpUser = 300;
inline constexpr int kHelpUtilities = 600;
inline constexpr int kHelpClean = 601;
inline constexpr int kHelpQuestion = 700;

// The core's messages in the setup program: "Lese"/"Sichere" become a small window on row 10
// that stays until the work is done (done()), failures the error box. Summary lines meant for a
// log only are dropped.
class SetupReporter : public core::Reporter {
 public:
  explicit SetupReporter(Setup& setup) : setup_(setup) {}
  void message(int level, std::string_view text) override;
  // Closes the reading or writing window, if one is open.
  void done();

 private:
  Setup& setup_;
  forms::TextWindow window_;
};

// Starts a command line and waits for it: the exit code, or -1 (error number set) when it could
// not be started.
using Runner = std::function<int(const std::string& command_line)>;

struct Setup {
  explicit Setup(forms::Ui& u);
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  forms::Ui& ui;
  forms::MenuSystem sys;
  core::Context ctx;
  SetupReporter reporter;
  // The configuration as last loaded or saved, in its stored form: the record and the tail with
  // the extension block.
  core::ConfigBytes snapshot{};
  core::ConfigTail snapshot_tail{};
  bool no_sibling = false;  // "/NOCORVEN"
  // Host path of the tambrl program beside the setup program; empty: "tambrl" on the path.
  std::string tambrl_host_path;
  // How run_program starts a command line; tests replace it.
  Runner runner;
  bool first_pass = true;
  // The directories a first start made, listed once after the info box.
  std::vector<std::string> made_on_first_start;
};

// "%s: Zu wenig Speicher!" and friends: a centred message box on row 12, double frame, yellow
// on red, closed by any key. True when that key was Escape.
bool error_box(Setup& st, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The change question of the editors: 2 for the first button, 1 for the second, 0 for Escape.
int confirm(Setup& st, int help, const char* markup);

// " Nicht verfügbar in dieser Version." below the current item; returns 0.
int not_available(Setup& st);

// Saves the whole screen, runs the command line on a cleared screen and restores everything.
// The exit code, or -1 when the program could not be started.
int run_program(Setup& st, const std::string& command_line);

// The default runner: the child process, with the word "tambrl" turned into the program beside
// the setup program. A tambrl run gets the session's run lock handed down, so it works under the
// lock the setup program holds instead of waiting for it.
int run_command_line(const Setup& st, const std::string& command_line);

// A tambrl command from the menus: unsaved changes are offered for saving first (the end
// question; Escape runs nothing), then the command runs, and afterwards the configuration and the
// record files are read again, so that what the command changed on disk is what the screens show
// and what a later save starts from. The exit code as run_program gives it; -2 when not run.
int run_tambrl(Setup& st, const std::string& command_line);

// Takes the work directory's run lock for the whole session before the screen is taken over:
// waits (with a message) while a tambrl run holds it. 0 when held, 2 when the wait ran out
// (message shown), 3 when the lock file cannot be made or opened (reported).
int hold_session_lock(Setup& st);

// Takes the snapshot of the configuration as it stands now.
void take_snapshot(Setup& st);
// Whether the configuration or its extension differs from the snapshot (the 30-byte head left
// out).
bool config_differs(const Setup& st);

// "F2 Setup sichern": a changed configuration is flagged, then every flagged kind is written.
// 0 on success.
int save_setup(Setup& st);

// The end question: 1 when the program may end (nothing changed, "JA" after saving, "NEIN"),
// 0 for Escape.
int end_question(Setup& st);

// An amount of memory that fits the info box: at most five digits and the unit (Bytes, KB, MB,
// GB).
std::string memory_text(uint64_t bytes);

// The box with the program's name and version: at the start for 3 seconds or until a key
// (taken), from the menu with a title until a key.
void info_box(Setup& st, bool from_menu);

// A first start (no tambrl.cfg yet): the directories of the configuration that are missing are
// made. The ones made, in the order of the path screen.
std::vector<std::string> make_default_directories(Setup& st);
// The one box that lists the directories a first start made, closed by any key; nothing when
// none was made.
void first_start_box(Setup& st, const std::vector<std::string>& made);

// The directory checks of the configuration, each failure in the error box. 0 when all passed.
int check_config_paths(Setup& st);

}  // namespace tbsetup
