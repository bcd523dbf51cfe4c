/*
 * Runs the file helpers on real files in a temporary directory: the helpers get DOS paths from
 * t.dos(), while files are set up and results examined through host paths made with t / name. A
 * helper that fails returns a value other than 0, and the reason is then read from the host
 * layer's error number. The drive variables, the terminal setting and the capture of stdout belong
 * to the whole process, so the tests that change them put them back before they end.
 */
#include "core/file_util.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>

#include "core/crc32.h"
#include "core/dir_list.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/text.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

TEST(FileUtilCrc, StandardResults) {
  EXPECT_EQ(core::crc32_of("abc"), 0x352441C2u);
  EXPECT_EQ(core::crc32_of(""), 0u);
  // Running the update in two steps gives the same as one step when the start value of the
  // second step is the complement of the first result.
  uint32_t first = core::crc32_update("ab", 2, 0xFFFFFFFFu);
  EXPECT_EQ(core::crc32_update("c", 1, ~first), 0x352441C2u);

  TempDir t;
  write_file(t / "abc", "abc");
  EXPECT_EQ(core::crc32_file(t.dos() + "abc", 0xFFFFFFFFu, 0), 0x352441C2u);
  // The last argument is the number of bytes left out at the end of the file, so only "ab" counts
  // here.
  EXPECT_EQ(core::crc32_file(t.dos() + "abc", 0xFFFFFFFFu, 1), core::crc32_of("ab"));
  // A missing file gives 0, the same value as the CRC of no data; the result alone does not tell
  // the two apart.
  EXPECT_EQ(core::crc32_file(t.dos() + "missing", 0xFFFFFFFFu, 0), 0u);
}

TEST(FileUtilCrc, LargeFileAgreesWithZlib) {
  TempDir t;
  // The odd remainder keeps the size from being a multiple of any block size that is a power of
  // two.
  std::string data(5 * 1024 * 1024 + 12345, '\0');
  uint32_t x = 99;
  // A fixed sequence, so every run has the same bytes. The top bits are used because the low bits
  // of such a generator repeat after a few steps.
  for (char& c : data) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  write_file(t / "big.bin", data);
  uint32_t expected = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  EXPECT_EQ(core::crc32_file(t.dos() + "big.bin", 0xFFFFFFFFu, 0), expected);
  // Large files are CRCed in two halves; the start value and the bytes left out still count.
  const uLong without_tail = crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                   static_cast<uInt>(data.size() - 1000));
  EXPECT_EQ(core::crc32_file(t.dos() + "big.bin", 0xFFFFFFFFu, 1000), static_cast<uint32_t>(without_tail));
  const uint32_t start = core::crc32_update("prefix", 6, 0xFFFFFFFFu);
  // crc32_update returns the finished, complemented value, while the start argument wants the
  // running one, hence ~start. zlib takes the finished value and complements it itself.
  EXPECT_EQ(core::crc32_file(t.dos() + "big.bin", ~start, 0),
            static_cast<uint32_t>(crc32(crc32(0, reinterpret_cast<const Bytef*>("prefix"), 6),
                                        reinterpret_cast<const Bytef*>(data.data()),
                                        static_cast<uInt>(data.size()))));
}

// The CRC of two parts put together, for parts of every size from none to all.
TEST(FileUtilCrc, CombinedPartsGiveTheWhole) {
  std::string data(70000, '\0');
  uint32_t x = 7;
  for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  const uint32_t whole = core::crc32_of(data);
  // 0 and the full size leave one part empty, and 65537 lies just past 64 KB.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{65537},
                          data.size() - 1, data.size()}) {
    const std::string_view a = std::string_view(data).substr(0, cut), b = std::string_view(data).substr(cut);
    // The length of the second part is needed because the first CRC has to be moved on by that
    // many bytes before the two can be joined.
    EXPECT_EQ(core::crc32_combine(core::crc32_of(a), core::crc32_of(b), b.size()), whole) << cut;
  }
}

