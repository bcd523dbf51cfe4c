// TOSS with a BinkleyTerm-style outbound: the files and TICs go to the links through flow files
// that the mailer reads, one per link and message mode, instead of file-attach messages.
#include "core/config_ext.h"
#include "toss_network.h"

namespace toss_e2e {
namespace {

// The network with the outbound switched on and Dora Delta active with TICs on hold.
struct FlowNetwork : Network {
  FlowNetwork() {
    edit_config(work, [&](core::SystemConfig&, core::ConfigExtension& ext) {
      core::set_field(ext.bso_outbound, dos + "bso\\");
    });
    make_dirs(work / "bso");
    EXPECT_EQ(edit_lists(dos,
                         [](core::Context& ctx) {
                           for (core::UserRecord& u : ctx.users) {
                             if (core::field_text(u.user_name) == "Dora Delta")
                               u.user_flags |= core::kUserActive | core::kUserTics;
                           }
                         }),
              0);
  }
  std::string flow(const std::string& name) const {
    return file_exists(work / ("bso/" + name)) ? read_file(work / ("bso/" + name)) : "";
  }
};

TEST(FlowFilesRun, ThreeLinksInThreeModesGetTheirLines) {
  FlowNetwork net;
  net.put({.tic_name = "a1.tic", .area = "UTIL", .file = "tool.zip", .content = "tool"});
  net.put({.tic_name = "a2.tic", .area = "PASS", .file = "pass.zip", .content = "pass"});
  RunResult r = net.toss();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  const std::string util = net.path("areas/util/tool.zip");
  const std::string pass = net.path("passthru/pass.zip");
  ASSERT_TRUE(file_exists(util));
  ASSERT_TRUE(file_exists(pass));

  // Berta Beta, crash: each file after its TIC, which the mailer deletes after sending.
  const std::vector<std::string> berta = lines_of(net.flow("0960001e.clo"));
  ASSERT_EQ(berta.size(), 4u) << net.flow("0960001e.clo");
  for (int i : {0, 2}) {
    EXPECT_EQ(berta[i].substr(0, 1 + net.path("outbound/").size()), "^" + net.path("outbound/"))
        << berta[i];
    EXPECT_TRUE(file_exists(berta[i].substr(1))) << berta[i];
    EXPECT_TRUE(contains(read_file(berta[i].substr(1)), "Pw BPW")) << berta[i];
  }
  EXPECT_EQ(berta[1], util);
  EXPECT_EQ(berta[3], pass);

  // Caesar Gamma, normal with a TIC bundle: the files, and the bundle once, to be deleted.
  const std::vector<std::string> caesar = lines_of(net.flow("09600028.flo"));
  ASSERT_EQ(caesar.size(), 3u) << net.flow("09600028.flo");
  EXPECT_EQ(caesar[0], util);
  EXPECT_EQ(caesar[1], pass);
  EXPECT_EQ(caesar[2][0], '^');
  EXPECT_TRUE(file_exists(caesar[2].substr(1))) << caesar[2];
  RunResult listing = run({"/usr/bin/unzip", "-l", caesar[2].substr(1)});
  EXPECT_EQ(listing.exit_code, 0) << listing.out;

  // Dora Delta, hold.
  const std::vector<std::string> dora = lines_of(net.flow("09600032.hlo"));
  ASSERT_EQ(dora.size(), 4u) << net.flow("09600032.hlo");
  EXPECT_EQ(dora[1], util);
  EXPECT_TRUE(contains(read_file(dora[0].substr(1)), "Pw DPW"));

  // No attaches, no busy flags left, nothing kept.
  for (const Msg& m : read_messages(net)) EXPECT_EQ(m.attribute & 0x10, 0) << m.subject;
  for (const std::string& name : net.names_in("bso"))
    EXPECT_EQ(name.find(".bsy"), std::string::npos) << name;
  EXPECT_FALSE(file_exists(net.path("bso.pending")));

  // A second file for Caesar goes into the waiting bundle: no second bundle line.
  net.put({.tic_name = "a3.tic", .area = "UTIL", .file = "more.zip", .content = "more"});
  r = net.toss();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::vector<std::string> caesar2 = lines_of(net.flow("09600028.flo"));
  ASSERT_EQ(caesar2.size(), 4u) << net.flow("09600028.flo");
  EXPECT_EQ(caesar2[3], net.path("areas/util/more.zip"));
}

TEST(FlowFilesRun, ABusyNodeGetsItsLinesFromTheNextRun) {
  FlowNetwork net;
  write_file(net.path("bso/0960001e.bsy"), "4711\n");  // a session with Berta Beta is running
  net.put({.tic_name = "a1.tic", .area = "UTIL", .file = "tool.zip", .content = "tool"});
  RunResult r = net.toss();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(net.flow("0960001e.clo"), "");
  EXPECT_EQ(lines_of(net.flow("09600028.flo")).size(), 2u);  // the others are not held up
  const std::vector<std::string> kept = lines_of(read_file(net.path("bso.pending")));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1], "2:2400/30 c " + net.path("areas/util/tool.zip"));
  EXPECT_TRUE(contains(read_file(net.path("tambrl.log")), "ist belegt"));

