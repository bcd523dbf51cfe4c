// Hostile input from the inbound, run for real: each attack is put into the inbound of a small
// network, TOSS (or HATCH) runs with the real archivers, and the test shows the refusal and that
// nothing outside the places the program works in changed: the work tree is compared before and
// after, and a decoy outside the work directory stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "core/lists.h"
#include "toss_network.h"

using namespace toss_e2e;
namespace fs = std::filesystem;

namespace {

// Every entry under a directory (links not followed): relative path -> kind and content.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::file_status st = it->symlink_status();
    const std::string rel = fs::relative(it->path(), root).string();
    if (fs::is_symlink(st)) {
      out[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(st)) {
      out[rel] = "dir";
    } else if (fs::is_regular_file(st)) {
      out[rel] = fs::file_size(it->path()) > (1u << 20)
                     ? "big:" + std::to_string(fs::file_size(it->path()))
                     : "file:" + read_file(it->path());
    } else {
      out[rel] = "other";
    }
  }
  return out;
}

// The paths that differ between two snapshots.
std::set<std::string> changes(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
  std::set<std::string> out;
  for (const auto& [k, v] : before) {
    auto it = after.find(k);
    if (it == after.end() || it->second != v) out.insert(k);
  }
  for (const auto& [k, v] : after) {
    if (!before.contains(k)) out.insert(k);
  }
  return out;
}

// What a run may change in the work directory when it only refuses: the inbound it takes from,
// the bad files, its log and the stored totals.
bool refusal_may_change(const std::string& path) {
  for (const char* prefix :
       {"inbound/", "badfiles", "tambrl.log", "tambrl.cfg", "dupefile.dat", "tambrl.lck"}) {
    if (path.rfind(prefix, 0) == 0) return true;
  }
  return path == "inbound";
}

// A file outside the work directory that no run may touch.
struct Decoy {
  TempDir dir;
  std::string path = dir / "secret.txt";
  Decoy() { write_file(path, "root:secret:19000:0:99999:7:::\n"); }
  bool intact() const { return read_file(path) == "root:secret:19000:0:99999:7:::\n"; }
};

RunResult toss_bounded(const Network& net) {
  // A run that waits for a FIFO would never end: the timeout turns that into a failure.
  return run({"/usr/bin/timeout", "60", TAMBRL_BIN, "toss"}, {{"TAMBRL", net.work.path()}});
}

Network::Tic tic(const std::string& name, const std::string& area, const std::string& file) {
  Network::Tic t;
  t.tic_name = name;
  t.area = area;
  t.file = file;
  t.content = "content of " + file;
  return t;
}

// One attack that TOSS must refuse: how it is laid out, what the log must say, and what must be
// in the bad files afterwards.
struct Refusal {
  const char* name;
  std::function<void(const Network&, const Decoy&)> arrange;
  std::vector<std::string> logged;     // parts of the log
  std::vector<std::string> bad_files;  // names in badfiles afterwards
};

