// The files an installation keeps for its programs in its data directory (<prefix>/share/tambrl/
// for programs in <prefix>/bin/): the setup program's help file and the text the robot sends.
// A program looks for them in its own place first, so a sysop's copy there wins.
#pragma once

#include <string>
#include <string_view>

namespace core {

// The DOS-form path (lower case) of the file in the data directory of the installation that
// holds the program. `program` is the program's host path as the kernel gives it (no symbolic
// links, no "." or ".." parts); `data_from_program` leads from the program's directory to the
// data directory ("../share/tambrl"). "" when the program's directory has too few parts for it.
std::string installed_data_file(std::string_view program, std::string_view data_from_program,
                                std::string_view name);

// `first` (a DOS-form path) when it exists; else the installation's file of the same name when
// that exists; else `first`, so that a missing file is reported where the sysop would put it.
std::string find_data_file(const std::string& first, std::string_view program,
                           std::string_view data_from_program);

}  // namespace core
