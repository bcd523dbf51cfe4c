/*
 * Brings the program up in a fixed order: reporter, work path, configuration, log file, commands.
 * The log file comes after the configuration, which holds its path, so earlier messages appear on
 * the screen only. The outcome of the commands and ctx.run_failed together decide the exit code.
 */
#include "tambrl/frontend/startup.h"

#include <cstdlib>

#include "build_info.h"
#include "core/config_file.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tambrl/frontend/log.h"

namespace frontend {

int set_work_path(core::Context& ctx, const std::string& program_path, const char* variable) {
  const char* env = std::getenv(variable);
  // A variable that is set decides alone: if its directory fails the check, the program's
  // directory is not tried instead.
  if (env) {
    // The path ends in a separator, so file names can be appended to it directly, as
    // remove_interrupted_writes does.
    std::string path = text::to_lower(core::append_backslash(host::import_path(env)));
    ctx.work_path = path;
    return core::check_directory(path) == 0 ? 0 : 1;
  }
  ctx.work_path = text::to_lower(core::directory_part(host::import_path(program_path)));
  return 0;
}

int tambrl_main(int argc, char** argv, const CommandTable& table) {
  core::Context ctx;
  Log log(ctx);
  ctx.reporter = &log;

  console::err(text::sformat("Tambrelux V0.76.ß %s/%s --- Beta Version\n\n"_cp, "8086", "DOS"));
  // The package version shows on the screen only: what peers see (netmail, TICs, the log line)
  // keeps the identification of the original program.
  console::err(text::sformat("Linux-Paket tambrl %s, übersetzt am %s um %s\n\n"_cp,
                             build_info::kPackageVersion, __DATE__, __TIME__));

  uint64_t free = host::free_memory();
  // Without a figure the line is left out.
  if (free != 0) {
    core::log_msg(ctx, 2, "Freier Speicher: %lu bytes\n", static_cast<unsigned long>(free));
  }

  if (set_work_path(ctx, host::program_path(argc > 0 ? argv[0] : ""), "TAMBRL") != 0) {
    core::ErrorInfo e = core::current_error();
    console::out(text::sformat(core::kObjectError, core::kWorkPathLabel, e.number, e.text));
    console::out("\n");
    // This end does not pass through exit_program, so the output is flushed here.
    console::flush();
    return 3;
  }

  if (argc < 2) {
    // Six lines are already up: four of banner, one for the memory, and the blank one show_help
    // prints first.
    show_help(6);
    core::exit_program(ctx, 1);
  }
  if (core::config_read(ctx) != 0) core::exit_program(ctx, 2);
  if (core::config_check(ctx) != 0) core::exit_program(ctx, 2);
  std::string log_path(core::field_text(ctx.config.log_file));
  if (log.open(log_path) != 0) {
    core::report_path_error(ctx, core::kCannotOpen, log_path);
    core::exit_program(ctx, 3);
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  const int result = run_commands(ctx, args, table);
  // run_failed is read after the commands, since a log failure may set it while they succeed. An
  // unknown command word gives result 1 and so exit code 2.
  core::exit_program(ctx, result != 0 || ctx.run_failed ? 2 : 0);
}

}  // namespace frontend
