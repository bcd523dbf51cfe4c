// Two runs on one work directory: the second waits for the first, says for whom, and does its
// work afterwards; with a short waiting time it gives up with exit code 2 and loses nothing. The
// first run is held at a known moment by a gate: the packer of the TIC bundles is a script that
// waits for a file before it packs, so the run holds the lock exactly as long as the test wants.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/config_ext.h"
#include "forms/tmux_session.h"
#include "scan_network.h"
#include "toss_network.h"

namespace {

using namespace toss_e2e;

void set_lock_wait(const Network& net, uint16_t seconds) {
  edit_config(net.work, [&](core::SystemConfig&, core::ConfigExtension& ext) {
    ext.lock_wait_seconds = seconds;
  });
}

bool wait_until(const std::function<bool()>& done, int seconds = 20) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    usleep(20000);
  }
  return done();
}

// A network whose bundle packer waits at the gate: "gate.started" holds the pid of the tambrl
// that runs it, and it packs once "gate.go" exists.
struct GatedNetwork : Network {
  GatedNetwork() {
    const std::string gate = path("gate.sh");
    write_file(gate, "#!/bin/sh\necho $PPID > " + path("gate.started") + "\nwhile [ ! -e " +
                         path("gate.go") + " ]; do sleep 0.02; done\nexec zip \"$@\"\n");
    std::filesystem::permissions(gate, std::filesystem::perms::owner_all);
    edit_config(work, [&](core::SystemConfig& c, core::ConfigExtension&) {
      core::set_field(c.packers[0].pack_command, gate + " -q -j $ARCHIVE$ $FILENAMES$");
    });
  }
  ~GatedNetwork() { open_gate(); }

  // Starts a TOSS that forwards one file to the bundle link and stops at the gate; its pid.
  long start_held_toss(const std::string& name) {
    put(util_tic(name));
    held = std::async(std::launch::async, [this] { return toss(); });
    EXPECT_TRUE(wait_until([&] {
      return file_exists(path("gate.started")) && !read_file(path("gate.started")).empty();
    }));
    return std::stol(read_file(path("gate.started")));
  }
  void open_gate() const {
    if (!file_exists(path("gate.go"))) write_file(path("gate.go"), "");
  }
  std::future<RunResult> start(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {TAMBRL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::async(std::launch::async, [this, argv] {
      return run(argv, {{"TAMBRL", work.path()}});
    });
  }
  // The second run has said that it waits for the first.
  bool second_waits_for(long pid) const {
    return wait_until([&] {
      return contains(read_file(path("tambrl.log")),
                      "ist belegt von tambrl (PID " + std::to_string(pid) + "), warte bis zu ");
    });
  }
  std::string dir_shown() const { return work.path() + "/"; }

  std::future<RunResult> held;
};

TEST(TwoRuns, ASecondTossWaitsForTheFirstAndThenDoesItsWork) {
  GatedNetwork net;
  const long first = net.start_held_toss("one");
  net.put(util_tic("two"));
  std::future<RunResult> second = net.start({"toss"});
  ASSERT_TRUE(net.second_waits_for(first)) << read_file(net.path("tambrl.log"));
  // Waiting, it has touched nothing: its TIC and file are where they arrived.
  EXPECT_TRUE(file_exists(net.path("inbound/two.tic")));
  EXPECT_FALSE(file_exists(net.path("areas/util/two.zip")));

  net.open_gate();
  RunResult a = net.held.get();
  RunResult b = second.get();
  EXPECT_EQ(a.exit_code, 0) << a.out;
  EXPECT_EQ(b.exit_code, 0) << b.out;
  EXPECT_TRUE(contains(b.out, "■ Arbeitsverzeichnis " + net.dir_shown() +
                                  " ist belegt von tambrl (PID " + std::to_string(first) +
                                  "), warte bis zu 600 Sekunden...\n"))
      << b.out;
  EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{});
  EXPECT_TRUE(file_exists(net.path("areas/util/one.zip")));
  EXPECT_TRUE(file_exists(net.path("areas/util/two.zip")));
  EXPECT_EQ(dupes(net), (std::vector<std::string>{"one.zip/1/3", "two.zip/1/3"}));
  const std::string list = read_file(net.path("areas/util/files.bbs"));
  EXPECT_TRUE(contains(list, "one.zip") && contains(list, "two.zip")) << list;
  // The lock file stays, naming the last holder.
  EXPECT_TRUE(contains(read_file(net.path("tambrl.lck")), "tambrl "));
}

