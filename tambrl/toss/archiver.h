// Outside archivers and the repack program, run from the command lines of the configuration.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/process.h"

namespace toss {

// Runs a command (no shell) in the directory (DOS form; empty: the current one) and waits. Logs
// "Führe ... aus...", adds the time to the run's external seconds. The exit code, or -1 when the
// program could not be started (error number set, reported).
int run_program(core::Context& ctx, const host::Command& command, std::string_view directory = "");
// The same for a command line of the program's own, split at blanks.
int run_program(core::Context& ctx, std::string_view command_line, std::string_view directory = "");

// A packer or repack command from its template: split into words first, then each token
// ($ARCHIVE$, $TEMPPATH$, $FILENAMES$, $DESTEXT$, case ignored) replaced inside its word, so that
// a path or name is always exactly one argument and never expanded. $TEMPPATH$ inserts nothing;
// $FILENAMES$ without names is the pattern "*.*", expanded in the directory the program runs in.
host::Command fill_tokens(std::string_view command, std::string_view archive, std::string_view file_names,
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
// Whether repack_file would run the repack program for the file.
bool repack_wanted(const core::Context& ctx, std::string_view target_ext,
                   std::string_view file_path);

int repack_file(core::Context& ctx, std::string_view target_ext, std::string_view file_path);

}  // namespace toss