  // The session ended; the mailer runs TOSS with an empty inbound.
  std::remove(net.path("bso/0960001e.bsy").c_str());
  r = net.toss();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::vector<std::string> berta = lines_of(net.flow("0960001e.clo"));
  ASSERT_EQ(berta.size(), 2u);
  EXPECT_EQ(berta[0], kept[0].substr(12));
  EXPECT_EQ(berta[1], net.path("areas/util/tool.zip"));
  EXPECT_FALSE(file_exists(net.path("bso.pending")));
  EXPECT_FALSE(file_exists(net.path("bso/0960001e.bsy")));
}

}  // namespace
}  // namespace toss_e2e

namespace toss_e2e {
namespace {

// A TIC whose file has not arrived yet waits in the inbound for the extension's waiting time.
TEST(TicWaitsForItsFile, YoungerWaitsArrivingIsTossedOlderIsBad) {
  Network net;
  edit_config(net.work,
              [](core::SystemConfig&, core::ConfigExtension& ext) { ext.tic_wait_hours = 24; });
  net.put({.tic_name = "young.tic",
           .area = "UTIL",
           .file = "late.zip",
           .content = "late",
           .write_file = false});
  net.put({.tic_name = "old.tic",
           .area = "UTIL",
           .file = "lost.zip",
           .content = "lost",
           .write_file = false});
  set_mtime(net.path("inbound/old.tic"), ::time(nullptr) - 25 * 3600);
  const std::string young = read_file(net.path("inbound/young.tic"));

  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(net.path("inbound/young.tic")), young);  // untouched
  EXPECT_FALSE(file_exists(net.path("inbound/old.tic")));
  const std::string log = read_file(net.path("tambrl.log"));
  EXPECT_TRUE(contains(log, "TIC young.tic    wartet auf late.zip.")) << log;
  EXPECT_TRUE(contains(log, "TIC old.tic     : Datei lost.zip fehlt!")) << log;
  const std::vector<std::string> bad = net.names_in("badfiles");
  EXPECT_EQ(std::count_if(bad.begin(), bad.end(),
                          [](const std::string& n) { return contains(n, "old"); }),
            1)
      << log;
  EXPECT_EQ(std::count_if(bad.begin(), bad.end(),
                          [](const std::string& n) { return contains(n, "young"); }),
            0);

  // The file arrives: the next run tosses it with its TIC.
  write_file(net.path("inbound/late.zip"), "late");
  set_mtime(net.path("inbound/late.zip"), 790000000);
  r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(file_exists(net.path("areas/util/late.zip")));
  EXPECT_FALSE(file_exists(net.path("inbound/young.tic")));
}

}  // namespace
}  // namespace toss_e2e

namespace toss_e2e {
namespace {

// CLEAN /a leaves what flow files still name; once the mailer has sent it (marked "~" or the flow
// file gone), the passthru file and the TICs are cleaned as after attaches.
TEST(FlowFilesRun, CleanKeepsWhatTheMailerHasNotSent) {
  FlowNetwork net;
  net.put({.tic_name = "a1.tic", .area = "PASS", .file = "pass.zip", .content = "pass"});
  ASSERT_EQ(net.toss().exit_code, 0);
  ASSERT_TRUE(file_exists(net.path("passthru/pass.zip")));
  const auto tics = [&] {
    std::vector<std::string> out;
    for (const std::string& n : net.names_in("outbound"))
      if (contains(n, ".tic")) out.push_back(n);
    return out;
  };
  ASSERT_EQ(tics().size(), 2u);  // Berta Beta and Dora Delta; Caesar Gamma's is in his bundle

  RunResult r = run({TAMBRL_BIN, "clean", "/a"}, {{"TAMBRL", net.work.path()}});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(file_exists(net.path("passthru/pass.zip")));
  EXPECT_EQ(tics().size(), 2u);

  // Berta's session is done (binkd marks sent lines); Caesar's and Dora's flow files went away.
  std::string berta;
  for (const std::string& line : lines_of(net.flow("0960001e.clo")))
    berta += "~" + line.substr(line[0] == '^') + "\n";
  write_file(net.path("bso/0960001e.clo"), berta);
  r = run({TAMBRL_BIN, "clean", "/a"}, {{"TAMBRL", net.work.path()}});
  EXPECT_TRUE(file_exists(net.path("passthru/pass.zip")));  // Caesar and Dora still wait for it
  for (const char* name : {"bso/09600028.flo", "bso/09600032.hlo"})
    std::remove(net.path(name).c_str());
  r = run({TAMBRL_BIN, "clean", "/a"}, {{"TAMBRL", net.work.path()}});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(file_exists(net.path("passthru/pass.zip")));
  EXPECT_TRUE(tics().empty());
}

}  // namespace
}  // namespace toss_e2e
