// A toss killed at many moments, and a toss whose writes fail one after the other, each followed by
// a normal run: every file that arrived is afterwards placed in its area, listed once, recorded
// once and sent to every receiving system (or still in the inbound with its TIC), nothing is left
// half-written, no temporary name or reservation stays, and a run that could not do its work says
// so in its exit code. The same for a file repacked before the kill, for the forwards of a hatch
// that could not be written, and a packer of a killed run ends with it. The real program runs
// with a preloaded library that kills it or fails a call at a chosen count of its disk-changing
// calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_util.h"
#include "core/lists.h"
#include "toss_network.h"

namespace toss_e2e {
namespace {

// What a toss left: the files in the areas and the passthru directory with their contents, the
// list entries, the duplicate records, what went to whom, the inbound, and leftovers that must not
// be there after a complete run.
struct Outcome {
  std::map<std::string, std::string> placed;  // "dir/name" -> content
  std::multiset<std::string> listed;          // "dir/NAME"
  std::multiset<std::string> recorded;        // duplicate records
  std::set<std::string> sent;                 // "to|file:name" and "to|tic:name"
  std::vector<std::string> inbound;
  std::vector<std::string> leftovers;
  std::vector<std::string> half_written;
};

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void note_tic_files(const std::string& text, const std::string& to, Outcome& o) {
  for (const std::string& line : lines_of(text)) {
    if (line.rfind("File ", 0) == 0) o.sent.insert(to + "|tic:" + line.substr(5));
  }
}

Outcome observe(const Network& net) {
  Outcome o;
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(net.work.path())) {
    const std::string name = e.path().filename();
    const std::string rel = e.path().lexically_relative(net.work.path());
    if (ends_with(name, core::kPartSuffix.data()) || name.rfind(".files.bbs.", 0) == 0 ||
        ends_with(name, ".000") || name == "toss.jnl") {
      o.leftovers.push_back(rel);
    }
    if (rel.rfind("netmail/", 0) == 0 && ends_with(name, ".tmp")) o.leftovers.push_back(rel);
    if (rel.rfind("netmail/", 0) == 0 && ends_with(name, ".msg")) {
      const std::string raw = read_file(e.path());
      if (raw.size() < 191 || raw.back() != '\0') o.half_written.push_back(rel);
    }
    if (rel.rfind("outbound/", 0) == 0 && ends_with(name, ".tic")) {
      const std::string raw = read_file(e.path());
      if (!contains(raw, "\r\nPw ") || !ends_with(raw, "\r\n")) o.half_written.push_back(rel);
    }
    if (!e.is_regular_file() || (rel.rfind("areas/", 0) != 0 && rel.rfind("passthru/", 0) != 0))
      continue;
    if (name == "files.bbs") {
      const std::string dir = rel.substr(0, rel.rfind('/'));
      for (const std::string& line : lines_of(read_file(e.path()))) {
        if (!line.empty() && line[0] != ' ')
          o.listed.insert(dir + "/" + line.substr(0, line.find(' ')));
      }
    } else {
      o.placed[rel] = read_file(e.path());
    }
  }
  for (const std::string& d : dupes(net)) o.recorded.insert(d);
  o.inbound = net.names_in("inbound");
  for (const Msg& m : read_messages(net)) {
    std::size_t pos = 0;
    while (pos < m.subject.size()) {
      std::size_t end = m.subject.find(' ', pos);
      if (end == std::string::npos) end = m.subject.size();
      const std::string path = m.subject.substr(pos, end - pos);
      pos = end + 1;
      const std::string name = base_name(path);
      if (ends_with(name, ".tic")) {
        if (file_exists(path)) note_tic_files(read_file(path), m.to, o);
      } else if (name.size() == 12 && name[8] == '.' && name[9] == 'z') {
        RunResult unzip = run({"/usr/bin/unzip", "-p", path});
        note_tic_files(unzip.out, m.to, o);
      } else {
        o.sent.insert(m.to + "|file:" + name);
      }
    }
  }
  return o;
}

std::string show(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += n + " ";
  return s;
}

// The outcome of a complete toss compared with the one of an uninterrupted run. same_content:
// the placed files are compared byte for byte (not for archives that a repack made anew).
void expect_complete(const Outcome& got, const Outcome& want, const std::string& trial,
                     bool same_content = true) {
  EXPECT_EQ(got.inbound, std::vector<std::string>{}) << trial;
  EXPECT_EQ(got.leftovers, std::vector<std::string>{}) << trial;
  EXPECT_EQ(got.half_written, std::vector<std::string>{}) << trial;
  EXPECT_EQ(got.placed.size(), want.placed.size()) << trial;
  for (const auto& [path, content] : want.placed) {
    auto it = got.placed.find(path);
    EXPECT_TRUE(it != got.placed.end() && (!same_content || it->second == content))
        << trial << ": " << path;
  }
  EXPECT_EQ(got.listed, want.listed) << trial;
  EXPECT_EQ(got.recorded, want.recorded) << trial;
  for (const std::string& s : want.sent)
    EXPECT_TRUE(got.sent.contains(s)) << trial << ": not sent " << s;
}

// Besides the network's areas, TICs that create areas: new areas are linked to their creator only.
// The log at its normal level: each log line is a write the fault tests would meet one by one.
struct CrashNet : Network {
  explicit CrashNet(int tics)
      : Network([](core::SystemConfig& c) { c.log_level = core::kLogNormal; }) {
    for (int i = 0; i < tics; ++i) {
      Tic t;
      static const char* const kAreas[] = {"UTIL", "PASS", "NEW", "REPL", "UTIL",
                                           "PASS", "UTIL", "NEW", "UTIL", "PASS"};
      t.area = kAreas[i % 10];
      if (t.area == "NEW") t.area += std::to_string(i / 40);
      t.tic_name = "t" + std::to_string(100000 + i) + ".tic";
      t.file = "f" + std::to_string(100000 + i) + ".bin";
      t.content =
          std::string(200 + i % 7 * 300, static_cast<char>('a' + i % 26)) + std::to_string(i);
      put(t);
    }
  }
  RunResult toss_with(const std::map<std::string, std::string>& fault) const {
    std::map<std::string, std::string> env = fault;
    env["TAMBRL"] = work.path();
    env["LD_PRELOAD"] = FAULT_INJECT_LIB;
    env["FAULT_COUNT_FILE"] = work / "fault.count";
    RunResult r = run({TAMBRL_BIN, "toss"}, env);
    return r;
  }
  // The counted calls of the last run with the injector, and whether it met its fault.
  std::pair<long, bool> count() const {
    std::string s = file_exists(work / "fault.count") ? read_file(work / "fault.count") : "";
    std::filesystem::remove(work / "fault.count");
    return {s.empty() ? -1 : std::stol(s), contains(s, "hit")};
  }
};

// The tests make hundreds of runs, each of which syncs the record files at its end: in a memory
// file system those syncs do not wait for the disk.
class InMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};
using CrashTest = InMemory;
using FaultInjectionTest = InMemory;