TEST(TwoRuns, WithAShortWaitTheSecondGivesUpWithTwoAndLosesNothing) {
  GatedNetwork net;
  set_lock_wait(net, 1);
  const long first = net.start_held_toss("one");
  net.put(util_tic("two"));
  const std::string log_before = read_file(net.path("tambrl.log"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"toss"},
                                               {"scan"},
                                               {"clean", "/a"},
                                               {"hatch", "UTIL", net.path("inbound/two.zip")}}) {
    const auto begin = std::chrono::steady_clock::now();
    RunResult r = net.start(args).get();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(r.exit_code, 2) << args[0] << "\n" << r.out;
    EXPECT_GE(seconds, 0.9) << args[0];
    EXPECT_TRUE(contains(r.out, "ist belegt von tambrl (PID " + std::to_string(first) +
                                    "), warte bis zu 1 Sekunden...\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "■ Arbeitsverzeichnis " + net.dir_shown() +
                                    " ist belegt (tbsetup oder ein anderer Lauf).\n"))
        << r.out;
  }
  const std::string log = read_file(net.path("tambrl.log"));
  EXPECT_TRUE(
      contains(log.substr(log_before.size()), " ist belegt (tbsetup oder ein anderer Lauf).\r\n"))
      << log;
  EXPECT_TRUE(file_exists(net.path("inbound/two.tic")));
  EXPECT_TRUE(file_exists(net.path("inbound/two.zip")));

  net.open_gate();
  EXPECT_EQ(net.held.get().exit_code, 0);
  // The next run does what the refused ones left.
  RunResult again = net.toss();
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_TRUE(file_exists(net.path("areas/util/two.zip")));
  EXPECT_EQ(dupes(net), (std::vector<std::string>{"one.zip/1/3", "two.zip/1/3"}));
}

TEST(TwoRuns, HelpOutputTakesNoLock) {
  GatedNetwork net;
  set_lock_wait(net, 1);
  net.start_held_toss("one");
  // While a toss holds the lock, the help comes at once (a run that took the lock would wait a
  // second and end with the busy message): TOSS counts its help as a failure, the others not.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* shown;
  } cases[] = {
      {{"-?"}, 0, "Tambrelux kennt folgende Parameter:"},
      {{"toss", "-?"}, 2, "■ TOSS\t\tKennt keine weiteren Parameter."},
      {{"hatch"}, 0, "■ HATCH"},
      {{"clean", "/?"}, 0, "■ CLEAN"},
  };
  for (const auto& c : cases) {
    RunResult r = net.start(c.args).get();
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, c.shown)) << r.out;
    EXPECT_FALSE(contains(r.out, "belegt")) << r.out;
  }
}

TEST(TwoRuns, CleanAfterTheTossKeepsTheFilesItForwarded) {
  GatedNetwork net;
  const long first = net.start_held_toss("one");
  std::future<RunResult> clean = net.start({"clean", "/a"});
  ASSERT_TRUE(net.second_waits_for(first));
  net.open_gate();
  EXPECT_EQ(net.held.get().exit_code, 0);
  RunResult c = clean.get();
  EXPECT_EQ(c.exit_code, 0) << c.out;
  // The attaches that the toss wrote are still waiting for the mailer: nothing was deleted.
  EXPECT_TRUE(file_exists(net.path("areas/util/one.zip")));
  bool attach_to_beta = false;
  for (const Msg& m : read_messages(net))
    attach_to_beta = attach_to_beta || contains(m.subject, "one.zip");
  EXPECT_TRUE(attach_to_beta);
}

TEST(TwoRuns, ScanAfterTheTossKeepsBothTheirChanges) {
  GatedNetwork net;
  {
    ASSERT_EQ(edit_lists(net.dos,
                         [](core::Context& ctx) {
                           for (core::UserRecord& u : ctx.users)
                             if (u.user_addresses[0].node == 40)
                               u.user_flags |= core::kUserMayUnlink;
                         }),
              0);
  }
  const long first = net.start_held_toss("one");
  // Caesar leaves PASS by the robot while the toss runs.
  scan_test::write_request(net.work, 500, "Caesar Gamma", "2:2400/40", "Tambrelux", "2:2400/10",
                           "CPW", {"-PASS"});
  std::future<RunResult> scan = net.start({"scan"});
  ASSERT_TRUE(net.second_waits_for(first));
  net.open_gate();
  EXPECT_EQ(net.held.get().exit_code, 0);
  RunResult s = scan.get();
  EXPECT_EQ(s.exit_code, 0) << s.out;

  core::Context ctx;
  ctx.work_path = net.dos;
  ASSERT_EQ(core::userareas_read(ctx), 0);
  const core::UserRecord* caesar = nullptr;
  const core::UserRecord* anton = nullptr;
  for (const core::UserRecord& u : ctx.users) {
    if (u.user_addresses[0].node == 40) caesar = &u;
    if (u.user_addresses[0].node == 20) anton = &u;
  }
  ASSERT_TRUE(caesar && anton);
  std::vector<std::string> links;
  for (const core::UserAreaEntry& e : caesar->links)
    links.push_back(core::field_text(e.area_name).data());
  std::string replies;
  for (const Msg& m : read_messages(net)) replies += m.subject + "\n" + m.text + "\n";
  EXPECT_EQ(links, (std::vector<std::string>{"UTIL"})) << replies;
  // The toss's statistics of the sender are there too.
  EXPECT_EQ(anton->files_out, 1u);
}

