/*
 * Starts child programs in temporary directories through host::run_child and host::run_command,
 * then checks the return value, exit code, error number, statistics and the files the children
 * leave. The directory is mostly passed in DOS form, while results are read back through host
 * paths. Arguments are seen through a script that writes them to args.out, which shows the
 * splitting and wildcard expansion the child received. Tests that change the current directory,
 * standard output or the environment put them back, because the whole process shares these.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/error.h"
#include "support/test_dir.h"

namespace {

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Gives an empty string when getcwd fails, which includes a path too long for the buffer.
std::string current_dir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Writes the arguments it gets, one a line, into args.out of the directory it runs in.
const char kArgsScript[] = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.out\n";

TEST(ProcessRun, ExitCodesOfNormalAndSignalledChildren) {
  TempDir tmp;
  write_file(tmp / "exit3.sh", "exit 3\n");
  // $$ is the shell's own process id, so the script ends itself with SIGTERM, signal 15, and the
  // expected code is 128 + 15 = 143.
  write_file(tmp / "killed.sh", "kill -TERM $$\n");
  struct Case {
    const char* line;
    int exit_code;
  } cases[] = {
      {"true", 0},
      {"false", 1},
      {"sh exit3.sh", 3},
      {"sh killed.sh", 128 + 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    int code = -7;
    // The result tells whether the child ran, not whether it succeeded: "false" returns true here
    // with code 1.
    ASSERT_TRUE(host::run_child(c.line, tmp.dos(), code));
    EXPECT_EQ(code, c.exit_code);
  }
}

TEST(ProcessRun, ProgramThatCannotStartFails) {
  TempDir tmp;
  host::ChildStats stats;
  int code = 0;
  host::set_error_number(0);
  EXPECT_FALSE(host::run_child("tambrl-no-such-program arg", tmp.dos(), code, &stats));
  EXPECT_EQ(host::error_number(), 1);
  // The code started at 0, so -1 shows that a failed start writes it too.
  EXPECT_EQ(code, -1);
  EXPECT_EQ(stats.runs, 0);

  // Present but not executable: access denied.
  write_file(tmp / "plain.txt", "not a program\n");
  host::set_error_number(0);
  EXPECT_FALSE(host::run_child("./plain.txt", tmp.dos(), code));
  EXPECT_EQ(host::error_number(), 6);
}

TEST(ProcessRun, EmptyLineAndTooManyWordsAreRefused) {
  TempDir tmp;
  // 50 words are allowed, the 51st is one too many; nothing is started then.
  std::string fifty = "touch";
  // "touch" and f1 to f49 make 50 words. As f49 is the last, its file shows that the whole line
  // arrived.
  for (int i = 1; i <= 49; ++i) fifty += " f" + std::to_string(i);
  std::string fifty_one = fifty + " extra";

  int code = -1;
  ASSERT_TRUE(host::run_child(fifty, tmp.dos(), code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(file_exists(tmp / "f49"));

  struct Case {
    std::string line;
    int error;
  } cases[] = {{"", 9}, {" \t  ", 9}, {fifty_one, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("line \"" + c.line.substr(0, 20) + "\"");
    host::set_error_number(0);
    EXPECT_FALSE(host::run_child(c.line, tmp.dos(), code));
    EXPECT_EQ(host::error_number(), c.error);
  }
  EXPECT_FALSE(file_exists(tmp / "extra"));
}

TEST(ProcessRun, WordsAreSplitAndGlobbedInTheChildsDirectory) {
  TempDir tmp;
  write_file(tmp / "args.sh", kArgsScript);
  write_file(tmp / "b.txt", "");
  write_file(tmp / "a.txt", "");
  write_file(tmp / ".hidden.txt", "");
  write_file(tmp / "c.dat", "");
  testing_support::make_dirs(tmp / "sub");
  write_file(tmp / "sub/x.lst", "");
  // If the test already ran in the temporary directory, expanding patterns in the parent's
  // directory would give the same names and prove nothing.
  ASSERT_NE(current_dir(), tmp.path());

  int code = -1;
  // Leading, repeated and trailing blanks or tabs must not make empty arguments, each of which
  // would add an empty line to args.out.
  ASSERT_TRUE(
      host::run_child("  sh\targs.sh   *.txt *.none ?.dat sub/*.lst plain \t", tmp.dos(), code));
  EXPECT_EQ(code, 0);
  // Sorted, no dot files (as a shell does), unmatched words unchanged, relative stays relative.
  EXPECT_EQ(read_file(tmp / "args.out"), "a.txt\nb.txt\n*.none\nc.dat\nsub/x.lst\nplain\n");

  // An absolute pattern is not taken inside the child's directory and gives absolute names.
  ASSERT_TRUE(host::run_child("sh ../args.sh " + tmp.path() + "/*.txt", tmp.dos() + "sub\\", code));
  EXPECT_EQ(read_file(tmp / "sub/args.out"), tmp / "a.txt\n" + tmp / "b.txt\n");
}

TEST(ProcessRun, FilledValuesAreOneArgumentAndNeverGlobbed) {
  TempDir tmp;
  write_file(tmp / "args.sh", kArgsScript);
  write_file(tmp / "a.lzh", "");
  write_file(tmp / "b.lzh", "");
  // The flag decides whether wildcards in a filled value are expanded: the same "*.lzh" stays one
  // literal argument for $NAME$ but becomes a.lzh and b.lzh for $ALL$.
  const host::CommandToken tokens[] = {
      {"$ARCHIVE$", "a -d .. tambrl.cfg x.z0c", false},
      {"$NAME$", "*.lzh", false},
      {"$ALL$", "*.lzh", true},
  };
  int code = -1;
  host::Command command = host::fill_command("sh args.sh $ARCHIVE$ $name$ $ALL$ *.lzh x$NAME$y", tokens);
  // The text shows no argument borders. Splitting it again would break the $ARCHIVE$ value into
  // words, so the command object itself is run.
  EXPECT_EQ(host::command_text(command), "sh args.sh a -d .. tambrl.cfg x.z0c *.lzh *.lzh *.lzh x*.lzhy");
  ASSERT_TRUE(host::run_command(command, tmp.dos(), code));
  EXPECT_EQ(code, 0);
  // Only the program's own pattern and the template's wildcard were expanded.
  EXPECT_EQ(read_file(tmp / "args.out"), "a -d .. tambrl.cfg x.z0c\n*.lzh\na.lzh\nb.lzh\na.lzh\nb.lzh\nx*.lzhy\n");
}

TEST(ProcessRun, DirectoryWithGlobCharactersIsTakenLiterally) {
  TempDir tmp;
  // Read as a pattern, [ir] matches a single i or r, so this name would not match itself.
  testing_support::make_dirs(tmp / "we[ir]d*");
  write_file(tmp / "we[ir]d*/args.sh", kArgsScript);
  write_file(tmp / "we[ir]d*/one.txt", "");
  int code = -1;
  ASSERT_TRUE(host::run_child("sh args.sh *.txt", tmp.dos() + "we[ir]d*\\", code));
  EXPECT_EQ(read_file(tmp / "we[ir]d*/args.out"), "one.txt\n");
}