Outcome reference(int tics, long* calls) {
  CrashNet net(tics);
  RunResult r = net.toss_with({});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  *calls = net.count().first;
  Outcome o = observe(net);
  EXPECT_EQ(o.inbound, std::vector<std::string>{});
  return o;
}

TEST_F(CrashTest, KilledTossAndRerunKeepEveryFile) {
  const int kTics = 200;
  long calls = 0;
  const Outcome want = reference(kTics, &calls);
  ASSERT_GT(calls, 1000);
  // Every receiving system got something of each area kind: the check below has teeth.
  for (const char* s : {"Berta Beta|file:f100000.bin", "Berta Beta|tic:f100000.bin",
                        "Caesar Gamma|tic:f100000.bin", "Caesar Gamma|file:f100001.bin",
                        "Dora Delta|file:f100001.bin", "Berta Beta|tic:f100003.bin"}) {
    EXPECT_TRUE(want.sent.contains(s)) << s;
  }
  EXPECT_EQ(want.placed.count("areas/new0/f100002.bin"), 1u);
  EXPECT_EQ(want.placed.count("passthru/f100001.bin"), 1u);

  // The kill points: spread over the whole run, close together at its start (the first areas
  // made, the first bundle) and near its end (packing and announcing the bundles).
  std::vector<long> points;
  for (long n : {1L, 5L, 17L, 40L, 77L, 130L}) points.push_back(n);
  for (int i = 1; i <= 16; ++i) points.push_back(calls * i / 17 + i * 7);
  for (long back : {60L, 25L, 9L, 3L}) points.push_back(calls - back);
  for (long at : points) {
    CrashNet net(kTics);
    RunResult killed = net.toss_with({{"FAULT_KILL_AT", std::to_string(at)}});
    const std::string trial =
        "killed at call " + std::to_string(at) + " of " + std::to_string(calls);
    EXPECT_EQ(net.count().first, -1) << trial << ": the run was not killed";
    EXPECT_EQ(observe(net).half_written, std::vector<std::string>{}) << trial;
    RunResult rerun = net.toss();
    EXPECT_EQ(rerun.exit_code, 0) << trial << "\n" << rerun.out;
    const Outcome got = observe(net);
    expect_complete(got, want, trial);
    // The areas made from TICs exist once each, under their own names.
    for (const std::string& dir : net.names_in("areas"))
      EXPECT_EQ(dir.find('.'), std::string::npos) << trial;
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "inbound: " << show(got.inbound) << "\nrerun: " << rerun.out;
      break;
    }
  }
}

