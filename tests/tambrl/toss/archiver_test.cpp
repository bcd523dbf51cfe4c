// Outside archivers and the repack program, run for real: zip, unzip, tar and small scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/config.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "tambrl/toss/archiver.h"

using namespace testing_support;

namespace {

// Runs the outside-archiver layer against real programs in a temporary directory. The fixture
// fills one packer row with zip commands, captures the messages and writes small shell scripts
// whose exit code or side effect plays the repack program. The tests climb from token replacement
// alone, through packing and unpacking with run_archiver, to repack_file with its exit codes,
// modes and the documented script. All settings travel in ctx, so a test changes repack_mode and
// repack_command before the call that reads them.
struct Archivers : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  // The packer row is filled after config_defaults, so the defaults cannot replace it. ctx keeps a
  // pointer to messages, which is declared before ctx and therefore outlives it.
  Archivers() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
    core::config_defaults(ctx.config, t.dos());
    // The Linux packer table of the documentation: zip for bundles of type Z.
    core::PackerEntry& zip = ctx.config.packers[12];
    core::set_field(zip.extension, "zip");
    core::set_field(zip.pack_command, "zip -q -j $ARCHIVE$ $FILENAMES$");
    core::set_field(zip.unpack_command, "unzip -qq -o -j $ARCHIVE$");
    zip.type_char = 'Z';
  }
  bool logged(const std::string& part) const { return messages.all().find(part) != std::string::npos; }
  // The execute bit is needed because the commands name the script itself and not a shell. The
  // host path comes back, ready to be put in front of a command template.
  std::string script(const char* name, const std::string& body) {
    write_file(t / name, "#!/bin/sh\n" + body + "\n");
    chmod((t / name).c_str(), 0755);
    return t / name;
  }
};

// Flattens a command for comparison: a word that is still a pattern shows its glob in angle
// brackets, a literal word shows its text alone. This makes visible which words may be expanded to
// file names.
std::vector<std::string> words_of(const host::Command& c) {
  std::vector<std::string> out;
  for (const host::CommandWord& w : c) out.push_back(w.text + (w.glob.empty() ? "" : " <" + w.glob + ">"));
  return out;
}

TEST(ArchiverTokens, ReplacedInsideTheirWordsWithoutRegardToCase) {
  using V = std::vector<std::string>;
  // The temporary path is empty here, so the last word shrinks to the "*.*" of the file names and
  // stays a pattern.
  EXPECT_EQ(words_of(toss::fill_tokens("ZIP -q $archive$ $TEMPPATH$$FileNames$", "/in/a.zip", "", "")),
            (V{"ZIP", "-q", "/in/a.zip", "*.* <*.*>"}));
  EXPECT_EQ(words_of(toss::fill_tokens("rearj $ARCHIVE$ /t$DESTEXT$ /u", "/in/f.arj", "", "zip")),
            (V{"rearj", "/in/f.arj", "/tzip", "/u"}));
  // A value is one argument whatever it holds: blanks, wildcards, quotes, another token.
  EXPECT_EQ(words_of(toss::fill_tokens("unzip -qq -o -j $ARCHIVE$", "/in/a -d .. tambrl.cfg x.z0c", "", "")),
            (V{"unzip", "-qq", "-o", "-j", "/in/a -d .. tambrl.cfg x.z0c"}));
  EXPECT_EQ(words_of(toss::fill_tokens("r $ARCHIVE$ $DESTEXT$", "/in/*.lzh", "", "$ARCHIVE$")),
            (V{"r", "/in/*.lzh", "$ARCHIVE$"}));
  // The template's own wildcards stay patterns, with the values in the same word made literal.
  EXPECT_EQ(words_of(toss::fill_tokens("x $ARCHIVE$.* y", "/in/[a]*", "", "")),
            (V{"x", "/in/[a]*.* </in/\\[a]\\*.*>", "y"}));
}

TEST_F(Archivers, BundleIsPackedAndUnpackedByItsTypeCharacter) {
  make_dirs(t / "out/0000abcd");
  write_file(t / "out/0000abcd/000001.tic", "Area ONE\r\n");
  write_file(t / "out/0000abcd/000002.tic", "Area TWO\r\n");
  std::string bundle = t.dos() + "out\\0000abcd.z0c";
  // Packing names the packer "zip" outright. The unpack call below passes no name, so the row has
  // to be found through the 'z' of ".z0c", which matches type_char 'Z' regardless of case.
  ASSERT_EQ(toss::run_archiver(ctx, bundle, t.dos() + "out\\0000abcd\\", "", "zip", true, true), toss::kArchiverOk)
      << messages.all();
  EXPECT_TRUE(file_exists(t / "out/0000abcd.z0c"));
  EXPECT_TRUE(logged("Führe \"zip -q -j "_cp)) << messages.all();
  EXPECT_GE(ctx.external_seconds, 0.0);

  make_dirs(t / "in");
  ASSERT_EQ(toss::run_archiver(ctx, bundle, t.dos() + "in\\", "", "", true, false), toss::kArchiverOk) << messages.all();
  EXPECT_EQ(read_file(t / "in/000001.tic"), "Area ONE\r\n");
  EXPECT_EQ(read_file(t / "in/000002.tic"), "Area TWO\r\n");
}

