#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(HostPath, MapsSeparatorsAndDrives) {
  ScopedEnv drive("TAMBRL_DRIVE_C", "/srv/dos/c/");
  std::string out;
  ASSERT_TRUE(host::map_path("c:\\fido\\in\\", out));
  EXPECT_EQ(out, "/srv/dos/c/fido/in/");
  ASSERT_TRUE(host::map_path("C:x.log", out));
  EXPECT_EQ(out, "/srv/dos/c/x.log");
  ASSERT_TRUE(host::map_path("\\abs\\file", out));
  EXPECT_EQ(out, "/abs/file");
  ASSERT_TRUE(host::map_path("rel\\file", out));
  EXPECT_EQ(out, "rel/file");

  unsetenv("TAMBRL_DRIVE_Q");
  host::set_error_number(0);
  EXPECT_FALSE(host::map_path("q:\\x", out));
  EXPECT_EQ(host::error_number(), 36);
  EXPECT_FALSE(host::exists("q:\\x"));
  EXPECT_EQ(host::error_number(), 36);
}

TEST(HostPath, FindsComponentsWithoutRegardToCase) {
  TempDir t;
  make_dirs(t / "Fido/InBound");
  write_file(t / "Fido/InBound/FILE.ZIP", "zip");
  write_file(t / "Fido/InBound/file.tic", "tic");
  std::string dos = t.dos();

  std::string out;
  ASSERT_TRUE(host::resolve_path(dos + "fido\\inbound\\file.zip", out));
  EXPECT_EQ(out, t.path() + "/Fido/InBound/FILE.ZIP");
  // The exact spelling wins over a case-insensitive match.
  write_file(t / "Fido/InBound/File.Zip", "other");
  ASSERT_TRUE(host::resolve_path(dos + "fido\\inbound\\File.Zip", out));
  EXPECT_EQ(out, t.path() + "/Fido/InBound/File.Zip");
  // Missing components stay as given, below the last one found.
  ASSERT_TRUE(host::resolve_path(dos + "FIDO\\new\\x.tic", out));
  EXPECT_EQ(out, t.path() + "/Fido/new/x.tic");

  std::string content;
  ASSERT_TRUE(host::read_file(dos + "fido\\inbound\\file.tic", content));
  EXPECT_EQ(content, "tic");
  EXPECT_EQ(host::host_form(dos + "FIDO\\INBOUND\\"), t.path() + "/Fido/InBound/");

  // A drive variable leads into the temporary tree.
  ScopedEnv drive("TAMBRL_DRIVE_D", t.path());
  ASSERT_TRUE(host::read_file("D:\\FIDO\\INBOUND\\FILE.TIC", content));
  EXPECT_EQ(content, "tic");
}

TEST(HostPath, NewNamesAreCreatedAsGivenInsideFoundDirectories) {
  TempDir t;
  make_dirs(t / "Area");
  std::string dos = t.dos();
  host::File f;
  ASSERT_TRUE(f.open(dos + "area\\files.bbs", "wb"));
  ASSERT_TRUE(f.write("x"));
  ASSERT_TRUE(f.close());
  EXPECT_TRUE(file_exists(t / "Area/files.bbs"));
  ASSERT_TRUE(host::make_directory(dos + "AREA\\sub"));
  EXPECT_TRUE(file_exists(t / "Area/sub"));
  // An existing file keeps its spelling when it is opened for writing.
  write_file(t / "Area/OLD.TXT", "old");
  ASSERT_TRUE(f.open(dos + "area\\old.txt", "ab"));
  ASSERT_TRUE(f.write("er"));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(read_file(t / "Area/OLD.TXT"), "older");
  EXPECT_FALSE(file_exists(t / "Area/old.txt"));
}

TEST(HostPath, ImportAndCurrentDirectory) {
  EXPECT_EQ(host::import_path("/srv/Fido/in/"), "\\srv\\Fido\\in\\");
  TempDir t;
  std::string before = host::current_directory();
  ASSERT_TRUE(host::change_directory(t.dos()));
  EXPECT_EQ(host::current_directory(), t.dos());
  ASSERT_TRUE(host::change_directory(before));
  EXPECT_FALSE(host::change_directory(t.dos() + "missing\\"));
  EXPECT_EQ(host::error_number(), 1);
}

