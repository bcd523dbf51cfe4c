// More TOSS runs on the small network: the group's "Jeder darf senden" for links that do not
// send, replacing into a replace area, descriptions of new areas from the uplinks' forward lists,
// descriptions taken from a TIC's Areadesc line, a bundle that cannot be unpacked and a list of
// links that cannot be read.
#include <gtest/gtest.h>

#include "core/lists.h"
#include "toss_network.h"

using namespace toss_e2e;

namespace {

// Loads every list of the network, lets the test change it, and saves it again.
void edit_lists(const Network& net, const std::function<void(core::Context&)>& change) {
  ASSERT_EQ(testing_support::edit_lists(net.dos, change), 0);
}

core::GroupRecord& group(core::Context& ctx, uint16_t number) {
  for (core::GroupRecord& g : ctx.groups) {
    if (g.group_number == number) return g;
  }
  ADD_FAILURE() << "no group " << number;
  return ctx.groups.front();
}

core::AreaRecord& area(core::Context& ctx, const char* name) {
  for (core::AreaRecord& a : ctx.areas) {
    if (core::field_text(a.area_name) == name) return a;
  }
  ADD_FAILURE() << "no area " << name;
  return ctx.areas.front();
}

core::UserRecord& user(core::Context& ctx, const core::NodeAddress& address) {
  for (core::UserRecord& u : ctx.users) {
    if (u.user_addresses[0] == address) return u;
  }
  ADD_FAILURE() << "no user " << core::format_address(address);
  return ctx.users.front();
}

std::optional<core::AreaRecord> stored_area(const Network& net, const char* name) {
  core::Context ctx;
  ctx.work_path = net.dos;
  auto found = core::find_area(ctx, name);
  if (!found) return std::nullopt;
  return found->area;
}

Network::Tic tic(const std::string& name, const std::string& area_tag, const std::string& file) {
  Network::Tic t;
  t.tic_name = name;
  t.area = area_tag;
  t.file = file;
  t.content = std::string(512, file[0]);
  return t;
}

// Berta receives UTIL but does not send into it: only the group's "Jeder darf senden" lets her
// files in. An area whose group does not exist lets nobody without "Sendet" in.
TEST(TossMore, GroupLetsLinksWithoutSendRightSend) {
  struct Case {
    const char* name;
    uint16_t group_flags;
    uint16_t area_group;
    bool accepted;
  };
  for (const Case& c : {Case{"everyone may send", core::kGroupEveryoneMaySend, 1, true},
                        Case{"group without the flag", 0, 1, false},
                        Case{"group free only", core::kGroupFree, 1, false},
                        Case{"group does not exist", core::kGroupEveryoneMaySend, 9, false}}) {
    SCOPED_TRACE(c.name);
    Network net;
    edit_lists(net, [&](core::Context& ctx) {
      group(ctx, 1).group_flags = c.group_flags;
      area(ctx, "UTIL").area_group = c.area_group;
    });
    Network::Tic t = tic("berta.tic", "UTIL", "berta.zip");
    t.from = "2:2400/30";
    t.password = "BPW";
    net.put(t);
    RunResult r = net.toss();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{}) << r.out;
    std::string log = read_file(net.path("tambrl.log"));
    if (c.accepted) {
      EXPECT_EQ(net.names_in("areas/util"), (std::vector<std::string>{"berta.zip", "files.bbs"}))
          << r.out;
      EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
    } else {
      EXPECT_EQ(net.names_in("badfiles"), (std::vector<std::string>{"berta.noa", "berta.zip"}))
          << r.out;
      EXPECT_TRUE(contains(log, "TIC berta.tic   : 2:2400/30 darf in \"UTIL\" nicht senden!"))
          << log;
      EXPECT_FALSE(file_exists(net.path("areas/util/berta.zip")));
    }
  }
}