TEST(FileUtilPaths, DirectoryPartsAndExtensions) {
  EXPECT_EQ(core::directory_part("c:\\fido\\x.log"), "c:\\fido\\");
  // A name without a directory gives a single backslash and not an empty string.
  EXPECT_EQ(core::directory_part("x.log"), "\\");
  EXPECT_EQ(core::append_backslash("c:\\fido"), "c:\\fido\\");
  EXPECT_EQ(core::append_backslash("c:\\fido\\"), "c:\\fido\\");
  EXPECT_EQ(core::strip_backslashes("c:\\fido\\\\"), "c:\\fido");

  // Only a dot after the last backslash counts, so "c:\\dir.old\\readme" has no extension; of
  // several dots the last one decides, and a dot at the very end gives an empty one.
  const std::pair<const char*, const char*> ext[] = {
      {"archive.lzh", "lzh"}, {"c:\\dir.old\\readme", ""}, {"readme", ""},
      {"a.tar.gz", "gz"},     {"name.", ""},               {"c:\\a.b\\c", ""},
      {"x.longext", "longext"},
  };
  for (auto [name, e] : ext) EXPECT_EQ(core::file_extension(name), e) << name;
}

TEST(FileUtilPaths, CheckDirectoryTestsTheDirectoryPart) {
  TempDir t;
  make_dirs(t / "logs");
  // Makes drive C: stand for the temporary directory, so that drive paths can be tested without a
  // real drive.
  setenv("TAMBRL_DRIVE_C", t.path().c_str(), 1);
  std::string dos = t.dos();
  // A path fails only for its directory: none of the x.log files exists. Error 1 is a missing
  // directory and 36 a drive that is not mapped.
  struct Case {
    std::string path;
    int result;
    int error;
  } cases[] = {
      {"x.log", 0, 0},
      {"", 0, 0},
      {"c:\\x.log", 0, 0},  // the drive root c:\ itself
      {"c:\\logs\\x.log", 0, 0},
      {"c:\\LOGS\\x.log", 0, 0},
      {dos + "logs\\x.log", 0, 0},
      {dos + "nologs\\x.log", 1, 1},
      {"z:\\x.log", 1, 36},
  };
  // The environment of the test run might map this drive, and the last case needs it unmapped.
  unsetenv("TAMBRL_DRIVE_Z");
  for (const Case& c : cases) {
    // Cleared so that a number left by the case before cannot satisfy the comparison.
    host::set_error_number(0);
    EXPECT_EQ(core::check_directory(c.path), c.result) << c.path;
    if (c.result) {
      EXPECT_EQ(host::error_number(), c.error) << c.path;
    }
  }
  write_file(t / "plain", "");
  // A plain file stands where a directory is needed, which gives 23 and not the 1 of a missing
  // one.
  EXPECT_EQ(core::check_directory(dos + "plain\\x.log"), 1);
  EXPECT_EQ(host::error_number(), 23);

  core::Context ctx;
  ctx.work_path = dos;
  std::string name = "TAMBRL.CFG";
  // Changes the name in place: a bare name gets the work path in front, a name with a drive keeps
  // its directory, and both end in lower case.
  EXPECT_EQ(core::make_absolute(ctx, name), 0);
  EXPECT_EQ(name, text::to_lower(dos) + "tambrl.cfg");
  name = "c:\\LOGS\\X.LOG";
  EXPECT_EQ(core::make_absolute(ctx, name), 0);
  EXPECT_EQ(name, "c:\\logs\\x.log");

  // 0 means that the path exists, the reverse of what the name suggests in a condition.
  EXPECT_EQ(core::path_exists(dos + "logs\\"), 0);
  EXPECT_EQ(core::path_exists(dos + "nothing"), 1);
  unsetenv("TAMBRL_DRIVE_C");
}

TEST(FileUtilPaths, MakePathCreatesEveryMissingLevel) {
  TempDir t;
  std::string dos = t.dos();
  EXPECT_EQ(core::make_path(dos + "a\\b\\c\\"), 0);
  EXPECT_TRUE(file_exists(t / "a/b/c"));
  EXPECT_EQ(core::make_path(dos + "A\\B\\d"), 0);  // existing levels found without regard to case
  EXPECT_TRUE(file_exists(t / "a/b/d"));
  unsetenv("TAMBRL_DRIVE_Y");
  EXPECT_EQ(core::make_path("y:\\x\\"), 1);
  EXPECT_EQ(host::error_number(), 36);
  EXPECT_EQ(core::change_directory("y:\\x\\"), 1);
  EXPECT_EQ(host::error_number(), 36);
  write_file(t / "file", "");
  // An existing file in place of a level stops the creation; it is not replaced.
  EXPECT_EQ(core::make_path(dos + "file\\sub\\"), 1);
}

