// Finding names without regard to case, against real directories changed behind the resolver's
// back: by raw system calls, as another program would, and by the host layer itself. Every case
// runs with the directories watched and with watching switched off (time stamps only, as on a
// network file system), and must give the same answers.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dir_index.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/test_dir.h"

using namespace testing_support;
namespace dir_index = host::dir_index;

namespace {

// What resolving name `name` in host directory `dir` says, in one string: the directory's
// spelling of the name, "-" when it is known to be missing, "!" when it could not be told (the
// name stays as given and does not exist).
std::string look(const std::string& dir, const std::string& name) {
  const std::string path = dir.empty() ? name : dir + (dir.back() == '/' ? "" : "/") + name;
  std::string out;
  bool absent = false;
  if (!host::resolve_path(host::import_path(path), out, &absent)) return "?";
  if (absent) return "-";
  struct stat st;
  if (::lstat(out.c_str(), &st) != 0) return "!";
  return out.substr(out.rfind('/') + 1);
}

void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

void sys_mkdir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }
void sys_rename(const std::string& a, const std::string& b) {
  ASSERT_EQ(::rename(a.c_str(), b.c_str()), 0) << a << " -> " << b;
}
void sys_unlink(const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0) << path; }

// The first name of the directory's own listing that equals `name` without regard to case.
std::string first_listed(const std::string& dir, const std::string& name) {
  std::string first;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      first = e->d_name;
      break;
    }
  }
  if (d) ::closedir(d);
  return first;
}

// Longer than the time after which a watched index looks at its path again.
void outwait_identity_check() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

class Resolve : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { dir_index::set_watching_for_testing(GetParam()); }
  void TearDown() override { dir_index::set_watching_for_testing(true); }
  bool watching() const { return GetParam(); }
  TempDir t;
};

INSTANTIATE_TEST_SUITE_P(Modes, Resolve, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "Watched" : "TimeStamps";
                         });

// What a path resolves to (below a fresh temporary directory) after the directory contents are
// made: a name ending in "/" is a directory, "name -> target" a symbolic link. `absent`: the last
// name is known to be missing from a directory that exists.
struct Case {
  std::vector<std::string> contents;
  std::string asked;  // DOS form
  std::string answer;
  bool absent;
};

TEST_P(Resolve, ResolvesByTable) {
  const Case cases[] = {
      {{"a.txt"}, "a.txt", "a.txt", false},
      {{"A.TXT"}, "a.txt", "A.TXT", false},
      {{"File.Zip", "FILE.ZIP"}, "File.Zip", "File.Zip", false},  // the exact spelling first
      {{"File.Zip", "FILE.ZIP"}, "FILE.ZIP", "FILE.ZIP", false},
      {{"Fido/InBound/FILE.ZIP"}, "fido\\inbound\\file.zip", "Fido/InBound/FILE.ZIP", false},
      {{"Fido/InBound/"}, "FIDO\\INBOUND\\", "Fido/InBound/", false},
      {{"Fido/"}, "fido\\new.tic", "Fido/new.tic", true},
      {{"Fido/"}, "fido\\new\\", "Fido/new/", true},
      {{"Fido/"}, "FIDO\\new\\x.tic", "Fido/new/x.tic", false},  // the rest as given
      {{"Fido/"}, "FIDO\\NEW\\X\\", "Fido/NEW/X/", false},
      {{"Areas/x", "AREAS/"},
       "AREAS\\X",
       "AREAS/X",
       true},                                     // the exact directory, without the name
      {{"plain"}, "PLAIN\\x", "plain/x", false},  // a file on the way
      {{"Fido/Sub/"}, "fido\\.\\SUB\\", "Fido/./Sub/", false},
      {{"One/", "Two/T.txt"}, "ONE\\..\\two\\t.TXT", "One/../Two/T.txt", false},
      {{"Fido/In/X"}, "fido\\\\in\\\\x", "Fido/In/X", false},  // doubled separators
      {{"Real/File", "Link -> Real"}, "LINK\\file", "Link/File", false},
      {{"Link -> Missing"}, "link\\x", "Link/x", false},  // a link that leads nowhere
  };
  for (const Case& c : cases) {
    TempDir d;
    for (const std::string& e : c.contents) {
      const std::size_t arrow = e.find(" -> ");
      const std::string name = e.substr(0, arrow);
      const std::size_t cut = name.find_last_of('/', name.size() - 2);
      if (cut != std::string::npos) make_dirs(d / name.substr(0, cut));
      if (arrow != std::string::npos) {
        ASSERT_EQ(::symlink(e.substr(arrow + 4).c_str(), (d / name).c_str()), 0) << e;
      } else if (name.back() == '/') {
        make_dirs(d / name);
      } else {
        touch(d / name);
      }
    }
    for (int round = 0; round < 2; ++round) {  // the second time from the indexes
      std::string out;
      bool absent = !c.absent;
      ASSERT_TRUE(host::resolve_path(d.dos() + c.asked, out, &absent));
      EXPECT_EQ(out, d / c.answer) << c.asked;
      EXPECT_EQ(absent, c.absent) << c.asked;
    }
  }
}