TEST_F(Archivers, NoPackerAndFailures) {
  make_dirs(t / "in");
  // Three ways to find no row: a bundle whose letter 'q' fits no type character, a name without an
  // extension, and an extension that is not in the table.
  EXPECT_EQ(toss::run_archiver(ctx, t.dos() + "x.q1c", t.dos() + "in\\", "", "", true, false), toss::kArchiverNoPacker);
  EXPECT_EQ(toss::run_archiver(ctx, t.dos() + "noext", t.dos() + "in\\", "", "", false, false), toss::kArchiverNoPacker);
  EXPECT_EQ(toss::run_archiver(ctx, t.dos() + "x.xyz", t.dos() + "in\\", "", "", false, false), toss::kArchiverNoPacker);
  // unzip of an archive that is not there fails.
  EXPECT_EQ(toss::run_archiver(ctx, t.dos() + "gone.zip", t.dos() + "in\\", "", "", false, false),
            toss::kArchiverFailed);
  EXPECT_EQ(toss::run_archiver(ctx, t.dos() + "gone.zip", t.dos() + "nodir\\", "", "", false, false),
            toss::kArchiverFailed);
  // A program that cannot be started is named.
  EXPECT_EQ(toss::run_program(ctx, "no-such-archiver-here x"), -1);
  // The message names only the program, without its argument "x".
  EXPECT_TRUE(logged("\"no-such-archiver-here\": Fehler Nr.1: Datei oder Verzeichnis existiert nicht."));
}

TEST_F(Archivers, RepackErrorTable) {
  write_file(t / "foo.arj", "x");
  struct Case {
    int exit_code;
    int result;
    const char* message;
  } cases[] = {
      {0, toss::kRepackDone, nullptr},
      {2, core::kRepackMark, "Fehler Nr.2: No matching archive type."},
      {9, core::kRepackRemove, "Fehler Nr.9: Wrong file count."},
      {4, core::kRepackCancel, "Fehler Nr.4: Not enough disk space."},
      {42, 1, "Fehler Nr.42: Unbekanntes Errorlevel!."},
  };
  ctx.config.repack_mode = core::kRepackEveryFile;
  for (const Case& c : cases) {
    // The script is rewritten with the next exit code on each pass. 42 has no entry of its own and
    // shows the fallback: result 1 and a general text that still carries the number.
    std::string prog = script("repack.sh", "exit " + std::to_string(c.exit_code));
    core::set_field(ctx.config.repack_command, prog + " $ARCHIVE$ $DESTEXT$");
    // Without this, a message from an earlier pass could satisfy the checks below.
    messages.lines.clear();
    EXPECT_EQ(toss::repack_file(ctx, "zip", t.dos() + "foo.arj"), c.result) << c.exit_code;
    EXPECT_TRUE(logged("Packe \"" + t.dos() + "foo.arj\" in zip um")) << messages.all();
    if (c.message) {
      EXPECT_TRUE(logged("TIC " + t.dos() + "foo.arj: Umpacken nicht m\x94glich! " + c.message)) << messages.all();
    }
  }
}

TEST_F(Archivers, RepackModes) {
  // The script leaves this file behind, so the test can tell whether the program ran independently
  // of what repack_file returns.
  std::string marker = t / "ran";
  std::string prog = script("repack.sh", "touch " + marker);
  core::set_field(ctx.config.repack_command, prog + " $ARCHIVE$");
  write_file(t / "foo.zip", "x");
  // A target equal to the present type, in whatever case, stops kRepackOtherType but not
  // kRepackEveryFile. An empty target stops even the latter.
  struct Case {
    uint16_t mode;
    const char* target;
    bool runs;
  } cases[] = {
      {core::kRepackOff, "zip", false},
      {core::kRepackOtherType, "ZIP", false},
      {core::kRepackOtherType, "arj", true},
      {core::kRepackEveryFile, "zip", true},
      {core::kRepackEveryFile, "", false},
  };
  for (const Case& c : cases) {
    // A marker from the previous pass would look like a run in this one.
    std::remove(marker.c_str());
    ctx.config.repack_mode = c.mode;
    int r = toss::repack_file(ctx, c.target, t.dos() + "foo.zip");
    EXPECT_EQ(r, c.runs ? toss::kRepackDone : toss::kRepackNothing) << c.mode << " " << c.target;
    EXPECT_EQ(file_exists(marker), c.runs) << c.mode << " " << c.target;
  }
}

TEST_F(Archivers, TheDocumentedRepackScriptTurnsATarIntoAZip) {
  make_dirs(t / "src");
  write_file(t / "src/readme.txt", "Hallo");
  ASSERT_EQ(run({"/bin/tar", "-cf", t / "foo.tar", "-C", t / "src", "readme.txt"}).exit_code, 0);
  core::set_field(ctx.config.repack_command, std::string(TAMBRL_SOURCE_DIR) + "/docs/repack-zip.sh $ARCHIVE$ $DESTEXT$");
  ctx.config.repack_mode = core::kRepackOtherType;
  // The file on disk is "foo.tar" and the request says "FOO.TAR": the name has to be resolved
  // without regard to case before the script sees it. The new archive is then expected under the
  // lower-case name.
  ASSERT_EQ(toss::repack_file(ctx, "zip", t.dos() + "FOO.TAR"), toss::kRepackDone) << messages.all();
  EXPECT_FALSE(file_exists(t / "foo.tar"));
  RunResult list = run({"/usr/bin/unzip", "-l", t / "foo.zip"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_NE(list.out.find("readme.txt"), std::string::npos) << list.out;
}

}  // namespace