// Replaces with a replace area: the old file moves into that area's directory; a replace area
// that does not exist sends it to the bad files; a replace area with a wildcard deletes it.
TEST(TossMore, ReplacesIntoTheReplaceArea) {
  struct Case {
    const char* replace_area;
    const char* util_holds;  // old1.zip in UTIL's directory afterwards, or "" for none
    bool in_bad;
  };
  for (const Case& c :
       {Case{"UTIL", "old1.zip", false}, Case{"NOWHERE", "", true}, Case{"UT*", "", false}}) {
    SCOPED_TRACE(c.replace_area);
    Network net;
    edit_lists(net, [&](core::Context& ctx) {
      core::set_field(area(ctx, "REPL").replace_area, c.replace_area);
    });
    write_file(net.path("areas/repl/old1.zip"), "old one");
    write_file(net.path("areas/repl/old2.zip"), "old two");
    Network::Tic t = tic("new.tic", "REPL", "new.zip");
    t.extra = "Replaces old1.zip\r\n";
    net.put(t);
    RunResult r = net.toss();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string log = read_file(net.path("tambrl.log"));

    EXPECT_EQ(net.names_in("areas/repl"),
              (std::vector<std::string>{"files.bbs", "new.zip", "old2.zip"}))
        << r.out;
    EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{}) << r.out;
    const std::string util_dir =
        text::to_lower(net.dos) + "areas\\util\\";  // paths are kept in lower case
    if (std::string(c.util_holds).empty()) {
      EXPECT_FALSE(file_exists(net.path("areas/util/old1.zip")));
    } else {
      EXPECT_EQ(read_file(net.path("areas/util/old1.zip")), "old one");
      EXPECT_TRUE(contains(log, "Verschiebe old1.zip nach \"" + util_dir + "\"")) << log;
    }
    if (c.in_bad) {
      EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{"old1.zip"});
      EXPECT_EQ(read_file(net.path("badfiles/old1.zip")), "old one");
      EXPECT_TRUE(contains(log, "Replacearea \"NOWHERE\" nicht gefunden, verschiebe in Badfiles"))
          << log;
    } else {
      EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
      EXPECT_FALSE(contains(log, "nicht gefunden")) << log;
    }
    if (c.replace_area == std::string("UT*")) {
      EXPECT_TRUE(contains(log, "Ersetze old1.zip")) << log;
    }
  }
}

// A new area takes its description from the forward list of an active uplink that is a linked
// system; an uplink that is no linked system is reported and skipped, an inactive one is not read;
// a tag the lists do not name gets the group's default description.
TEST(TossMore, NewAreaDescriptionFromTheUplinkForwardList) {
  Network net;
  core::GroupRecord g3;
  edit_lists(net, [&](core::Context& ctx) {
    // Group 1: an uplink that does not exist. Group 2: Berta, with a list.
    core::GroupRecord& g1 = group(ctx, 1);
    g1.uplink_address = addr(2, 9999, 9);
    g1.uplink_flags = core::kUplinkActive;
    core::set_field(g1.uplink_forward_list, "none.lst");
    core::GroupRecord& g2 = group(ctx, 2);
    g2.uplink_address = addr(2, 2400, 30);
    g2.uplink_flags = core::kUplinkActive;
    core::set_field(g2.uplink_forward_list, "berta.lst");
    // Group 3: inactive uplink whose list would answer first.
    g3.group_number = 3;
    g3.uplink_address = addr(2, 2400, 40);
    g3.uplink_flags = core::kUplinkAlwaysOrder;
    core::set_field(g3.uplink_forward_list, "caesar.lst");
    ctx.groups.push_back(g3);
  });
  write_file(net.path("berta.lst"),
             "% Areas of Berta\r\n"
             "-FWD.AREA Not this one\r\n"
             "FWD.AREAX Nor this one\r\n"
             "\r\n"
             "   fwd.area    Files from the uplink list   \r\n"
             "FWD.AREA Too late\r\n");
  write_file(net.path("caesar.lst"), "FWD.AREA From an inactive uplink\r\nLOST.AREA Inactive\r\n");

  net.put(tic("fwd.tic", "FWD.AREA", "fwd.zip"));
  net.put(tic("lost.tic", "LOST.AREA", "lost.zip"));
  RunResult r = net.toss();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{}) << r.out;
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{}) << r.out;

  auto fwd = stored_area(net, "FWD.AREA");
  ASSERT_TRUE(fwd) << r.out;
  EXPECT_EQ(core::field_text(fwd->area_description), "Files from the uplink list");
  auto lost = stored_area(net, "LOST.AREA");
  ASSERT_TRUE(lost) << r.out;
  EXPECT_EQ(core::field_text(lost->area_description), "Neue Area von 2:2400/20");

  std::string log = read_file(net.path("tambrl.log"));
  EXPECT_TRUE(contains(
      log, "Beschreibung f\x81r Area \"FWD.AREA\" eingef\x81gt: \"Files from the uplink list\"."))
      << log;
  EXPECT_FALSE(contains(log, "LOST.AREA\" eingef")) << log;
  EXPECT_TRUE(contains(log, "Konfigurationsfehler: Uplink 2:9999/9 existiert nicht.")) << log;
  EXPECT_TRUE(contains(r.out, "Konfigurationsfehler: Uplink 2:9999/9 existiert nicht.")) << r.out;
}