TEST_P(Resolve, ForeignChangesAreSeenAtOnce) {
  const std::string a = t / "A", b = t / "B";
  sys_mkdir(a);
  sys_mkdir(b);
  touch(a + "/Alpha.txt");
  EXPECT_EQ(look(a, "ALPHA.TXT"), "Alpha.txt");
  EXPECT_EQ(look(b, "gamma"), "-");
  EXPECT_EQ(dir_index::watched_for_testing(a), watching());

  // A case variant made later comes after the first one in a watched index, which lists only
  // once; an index that lists again has the directory's own order.
  auto first = [&](const std::string& dir, const std::string& in_order) {
    return watching() ? in_order : first_listed(dir, in_order);
  };
  touch(a + "/ALPHA.txt");
  EXPECT_EQ(look(a, "alpha.txt"), first(a, "Alpha.txt"));
  sys_unlink(a + "/Alpha.txt");
  EXPECT_EQ(look(a, "alpha.txt"), "ALPHA.txt");
  touch(a + "/alpha.TXT");
  touch(a + "/Alpha.txt");
  sys_unlink(a + "/ALPHA.txt");
  EXPECT_EQ(look(a, "ALPHA.TXT"), first(a, "alpha.TXT"));

  // Renamed within the directory and into another one.
  sys_rename(a + "/alpha.TXT", a + "/Beta.Txt");
  EXPECT_EQ(look(a, "beta.txt"), "Beta.Txt");
  EXPECT_EQ(look(a, "alpha.txt"), "Alpha.txt");
  sys_rename(a + "/Beta.Txt", b + "/Gamma");
  EXPECT_EQ(look(a, "beta.txt"), "-");
  EXPECT_EQ(look(b, "GAMMA"), "Gamma");
  // Renamed over an existing name: the replaced name stays, the moved one is gone.
  sys_rename(a + "/Alpha.txt", b + "/Gamma");
  EXPECT_EQ(look(a, "alpha.txt"), "-");
  EXPECT_EQ(look(b, "gamma"), "Gamma");

  // Directories come and go like files.
  sys_mkdir(a + "/Sub");
  EXPECT_EQ(look(a, "SUB"), "Sub");
  ASSERT_EQ(::rmdir((a + "/Sub").c_str()), 0);
  EXPECT_EQ(look(a, "sub"), "-");
  EXPECT_EQ(dir_index::watched_for_testing(a), watching());
}

// The host layer's own changes, mixed with foreign ones in the same directory.
TEST_P(Resolve, OwnAndForeignChangesTogether) {
  const std::string dos = t.dos();
  const std::string net = t / "Net";
  sys_mkdir(net);
  EXPECT_EQ(look(net, "1.msg"), "-");
  host::File f;
  ASSERT_TRUE(f.create_exclusive(dos + "net\\1.tmp"));
  ASSERT_TRUE(f.close());
  touch(net + "/2.MSG");
  EXPECT_EQ(look(net, "2.msg"), "2.MSG");
  ASSERT_TRUE(host::rename_path(dos + "net\\1.tmp", dos + "net\\1.msg"));
  EXPECT_EQ(look(net, "1.MSG"), "1.msg");
  EXPECT_EQ(look(net, "1.tmp"), "-");
  ASSERT_TRUE(host::remove_file(dos + "net\\2.msg"));
  sys_rename(net + "/1.msg", net + "/3.MSG");
  EXPECT_EQ(look(net, "2.msg"), "-");
  EXPECT_EQ(look(net, "1.msg"), "-");
  EXPECT_EQ(look(net, "3.msg"), "3.MSG");
  ASSERT_TRUE(host::make_directory(dos + "net\\Sub"));
  EXPECT_EQ(look(net, "sub"), "Sub");
  ASSERT_TRUE(host::remove_directory(dos + "net\\sub"));
  EXPECT_EQ(look(net, "sub"), "-");
  if (!watching()) return;
  // A foreign change followed by one of our own before the next lookup. By time stamps alone the
  // two cannot be told apart (the stamp taken after our change covers the foreign one too).
  touch(net + "/4.MSG");
  ASSERT_TRUE(host::rename_path(dos + "net\\3.msg", dos + "net\\5.msg"));
  EXPECT_EQ(look(net, "4.msg"), "4.MSG");
  EXPECT_EQ(look(net, "5.msg"), "5.msg");
}

