// Outside archivers and the repack program, run from the command lines of the configuration.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"

namespace toss {

// Runs a command line (no shell; words split at blanks) in the directory (DOS form; empty: the
// current one) and waits. Logs "Führe ... aus...", adds the time to the run's external seconds.
// The exit code, or -1 when the program could not be started (error number set, reported).
int run_program(core::Context& ctx, std::string_view command_line, std::string_view directory = "");

// Replaces the tokens of a command line, without regard to their case.
std::string replace_tokens(std::string_view command, std::string_view archive, std::string_view file_names,
                           std::string_view dest_ext);

// Results of run_archiver.
inline constexpr int kArchiverOk = 0;
inline constexpr int kArchiverFailed = 1;
inline constexpr int kArchiverNoPacker = 2;

// Packs or unpacks an archive with the configured packer, running it in the target directory.
// The type is the given one or the archive's extension; a bundle being unpacked finds its packer
// by the type character (the first letter of the type).
int run_archiver(core::Context& ctx, std::string_view archive, std::string_view target_dir,
                 std::string_view file_names, std::string_view type, bool bundle, bool pack);

// Results of repack_file besides the action of an error row (0 mark, 1 remove, 2 cancel).
inline constexpr int kRepackNothing = 0;
inline constexpr int kRepackDone = 3;

// Repacks the file into the target type when the repack mode asks for it. 0 nothing done, 3
// repacked (the new file has the old name with the target extension), else the action of the
// error row of the exit code, or 1 for an exit code without a row.
int repack_file(core::Context& ctx, std::string_view target_ext, std::string_view file_path);

}  // namespace toss