TEST(HostileInput, EveryAttackIsRefusedAndNothingOutsideChanges) {
  const std::string attacker_cfg(6571, 'A');
  const std::vector<Refusal> cases = {
      {"archiver arguments from a bundle name",
       [&](const Network& net, const Decoy&) {
         // "unzip ... <inbound>/a -d .. tambrl.cfg x.z0c" would unpack a's tambrl.cfg into the
         // work directory.
         make_dirs(net.path("evil"));
         write_file(net.path("evil/tambrl.cfg"), attacker_cfg);
         ASSERT_EQ(
             run({"/usr/bin/zip", "-q", "-j", net.path("inbound/a"), net.path("evil/tambrl.cfg")})
                 .exit_code,
             0);
         fs::rename(net.path("inbound/a.zip"), net.path("inbound/a"));
         write_file(net.path("inbound/a -d .. tambrl.cfg x.z0c"), "not an archive");
       },
       {"nicht auspacken"},
       {}},
      {"symbolic link as the File",
       [](const Network& net, const Decoy& decoy) {
         Network::Tic t = tic("shadow.tic", "UTIL", "shadow.zip");
         t.content = read_file(decoy.path);
         t.write_file = false;
         net.put(t);
         fs::create_symlink(decoy.path, net.path("inbound/shadow.zip"));
       },
       {"TIC shadow.tic  : Datei shadow.zip ist kein normales File!"},
       {"shadow.mis"}},
      {"symbolic link as the TIC",
       [](const Network& net, const Decoy& decoy) {
         fs::create_symlink(decoy.path, net.path("inbound/link.tic"));
       },
       {"kein normales File!"},
       {}},
      {"FIFO as the TIC",
       [](const Network& net, const Decoy&) {
         ASSERT_EQ(mkfifo(net.path("inbound/fifo.tic").c_str(), 0644), 0);
       },
       {"fifo.tic\": kein normales File!"},
       {}},
      {"FIFO as the File",
       [](const Network& net, const Decoy&) {
         Network::Tic t = tic("pipe.tic", "UTIL", "pipe.zip");
         t.write_file = false;
         net.put(t);
         ASSERT_EQ(mkfifo(net.path("inbound/pipe.zip").c_str(), 0644), 0);
       },
       {"TIC pipe.tic    : Datei pipe.zip ist kein normales File!"},
       {"pipe.mis"}},
      {"a TIC naming another system's TIC, and one naming itself",
       [](const Network& net, const Decoy&) {
         // Berta's TIC waits for its file; its Pw line must never travel on.
         write_file(net.path("inbound/berta.tic"),
                    "Area UTIL\r\nFrom 2:2400/30\r\nFile later.zip\r\nPw BPW\r\n");
         Network::Tic t = tic("grab.tic", "UTIL", "berta.tic");
         t.write_file = false;
         net.put(t);
         t = tic("self.tic", "UTIL", "SELF.TIC");
         t.write_file = false;
         net.put(t);
       },
       {"TIC grab.tic    : Ung\x81ltiger Dateiname \"berta.tic\"!",
        "TIC self.tic    : Ung\x81ltiger Dateiname \"SELF.TIC\"!"},
       {"berta.mis", "grab.mis", "self.mis"}},
      {"a blank in the File",
       [](const Network& net, const Decoy&) {
         Network::Tic t = tic("blank.tic", "PASS", "a b.zip");
         net.put(t);
       },
       {"TIC blank.tic   : Ung\x81ltiger Dateiname \"a b.zip\"!"},
       {"blank.mis"}},
      {"a File longer than 12 characters, shown whole",
       [](const Network& net, const Decoy&) {
         Network::Tic t = tic("long.tic", "UTIL", "averyverylongname.zip");
         net.put(t);
       },
       {"TIC long.tic    : Ung\x81ltiger Dateiname \"averyverylongname.zip\"!"},
       {"long.mis"}},
      {"an area tag longer than an area's name",
       [](const Network& net, const Decoy&) {
         // Cut to 49 characters it would be created anew by every TIC.
         Network::Tic t = tic("tag.tic", std::string(60, 'T'), "tag.zip");
         net.put(t);
       },
       {"TIC tag.tic     : Wir haben keine Area \"" + std::string(60, 'T') + "\"!"},
       {"tag.unk", "tag.zip"}},
      {"a file of 4 GiB",
       [](const Network& net, const Decoy&) {
         Network::Tic t = tic("big.tic", "UTIL", "big.zip");
         t.write_file = false;
         t.size_override = "1";
         net.put(t);
         write_file(net.path("inbound/big.zip"), "");
         ASSERT_EQ(truncate(net.path("inbound/big.zip").c_str(), (off_t{1} << 32) + 1),
                   0);  // sparse
       },
       {"TIC big.tic     : Datei big.zip ist zu gro\xe1 (4 GByte oder mehr)!"},
       {"big.siz", "big.zip"}},
  };

  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    Decoy decoy;
    c.arrange(net, decoy);
    const auto before = snapshot(net.work.path());

    RunResult r = toss_bounded(net);
    ASSERT_EQ(r.exit_code, 0) << r.out;

    const std::string log = read_file(net.path("tambrl.log"));
    for (const std::string& part : c.logged)
      EXPECT_TRUE(contains(log, part)) << part << "\n" << log;
    EXPECT_EQ(net.names_in("badfiles"), c.bad_files);
    EXPECT_TRUE(decoy.intact());
    for (const std::string& changed : changes(before, snapshot(net.work.path()))) {
      EXPECT_TRUE(refusal_may_change(changed)) << changed;
    }
    EXPECT_NE(read_file(net.path("tambrl.cfg")).substr(0, 6571), attacker_cfg);
    // Nothing was sent: no TIC, no bundle, no file attach.
    EXPECT_EQ(net.names_in("outbound"), std::vector<std::string>{});
    EXPECT_TRUE(read_messages(net).empty());
    // No area was made.
    core::Context ctx;
    ctx.work_path = net.dos;
    ASSERT_EQ(core::areas_read(ctx), 0);
    EXPECT_EQ(ctx.areas.size(), 5u);
  }
}