// The path of an indexed directory comes to lead to another directory: the directory itself
// renamed away and another made under its name, or a directory above it, or a symbolic link.
TEST_P(Resolve, PathLeadingToAnotherDirectory) {
  const std::string top = t / "Top";
  sys_mkdir(top);
  sys_mkdir(top + "/In");
  touch(top + "/In/Old.tic");
  const std::string in = top + "/In";
  EXPECT_EQ(look(in, "old.tic"), "Old.tic");

  // The directory itself: seen at once.
  sys_rename(in, top + "/In.1");
  sys_mkdir(in);
  touch(in + "/New.tic");
  EXPECT_EQ(look(in, "old.tic"), "-");
  EXPECT_EQ(look(in, "new.tic"), "New.tic");
  EXPECT_EQ(look(top + "/In.1", "OLD.TIC"), "Old.tic");

  // A directory above it that has no index: seen once the path is looked at again.
  sys_rename(top, t / "Top.1");
  sys_mkdir(top);
  sys_mkdir(in);
  touch(in + "/Third.tic");
  outwait_identity_check();
  EXPECT_EQ(look(in, "new.tic"), "-");
  EXPECT_EQ(look(in, "third.tic"), "Third.tic");

  // A directory above it whose own index hears that it was renamed: seen at once.
  EXPECT_EQ(look(top, "in"), "In");
  sys_rename(top, t / "Top.2");
  sys_mkdir(top);
  sys_mkdir(in);
  touch(in + "/Fourth.tic");
  EXPECT_EQ(look(in, "third.tic"), "-");
  EXPECT_EQ(look(in, "fourth.tic"), "Fourth.tic");

  // A directory above it renamed by the host layer itself: seen at once.
  const std::string dos = t.dos();
  ASSERT_TRUE(host::rename_path(dos + "top", dos + "top.3"));
  sys_mkdir(top);
  sys_mkdir(in);
  EXPECT_EQ(look(in, "fourth.tic"), "-");

  // A symbolic link pointed elsewhere the way `ln -sfn` does it, in a directory with an index.
  const std::string link = top + "/Link";
  ASSERT_EQ(::symlink("../Top.1/In", link.c_str()), 0);
  EXPECT_EQ(look(top, "link"), "Link");
  EXPECT_EQ(look(link, "new.tic"), "New.tic");
  ASSERT_EQ(::symlink("../top.3/In", (top + "/Link.new").c_str()), 0);
  sys_rename(top + "/Link.new", link);
  EXPECT_EQ(look(link, "new.tic"), "-");
  EXPECT_EQ(look(link, "fourth.tic"), "Fourth.tic");
}

// A path spelled in another case all the way down: each directory is found under its own
// spelling (the exact one first), the walk follows foreign renames at once, and a new name at
// the end is known to be missing.
TEST_P(Resolve, PathsInAnotherCaseAreWalked) {
  sys_mkdir(t / "Fido");
  sys_mkdir(t / "Fido/Areas");
  sys_mkdir(t / "Fido/AREAS");
  touch(t / "Fido/Areas/Files.BBS");
  touch(t / "Fido/AREAS/Files.BBS");
  auto resolve = [](const std::string& dos, bool* absent = nullptr) {
    std::string p;
    EXPECT_TRUE(host::resolve_path(dos, p, absent));
    return p;
  };
  const std::string areas = t / ("Fido/" + first_listed(t / "Fido", "areas") + "/");
  for (int round = 0; round < 2; ++round) {  // the second time from the indexes
    EXPECT_EQ(resolve(t.dos() + "FIDO\\areas\\files.bbs"), areas + "Files.BBS");
    bool absent = false;
    EXPECT_EQ(resolve(t.dos() + "FIDO\\areas\\new.tic", &absent), areas + "new.tic");
    EXPECT_TRUE(absent);
  }
  // The exact spelling wins over any case variant.
  sys_mkdir(t / "Fido/areas");
  touch(t / "Fido/areas/files.bbs");
  EXPECT_EQ(resolve(t.dos() + "FIDO\\areas\\FILES.BBS"), t / "Fido/areas/files.bbs");
  // Renamed by another program: the walk follows at once.
  sys_rename(t / "Fido", t / "Gone");
  sys_mkdir(t / "FIDO");
  sys_mkdir(t / "FIDO/Areas");
  touch(t / "FIDO/Areas/FILES.bbs");
  EXPECT_EQ(resolve(t.dos() + "fido\\AREAS\\files.bbs"), t / "FIDO/Areas/FILES.bbs");
  // A directory missing on the way: the rest stays as given and nothing is known to be missing.
  bool absent = true;
  EXPECT_EQ(resolve(t.dos() + "fido\\nothere\\x.tic", &absent), t / "FIDO/nothere/x.tic");
  EXPECT_FALSE(absent);
}

