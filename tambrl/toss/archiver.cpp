/*
 * Builds the command lines of outside packers from configured templates, runs them and turns their
 * exit codes into results for the caller. Packing, unpacking and repacking share one path: a
 * template goes through fill_tokens, and the resulting command through run_program, which logs and
 * times it. Exit code 0 counts as success, and a program that did not start yields -1 and so takes
 * the failure path. The functions keep no state of their own; configuration and the external time
 * total live in the context.
 */
#include "tambrl/toss/archiver.h"

#include "core/errors.h"
#include "core/file_util.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"

namespace toss {

namespace {

// A path as an outside program gets it: the host path, lower case as the system holds it.
std::string outside_path(std::string_view dos) { return host::host_form(text::to_lower(dos)); }

}  // namespace

// The time is added before the start is checked, so a failed start also goes through the total. An
// empty command is reported with an empty name, because front() needs at least one word.
int run_program(core::Context& ctx, const host::Command& command, std::string_view directory) {
  const std::string line = host::command_text(command);
  core::log_msg(ctx, 1, "Führe \"%s\" aus..."_cp, line.c_str());
  host::ChildStats stats;
  int exit_code = -1;
  bool started = host::run_command(command, directory, exit_code, &stats);
  ctx.external_seconds += stats.seconds;
  if (!started) {
    core::report_path_error(ctx, core::kObjectError,
                            command.empty() ? std::string() : command.front().text);
    return -1;
  }
  return exit_code;
}

int run_program(core::Context& ctx, std::string_view command_line, std::string_view directory) {
  return run_program(ctx, host::fill_command(command_line), directory);
}

// The flag on $FILENAMES$ is set only for the default "*.*"; names given by the caller go in
// unflagged, so they are not treated as a pattern.
host::Command fill_tokens(std::string_view command, std::string_view archive,
                          std::string_view file_names, std::string_view dest_ext) {
  const host::CommandToken tokens[] = {
      {"$ARCHIVE$", archive, false},
      {"$TEMPPATH$", "", false},
      {"$FILENAMES$", file_names.empty() ? std::string_view("*.*") : file_names,
       file_names.empty()},
      {"$DESTEXT$", dest_ext, false},
  };
  return host::fill_command(command, tokens);
}

int run_archiver(core::Context& ctx, std::string_view archive, std::string_view target_dir,
                 std::string_view file_names, std::string_view type, bool bundle, bool pack) {
  // A given type is cut to four characters, while an extension taken from the archive is used
  // whole.
  std::string kind = type.empty() ? core::file_extension(archive) : std::string(type.substr(0, 4));
  if (kind.empty()) return kArchiverNoPacker;
  const core::PackerEntry* row = nullptr;
  for (const core::PackerEntry& p : ctx.config.packers) {
    // The first fitting row wins. Unpacking a bundle compares only first letters: "0000001a.z0c"
    // has the kind "z0c" and fits a row whose type character is 'Z'. Packing a bundle needs the
    // full extension.
    if (p.extension[0] == '\0') continue;  // an unused row
    bool fits = bundle && !pack
                    ? p.type_char != 0 && text::upper_char(p.type_char) == text::upper_char(kind[0])
                    : text::equal_nocase(core::field_text(p.extension), kind);
    if (fits) {
      row = &p;
      break;
    }
  }
  if (!row) return kArchiverNoPacker;
  host::Command command = fill_tokens(
      pack ? core::field_text(row->pack_command) : core::field_text(row->unpack_command),
      outside_path(archive), file_names, "");
  // When stripping leaves nothing, the root is tested instead of an empty path.
  if (!host::is_directory(core::strip_backslashes(target_dir).empty()
                              ? "\\"
                              : core::strip_backslashes(target_dir))) {
    return kArchiverFailed;
  }
  int code = run_program(ctx, command, target_dir);
  return code == 0 ? kArchiverOk : kArchiverFailed;
}

bool repack_wanted(const core::Context& ctx, std::string_view target_ext,
                   std::string_view file_path) {
  int mode = ctx.config.repack_mode & 7;
  if (target_ext.empty() || mode == core::kRepackOff) return false;
  if (mode == core::kRepackOtherType) {
    // Only the first three characters of the file's extension are compared, so "a.zip" with target
    // "ZIP" needs no repacking.
    std::string own = core::file_extension(file_path);
    if (own.size() > 3) own.resize(3);
    if (text::equal_nocase(own, target_ext)) return false;
  }
  return true;
}

int repack_file(core::Context& ctx, std::string_view target_ext, std::string_view file_path) {
  const core::SystemConfig& c = ctx.config;
  if (!repack_wanted(ctx, target_ext, file_path)) return kRepackNothing;
  std::string path(file_path);
  std::string ext(target_ext);
  core::log_msg(ctx, 1, "Packe \"%s\" in %s um", path.c_str(), ext.c_str());
  host::Command command =
      fill_tokens(core::field_text(c.repack_command), outside_path(path), "", ext);
  // The repack program runs beside the file, so whatever it leaves lands there.
  int code = run_program(ctx, command,
                         path.find('\\') == std::string::npos ? "" : core::directory_part(path));
  // Success has its own value, since 0 already tells the caller that nothing was done.
  if (code == 0) return kRepackDone;
  for (const core::RepackErrorEntry& row : c.repack_errors) {
    // The first row with this exit code decides, and its action is returned unchanged.
    if (row.error_level != 0 && row.error_level == code) {
      std::string message(core::field_text(row.error_message));
      core::report_error(ctx, "TIC %-12s: Umpacken nicht möglich! Fehler Nr.%i: %s."_cp,
                         path.c_str(), code, message.c_str());
      return row.error_action;
    }
  }
  core::report_error(ctx, "TIC %-12s: Umpacken nicht möglich! Fehler Nr.%i: %s."_cp, path.c_str(),
                     code, "Unbekanntes Errorlevel!");
  return 1;
}

}  // namespace toss