TEST(HostileInput, RepackGetsTheFileAsOneArgumentAndNoOtherFile) {
  // "*.tar" in the File would, expanded, hand the repack program the other TICs' files.
  Network net;
  Decoy decoy;
  make_dirs(net.path("src"));
  write_file(net.path("src/readme.txt"), "packed content\n");
  ASSERT_EQ(run({"/bin/tar", "cf", net.path("inbound/*.tar"), "-C", net.path("src"), "readme.txt"})
                .exit_code,
            0);
  Network::Tic t = tic("star.tic", "PACKED", "*.tar");
  t.content = read_file(net.path("inbound/*.tar"));
  t.mtime = get_mtime(net.path("inbound/*.tar"));
  t.write_file = false;
  net.put(t);
  write_file(net.path("inbound/waiting.tar"), "another system's file, its TIC still to come");
  const auto before = snapshot(net.work.path());

  RunResult r = toss_bounded(net);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(net.path("inbound/waiting.tar")),
            "another system's file, its TIC still to come");
  EXPECT_EQ(net.names_in("areas/packed"), (std::vector<std::string>{"*.zip", "files.bbs"}));
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
  EXPECT_TRUE(decoy.intact());
  for (const std::string& changed : changes(before, snapshot(net.work.path()))) {
    EXPECT_TRUE(refusal_may_change(changed) || changed.rfind("areas/packed", 0) == 0 ||
                changed.rfind("outbound", 0) == 0 || changed.rfind("netmail", 0) == 0 ||
                changed.ends_with(".tb") || changed == "dupefile.dat" ||
                changed.rfind("accounts", 0) == 0)
        << changed;
  }
}

TEST(HostileInput, PassthruReplacesDeletesNothingAndTravelsOn) {
  Network net;
  // Files of other passthru areas wait in the shared directory.
  make_dirs(net.path("passthru"));
  write_file(net.path("passthru/other1.zip"), "waiting for the mailer");
  write_file(net.path("passthru/pass9.zip"), "an older file of PASS");
  Network::Tic t = tic("pass.tic", "PASS", "pass1.zip");
  t.extra = "Replaces *.*\r\nReplaces pass9.zip\r\n";
  net.put(t);

  RunResult r = toss_bounded(net);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(net.path("passthru/other1.zip")), "waiting for the mailer");
  EXPECT_EQ(read_file(net.path("passthru/pass9.zip")), "an older file of PASS");
  EXPECT_TRUE(file_exists(net.path("passthru/pass1.zip")));
  int with_replaces = 0;
  for (const std::string& name : net.names_in("outbound")) {
    if (!name.ends_with(".tic")) continue;
    const std::string text = read_file(net.path("outbound/" + name));
    if (contains(text, "File pass1.zip\r\n") &&
        contains(text, "\r\nReplaces *.*\r\nReplaces pass9.zip\r\n"))
      ++with_replaces;
  }
  EXPECT_EQ(with_replaces, 1);  // Berta's (Caesar's went into his bundle, Dora takes no TICs)
}

TEST(HostileInput, ValuesCannotForgeLogLinesOrSteerTheTerminal) {
  Network net;
  // A TIC whose name holds a line feed, with a Log line that carries escape sequences.
  Network::Tic t = tic("x\nFORGED.tic", "UTIL", "esc.zip");
  t.extra = "Log \x1b]0;owned\x07\x1b[2J red\r\n";
  net.put(t);

  RunResult r = toss_bounded(net);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string log = read_file(net.path("tambrl.log"));
  for (const std::string& line : lines_of(log))
    EXPECT_NE(text::to_lower(line).rfind("forged", 0), 0u) << line;
  EXPECT_TRUE(contains(log, "TIC x?forged.tic von 2:2400/20")) << log;
  EXPECT_TRUE(contains(log, "TIC : x?forged.tic\r\n")) << log;
  EXPECT_TRUE(contains(log, "         ?]0;owned??[2J red\r\n")) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  // The file itself was taken: only what is shown changed.
  EXPECT_TRUE(file_exists(net.path("areas/util/esc.zip")));
}

TEST(HostileInput, HatchRefusesLinksAndFilesOf4GiB) {
  Network net;
  Decoy decoy;
  make_dirs(net.path("up"));
  fs::create_symlink(decoy.path, net.path("up/shadow.zip"));
  write_file(net.path("up/big.zip"), "");
  ASSERT_EQ(truncate(net.path("up/big.zip").c_str(), off_t{1} << 32), 0);  // sparse, exactly 4 GiB
  const auto before = snapshot(net.work.path());

  struct Case {
    const char* file;
    const char* logged;
  } cases[] = {
      {"shadow.zip", "kein normales File!"},
      {"big.zip", "Datei big.zip ist zu gro\xe1 (4 GByte oder mehr)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = run({TAMBRL_BIN, "hatch", "UTIL", net.path(std::string("up/") + c.file)},
                      {{"TAMBRL", net.work.path()}});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_TRUE(contains(read_file(net.path("tambrl.log")), c.logged))
        << read_file(net.path("tambrl.log"));
  }
  EXPECT_TRUE(decoy.intact());
  EXPECT_EQ(net.names_in("areas/util"), std::vector<std::string>{});
  for (const std::string& changed : changes(before, snapshot(net.work.path()))) {
    EXPECT_TRUE(changed == "tambrl.log" || changed == "tambrl.lck") << changed;
  }
}

}  // namespace