// A TIC whose file the group's repack program turns from tar into zip, killed at every counted
// call of its toss: the repacked file in the inbound has another name than the one its TIC gives,
// and the rerun still places, lists, records and sends it (never refuses the TIC as missing).
struct RepackNet : CrashNet {
  RepackNet() : CrashNet(0) {
    make_dirs(path("src"));
    write_file(path("src/readme.txt"), "packed content\n");
    EXPECT_EQ(run({"/bin/tar", "cf", path("inbound/pack1.tar"), "-C", path("src"), "readme.txt"})
                  .exit_code,
              0);
    Tic t;
    t.tic_name = "pack1.tic";
    t.area = "PACKED";
    t.file = "pack1.tar";
    t.content = read_file(path("inbound/pack1.tar"));
    put(t);
    std::filesystem::remove_all(path("src"));
  }
};

TEST_F(CrashTest, AKillAroundTheRepackLosesNoFile) {
  long calls = 0;
  Outcome want;
  {
    RepackNet net;
    RunResult r = net.toss_with({});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    calls = net.count().first;
    want = observe(net);
  }
  ASSERT_EQ(want.placed.count("areas/packed/pack1.zip"), 1u);
  ASSERT_TRUE(want.sent.contains("Berta Beta|file:pack1.zip"));
  ASSERT_TRUE(want.sent.contains("Berta Beta|tic:pack1.zip"));
  // Every call around the repack and the placement (they come early in a toss of one TIC), a
  // few before and after them.
  int repacked_and_killed = 0;
  for (long at = 1; at < calls; at += at >= 10 && at < 25 ? 1 : 7) {
    RepackNet net;
    net.toss_with({{"FAULT_KILL_AT", std::to_string(at)}});
    const std::string trial =
        "killed at call " + std::to_string(at) + " of " + std::to_string(calls);
    EXPECT_EQ(net.count().first, -1) << trial << ": the run was not killed";
    if (net.names_in("inbound") == std::vector<std::string>{"pack1.tic", "pack1.zip"})
      ++repacked_and_killed;
    RunResult rerun = net.toss();
    EXPECT_EQ(rerun.exit_code, 0) << trial << "\n" << rerun.out;
    const Outcome got = observe(net);
    expect_complete(got, want, trial, false);
    EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{}) << trial;
    const RunResult listing = run({"/usr/bin/unzip", "-l", net.path("areas/packed/pack1.zip")});
    EXPECT_TRUE(contains(listing.out, "readme.txt")) << trial;
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "inbound: " << show(got.inbound) << "\nrerun: " << rerun.out;
      break;
    }
  }
  // Some kills came between the repack and the placement: the case the test is about.
  EXPECT_GT(repacked_and_killed, 0);
}