TEST(HostFs, DosTextMode) {
  EXPECT_EQ(host::from_dos_text("a\r\nb\r\n"), "a\nb\n");
  EXPECT_EQ(host::from_dos_text("Pw SECRET\r\n\x1a"), "Pw SECRET\n");
  EXPECT_EQ(host::from_dos_text("a\x1a\r\nhidden"), "a");
  EXPECT_EQ(host::from_dos_text("lone\rcr\n"), "lone\rcr\n");
  EXPECT_EQ(host::to_dos_text("a\nb\r\nc"), "a\r\nb\r\nc");

  TempDir t;
  write_file(t / "x.tic", "Area TEST\r\nFile a.zip\r\n\x1a");
  std::string s;
  ASSERT_TRUE(host::read_text_file(t.dos() + "X.TIC", s));
  EXPECT_EQ(s, "Area TEST\nFile a.zip\n");
}

TEST(HostFs, ListingGivesLowerCaseNamesAttributesTimesAndSizes) {
  TempDir t;
  write_file(t / "README.TXT", "12345");
  set_mtime(t / "README.TXT", 800000000);
  make_dirs(t / "SubDir");
  write_file(t / ".hidden", "");
  write_file(t / "ro.dat", "r");
  chmod((t / "ro.dat").c_str(), 0444);

  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(host::list_directory(t.dos(), entries));
  ASSERT_EQ(entries.size(), 4u);
  std::map<std::string, host::DirEntry> by_name;
  for (const auto& e : entries) by_name[e.name] = e;
  ASSERT_TRUE(by_name.count("readme.txt"));
  EXPECT_EQ(by_name["readme.txt"].size, 5u);
  EXPECT_EQ(by_name["readme.txt"].mtime, 800000000);
  EXPECT_EQ(by_name["readme.txt"].attributes, host::kAttrWritable);
  EXPECT_EQ(by_name["subdir"].attributes, host::kAttrDirectory | host::kAttrWritable);
  EXPECT_TRUE(by_name.count(".hidden"));
  EXPECT_EQ(by_name["ro.dat"].attributes, 0);

  EXPECT_FALSE(host::list_directory(t.dos() + "nothere\\", entries));
  EXPECT_EQ(host::error_number(), 1);
}

// A listing for names only tells files from directories (a link by what it leads to) and leaves
// the rest unasked; a dead link is left out as in a full listing.
TEST(HostFs, ListingOfNamesAndKindsOnly) {
  TempDir t;
  write_file(t / "Data.Bin", "12345");
  make_dirs(t / "Sub");
  ASSERT_EQ(symlink((t / "Sub").c_str(), (t / "tosub").c_str()), 0);
  ASSERT_EQ(symlink((t / "gone").c_str(), (t / "dead").c_str()), 0);

  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(host::list_directory(t.dos(), entries, host::Listing::kNamesAndKinds));
  std::map<std::string, host::DirEntry> by_name;
  for (const auto& e : entries) by_name[e.name] = e;
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name["data.bin"].attributes, 0);
  EXPECT_EQ(by_name["data.bin"].size, 0u);
  EXPECT_EQ(by_name["sub"].attributes & host::kAttrDirectory, host::kAttrDirectory);
  EXPECT_EQ(by_name["tosub"].attributes & host::kAttrDirectory, host::kAttrDirectory);
  EXPECT_FALSE(by_name.count("dead"));
}

TEST(HostFs, TimesSpaceRenameAndRemoval) {
  TempDir t;
  std::string dos = t.dos();
  write_file(t / "a.txt", "a");
  ASSERT_TRUE(host::set_file_time(dos + "A.TXT", 700000000));
  EXPECT_EQ(get_mtime(t / "a.txt"), 700000000);

  uint64_t free_bytes = 0;
  ASSERT_TRUE(host::free_space(dos + "not\\yet\\made\\", free_bytes));
  EXPECT_GT(free_bytes, 0u);

  write_file(t / "b.txt", "b");
  EXPECT_FALSE(host::rename_path(dos + "a.txt", dos + "b.txt"));  // DOS never replaces
  EXPECT_EQ(host::error_number(), 7);
  EXPECT_EQ(read_file(t / "b.txt"), "b");
  ASSERT_TRUE(host::rename_path(dos + "A.txt", dos + "c.txt"));
  EXPECT_EQ(read_file(t / "c.txt"), "a");

  EXPECT_FALSE(host::remove_file(dos + "a.txt"));
  EXPECT_EQ(host::error_number(), 1);
  ASSERT_TRUE(host::make_directory(dos + "d"));
  write_file(t / "d/x", "");
  EXPECT_FALSE(host::remove_directory(dos + "d\\"));
  EXPECT_EQ(host::error_number(), 39);
  EXPECT_FALSE(host::make_directory(dos + "d"));
  EXPECT_EQ(host::error_number(), 7);
  EXPECT_TRUE(host::is_directory(dos + "d"));
  EXPECT_FALSE(host::is_directory(dos + "c.txt"));
  EXPECT_EQ(host::error_number(), 23);
  host::File f;
  EXPECT_FALSE(f.open(dos + "d", "rb"));  // a directory is never a file
  EXPECT_EQ(host::error_number(), 22);
}

