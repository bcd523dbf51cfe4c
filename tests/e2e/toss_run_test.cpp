// TOSS run for real on a small network: every reason code, the accepted paths (normal, passthru,
// created, repacked, replacing, from a bundle), what lands on disk, the outgoing TICs and file
// attaches, account lines, duplicate records, totals and statistics.
#include <gtest/gtest.h>

#include "core/lists.h"
#include "tambrl/toss/dupe_db.h"
#include "toss_network.h"

using namespace toss_e2e;

namespace {

std::string content(char c, std::size_t n) { return std::string(n, c); }

std::string find_tic(const Network& net, const std::string& dir, const std::string& file, const std::string& to) {
  for (const std::string& name : net.names_in(dir)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".tic") continue;
    std::string text = read_file(net.work / (dir + "/" + name));
    if (contains(text, "File " + file + "\r\n") && contains(text, "To " + to + "\r\n")) return name;
  }
  return "";
}

TEST(TossRun, ReasonCodesAndAcceptedPaths) {
  Network net;
  // Files already in the areas.
  for (const char* f : {"old1.zip", "old2.zip", "keep.zip", "other.txt", "descript.ion"}) {
    write_file(net.path(std::string("areas/repl/") + f), "old");
  }
  write_file(net.path("areas/repl/files.bbs"), "OLD1.ZIP     Alt 1\r\nKEEP.ZIP     Behalten\r\n");
  write_file(net.path("evil.zip"), "must stay");

  using T = Network::Tic;
  auto tic = [](std::string name, std::string area, std::string file) {
    T t;
    t.tic_name = name;
    t.area = area;
    t.file = file;
    t.content = content(file[0], 4096);
    return t;
  };
  std::vector<T> tics;
  {
    T t = tic("nou.tic", "UTIL", "nou.zip"); t.from = "2:9999/1"; tics.push_back(t);
    t = tic("n4u.tic", "UTIL", "n4u.zip"); t.extra = "To Someone, 2:2400/99\r\n"; tics.push_back(t);
    t = tic("pwd.tic", "UTIL", "pwd.zip"); t.password = "WRONG"; tics.push_back(t);
    t = tic("unk.tic", "UTIL*", "unk.zip"); tics.push_back(t);
    t = tic("slash.tic", "A/B", "slash.zip"); tics.push_back(t);
    t = tic("noc.tic", "NEWONE", "noc.zip"); t.from = "2:2400/30"; t.password = "bpw"; tics.push_back(t);
    t = tic("mis.tic", "UTIL", "mis.zip"); t.write_file = false; tics.push_back(t);
    t = tic("badname.tic", "UTIL", "..\\evil.zip"); t.write_file = false; tics.push_back(t);
    t = tic("siz.tic", "UTIL", "siz.zip"); t.size_override = "17"; tics.push_back(t);
    t = tic("dat.tic", "UTIL", "dat.zip"); tics.push_back(t);
    t = tic("crc.tic", "UTIL", "crc.zip"); t.crc_override = "DEADBEEF"; tics.push_back(t);
    t = tic("noa.tic", "UTIL", "noa.zip"); t.from = "2:2400/30"; t.password = "BPW"; tics.push_back(t);
    t = tic("err.tic", "BROKEN", "err.zip"); tics.push_back(t);
    // Accepted.
    t = tic("util1.tic", "UTIL", "util1.zip"); t.password = "secret"; tics.push_back(t);
    t = tic("pass1.tic", "PASS", "pass1.zip"); tics.push_back(t);
    t = tic("new1.tic", "NEW.AREA.TAG", "new1.zip"); t.extra = "Areadesc Brand new area\r\n"; tics.push_back(t);
    t = tic("repl1.tic", "REPL", "repl1.zip"); t.extra = "Replaces old*.zip\r\n"; tics.push_back(t);
    t = tic("repl2.tic", "REPL", "repl2.zip");
    t.extra = "Replaces keep.zip\r\nReplaces files.bbs\r\nReplaces descript.ion\r\n";
    tics.push_back(t);
  }
  for (const T& t : tics) net.put(t);
  set_mtime(net.path("inbound/dat.zip"), 790000000 + 10);  // another ten-second span

  // A tar archive for the group that keeps zip archives.
  make_dirs(net.path("src"));
  write_file(net.path("src/readme.txt"), "packed content\n");
  ASSERT_EQ(run({"/bin/tar", "cf", net.path("inbound/pack1.tar"), "-C", net.path("src"), "readme.txt"}).exit_code, 0);
  T pack = tic("pack1.tic", "PACKED", "pack1.tar");
  pack.content = read_file(net.path("inbound/pack1.tar"));
  pack.mtime = get_mtime(net.path("inbound/pack1.tar"));
  net.put(pack);

  // A TIC that arrives inside a zip bundle, its file beside it.
  T bund = tic("bund.tic", "UTIL", "bund.zip");
  make_dirs(net.path("pack"));
  net.put(bund, "pack");
  std::rename(net.path("pack/bund.zip").c_str(), net.path("inbound/bund.zip").c_str());
  ASSERT_EQ(run({"/usr/bin/zip", "-q", "-j", net.path("inbound/0000abcd.z0c"), net.path("pack/bund.tic")}).exit_code, 0);

  RunResult r = net.toss();
  // The file of BROKEN could not be placed (its directory is missing): the run says so.
  ASSERT_EQ(r.exit_code, 2) << r.out;

  // Refused TICs and files, each under its reason code; a File value that is no plain name
  // touched no file. A file that could not be placed waits in the inbound with its TIC.
  EXPECT_EQ(net.names_in("badfiles"),
            (std::vector<std::string>{"badname.mis", "crc.crc", "crc.zip", "dat.dat",   "dat.zip",
                                      "mis.mis",     "n4u.n4u", "n4u.zip", "noa.noa",   "noa.zip",
                                      "noc.noc",     "noc.zip", "nou.nou", "nou.zip",   "pwd.pwd",
                                      "pwd.zip",     "siz.siz", "siz.zip", "slash.unk", "slash.zip",
                                      "unk.unk",     "unk.zip"}));
  EXPECT_EQ(read_file(net.path("evil.zip")), "must stay");
  EXPECT_EQ(net.names_in("inbound"), (std::vector<std::string>{"err.tic", "err.zip"})) << r.out;

  // Accepted files in their directories.
  EXPECT_EQ(net.names_in("areas/util"), (std::vector<std::string>{"bund.zip", "files.bbs", "util1.zip"}));
  EXPECT_EQ(net.names_in("passthru"), (std::vector<std::string>{"files.bbs", "pass1.zip"}));
  EXPECT_EQ(net.names_in("areas/new_area"), (std::vector<std::string>{"files.bbs", "new1.zip"}));
  EXPECT_EQ(net.names_in("areas/packed"), (std::vector<std::string>{"files.bbs", "pack1.zip"}));
  EXPECT_EQ(net.names_in("areas/repl"),
            (std::vector<std::string>{"descript.ion", "files.bbs", "other.txt", "repl1.zip", "repl2.zip"}));
  EXPECT_EQ(read_file(net.path("areas/packed/pack1.zip")).substr(0, 2), "PK");
  std::string util_list = read_file(net.path("areas/util/files.bbs"));
  EXPECT_TRUE(contains(util_list, "UTIL1.ZIP    [00] Beschreibung von util1.zip\r\n")) << util_list;
  std::string repl_list = read_file(net.path("areas/repl/files.bbs"));
  EXPECT_TRUE(contains(repl_list, "REPL1.ZIP    [00] Beschreibung von repl1.zip\r\n")) << repl_list;
  EXPECT_FALSE(contains(repl_list, "OLD1.ZIP")) << repl_list;  // replaced files leave the list
  EXPECT_FALSE(contains(repl_list, "KEEP.ZIP")) << repl_list;

  // The created area: directory from the tag, description from the TIC, the creator linked.
  {
    core::Context ctx;
    ctx.work_path = net.dos;
    auto created = core::find_area(ctx, "NEW.AREA.TAG");
    ASSERT_TRUE(created);
    EXPECT_EQ(core::field_text(created->area.area_path), text::to_lower(net.dos) + "areas\\new_area\\");
    EXPECT_EQ(core::field_text(created->area.area_description), "Brand new area");
    EXPECT_EQ(created->area.area_status, core::kStatusAutoAdded);
    core::userareas_read(ctx);
    auto anton = core::find_user(ctx, addr(2, 2400, 20));
    ASSERT_TRUE(anton);
    auto link = core::find_user_link(*anton, "NEW.AREA.TAG");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->link.link_flags, core::kLinkSends | core::kLinkReceives);
    EXPECT_EQ(anton->files_out, 8u);  // every TIC that passed the checks, err.zip too
    auto util = core::find_area(ctx, "UTIL");
    EXPECT_EQ(util->area.files_in, 2u);
    EXPECT_EQ(util->area.files_out, 2u);  // counted once per file, not per recipient
  }
  EXPECT_TRUE(contains(read_file(net.path("areas.log")), "CREATED   2:2400/20           NEW.AREA.TAG\r\n"));

  // The TIC for Berta, line by line where it is ours.
  std::string to_berta = find_tic(net, "outbound", "util1.zip", "Berta Beta, 2:2400/30");
  ASSERT_FALSE(to_berta.empty());
  std::vector<std::string> lines = lines_of(read_file(net.path("outbound/" + to_berta)));
  std::vector<std::string> fixed;
  for (const std::string& l : lines) {
    if (l.rfind("Created", 0) == 0 || l.rfind("Path", 0) == 0 || l.rfind("Date", 0) == 0) continue;
    fixed.push_back(l);
  }
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %X", core::crc32_of(content('u', 4096)));
  EXPECT_EQ(fixed, (std::vector<std::string>{"Area UTIL", "Origin 2:2400/20", "From 2:2400/10", "To Berta Beta, 2:2400/30",
                                              "By 2:2400/20", "File util1.zip", "Size 4096", crc,
                                              "Desc Beschreibung von util1.zip",
                                              "SeenBy 2:2400/10 20 40 50", "Pw BPW"}));
  EXPECT_TRUE(contains(read_file(net.path("outbound/" + to_berta)), "\r\nPath 2:2400/20 790000000")) << lines[0];
  // Caesar's TICs went into his zip bundle; Dora (inactive) got nothing for UTIL and no TIC at all.
  EXPECT_EQ(find_tic(net, "outbound", "util1.zip", "Caesar Gamma, 2:2400/40"), "");
  bool bundle = false;
  for (const std::string& n : net.names_in("outbound")) bundle |= n.size() == 12 && n.substr(8) == ".z0c";
  EXPECT_TRUE(bundle);

  // File attaches: a TIC message with KFS and a file message, each with host paths.
  std::vector<Msg> msgs = read_messages(net);
  const std::string util1_path = net.path("areas/util/util1.zip");
  const std::string tic_path = net.path("outbound/" + to_berta);
  int berta_tic = 0, berta_file = 0, caesar_file = 0, dora = 0;
  for (const Msg& m : msgs) {
    EXPECT_EQ(m.from, "Tambrelux V0.76.\xe1 286/DOS");
    EXPECT_TRUE(m.attribute & netmail::kAttrFileAttached) << m.subject;
    if (m.to == "Berta Beta" && m.subject == tic_path) {
      ++berta_tic;
      EXPECT_EQ(m.attribute, 0x0001 | 0x0100 | 0x0080 | 0x0002 | 0x0010);
      EXPECT_TRUE(contains(m.text, "\x01" "FLAGS KFS\r")) << m.text;
      EXPECT_TRUE(contains(m.text, "\x01INTL 2:2400/30 2:2400/10\r")) << m.text;
    }
    if (m.to == "Berta Beta" && m.subject == util1_path) {
      ++berta_file;
      EXPECT_FALSE(contains(m.text, "KFS")) << m.text;
    }
    if (m.to == "Caesar Gamma" && m.subject == util1_path) ++caesar_file;
    if (m.to == "Dora Delta") {
      ++dora;
      EXPECT_EQ(m.subject, net.path("passthru/pass1.zip"));
      EXPECT_TRUE(m.attribute & 0x0200);  // hold
    }
  }
  EXPECT_EQ(berta_tic, 1);
  EXPECT_EQ(berta_file, 1);
  EXPECT_EQ(caesar_file, 1);
  EXPECT_EQ(dora, 1);

  // Account lines of sender and recipient.
  std::string alpha = read_file(net.path("accounts/alpha.acc"));
  EXPECT_TRUE(contains(alpha, ", Anton Alpha@2:2400/20, util1.zip, 4096, UTIL\r\n")) << alpha;
  EXPECT_TRUE(contains(alpha, "Received ")) << alpha;
  std::string beta = read_file(net.path("accounts/beta.acc"));
  EXPECT_TRUE(contains(beta, ", Berta Beta@2:2400/30, util1.zip, 4096, UTIL, FORWARD\r\n")) << beta;
  EXPECT_TRUE(contains(beta, "Sent ")) << beta;

  // The duplicate database holds the files of the areas that check duplicates.
  std::vector<std::string> recorded = dupes(net);
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, (std::vector<std::string>{"bund.zip/1/3", "new1.zip/1/3", "pack1.zip/2/3", "pass1.zip/1/3",
                                                 "util1.zip/1/3"}));

  // Totals and the TIC counter: 9 TICs written (Berta 5, Caesar 4 in his bundle).
  core::SystemConfig c = net.config();
  EXPECT_EQ(c.tic_counter, 9u);
  EXPECT_EQ(c.total_imported, 6);
  EXPECT_EQ(c.total_exported, 10);
  EXPECT_EQ(c.total_passthru, 1);
  EXPECT_NE(c.stats_since, 0u);
  EXPECT_EQ(c.total_bytes_out, 10u * 4096u - 4096u + static_cast<uint32_t>(
                                   std::filesystem::file_size(net.path("areas/packed/pack1.zip"))));

  std::string log = read_file(net.path("tambrl.log"));
  EXPECT_TRUE(contains(log, "TICs    :      20     Import  :       6  Export  :      10\r\n")) << log;
  EXPECT_TRUE(contains(log, "Passthru:       1     Dupe    :       0  Bad     :      12\r\n"))
      << log;
  EXPECT_TRUE(contains(log, "TIC badname.tic : Ung\x81ltiger Dateiname \"..\\evil.zip\"!")) << log;
  EXPECT_FALSE(contains(log, "WRONG")) << log;
  EXPECT_FALSE(contains(log, "SECRET")) << log;

  // A second TOSS of the same name is a duplicate; an earlier bad file is never overwritten.
  std::filesystem::remove(net.path("inbound/err.tic"));
  std::filesystem::remove(net.path("inbound/err.zip"));
  net.put(tic("util1.tic", "UTIL", "util1.zip"));
  T again = tic("siz.tic", "UTIL", "siz.zip");
  again.size_override = "17";
  net.put(again);
  r = net.toss();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const char* n : {"util1.dup", "util1.zip", "siz.siz.001", "siz.zip.001", "siz.siz", "siz.zip"}) {
    EXPECT_TRUE(file_exists(net.path(std::string("badfiles/") + n))) << n;
  }
  log = read_file(net.path("tambrl.log"));
  EXPECT_TRUE(contains(log, "Passthru:       0     Dupe    :       1  Bad     :       2\r\n")) << log;
  EXPECT_EQ(net.config().total_imported, 6);
}

}  // namespace