TEST_F(CrashTest, ARepackedFileThatCouldNotBePlacedIsPlacedByTheNextRun) {
  // The area's directory is read-only: the file is repacked in the inbound but cannot be placed.
  RepackNet net;
  RunResult r = net.toss_with({{"FAULT_PATH", "/areas/packed"},
                               {"FAULT_FAIL_AT", "1"},
                               {"FAULT_FAIL_ALL", "1"},
                               {"FAULT_ERRNO", "EROFS"}});
  EXPECT_TRUE(net.count().second);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(net.names_in("inbound"), (std::vector<std::string>{"pack1.tic", "pack1.zip"}));
  r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{});
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
  EXPECT_EQ(net.names_in("areas/packed"), (std::vector<std::string>{"files.bbs", "pack1.zip"}));
  EXPECT_TRUE(observe(net).sent.contains("Berta Beta|file:pack1.zip"));
}

// Fails the Nth write, rename or open for writing of one toss, for N = 1, 2, 3 ... until the run
// meets no fault. A run that met its fault and left work undone ends with exit code 2 (3 when the
// fault kept it from opening its log); a run with exit code 0 did all its work; a following normal
// run completes everything.
void fail_each_call(const std::string& error, const std::string& kinds, bool disk_stays_full) {
  const int kTics = 4;  // one each of UTIL, PASS, a new area and REPL
  long calls = 0;
  const Outcome want = reference(kTics, &calls);
  ASSERT_GT(calls, 20);
  int failed_runs = 0;
  for (long n = 1;; ++n) {
    ASSERT_LT(n, calls + 10) << "the injector never stopped meeting faults";
    CrashNet net(kTics);
    std::map<std::string, std::string> fault = {
        {"FAULT_FAIL_AT", std::to_string(n)}, {"FAULT_ERRNO", error}, {"FAULT_KINDS", kinds}};
    if (disk_stays_full) fault["FAULT_FAIL_ALL"] = "1";
    RunResult r = net.toss_with(fault);
    const auto [counted, hit] = net.count();
    const std::string trial =
        error + " at " + kinds + " call " + std::to_string(n) + " of " + std::to_string(counted);
    if (!hit) {
      EXPECT_EQ(r.exit_code, 0) << trial;
      break;
    }
    // 3: the log could not be opened, and the run did not start.
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 2 || r.exit_code == 3) << trial << "\n" << r.out;
    const Outcome after = observe(net);
    EXPECT_EQ(after.half_written, std::vector<std::string>{}) << trial;
    if (r.exit_code == 0) {
      // Exit code 0 promises that everything was done.
      expect_complete(after, want, trial + " (exit code 0)");
    } else {
      ++failed_runs;
    }
    RunResult rerun = net.toss();
    EXPECT_EQ(rerun.exit_code, 0) << trial << "\n" << rerun.out;
    expect_complete(observe(net), want, trial + ", then a normal run");
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "faulty run:\n" << r.out << r.err << "\nrerun:\n" << rerun.out << rerun.err;
      break;
    }
  }
  EXPECT_GT(failed_runs, 10);
}

// A full disk fails one write; a disk that turns read-only fails every creation and rename from
// then on.
TEST_F(FaultInjectionTest, EachFailedWriteIsReportedAndMadeUpByTheNextRun) {
  fail_each_call("ENOSPC", "write", false);
}

TEST_F(FaultInjectionTest, ADiskThatTurnsReadOnlyLosesNothing) {
  fail_each_call("EROFS", "open,rename", true);
}

// The file attaches each system got, by file name: "to|name" -> count.
std::map<std::string, int> attaches(const Network& net) {
  std::map<std::string, int> out;
  for (const Msg& m : read_messages(net)) {
    if (!ends_with(m.subject, ".tic")) ++out[m.to + "|" + base_name(m.subject)];
  }
  return out;
}

