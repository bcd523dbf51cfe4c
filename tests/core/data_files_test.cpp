/*
 * Covers how a data file is found from the path of the running program. installed_data_file works
 * out a DOS path from the program's directory and a relative part, and find_data_file chooses
 * between that place and the caller's own path by which file exists.
 */
#include "core/data_files.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

TEST(DataFiles, InstalledFileFromTheProgramsDirectory) {
  struct Case {
    const char* program;
    const char* from_program;
    const char* expected;
  };
  // Each ".." takes one directory off the program's own: /opt/x/usr/games less two levels is
  // /opt/x, which gives \opt\x\share\tambrl. The result is in lower case, and none of these
  // directories has to exist.
  const Case cases[] = {
      {"/usr/bin/tbsetup", "../share/tambrl", "\\usr\\share\\tambrl\\tbsetup.hlp"},
      {"/usr/local/bin/tbsetup", "../share/tambrl", "\\usr\\local\\share\\tambrl\\tbsetup.hlp"},
      {"/Opt/Fido/bin/tbsetup", "../share/tambrl", "\\opt\\fido\\share\\tambrl\\tbsetup.hlp"},
      {"/opt/x/usr/games/tbsetup", "../../share/tambrl", "\\opt\\x\\share\\tambrl\\tbsetup.hlp"},
      {"/srv/tb/tbsetup", "./data/", "\\srv\\tb\\data\\tbsetup.hlp"},
      // Not below enough directories, or no absolute path to start from: no installation.
      {"/tbsetup", "../share/tambrl", ""},
      {"tbsetup", "../share/tambrl", ""},
      {"", "../share/tambrl", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::installed_data_file(c.program, c.from_program, "tbsetup.hlp"), c.expected)
        << c.program;
  }
}

TEST(DataFiles, OwnPlaceFirstThenTheInstallationElseTheOwnPlace) {
  TempDir t;
  make_dirs(t / "bin");
  make_dirs(t / "share/tambrl");
  make_dirs(t / "work");
  // Only the path counts; no program file is created here.
  const std::string program = t / "bin/tambrl";
  const std::string own = text::to_lower(t.dos() + "work\\help.txt");
  const std::string installed = text::to_lower(t.dos() + "share\\tambrl\\help.txt");

  // Neither: the own place, where the error message will point the sysop.
  EXPECT_EQ(core::find_data_file(own, program, "../share/tambrl"), own);
  write_file(t / "share/tambrl/help.txt", "installed");
  EXPECT_EQ(core::find_data_file(own, program, "../share/tambrl"), installed);
  // The installed file is still there, so this shows the order of the search and not just the
  // presence of a file.
  write_file(t / "work/help.txt", "own");
  EXPECT_EQ(core::find_data_file(own, program, "../share/tambrl"), own);
}

}  // namespace