TEST(TwoRuns, AKilledHolderLeavesNoStaleLock) {
  GatedNetwork net;
  set_lock_wait(net, 2);
  const long first = net.start_held_toss("one");
  kill(static_cast<pid_t>(first), SIGKILL);
  EXPECT_EQ(net.held.get().exit_code, -1);  // ended by a signal
  net.open_gate();                          // the packer left behind ends
  EXPECT_TRUE(file_exists(net.path("tambrl.lck")));
  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(contains(r.out, "belegt")) << r.out;
}

TEST(TwoRuns, AHolderOutsideTambrlIsWaitedForAndAfterASaveTheNewConfigurationCounts) {
  GatedNetwork net;
  // The test itself holds the lock, as the setup program would, and names it.
  int fd = ::open(net.path("tambrl.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_EQ(write(fd, "tbsetup 4711\n", 13), 13);
  net.put(util_tic("two"));
  std::future<RunResult> waiting = net.start({"toss"});
  ASSERT_TRUE(wait_until([&] {
    return contains(read_file(net.path("tambrl.log")), "ist belegt von tbsetup (PID 4711)");
  }));
  // Meanwhile the holder saves a configuration in which the log level is DEBUG.
  edit_config(net.work,
              [](core::SystemConfig& c, core::ConfigExtension&) { c.log_level = core::kLogDebug; });
  ::close(fd);
  net.open_gate();
  RunResult r = waiting.get();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(file_exists(net.path("areas/util/two.zip")));
  // The run worked with the configuration as saved, and wrote it back so.
  EXPECT_EQ(net.config().log_level, core::kLogDebug);
}

// ---------------------------------------------------------------------------------------------
// The setup program holds the lock for its session.

std::string tbsetup_path() {
  std::string bin = TAMBRL_BIN;
  return bin.substr(0, bin.rfind('/')) + "/tbsetup";
}

TEST(TwoRuns, TbsetupHoldsTheLockAndItsOwnTossWorksUnderIt) {
  std::string tmux = forms::testing_tmux::find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  Network net;
  set_lock_wait(net, 1);
  forms::testing_tmux::Tmux t(tmux);
  ASSERT_TRUE(t.start("env TAMBRL=" + net.work.path() + " " + tbsetup_path()));
  ASSERT_TRUE(t.wait_for("Deutsche Version")) << t.screen();
  ASSERT_TRUE(wait_until([&] { return contains(read_file(net.path("tambrl.lck")), "tbsetup "); }));
  const std::string holder = read_file(net.path("tambrl.lck"));
  const std::string pid = holder.substr(8, holder.find('\n') - 8);

  // A toss started from outside waits for the setup program and gives up.
  net.put(util_tic("one"));
  RunResult outside = net.toss();
  EXPECT_EQ(outside.exit_code, 2) << outside.out;
  EXPECT_TRUE(
      contains(outside.out, "ist belegt von tbsetup (PID " + pid + "), warte bis zu 1 Sekunden..."))
      << outside.out;
  EXPECT_TRUE(file_exists(net.path("inbound/one.tic")));

  // Utilities, Tossen (F5): the toss the setup program starts runs under its lock.
  t.keys({"Space"});
  ASSERT_TRUE(t.wait_for("ALT-X Setup verlassen")) << t.screen();
  t.keys({"t"});
  ASSERT_TRUE(t.wait_for("Tossen")) << t.screen();
  t.keys({"F5"});
  ASSERT_TRUE(wait_until([&] { return file_exists(net.path("areas/util/one.zip")); }))
      << t.screen();
  ASSERT_TRUE(t.wait_for("ALT-X Setup verlassen")) << t.screen();
  EXPECT_FALSE(file_exists(net.path("inbound/one.tic")));
  const std::string log = read_file(net.path("tambrl.log"));
  EXPECT_EQ(log.rfind("warte bis zu"), log.find("warte bis zu"))
      << log;  // only the outside run waited
  // Still the setup program's lock.
  EXPECT_EQ(read_file(net.path("tambrl.lck")), holder);
  EXPECT_EQ(net.toss().exit_code, 2);

  t.keys({"Escape"});
  usleep(200000);
  t.keys({"M-x"});
  ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
  RunResult after = net.toss();
  EXPECT_EQ(after.exit_code, 0) << after.out;
  EXPECT_FALSE(contains(after.out, "belegt")) << after.out;
}

TEST(TwoRuns, TbsetupWaitsForARunBeforeItTakesTheScreen) {
  std::string tmux = forms::testing_tmux::find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  GatedNetwork net;
  set_lock_wait(net, 1);
  const long first = net.start_held_toss("one");
  forms::testing_tmux::Tmux t(tmux);
  ASSERT_TRUE(t.start("env TAMBRL=" + net.work.path() + " " + tbsetup_path()));
  ASSERT_TRUE(t.wait_for("EXIT=2")) << t.screen();
  EXPECT_TRUE(contains(t.screen(), "ist belegt von tambrl (PID " + std::to_string(first) + ")"))
      << t.screen();
  EXPECT_TRUE(contains(t.screen(), "ist belegt (tbsetup oder ein ander")) << t.screen();
}

}  // namespace