TEST(FailedForward, IsKeptAndMadeByALaterRunOnceTheCauseIsGone) {
  CrashNet net(2);  // util: f100000.bin, passthru: f100001.bin
  // A missing netmail directory stops the run before it touches anything.
  std::filesystem::rename(net.path("netmail"), net.path("netmail.away"));
  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(net.names_in("inbound").size(), 4u);
  std::filesystem::rename(net.path("netmail.away"), net.path("netmail"));

  // A read-only netmail directory: the files are placed, but no system can be told of them.
  const std::map<std::string, std::string> read_only = {{"FAULT_PATH", "/netmail"},
                                                        {"FAULT_FAIL_AT", "1"},
                                                        {"FAULT_FAIL_ALL", "1"},
                                                        {"FAULT_ERRNO", "EROFS"}};
  r = net.toss_with(read_only);
  EXPECT_TRUE(net.count().second);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_TRUE(file_exists(net.path("areas/util/f100000.bin")));
  EXPECT_TRUE(file_exists(net.path("passthru/f100001.bin")));
  // The TICs wait in the inbound, the journal knows their files are placed; no outgoing TIC
  // without its message stays behind.
  EXPECT_EQ(net.names_in("inbound"), (std::vector<std::string>{"t100000.tic", "t100001.tic"}))
      << r.out;
  EXPECT_TRUE(file_exists(net.path("toss.jnl")));
  for (const std::string& n : net.names_in("outbound")) EXPECT_FALSE(ends_with(n, ".tic")) << n;
  EXPECT_EQ(net.names_in("netmail"), std::vector<std::string>{});

  // Still read-only: nothing changes, nothing is refused as missing.
  r = net.toss_with(read_only);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(net.names_in("inbound"), (std::vector<std::string>{"t100000.tic", "t100001.tic"}));
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});

  r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{});
  EXPECT_FALSE(file_exists(net.path("toss.jnl")));
  std::map<std::string, int> sent = attaches(net);
  // The attaches of the files (the bundle's own aside).
  for (auto it = sent.begin(); it != sent.end();)
    it = ends_with(it->first, "c") ? sent.erase(it) : std::next(it);
  EXPECT_EQ(sent, (std::map<std::string, int>{{"Berta Beta|f100000.bin", 1},
                                              {"Berta Beta|f100001.bin", 1},
                                              {"Caesar Gamma|f100000.bin", 1},
                                              {"Caesar Gamma|f100001.bin", 1},
                                              {"Dora Delta|f100001.bin", 1}}));
  // Listed and recorded once each.
  EXPECT_EQ(dupes(net).size(), 2u);
  EXPECT_EQ(lines_of(read_file(net.path("areas/util/files.bbs"))).size(), 1u);
}

// A file in the way of Caesar's bundle directory: his forwards fail, Berta's are made.
std::string block_caesar(const Network& net) {
  core::UserRecord caesar;
  caesar.user_addresses[0] = addr(2, 2400, 40);
  core::normalise_user(caesar);
  const std::string blocker = net.path(
      "outbound/" + text::sformat("%08lx", static_cast<unsigned long>(caesar.address_key)));
  write_file(blocker, "in the way");
  return blocker;
}

TEST(FailedForward, ALinkServedBeforeAFailureIsNotServedAgain) {
  // The second system's forward fails (its bundle directory cannot be made: a file has its
  // name); the first got its file and is not sent it again when the cause is gone.
  Network net;
  Network::Tic t;
  t.tic_name = "util1.tic";
  t.area = "UTIL";
  t.file = "util1.zip";
  t.content = std::string(3000, 'u');
  net.put(t);
  const std::string blocker = block_caesar(net);

  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{"util1.tic"});
  EXPECT_EQ(attaches(net), (std::map<std::string, int>{{"Berta Beta|util1.zip", 1}}));

  std::filesystem::remove(blocker);
  r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{});
  const auto sent = attaches(net);
  EXPECT_EQ(sent.at("Berta Beta|util1.zip"), 1);
  EXPECT_EQ(sent.at("Caesar Gamma|util1.zip"), 1);
}