// A directory a run keeps working in: names spelled as the directory has them, names made,
// renamed and deleted by another program, and the directory replaced by another one, before and
// after the time after which a watched index looks at its path again.
TEST_P(Resolve, ADirectoryInUseAndReplaced) {
  const std::string net = t / "Netmail";
  sys_mkdir(net);
  touch(net + "/1.msg");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(look(net, "1.msg"), "1.msg");
    EXPECT_EQ(look(net, "2.msg"), "-");
  }
  EXPECT_EQ(dir_index::watched_for_testing(net), watching());
  touch(net + "/2.MSG");
  EXPECT_EQ(look(net, "1.msg"), "1.msg");
  EXPECT_EQ(look(net, "2.msg"), "2.MSG");
  sys_rename(net + "/2.MSG", net + "/3.msg");
  EXPECT_EQ(look(net, "2.msg"), "-");
  EXPECT_EQ(look(net, "3.MSG"), "3.msg");
  sys_unlink(net + "/3.msg");
  EXPECT_EQ(look(net, "3.msg"), "-");

  // Replaced at once after a use, and again after a while.
  sys_rename(net, t / "Old");
  sys_mkdir(net);
  EXPECT_EQ(look(net, "1.msg"), "-");
  EXPECT_EQ(look(t / "Old", "1.MSG"), "1.msg");
  touch(net + "/1.MSG");
  outwait_identity_check();
  EXPECT_EQ(look(net, "1.msg"), "1.MSG");
  sys_rename(net, t / "Older");
  sys_rename(t / "Old", net);
  outwait_identity_check();
  EXPECT_EQ(look(net, "1.msg"), "1.msg");
  // Replaced by a symbolic link to another directory.
  sys_rename(net, t / "Oldest");
  ASSERT_EQ(::symlink("Older", net.c_str()), 0);
  EXPECT_EQ(look(net, "1.msg"), "1.MSG");
}

TEST_P(Resolve, DirectoryThatIsNoMore) {
  const std::string d = t / "Gone";
  sys_mkdir(d);
  touch(t / "plain");
  EXPECT_EQ(look(d, "x"), "-");
  ASSERT_EQ(::rmdir(d.c_str()), 0);
  EXPECT_EQ(look(d, "x"), "!");
  EXPECT_EQ(look(t / "plain", "x"), "!");
  EXPECT_EQ(look(t / "missing", "x"), "!");
  sys_mkdir(d);
  touch(d + "/X");
  EXPECT_EQ(look(d, "x"), "X");
}

// A relative path means another directory after a change of the current directory.
TEST_P(Resolve, RelativePathsFollowTheCurrentDirectory) {
  sys_mkdir(t / "One");
  sys_mkdir(t / "Two");
  touch(t / "One/File.1");
  touch(t / "Two/File.2");
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir((t / "One").c_str()), 0);
  const std::string in_one = look("", "file.1");
  ASSERT_EQ(::chdir((t / "Two").c_str()), 0);
  const std::string in_two = look("", "file.1") + look("./", "FILE.2");
  ASSERT_EQ(::chdir(before), 0);
  EXPECT_EQ(in_one, "File.1");
  EXPECT_EQ(in_two, "-File.2");
}