TEST(HostFs, AtomicWriteReplacesWholeFileOrNothing) {
  TempDir t;
  std::string dos = t.dos();
  write_file(t / "users.tb", "old content");
  chmod((t / "users.tb").c_str(), 0640);
  ASSERT_TRUE(host::write_file_atomic(dos + "users.tb", "new"));
  EXPECT_EQ(read_file(t / "users.tb"), "new");
  struct stat st;
  ASSERT_EQ(::stat((t / "users.tb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A write that fails part-way (the file-size limit stands in for a full disk) leaves the
  // previous file as it was and no temporary file behind.
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = host::write_file_atomic(dos + "users.tb", std::string(100000, 'x'));
    _exit(ok ? 1 : (host::error_number() == 20 ? 0 : 2));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(t / "users.tb"), "new");
  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(host::list_directory(dos, entries));
  EXPECT_EQ(entries.size(), 1u);
}

TEST(HostError, ErrnoMapsOntoTheTable) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 1}, {E2BIG, 2},   {EACCES, 6},  {EEXIST, 7},        {EXDEV, 8},
      {EINVAL, 9}, {ENOSPC, 12}, {EFBIG, 20},  {EISDIR, 22},       {ENOTDIR, 23},
      {EROFS, 30}, {ENODEV, 36}, {ENOSYS, 38}, {ENOTEMPTY, 39},    {ENAMETOOLONG, 35},
      {EPERM, 28}, {EIO, 21},    {EMFILE, 11}, {EOWNERDEAD, 0},
  };
  for (auto [e, n] : cases) EXPECT_EQ(host::error_from_errno(e), n) << "errno " << e;
}

}  // namespace

namespace {

// The names the host layer finds after its own changes, after another program's changes, and
// after more directories than it keeps indexes for.
TEST(HostPath, LookupsFollowOwnAndForeignChangesAcrossManyDirectories) {
  TempDir t;
  const std::string dos = t.dos();
  make_dirs(t / "Net");
  host::File f;
  ASSERT_TRUE(f.create_exclusive(dos + "net\\1.tmp"));
  ASSERT_TRUE(f.close());
  // A rename within one directory: the old name is gone and the new one found in any case.
  ASSERT_TRUE(host::rename_path(dos + "net\\1.tmp", dos + "net\\1.msg"));
  EXPECT_FALSE(host::exists(dos + "NET\\1.TMP"));
  EXPECT_TRUE(host::exists(dos + "NET\\1.MSG"));
  host::FileInfo info;
  host::set_error_number(0);
  EXPECT_FALSE(host::stat_path(dos + "net\\2.msg", info));
  EXPECT_EQ(host::error_number(), host::error_from_errno(ENOENT));
  // Another program adds a name that differs in case only.
  write_file(t / "Net/2.MSG", "x");
  EXPECT_TRUE(host::exists(dos + "net\\2.msg"));

  // Visiting many directories in turn never loses what is known of the others.
  for (int i = 0; i < 1100; ++i) make_dirs(t / ("Area" + std::to_string(i)));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 1100; i += 7) {
      const std::string dir = dos + "area" + std::to_string(i) + "\\";
      if (round == 0) {
        ASSERT_TRUE(f.open(dir + "File.Zip", "wb"));
        ASSERT_TRUE(f.close());
      }
      ASSERT_TRUE(host::stat_path(dir + "FILE.ZIP", info)) << i;
      EXPECT_FALSE(info.is_directory);
      EXPECT_FALSE(host::exists(dir + "other.zip")) << i;
    }
    EXPECT_TRUE(host::exists(dos + "net\\1.msg"));
  }
}