TEST(FailedForward, ABundleThatCouldNotBeAnnouncedIsAnnouncedByTheNextRun) {
  // The bundle's message is the last message of the run: the run that cannot write it leaves the
  // packed bundle, and the next run announces it once.
  const std::map<std::string, std::string> count_only = {
      {"FAULT_PATH", "/netmail"}, {"FAULT_KINDS", "open"}, {"FAULT_FAIL_AT", "1000000"}};
  long messages = 0;
  {
    CrashNet net(2);
    net.toss_with(count_only);
    messages = net.count().first;
  }
  ASSERT_GT(messages, 1);
  CrashNet net(2);
  std::map<std::string, std::string> last = count_only;
  last["FAULT_FAIL_AT"] = std::to_string(messages);
  RunResult r = net.toss_with(last);
  EXPECT_TRUE(net.count().second);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  std::vector<std::string> bundles;
  for (const std::string& n : net.names_in("outbound")) {
    if (ends_with(n, ".z0c")) bundles.push_back(n);
  }
  ASSERT_EQ(bundles.size(), 1u);
  EXPECT_EQ(attaches(net).count("Caesar Gamma|" + bundles[0]), 0u);

  r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(attaches(net).count("Caesar Gamma|" + bundles[0]), 1u);
  EXPECT_FALSE(file_exists(net.path("toss.jnl")));
  // A further run has nothing more to announce.
  r = net.toss();
  EXPECT_EQ(attaches(net).count("Caesar Gamma|" + bundles[0]), 1u);
}

// A run of tambrl with arguments, the fault injector preloaded (fault empty: counting only).
RunResult run_with(const Network& net, std::vector<std::string> args,
                   const std::map<std::string, std::string>& fault = {}) {
  std::map<std::string, std::string> env = fault;
  env["TAMBRL"] = net.work.path();
  env["LD_PRELOAD"] = FAULT_INJECT_LIB;
  args.insert(args.begin(), TAMBRL_BIN);
  return run(args, env);
}