TEST(ProcessRun, ChildRunsInItsDirectoryAndParentStays) {
  TempDir tmp;
  TempDir other;
  std::string before = current_dir();
  int code = -1;
  ASSERT_TRUE(host::run_child("touch made.here", tmp.dos(), code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(file_exists(tmp / "made.here"));
  EXPECT_FALSE(file_exists(before + "/made.here"));
  EXPECT_EQ(current_dir(), before);

  // Empty directory: the current one.
  ASSERT_EQ(chdir(other.path().c_str()), 0);
  // The result is kept and checked only after changing back, since a failed ASSERT here would
  // leave later tests in the wrong directory.
  bool ran = host::run_child("touch here.too", "", code);
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(file_exists(other / "here.too"));

  // A directory that does not exist: the child cannot start.
  host::set_error_number(0);
  EXPECT_FALSE(host::run_child("touch nowhere", tmp.dos() + "missing\\", code));
  EXPECT_EQ(host::error_number(), 1);
}

TEST(ProcessRun, StatsAddUpWallClockTimeAndRuns) {
  TempDir tmp;
  // Starting values that are not zero show adding rather than overwriting: 5 + 2 runs = 7, and at
  // least 1.0 + 0.3 seconds.
  host::ChildStats stats{1.0, 5};
  int code = -1;
  ASSERT_TRUE(host::run_child("sleep 0.3", tmp.dos(), code, &stats));
  ASSERT_TRUE(host::run_child("false", tmp.dos(), code, &stats));
  EXPECT_EQ(stats.runs, 7);
  EXPECT_GE(stats.seconds, 1.3);
  EXPECT_LT(stats.seconds, 1.0 + 10.0);
}

// Output the parent buffered before the start comes before the child's output.
TEST(ProcessRun, ParentOutputIsFlushedBeforeTheChild) {
  TempDir tmp;
  // Empties the buffer first, or earlier test output would land in out.txt.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int fd = open((tmp / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  // Without a newline this text waits in the stdio buffer; unless it is flushed before the start,
  // "child" would come first in the file.
  std::printf("parent ");
  int code = -1;
  bool ran = host::run_child("printf child", tmp.dos(), code);
  std::printf(" end");
  // Must come before descriptor 1 is restored, or " end" would miss the file.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_TRUE(ran);
  EXPECT_EQ(read_file(tmp / "out.txt"), "parent child end");
}

// Sets or removes an environment variable for the lifetime of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied because setenv and unsetenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied, so the name must outlive the object; the callers pass literals.
  const char* name_;
  // Empty optional means the variable was unset, which differs from set to an empty string.
  std::optional<std::string> old_;
};

TEST(ProcessPrograms, ShellAndEditorFallBackInOrder) {
  struct Case {
    const char* first;
    const char* second;
    const char* shell;
    const char* editor;
  } cases[] = {
      {"/usr/bin/one", "/usr/bin/two", "/usr/bin/one", "/usr/bin/one"},
      {nullptr, "/usr/bin/two", "/usr/bin/two", "/usr/bin/two"},
      {"", "/usr/bin/two", "/usr/bin/two", "/usr/bin/two"},
      {nullptr, nullptr, "/bin/sh", "edit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first ? c.first : "(unset)") + " / " +
                 (c.second ? c.second : "(unset)"));
    // Destroyed at the end of each pass, so every case starts from the original environment.
    EnvVar comspec("COMSPEC", c.first), shell("SHELL", c.second);
    EnvVar visual("VISUAL", c.first), editor("EDITOR", c.second);
    EXPECT_EQ(host::command_shell(), c.shell);
    EXPECT_EQ(host::text_editor(), c.editor);
  }
}

}  // namespace
