// The start of the setup program, its menu bar with the pull-downs, and the main loop.
#pragma once

#include <string>

#include "tbsetup/setup.h"

namespace tbsetup {

extern const char* const kMenuBarText;
extern const char* const kStatusText;

// Whether the arguments (argv[1] on) hold "/NOCORVEN" in any case.
bool has_no_sibling_option(int argc, const char* const* argv);

// The work path from the environment variable TAMBRL, which must name an existing directory,
// else the directory of the program. 0, or 1 with the error number set.
int set_work_path(core::Context& ctx, const std::string& program_path, const char* variable);

// The help file: "tbsetup.hlp" beside the program (DOS form, lower case), else the one of the
// installation's data directory; the name beside the program when neither exists.
std::string help_file_name(const std::string& program_path);

// Loads the configuration, or fills in the defaults (flagged changed) when tambrl.cfg is
// missing, and takes the snapshot. 0, or 1 when reading failed.
int load_config(Setup& st);

// The menu system from the menu bar on: loads the configuration on the first pass, shows the
// info box and the directory checks, runs the menu bar until the program may end. The exit code:
// 0, or 3 when the configuration could not be read.
int setup_run(Setup& st);

// The CLEAN dialog (the Utilities pull-down).
int clean_menu(Setup& st);

}  // namespace tbsetup
