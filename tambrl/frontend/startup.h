// The start of tambrl: banner, work path, configuration, log, commands and the exit code.
#pragma once

#include <string>

#include "core/context.h"
#include "tambrl/frontend/dispatcher.h"

namespace frontend {

// The work path from the environment variable TAMBRL (which must name an existing directory),
// else the directory of the program. 0 on success, 1 (error number set) on failure.
int set_work_path(core::Context& ctx, const std::string& program_path, const char* variable);

// The whole run of the program; returns only when the work path fails (exit code 3), every other
// end goes through exit_program.
int tambrl_main(int argc, char** argv, const CommandTable& table);

}  // namespace frontend
