// The HATCH command: a local file brought into a file area as if it had arrived with a TIC. The
// file is looked for (an explicit directory, else the current directory and then the area's), a
// TIC text is made up from the options (Origin, Replaces, Magic, Desc) and the file is imported
// and forwarded in mode LOCALHATCH. A file that already lies in the area's directory is hatched
// in place: it is never moved or copied onto itself.
//
// "HATCH @option.lst" takes its parameters from the words of that file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/records.h"

namespace commands {

// The longest file parameter that is used, and the longest text a hatch makes up.
inline constexpr std::size_t kMaxFileParameter = 79;
inline constexpr std::size_t kMaxHatchText = 20000;

// Searches one directory for the pattern (folded to lower case). With wildcards the newest match
// whose time is greater than `time` is taken (the first listed of equal times) and `time` becomes
// its time; without wildcards the first match is taken and `time` becomes 0. Names of more than
// 12 characters are never taken: a TIC cannot carry them. 1 when a file was found (the pattern is
// then its name), else 0; a directory that cannot be listed is reported.
int find_newest_file(core::Context& ctx, std::string& pattern, std::string_view directory, int64_t& time);

// Looks for the pattern in the current directory and then in the area's directory: a plain name
// is taken from the current directory when it is there, else from the area's; a pattern picks
// the newest match of the current directory, but the area's file of that name when there is one,
// and the newest match of the area's directory when the current directory has none. 1 when a
// file was found (pattern = its name, directory = where it lies, in_area = found in the area's
// directory), 0 when none was, -1 when the current directory cannot be had (reported).
int find_file2hatch(core::Context& ctx, std::string& pattern, std::string& directory,
                    const core::AreaRecord& area, bool& in_area);

// The first line of every TIC we make up: "Origin <the area's own address with domain>\n".
std::string origin_line(const core::Context& ctx, const core::AreaRecord& area);

// A description word with its macros replaced, for the moment `now`: $D$ the date (dd.mm.yy),
// $T$ the time (hh:mm:ss), $su$ .. $sa$ (case ignored, optionally with a week offset such as
// $fr-1$) the three-digit day of the year of that weekday in the week (Sunday to Saturday).
std::string expand_hatch_macros(std::string_view source, int64_t now);

// The options of a HATCH (the parameters from the third on) made into the hatch text: the Origin
// line, the Replaces lines in option order, the first Magic and the first Desc line. 0, or 1
// after an invalid option (logged).
struct HatchText {
  std::string text;
  bool no_delete = false;        // /n: the original is copied, not moved
  bool has_description = false;  // a /d: option was given
};
int hatch_options(core::Context& ctx, const core::AreaRecord& area, std::string_view found_name,
                  const std::vector<std::string>& params, HatchText& out, int64_t now);

// The words of an option file: separated by blanks, tabs and line ends; a double quote groups
// words up to the next double quote or the end of its line and is itself dropped, as a shell
// would read the same line.
std::vector<std::string> split_option_words(std::string_view content);

// The handler of the command word HATCH. 0 after the help, 1 on any failure before the import,
// otherwise the import's result (0 placed, 1 failed, 2 duplicate).
int hatch_command(core::Context& ctx, const std::vector<std::string>& params);

}  // namespace commands