TEST(FileUtilCopy, CopyKeepsBytesAndTime) {
  TempDir t;
  std::string dos = t.dos();
  std::string data(300000, 'q');
  write_file(t / "Src.Bin", data);
  set_mtime(t / "Src.Bin", 777777777);
  // The source is found as Src.Bin although it is asked for in lower case.
  ASSERT_EQ(core::copy_file(dos + "src.bin", dos + "DST.BIN"), 0);
  EXPECT_EQ(read_file(t / "dst.bin"), data);  // created in lower case
  EXPECT_EQ(get_mtime(t / "dst.bin"), 777777777);

  // An empty file: no percentage, an empty destination with the source's time.
  write_file(t / "empty", "");
  set_mtime(t / "empty", 666666666);
  // Forces the terminal case, in which a percentage would appear if there were one. For an empty
  // file it would mean a division by zero.
  console::set_stdout_terminal_for_testing(1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(core::copy_file(dos + "empty", dos + "empty2"), 0);
  std::string shown = testing::internal::GetCapturedStdout();
  console::set_stdout_terminal_for_testing(-1);
  EXPECT_EQ(shown, "\n");
  EXPECT_TRUE(file_exists(t / "empty2"));
  EXPECT_EQ(get_mtime(t / "empty2"), 666666666);

  // An existing destination is replaced.
  write_file(t / "dst2", "old and longer");
  ASSERT_EQ(core::copy_file(dos + "src.bin", dos + "dst2"), 0);
  EXPECT_EQ(read_file(t / "dst2"), data);

  // Both names mean the same file once case is ignored. The copy must be refused before the
  // destination is opened for writing, or the source would be emptied.
  EXPECT_EQ(core::copy_file(dos + "src.bin", dos + "SRC.BIN"), 1);
  EXPECT_EQ(host::error_number(), 9);
  EXPECT_EQ(read_file(t / "Src.Bin"), data);
  EXPECT_EQ(core::copy_file(dos + "missing", dos + "x"), 1);
  EXPECT_EQ(host::error_number(), 1);
}

TEST(FileUtilCopy, PercentageShownOnlyOnATerminal) {
  TempDir t;
  write_file(t / "a", std::string(1000, 'a'));
  console::set_stdout_terminal_for_testing(1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(core::copy_file(t.dos() + "a", t.dos() + "b"), 0);
  std::string on_tty = testing::internal::GetCapturedStdout();
  console::set_stdout_terminal_for_testing(0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(core::copy_file(t.dos() + "a", t.dos() + "c"), 0);
  std::string captured = testing::internal::GetCapturedStdout();
  console::set_stdout_terminal_for_testing(-1);
  // The four backspaces take the cursor back over "100%", so that the next figure or line is
  // written over it.
  EXPECT_EQ(on_tty, "100%\b\b\b\b\n");
  EXPECT_EQ(captured, "\n");
}

TEST(FileUtilCopy, MoveRenamesAndReplaces) {
  TempDir t;
  std::string dos = t.dos();
  write_file(t / "in.zip", "zip");
  write_file(t / "out.zip", "older");
  console::set_stdout_terminal_for_testing(1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(core::move_file(dos + "in.zip", dos + "out.zip"), 0);
  std::string shown = testing::internal::GetCapturedStdout();
  console::set_stdout_terminal_for_testing(-1);
  // A move within one file system prints the figure once, without the backspaces of a copy.
  EXPECT_EQ(shown, "100%\n");
  EXPECT_FALSE(file_exists(t / "in.zip"));
  EXPECT_EQ(read_file(t / "out.zip"), "zip");
  // Source and destination are one file here too, and it must still be there after the refusal.
  EXPECT_EQ(core::move_file(dos + "out.zip", dos + "OUT.ZIP"), 1);
  EXPECT_EQ(host::error_number(), 9);
  EXPECT_TRUE(file_exists(t / "out.zip"));
  EXPECT_EQ(core::move_file(dos + "gone.zip", dos + "out.zip"), 1);
  EXPECT_EQ(host::error_number(), 1);
  EXPECT_EQ(read_file(t / "out.zip"), "zip");  // a missing source leaves the destination alone

  // A move that fails leaves the destination as it was (it is never deleted first).
  make_dirs(t / "adir");
  // A directory cannot be renamed over a plain file, which provides a move that fails with the
  // source present.
  EXPECT_EQ(core::move_file(dos + "adir", dos + "out.zip"), 1);
  EXPECT_EQ(read_file(t / "out.zip"), "zip");
}

TEST(FileUtilCopy, MoveAcrossFileSystemsCopiesUnderThePartName) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir t;
  // The process number keeps test runs at the same time from sharing a file in this common
  // directory.
  const std::string name = "tambrl-move-" + std::to_string(::getpid());
  write_file("/dev/shm/" + name, "from memory");
  write_file(t / "dest.zip", "older");
  ASSERT_EQ(core::move_file("\\dev\\shm\\" + name, t.dos() + "dest.zip"), 0);
  EXPECT_EQ(read_file(t / "dest.zip"), "from memory");
  EXPECT_FALSE(file_exists("/dev/shm/" + name));
  // The copy is made under a name with this suffix, and that name must be gone once the move is
  // complete.
  EXPECT_FALSE(file_exists(t / ("dest.zip" + std::string(core::kPartSuffix))));
}

TEST(FileUtilDirs, TempNamesClearingAndLists) {
  TempDir t;
  std::string dos = t.dos();
  write_file(t / "tempfile.000", "");
  write_file(t / "tempfile.001", "");
  // The first free number is taken: 000 and 001 exist, so 002 is next. Only the name is made up,
  // and the file is not created.
  EXPECT_EQ(core::temp_file_name(dos), text::to_lower(dos) + "tempfile.002");
  EXPECT_FALSE(file_exists(t / "tempfile.002"));
  make_dirs(t / "temp.000");
  // Unlike temp_file_name this creates what it names, and the result ends in a backslash so that a
  // file name can be appended.
  auto tmp = core::temp_directory(dos);
  ASSERT_TRUE(tmp);
  EXPECT_EQ(*tmp, text::to_lower(dos) + "temp.001\\");
  EXPECT_TRUE(file_exists(t / "temp.001"));

  // clear_directory: names starting with "." stay; read-only files go; subdirectories are
  // emptied, and removed only with recursion.
  make_dirs(t / "c/sub/deeper");
  write_file(t / "c/a", "");
  write_file(t / "c/.keep", "");
  write_file(t / "c/ro", "");
  chmod((t / "c/ro").c_str(), 0444);
  write_file(t / "c/sub/b", "");
  write_file(t / "c/sub/deeper/d", "");
  EXPECT_EQ(core::clear_directory(dos + "c\\", false), 0);
  EXPECT_TRUE(file_exists(t / "c/.keep"));
  EXPECT_FALSE(file_exists(t / "c/a"));
  EXPECT_FALSE(file_exists(t / "c/ro"));
  EXPECT_TRUE(file_exists(t / "c/sub/deeper"));
  EXPECT_FALSE(file_exists(t / "c/sub/b"));
  // The path is accepted without its closing backslash as well.
  EXPECT_EQ(core::clear_directory(dos + "c", true), 0);
  EXPECT_FALSE(file_exists(t / "c/sub"));
  EXPECT_TRUE(file_exists(t / "c/.keep"));
  EXPECT_NE(core::clear_directory(dos + "nothere", true), 0);

  core::DirList list;
  write_file(t / "c/B.TXT", "bb");
  write_file(t / "c/a.txt", "a");
  write_file(t / "c/C.txt", "ccc");
  ASSERT_TRUE(list.open(dos + "c\\"));
  // Sorting sees the names in lower case. By the bytes on disk "B.TXT" would come before "a.txt".
  // The dot of ".keep" sorts before the letters.
  list.sort([](const core::DirEntry& a, const core::DirEntry& b) { return a.name.compare(b.name); });
  std::string names;
  while (const core::DirEntry* e = list.read()) names += e->name + " ";
  EXPECT_EQ(names, ".keep a.txt b.txt c.txt ");
  list.close();
  // After close, read gives null just as it does at the end of the list.
  EXPECT_EQ(list.read(), nullptr);
  EXPECT_FALSE(list.open(dos + "c\\a.txt"));
  EXPECT_EQ(host::error_number(), 23);
  EXPECT_FALSE(list.open(dos + "none\\"));
  EXPECT_EQ(host::error_number(), 1);
}

}  // namespace
