// The tambrl program run for real in a temporary work directory: exit codes, messages and the
// log file of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "build_info.h"
#include "core/config.h"
#include "support/test_dir.h"
#include "support/work_dir.h"

using namespace testing_support;

namespace {

// These tests start the real tambrl binary as a child process and judge it from outside: by its
// exit code, its two output streams and the tambrl.log it leaves. The helper points TAMBRL at a
// temporary directory and, when a time is given, puts faketime in front, which then runs the rest
// of the argument list. Tests that need a configuration write one before the run, since a work
// directory without tambrl.cfg ends with 2. Where TAMBRL itself is under test, run is called
// directly.
RunResult tambrl(const TempDir& work, const std::vector<std::string>& args,
                 const std::string& faketime = "") {
  std::vector<std::string> argv;
  if (!faketime.empty()) argv = {"/usr/bin/faketime", faketime};
  argv.push_back(TAMBRL_BIN);
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, {{"TAMBRL", work.path()}});
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(TambrlRun, WithoutArgumentsShowsHelpAndEndsWithOne) {
  TempDir work;  // no configuration needed for the help
  RunResult r = tambrl(work, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.err, "Tambrelux V0.76.ß 8086/DOS --- Beta Version\n\n")) << r.err;
  // The version of the Linux package on the screen only.
  const std::string package = "Linux-Paket tambrl " + std::string(build_info::kPackageVersion);
  EXPECT_TRUE(contains(r.err, package + ", übersetzt am ")) << r.err;
  EXPECT_TRUE(contains(r.out, "■ NEWFILEHATCH  <Area> [Datum] [/s] [/i]\n")) << r.out;
  // The directory has no tambrl.cfg here. With a configuration even a help run leaves a log, as
  // the last test checks.
  EXPECT_FALSE(file_exists(work / "tambrl.log"));
}

TEST(TambrlRun, WorkPathThatDoesNotExistEndsWithThree) {
  RunResult r = run({TAMBRL_BIN, "toss"}, {{"TAMBRL", "/nonexistent/tambrl/work"}});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(contains(r.out, "\"Arbeitspfad aus Environment\": Fehler Nr.1: Datei oder Verzeichnis existiert nicht.\n"))
      << r.out;
}