// read_through hands over exactly the asked part of the file, from the current position, in
// pieces that join up to the content.
TEST(HostFs, ReadThroughGivesThePartFromTheCurrentPosition) {
  TempDir t;
  std::string content;
  // Large enough that the big parts are read ahead by a second thread.
  for (int i = 0; content.size() < 3000000; ++i) content += std::to_string(i) + ",";
  content.resize(3000000);
  write_file(t / "big.bin", content);
  struct Case {
    int64_t from;
    uint64_t size;
  } cases[] = {{0, 0},         {0, 300000},       {5000, 10000},      {4096, 8192},
               {299999, 1},    {0, 3000000},      {12345, 2987655},   {1000000, 1048577}};
  for (const Case& c : cases) {
    host::File f;
    ASSERT_TRUE(f.open(t.dos() + "big.bin", "rb"));
    ASSERT_TRUE(f.seek(c.from));
    std::string got;
    ASSERT_TRUE(host::read_through(f, c.size, [&](const unsigned char* data, std::size_t n) {
      got.append(reinterpret_cast<const char*>(data), n);
    })) << c.from;
    EXPECT_EQ(got, content.substr(static_cast<std::size_t>(c.from), c.size)) << c.from;
    EXPECT_EQ(f.tell(), c.from + static_cast<int64_t>(c.size));
  }
  // Asking for more than the file holds fails.
  host::File f;
  ASSERT_TRUE(f.open(t.dos() + "big.bin", "rb"));
  ASSERT_TRUE(f.seek(2999990));
  EXPECT_FALSE(host::read_through(f, 100, [](const unsigned char*, std::size_t) {}));
  ASSERT_TRUE(f.seek(10));
  std::size_t handed = 0;
  EXPECT_FALSE(host::read_through(f, 3000000, [&](const unsigned char*, std::size_t n) { handed += n; }));
  EXPECT_LT(handed, 3000000u);
}

// write_at changes bytes where the stream has read ahead or holds unwritten bytes, and the
// stream's own reads and writes go on from where they stood.
TEST(HostFs, WriteAtKeepsTheStreamConsistent) {
  TempDir t;
  write_file(t / "db.bin", std::string(100, 'a'));
  host::File f;
  ASSERT_TRUE(f.open(t.dos() + "db.bin", "rb+"));
  char two[2];
  ASSERT_TRUE(f.read(two, 2));  // the stream now holds the whole file read ahead
  ASSERT_TRUE(f.write_at(50, "XY", 2));
  EXPECT_EQ(f.tell(), 2);
  ASSERT_TRUE(f.seek(50));
  ASSERT_TRUE(f.read(two, 2));
  EXPECT_EQ(std::string(two, 2), "XY");
  ASSERT_TRUE(f.seek(10));
  ASSERT_TRUE(f.write("w", 1));  // buffered
  ASSERT_TRUE(f.write_at(100, "end", 3));  // past the end: the file grows
  ASSERT_TRUE(f.write("v", 1));
  ASSERT_TRUE(f.close());
  std::string expected(100, 'a');
  expected.replace(50, 2, "XY");
  expected.replace(10, 2, "wv");
  EXPECT_EQ(read_file(t / "db.bin"), expected + "end");
}

// read_range hands over the asked part wherever the file's position stands, and leaves it there.
TEST(HostFs, ReadRangeReadsByOffset) {
  TempDir t;
  std::string content(1000000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 256);
  write_file(t / "data.bin", content);
  host::File f;
  ASSERT_TRUE(f.open(t.dos() + "data.bin", "rb"));
  ASSERT_TRUE(f.seek(123));
  for (uint64_t from : {uint64_t{0}, uint64_t{1}, uint64_t{262144}, uint64_t{999999}}) {
    const uint64_t size = std::min<uint64_t>(600000, content.size() - from);
    std::string got;
    ASSERT_TRUE(host::read_range(f, from, size, [&](const unsigned char* data, std::size_t n) {
      got.append(reinterpret_cast<const char*>(data), n);
    })) << from;
    EXPECT_EQ(got, content.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(size))) << from;
  }
  EXPECT_EQ(f.tell(), 123);
  EXPECT_FALSE(host::read_range(f, 999990, 100, [](const unsigned char*, std::size_t) {}));
}

}  // namespace