TEST(FailedForward, AHatchKeepsWhatItCouldNotSendForTheNextToss) {
  Network net;
  make_dirs(net.path("up"));
  write_file(net.path("up/hatch1.zip"), std::string(2000, 'h'));
  const std::string blocker = block_caesar(net);
  // The description goes through the journal: its backslashes come back as they were.
  RunResult r =
      run_with(net, {"hatch", "UTIL", net.path("up/hatch1.zip"), "/d:Neu in C:\\new\\tools"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_TRUE(file_exists(net.path("areas/util/hatch1.zip")));
  const std::map<std::string, int> first = {{"Anton Alpha|hatch1.zip", 1},
                                            {"Berta Beta|hatch1.zip", 1}};
  EXPECT_EQ(attaches(net), first);
  EXPECT_TRUE(file_exists(net.path("toss.jnl")));

  // The cause is still there: a toss with an empty inbound tries again and says it failed.
  r = net.toss();
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(attaches(net), first);

  std::filesystem::remove(blocker);
  r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Weiterleitung wird nachgeholt")) << r.out;
  const auto sent = attaches(net);
  EXPECT_EQ(sent.at("Anton Alpha|hatch1.zip"), 1);
  EXPECT_EQ(sent.at("Berta Beta|hatch1.zip"), 1);
  EXPECT_EQ(sent.at("Caesar Gamma|hatch1.zip"), 1);
  EXPECT_FALSE(file_exists(net.path("toss.jnl")));
  // The TIC in Caesar's bundle carries the hatch's description.
  std::string bundled;
  for (const std::string& n : net.names_in("outbound")) {
    if (ends_with(n, ".z0c"))
      bundled += run({"/usr/bin/unzip", "-p", net.path("outbound/" + n)}).out;
  }
  EXPECT_TRUE(contains(bundled, "File hatch1.zip\r\n")) << bundled;
  EXPECT_TRUE(contains(bundled, "Desc Neu in C:\\new\\tools\r\n")) << bundled;
  // Nothing is sent a second time.
  r = net.toss();
  EXPECT_EQ(attaches(net), sent);
  EXPECT_EQ(dupes(net).size(), 1u);
}

TEST(FailedForward, ANewfilehatchIntoAReadOnlyNetmailDirectoryIsMadeByTheNextOne) {
  Network net;
  {
    core::Context ctx;
    ctx.work_path = net.dos;
    auto m = core::find_area(ctx, "UTIL");
    ASSERT_TRUE(m);
    m->area.area_flags |= core::kAreaNewfilehatch;
    m->area.last_hatch = 780000000;
    core::update_area(ctx, m->area);
    ASSERT_EQ(core::save_all(ctx), 0);
  }
  write_file(net.path("areas/util/new1.zip"), "new file one");
  write_file(net.path("areas/util/new2.zip"), "new file two");
  const std::map<std::string, std::string> read_only = {{"FAULT_PATH", "/netmail"},
                                                        {"FAULT_FAIL_AT", "1"},
                                                        {"FAULT_FAIL_ALL", "1"},
                                                        {"FAULT_ERRNO", "EROFS"}};
  RunResult r = run_with(net, {"newfilehatch", "UTIL"}, read_only);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(attaches(net), (std::map<std::string, int>{}));
  EXPECT_EQ(dupes(net).size(), 2u);

  // The next newfilehatch sends them once to each link; the files themselves are done.
  r = run_with(net, {"newfilehatch", "UTIL"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::map<std::string, int> sent = attaches(net);
  for (auto it = sent.begin(); it != sent.end();)  // Caesar's TIC bundle aside
    it = ends_with(it->first, ".zip") ? std::next(it) : sent.erase(it);
  EXPECT_EQ(sent, (std::map<std::string, int>{{"Anton Alpha|new1.zip", 1},
                                              {"Anton Alpha|new2.zip", 1},
                                              {"Berta Beta|new1.zip", 1},
                                              {"Berta Beta|new2.zip", 1},
                                              {"Caesar Gamma|new1.zip", 1},
                                              {"Caesar Gamma|new2.zip", 1}}));
  EXPECT_FALSE(file_exists(net.path("toss.jnl")));
  EXPECT_EQ(dupes(net).size(), 2u);
}

// A run killed while its packer works: the packer ends with it instead of working on for a
// bundle that the next run handles.
TEST(KilledRun, ItsPackerEndsWithIt) {
  TempDir scripts;
  const std::string started = scripts / "packer.started";
  const std::string script = scripts / "slow-packer.sh";
  write_file(script, "#!/bin/sh\nexec >/dev/null 2>&1\necho $PPID $$ > " + started + ".part\nmv " +
                         started + ".part " + started + "\nexec sleep 60\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Network net([&](core::SystemConfig& c) {
    core::set_field(c.packers[0].pack_command, script + " $ARCHIVE$ $FILENAMES$");
  });
  Network::Tic t;
  t.tic_name = "util1.tic";
  t.area = "UTIL";
  t.file = "util1.zip";
  t.content = "for caesar's bundle";
  net.put(t);

  std::future<RunResult> toss = std::async(std::launch::async, [&] { return net.toss(); });
  for (int i = 0; i < 1000 && !file_exists(started); ++i) usleep(20000);
  ASSERT_TRUE(file_exists(started));
  long tambrl = 0, packer = 0;
  std::istringstream(read_file(started)) >> tambrl >> packer;
  ASSERT_GT(tambrl, 1);
  ASSERT_GT(packer, 1);
  kill(static_cast<pid_t>(tambrl), SIGKILL);
  EXPECT_EQ(toss.get().exit_code, -1);  // ended by the signal

  // Gone, or a zombie that nobody has reaped yet.
  auto running = [packer] {
    std::ifstream stat("/proc/" + std::to_string(packer) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && state != "Z" && state != "X";
  };
  for (int i = 0; i < 250 && running(); ++i) usleep(20000);
  EXPECT_FALSE(running()) << "the packer of the killed run is still running";
  kill(static_cast<pid_t>(packer), SIGKILL);
}

TEST(LogFile, ALogThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
  // The log's opening line takes the first two writes; the third, the log's next line, fails.
  CrashNet net(2);
  RunResult r = net.toss_with({{"FAULT_FAIL_AT", "3"}, {"FAULT_KINDS", "write"}});
  EXPECT_TRUE(net.count().second);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  std::size_t reports = 0;
  for (std::size_t pos = 0; (pos = r.err.find("tambrl.log", pos)) != std::string::npos; ++pos)
    ++reports;
  EXPECT_EQ(reports, 1u) << r.err;
  // The run went on: both files placed and sent, and the log holds nothing after the failure.
  EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{});
  EXPECT_TRUE(file_exists(net.path("areas/util/f100000.bin")));
  EXPECT_TRUE(file_exists(net.path("passthru/f100001.bin")));
  EXPECT_EQ(attaches(net).count("Dora Delta|f100001.bin"), 1u);
  EXPECT_EQ(lines_of(read_file(net.path("tambrl.log"))).size(), 2u);
}

}  // namespace
}  // namespace toss_e2e