TEST(TambrlRun, ConfigurationProblemsEndWithTwo) {
  TempDir work;
  RunResult missing = tambrl(work, {"toss"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_TRUE(contains(missing.out, "tambrl.cfg\": Fehler Nr.1: Datei oder Verzeichnis existiert nicht.")) << missing.out;

  // Neither "gone" nor "nolog" is ever created, so a single run has two separate problems to
  // report.
  write_work_config(work, [&](core::SystemConfig& c) {
    core::set_field(c.outbound_path, work.dos() + "gone\\outbound\\");
    core::set_field(c.area_log, work.dos() + "nolog\\areas.log");
  });
  RunResult bad = tambrl(work, {"toss"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_TRUE(contains(bad.out, "■ Outbound \"")) << bad.out;
  EXPECT_TRUE(contains(bad.out, "■ Areas action log \"")) << bad.out;  // the checks go on
  // No log may appear in the work directory when the configuration is rejected, so the messages
  // are looked for on the screen.
  EXPECT_FALSE(file_exists(work / "tambrl.log"));

  std::string raw = read_file(work / "tambrl.cfg");
  // The file still exists but ends after 1000 bytes, which must give the read error and not the
  // "does not exist" message of the first run.
  write_file(work / "tambrl.cfg", raw.substr(0, 1000));
  RunResult short_file = tambrl(work, {"toss"});
  EXPECT_EQ(short_file.exit_code, 2);
  EXPECT_TRUE(contains(short_file.out, "tambrl.cfg\" nicht lesen! Fehler Nr.")) << short_file.out;
}

TEST(TambrlRun, LogThatCannotBeOpenedEndsWithThree) {
  TempDir work;
  // A directory sits where the log file should be, so opening it fails although the path exists.
  make_dirs(work / "logdir");
  write_work_config(work, [&](core::SystemConfig& c) { core::set_field(c.log_file, work.dos() + "logdir"); });
  RunResult r = tambrl(work, {"toss"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(contains(r.out, "logdir\" nicht öffnen! Fehler Nr.22: Ist ein Verzeichnis.")) << r.out;
}

TEST(TambrlRun, CommandLineResults) {
  TempDir work;
  write_work_config(work);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string shown;
  } cases[] = {
      {{"/H"}, 0, "Tambrelux kennt folgende Parameter:"},
      {{"-?"}, 0, "Tambrelux kennt folgende Parameter:"},
      {{"foo", "scan"}, 2, "■ Ungültiges Kommando: \"FOO\"!\n"},
      {{"notify", "/bogus"}, 2, "■ Ungültige Option: \"/bogus\"!\n"},
  };
  // An unknown command is shown in capitals ("foo" becomes "FOO"), while an unknown option keeps
  // its spelling.
  for (const Case& c : cases) {
    RunResult r = tambrl(work, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, c.shown)) << c.args[0] << "\n" << r.out;
  }
}

TEST(TambrlRun, LogFileOfOneRun) {
  if (!file_exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  TempDir work;
  write_work_config(work, [](core::SystemConfig& c) { c.log_level = core::kLogNormal; });
  // The first bad option does not stop the run: the second notify is still carried out and logged,
  // and the exit code is 2 at the end.
  RunResult r = tambrl(work, {"notify", "/bogus", "notify", "/zz"}, "2024-03-01 10:11:12");
  EXPECT_EQ(r.exit_code, 2);
  std::string log = read_file(work / "tambrl.log");
  // The log holds code page 437 text with CR LF line ends: 0x84 is "ä", 0x81 "ü", 0xE1 "ß".
  std::regex expected(
      "\r\n--- Freitag, 01\\. M\x84rz 2024 Tambrelux V0\\.76\\.\xe1 286/DOS\r\n"
      "10:11:1[2-9] F\x81hre Kommando \"NOTIFY\" aus\r\n"
      "10:11:1[2-9] Ung\x81ltige Option: \"/bogus\"!\r\n"
      "10:11:1[2-9] F\x81hre Kommando \"NOTIFY\" aus\r\n"
      "10:11:1[2-9] Ung\x81ltige Option: \"/zz\"!\r\n"
      "10:11:1[2-9] Laufzeit:   0:00:0[0-9]   Extern  :   0:00:00\r\n"
      "--- Schlie\xe1" "e Logfile: 10:11:1[2-9]\r\n");
  // regex_match must cover the whole log, so one extra or missing line fails. The faked clock
  // keeps running from 10:11:12, and the pattern 1[2-9] accepts times up to 10:11:19.
  EXPECT_TRUE(std::regex_match(log, expected)) << log;

  // A second run appends to the same log.
  tambrl(work, {"/h"}, "2024-03-02 08:00:00");
  std::string again = read_file(work / "tambrl.log");
  // The old text must still be there byte for byte as the start of the file; the new day's header
  // is then looked for only behind it.
  EXPECT_EQ(again.substr(0, log.size()), log);
  EXPECT_TRUE(contains(again.substr(log.size()), "--- Samstag, 02. M\x84rz 2024")) << again;
}

TEST(TambrlRun, WorkPathDefaultsToTheProgramsDirectory) {
  TempDir work;
  write_work_config(work);
  // The copy lies beside the configuration, so the directory of the program is also a valid work
  // directory.
  std::filesystem::copy_file(TAMBRL_BIN, work / "tambrl");
  chmod((work / "tambrl").c_str(), 0755);
  RunResult r = run({work / "tambrl", "/h"}, {{"-TAMBRL", ""}});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(file_exists(work / "tambrl.log"));
}

}  // namespace
