// TOSS runs at the edges: the empty inbound, one mail per file and TIC with the TIC counter
// wrapping, and a user list that cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/address.h"
#include "platform/path.h"
#include "toss_network.h"

using namespace toss_e2e;

namespace {

// A short alias of a directory, so that attach subjects stay below the 71-character limit.
struct ShortLink {
  std::string host;
  explicit ShortLink(const std::string& target) {
    host = "/tmp/tb" + std::to_string(getpid() % 100000) + "_" + std::to_string(counter()++);
    std::filesystem::remove(host);
    std::filesystem::create_directory_symlink(target, host);
  }
  ~ShortLink() { std::filesystem::remove(host); }
  std::string dos() const { return text::to_lower(host::import_path(host)) + "\\"; }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

TEST(TossEdges, EmptyInboundStillPacksWaitingBundles) {
  Network net;
  const std::string key = text::sformat("%08lx", static_cast<unsigned long>(core::address_key(addr(2, 2400, 40))));
  make_dirs(net.path("outbound/" + key));
  write_file(net.path("outbound/" + key + "/tb000042.tic"), "Area UTIL\r\n");
  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(contains(r.out, "Keine TICs gefunden - nichts zu tun!")) << r.out;
  EXPECT_TRUE(file_exists(net.path("outbound/" + key + ".z0c")));
  EXPECT_FALSE(file_exists(net.path("outbound/" + key)));
}

TEST(TossEdges, OneMailPerFileAndTicCounterWrap) {
  TempDir holder;  // the directories the short links point to
  make_dirs(holder / "out");
  make_dirs(holder / "pass");
  ShortLink out(holder / "out"), pass(holder / "pass");
  Network net([&](core::SystemConfig& c) {
    c.options |= core::kOneMailPerFile;
    c.tic_counter = 0xFFFFFF;
    core::set_field(c.outbound_path, out.dos());
    core::set_field(c.passthru_path, pass.dos());
  });
  write_file(holder / "out/tbffffff.tic", "taken");  // an existing name is skipped
  Network::Tic t;
  t.tic_name = "pass1.tic";
  t.area = "PASS";
  t.file = "pass1.zip";
  t.content = std::string(100, 'p');
  net.put(t);
  RunResult r = net.toss();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  EXPECT_TRUE(file_exists(holder / "out/tb000000.tic"));  // Berta's, after the wrap
  EXPECT_EQ(net.config().tic_counter, 2u);                // Caesar's went into his bundle as tb000001.tic
  int berta = 0;
  for (const Msg& m : read_messages(net)) {
    if (m.to != "Berta Beta") continue;
    ++berta;
    EXPECT_EQ(m.subject, pass.host + "/pass1.zip " + out.host + "/tb000000.tic");
    EXPECT_FALSE(contains(m.text, "KFS")) << m.text;
  }
  EXPECT_EQ(berta, 1);
}

TEST(TossEdges, UnreadableUserListLeavesEveryTicInTheInbound) {
  Network net;
  std::filesystem::remove(net.path("users.tb"));
  make_dirs(net.path("users.tb"));  // there, but it cannot be read
  for (const char* name : {"a", "b"}) {
    Network::Tic t;
    t.tic_name = std::string(name) + ".tic";
    t.area = "UTIL";
    t.file = std::string(name) + ".zip";
    t.content = "x";
    net.put(t);
  }
  RunResult r = net.toss();
  EXPECT_EQ(net.names_in("inbound"), (std::vector<std::string>{"a.tic", "a.zip", "b.tic", "b.zip"})) << r.out;
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
}

}  // namespace

namespace {

// An area whose files lie so deep that their host paths do not fit an attach's subject: the file
// is placed, no link gets a cut attach or a TIC naming it, the log names each link, exit code 2.
TEST(TossEdges, AttachSubjectThatWouldBeCutIsNotWritten) {
  Network net;
  const std::string deep = "areas/verzeichnis_mit_einem_langen_namen_0123";
  make_dirs(net.path(deep));
  ASSERT_EQ(edit_lists(net.dos,
                       [&](core::Context& ctx) {
                         for (core::AreaRecord& a : ctx.areas) {
                           if (core::field_text(a.area_name) == "UTIL")
                             core::set_field(
                                 a.area_path,
                                 net.dos + "areas\\verzeichnis_mit_einem_langen_namen_0123\\");
                         }
                       }),
            0);
  const std::string placed = net.path(deep + "/tool.zip");
  ASSERT_GT(placed.size(), 71u);

  net.put({.tic_name = "a1.tic", .area = "UTIL", .file = "tool.zip", .content = "tool"});
  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_TRUE(file_exists(placed)) << read_file(net.path("tambrl.log"));
  for (const Msg& m : read_messages(net)) EXPECT_EQ(m.attribute & 0x10, 0) << m.subject;
  for (const std::string& name : net.names_in("outbound"))
    EXPECT_EQ(name.find(".tic"), std::string::npos) << name;
  const std::string log = read_file(net.path("tambrl.log"));
  EXPECT_TRUE(
      contains(log, "Kann Berta Beta (2:2400/30) kein Attach schicken: \"" + placed + "\" ist l"));
  EXPECT_TRUE(contains(log, "Kann Caesar Gamma (2:2400/40) kein Attach schicken")) << log;
}

}  // namespace

namespace {

// A run killed while it wrote a record file whole leaves its temporary name behind; the next run
// removes it, and leaves other hidden files alone.
TEST(TossEdges, TemporaryNamesOfAKilledRunAreRemovedByTheNext) {
  Network net;
  const std::vector<std::string> left = {".areas.tb.Ab12Cd", ".USERS.TB.x9y8z7", ".tambrl.cfg.q1w2e3",
                                         ".toss.jnl.aaaaaa"};
  for (const std::string& name : left) write_file(net.path(name), "halb");
  write_file(net.path(".areas.tb.keep"), "fremd");
  write_file(net.path(".profile"), "fremd");
  RunResult r = net.toss();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const std::string& name : left) EXPECT_FALSE(file_exists(net.path(name))) << name;
  EXPECT_TRUE(file_exists(net.path(".areas.tb.keep")));
  EXPECT_TRUE(file_exists(net.path(".profile")));
}

}  // namespace