int watches_held() {
  // The watches of this process's inotify descriptors, as the kernel lists them.
  int count = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = ::readdir(d)) {
    char target[256] = {};
    const std::string fd = std::string("/proc/self/fd/") + e->d_name;
    if (::readlink(fd.c_str(), target, sizeof target - 1) <= 0) continue;
    if (std::string(target) != "anon_inode:inotify") continue;
    std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
    for (std::string line; std::getline(info, line);) count += line.rfind("inotify wd:", 0) == 0;
  }
  ::closedir(d);
  return count;
}

// More directories than indexes are kept: every answer stays right, and the watches of dropped
// indexes are given back.
TEST_P(Resolve, MoreDirectoriesThanIndexes) {
  constexpr int kDirs = 1100;
  for (int i = 0; i < kDirs; ++i) {
    sys_mkdir(t / ("Area" + std::to_string(i)));
    touch(t / ("Area" + std::to_string(i) + "/File.Zip"));
  }
  for (int i = 0; i < kDirs; ++i) {
    ASSERT_EQ(look(t / ("Area" + std::to_string(i)), "file.zip"), "File.Zip") << i;
  }
  for (int i = 0; i < kDirs; i += 3) {
    const std::string d = t / ("Area" + std::to_string(i));
    sys_rename(d + "/File.Zip", d + "/Other.ZIP");
  }
  for (int i = kDirs - 1; i >= 0; --i) {
    const std::string d = t / ("Area" + std::to_string(i));
    const bool moved = i % 3 == 0;
    EXPECT_EQ(look(d, "file.zip"), moved ? "-" : "File.Zip") << i;
    EXPECT_EQ(look(d, "other.zip"), moved ? "Other.ZIP" : "-") << i;
  }
  const int held = watches_held();
  if (watching()) {
    EXPECT_GT(held, 1000);
    EXPECT_LE(held, 1024);
  } else {
    EXPECT_EQ(held, 0);
  }
}

// Changes made while the kernel's queue overflows are not lost: everything is listed again.
TEST(ResolveWatched, QueueOverflowListsAgain) {
  dir_index::set_watching_for_testing(true);
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  if (!(limit_file >> limit) || limit > 200000) GTEST_SKIP() << "queue limit " << limit;
  TempDir t;
  const std::string d = t / "Busy";
  sys_mkdir(d);
  touch(d + "/Keep");
  EXPECT_EQ(look(d, "keep"), "Keep");
  ASSERT_TRUE(dir_index::watched_for_testing(d));
  const std::string churn = d + "/churn";
  for (long i = 0; i <= limit / 2 + 10; ++i) {
    touch(churn);
    sys_unlink(churn);
  }
  touch(d + "/Late");
  sys_unlink(d + "/Keep");
  EXPECT_EQ(look(d, "late"), "Late");
  EXPECT_EQ(look(d, "keep"), "-");
  // Watching goes on afterwards.
  EXPECT_TRUE(dir_index::watched_for_testing(d));
  touch(d + "/After");
  EXPECT_EQ(look(d, "AFTER"), "After");
}

// A file system whose changes are not all reported (here procfs) keeps to time stamps.
TEST(ResolveWatched, OnlyLocalFileSystemsAreWatched) {
  dir_index::set_watching_for_testing(true);
  EXPECT_EQ(look("/proc/sys/fs/inotify", "MAX_QUEUED_EVENTS"), "max_queued_events");
  EXPECT_FALSE(dir_index::watched_for_testing("/proc/sys/fs/inotify"));
  TempDir t;
  EXPECT_EQ(look(t.path(), "x"), "-");
  EXPECT_TRUE(dir_index::watched_for_testing(t.path()));
}

// A child made by fork that looks names up takes nothing away from its parent.
TEST(ResolveWatched, ForkedChildLeavesTheParentsWatchesAlone) {
  dir_index::set_watching_for_testing(true);
  TempDir t;
  const std::string d = t / "Shared";
  sys_mkdir(d);
  EXPECT_EQ(look(d, "first"), "-");
  touch(d + "/First");  // queued for the parent, not read yet
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool ok = look(d, "first") == "First" && look(d, "child") == "-";
    touch(d + "/Child");
    _exit(ok && look(d, "child") == "Child" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(look(d, "first"), "First");
  EXPECT_EQ(look(d, "child"), "Child");
  EXPECT_TRUE(dir_index::watched_for_testing(d));
  touch(d + "/Second");
  EXPECT_EQ(look(d, "second"), "Second");
}

}  // namespace