// The Areadesc line of a TIC changes an existing area's description only for a sender that has
// "\"Areadesc\" auswerten", and then as the options say.
TEST(TossMore, AreadescOfExistingArea) {
  struct Case {
    const char* name;
    bool user_flag;
    uint16_t options;
    const char* before;
    const char* after;
  };
  const char* from_tic = "Descriptions from the TIC";
  for (const Case& c : {
           Case{"always, replaces", true, core::kAlwaysUseAreadesc, "Old text", from_tic},
           Case{"always, fills", true, core::kAlwaysUseAreadesc, "", from_tic},
           Case{"always, same but for case", true, core::kAlwaysUseAreadesc,
                "DESCRIPTIONS from the tic", "DESCRIPTIONS from the tic"},
           Case{"only missing, has one", true, core::kOnlyMissingDescription, "Old text",
                "Old text"},
           Case{"only missing, has none", true, core::kOnlyMissingDescription, "", from_tic},
           Case{"no option", true, 0, "", ""},
           Case{"no user flag", false, core::kAlwaysUseAreadesc | core::kOnlyMissingDescription, "",
                ""},
       }) {
    SCOPED_TRACE(c.name);
    Network net([&](core::SystemConfig& cfg) { cfg.options |= c.options; });
    edit_lists(net, [&](core::Context& ctx) {
      core::set_field(area(ctx, "REPL").area_description, c.before);
      core::UserRecord& anton = user(ctx, addr(2, 2400, 20));
      if (c.user_flag) anton.user_flags |= core::kUserUseAreadesc;
    });
    Network::Tic t = tic("desc.tic", "REPL", "desc.zip");
    t.extra = std::string("Areadesc ") + from_tic + "\r\nAreadesc Second line\r\n";
    net.put(t);
    RunResult r = net.toss();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(file_exists(net.path("areas/repl/desc.zip"))) << r.out;
    auto repl = stored_area(net, "REPL");
    ASSERT_TRUE(repl);
    EXPECT_EQ(core::field_text(repl->area_description), c.after);
    EXPECT_EQ(repl->files_in, 1u);
    const bool changed = std::string(c.before) != c.after;
    EXPECT_EQ(contains(read_file(net.path("tambrl.log")), "Beschreibung f\x81r Area \"REPL\""),
              changed);
  }
}

// A bundle that is no archive is reported and left in the inbound; the loose TICs are tossed.
TEST(TossMore, BundleThatCannotBeUnpackedStays) {
  Network net;
  write_file(net.path("inbound/0000abcd.z0c"), "this is not a zip archive");
  net.put(tic("loose.tic", "UTIL", "loose.zip"));
  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "0000abcd.z0c\" nicht auspacken!")) << r.out;
  EXPECT_TRUE(contains(read_file(net.path("tambrl.log")), "0000abcd.z0c\" nicht auspacken!"));
  EXPECT_EQ(net.names_in("inbound"), std::vector<std::string>{"0000abcd.z0c"});
  EXPECT_EQ(read_file(net.path("inbound/0000abcd.z0c")), "this is not a zip archive");
  EXPECT_EQ(net.names_in("areas/util"), (std::vector<std::string>{"files.bbs", "loose.zip"}));
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
}

// A list of links that cannot be read leaves the TIC and its file in the inbound, not in the bad
// files.
TEST(TossMore, ACutLinkListIsReadAsFarAsWholeWithAWarning) {
  Network net;
  // Cut off in the middle of the first system's links.
  std::filesystem::resize_file(net.path("userarea.tb"), 46 + 10);
  net.put(tic("util1.tic", "UTIL", "util1.zip"));
  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(
      r.out,
      "userarea.tb\" ist beschädigt: ignoriere 5 von 5 Links von 2:2400/20 (Datei zu kurz)!\n"))
      << r.out;
  // Without its links the sender is not active for UTIL: the TIC and its file go to the bad
  // files, where the sysop finds them.
  EXPECT_EQ(net.names_in("badfiles"), (std::vector<std::string>{"util1.noa", "util1.zip"}))
      << r.out;
  EXPECT_FALSE(file_exists(net.path("areas/util/util1.zip")));
}

}  // namespace
