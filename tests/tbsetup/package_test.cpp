// What the Linux package adds to the setup program: the package version in the info box, and the
// help file of the installation when none lies beside the program.
#include <gtest/gtest.h>

#include <string>

#include "build_info.h"
#include "setup_fixture.h"

namespace tbsetup_test {
namespace {

TEST_F(SetupTest, InfoBoxShowsThePackageVersionBelowTheOriginalLines) {
  dialog_setup();
  keys({ch('x')});
  tbsetup::info_box(st, true);
  std::string info = screen_with("PROGRAMM INFO");
  ASSERT_FALSE(info.empty());
  // From the menu the box stands at column 3, row 3: the original's lines, then the package.
  EXPECT_EQ(cols_of(row_of(info, 5), 3, 36), "║     Tambrelux Setup V0.76.ß      ║");
  EXPECT_EQ(cols_of(row_of(info, 10), 3, 11), "║ Compiled ");
  const std::string version = build_info::kPackageVersion;
  EXPECT_EQ(cols_of(row_of(info, 11), 3, 36),
            "║ Linux-Paket tambrl " + version + std::string(14 - version.size(), ' ') + "║");
}

TEST(SetupHelpFileName, BesideTheProgramElseTheInstallationsElseBeside) {
  testing_support::TempDir inst;
  testing_support::make_dirs(inst / "bin");
  testing_support::make_dirs(inst / "share/tambrl");
  const std::string program = inst / "bin/tbsetup";
  const std::string beside = text::to_lower(inst.dos()) + "bin\\tbsetup.hlp";
  // Neither: the name beside the program, which F1's message then shows.
  EXPECT_EQ(tbsetup::help_file_name(program), beside);
  testing_support::write_file(inst / "share/tambrl/tbsetup.hlp", "@default\n");
  EXPECT_EQ(tbsetup::help_file_name(program),
            text::to_lower(inst.dos()) + "share\\tambrl\\tbsetup.hlp");
  testing_support::write_file(inst / "bin/tbsetup.hlp", "@default\n");
  EXPECT_EQ(tbsetup::help_file_name(program), beside);
}

}  // namespace
}  // namespace tbsetup_test
