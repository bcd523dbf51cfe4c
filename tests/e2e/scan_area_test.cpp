// Area requests through real SCAN runs: link, unlink and relink, mandatory areas, wildcards,
// orders from uplinks and rescans, checked in the reply, the stored links, the account file and
// the areas log that the program leaves behind.
#include <algorithm>

#include "core/crc32.h"

#include "scan_network.h"

namespace scan_test {
namespace {

constexpr const char* kHans = "2:240/100";
using Lines = std::vector<std::string>;

struct ScanArea : ::testing::Test {
  ScanNetwork net;

  void SetUp() override {
    if (!file_exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  }

  // Group 1 "Dateien" with the uplink Ulla Uplink (2:240/1, robot FileFix, list fwd1.lst, password
  // UPPW, "+" before names); group 3 "Immer" with Otto Oben (2:240/2, robot AllFix, list
  // fwd3.lst, password OPW, "Immer bestellen"); areas ALPHA, BETA, BOOKS, MANDA (mandatory) in
  // group 1; Hans Meier (groups 1 and 3, %RESCAN, account "hans") linked to ALPHA and MANDA.
  void build() {
    core::GroupRecord& files = net.add_group(1, "Dateien");
    ScanNetwork::set_uplink(files, "2:240/1", "fwd1.lst", "UPPW", core::kUplinkActive | core::kUplinkPlusName);
    core::GroupRecord& always = net.add_group(3, "Immer");
    ScanNetwork::set_uplink(always, "2:240/2", "fwd3.lst", "OPW", core::kUplinkActive | core::kUplinkAlwaysOrder);
    net.add_area("ALPHA", 1, "Erste Area");
    net.add_area("BETA", 1, "Zweite Area");
    net.add_area("BOOKS", 1, "Buecher");
    net.add_area("MANDA", 1, "Pflicht", 0, core::kAreaMandatory);
    core::UserRecord& ulla = net.add_user("Ulla Uplink", "2:240/1", "ULLA");
    core::set_field(ulla.robot_name, "FileFix");
    core::UserRecord& otto = net.add_user("Otto Oben", "2:240/2", "OTTO");
    core::set_field(otto.robot_name, "AllFix");
    core::UserRecord& hans = net.add_user("Hans Meier", kHans);
    hans.set_group(1, true);
    hans.set_group(3, true);
    hans.user_flags |= core::kUserCmdRescan;
    core::set_field(hans.account_name, "hans");
    ScanNetwork::link(hans, "ALPHA");
    ScanNetwork::link(hans, "MANDA");
    net.write_text("fwd1.lst", {"; Liste von Ulla", "BANANA Bananen vom Uplink", "BIRNE", "CHERRY Kirschen"});
    net.write_text("fwd3.lst", {"BOHNE Bohnen"});
  }

  // Runs one request of Hans and returns the lines of the reply between its heading and its
  // closing rule.
  Lines request(const Lines& body, const std::string& subject = "GEHEIM") {
    write_request(net.work, 1, "Hans Meier", kHans, "FileFix", kMainAddress, subject, body);
    // faketime would move the file times back by as much as it moves the clock: the areas'
    // files keep their real times.
    RunResult r = run({"/usr/bin/faketime", kNow, TAMBRL_BIN, "scan"},
                      {{"TAMBRL", net.work.path()}, {"TZ", "UTC0"}, {"NO_FAKE_STAT", "1"}});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<StoredMessage> replies = net.replies();
    std::optional<StoredMessage> reply;
    for (const StoredMessage& m : replies) {
      if (m.to == "Hans Meier" && contains(m.subject, "Aenderungsrequest")) reply = m;
    }
    EXPECT_TRUE(reply.has_value()) << r.out;
    if (!reply) return {};
    Lines lines = text_lines(reply->text);
    // Heading: rule, title, rule, empty line; end: empty line, rule.
    EXPECT_GE(lines.size(), 6u);
    if (lines.size() < 6) return lines;
    EXPECT_EQ(lines[1], "         Dies ist das Ergebnis eines Aenderungsrequests auf meinem System");
    EXPECT_EQ(lines[lines.size() - 2], "");
    return Lines(lines.begin() + 4, lines.end() - 2);
  }

  // The link flags of the stored user to the area, -1 when there is no link.
  int link_of(const char* user, const char* area) const {
    auto u = net.stored_user(user);
    if (!u) return -2;
    for (const core::UserAreaEntry& e : u->links) {
      if (core::field_text(e.area_name) == area) return e.link_flags;
    }
    return -1;
  }

  // The account lines of Hans without their times.
  Lines account() const {
    Lines out;
    const std::string path = net.path("accounts/hans.acc");
    if (!file_exists(path)) return out;
    for (const std::string& line : text_lines(read_file(path))) {
      out.push_back(line.substr(0, line.find(' ')) + line.substr(line.find(',')));
    }
    return out;
  }

  // The messages that are not from the robot to Hans.
  std::vector<StoredMessage> uplink_requests() const {
    std::vector<StoredMessage> out;
    for (const StoredMessage& m : net.replies()) {
      if (m.to != "Hans Meier") out.push_back(m);
    }
    return out;
  }
};

TEST_F(ScanArea, LinkUnlinkRelinkMandatoryAndWildcards) {
  build();
  net.write_text("fwd1.lst", {});
  net.write_text("fwd3.lst", {});
  net.save();
  EXPECT_EQ(request({"+beta", "BETA", "=BETA", "-ALPHA", "-ALPHA", "-MANDA", "+B*", "-NIX"}),
            Lines({"Area bestellt       : BETA", "Area bereits aktiv  : BETA", "Area relinked       : BETA",
                   "Area abbstellt      : ALPHA", "Area nicht aktiv    : ALPHA",
                   " >   Kann eine Pflichtarea nicht abschalten (\"MANDA\")!", "Area bereits aktiv  : BETA",
                   "Area bestellt       : BOOKS", "Nicht gefunden      : NIX"}));
  auto hans = net.stored_user(kHans);
  ASSERT_TRUE(hans);
  EXPECT_EQ(ScanNetwork::link_names(*hans), Lines({"BETA", "BOOKS", "MANDA"}));
  EXPECT_EQ(link_of(kHans, "BETA"), 3);
  // The account file is made by the first link: it lists that link among those already there.
  EXPECT_EQ(account(), Lines({"AlreadyLinked, Hans Meier@2:240/100, ALPHA",
                              "AlreadyLinked, Hans Meier@2:240/100, BETA",
                              "AlreadyLinked, Hans Meier@2:240/100, MANDA",
                              "Linked, Hans Meier@2:240/100, BETA", "Unlinked, Hans Meier@2:240/100, ALPHA",
                              "Linked, Hans Meier@2:240/100, BOOKS"}));
  EXPECT_EQ(net.area_log(), "15.03.24 LINKED    2:240/100           BETA\r\n"
                            "15.03.24 UNLINKED  2:240/100           ALPHA\r\n"
                            "15.03.24 LINKED    2:240/100           BOOKS\r\n");
  const Lines log = net.log_lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Area \"BETA\" f\x81r 2:240/100 gelinkt"), log.end()) << net.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Area \"ALPHA\" f\x81r 2:240/100 deaktiviert"), log.end());
  EXPECT_TRUE(uplink_requests().empty());
}

TEST_F(ScanArea, OrdersFromUplinks) {
  build();
  net.save();
  EXPECT_EQ(request({"+B*", "CHERRY,R=2", "+NOPE", "+CHERRY"}),
            Lines({"Area bestellt       : BETA", "Area bestellt       : BOOKS", "Beim Uplink bestellt: BANANA",
                   "Beim Uplink bestellt: BIRNE", "Beim Uplink bestellt: BOHNE", "Beim Uplink bestellt: CHERRY",
                   "Rescan nicht m\x94glich: CHERRY (Area wurde beim Uplink bestellt.)",
                   "Nicht gefunden      : NOPE", "Beim Uplink bestellt: NOPE", "Area bereits aktiv  : CHERRY"}));

  // Each forward list walked gets its own request message to the uplink's robot.
  struct Expected {
    const char* to;
    const char* subject;
    core::NodeAddress destination;
    const char* text;
  } expected[] = {
      {"FileFix", "UPPW", addr("2:240/1"), "+BANANA\r\n+BIRNE\r\n"},
      {"AllFix", "OPW", addr("2:240/2"), "BOHNE\r\n"},
      {"FileFix", "UPPW", addr("2:240/1"), "+CHERRY\r\n"},
      {"AllFix", "OPW", addr("2:240/2"), "NOPE\r\n"},
  };
  const std::vector<StoredMessage> sent = uplink_requests();
  ASSERT_EQ(sent.size(), std::size(expected));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].to, expected[i].to) << i;
    EXPECT_EQ(sent[i].subject, expected[i].subject) << i;
    EXPECT_EQ(sent[i].destination, expected[i].destination) << i;
    EXPECT_EQ(sent[i].attribute, netmail::kAttrPrivate | netmail::kAttrLocal) << i;
    EXPECT_EQ(sent[i].text, expected[i].text) << i;
  }

  // The ordered areas exist here now, waiting for the uplink.
  const ScanNetwork::Stored stored = net.stored();
  struct Area {
    const char* name;
    uint16_t group;
    const char* description;
  } areas[] = {{"BANANA", 1, "Bananen vom Uplink"},
               {"BIRNE", 1, "Area requestet bei 2:240/1 am 15.03.24  12:00:0"},
               {"BOHNE", 3, "Bohnen"},
               {"CHERRY", 1, "Kirschen"},
               {"NOPE", 3, "Area requestet bei 2:240/2 am 15.03.24  12:00:0"}};
  for (const Area& a : areas) {
    auto it = std::find_if(stored.areas.begin(), stored.areas.end(),
                           [&](const core::AreaRecord& r) { return core::field_text(r.area_name) == a.name; });
    ASSERT_NE(it, stored.areas.end()) << a.name;
    EXPECT_EQ(it->area_status, 0x000A) << a.name;
    EXPECT_EQ(it->area_group, a.group) << a.name;
    EXPECT_TRUE(std::string(core::field_text(it->area_description)).starts_with(a.description))
        << it->area_description;
    EXPECT_TRUE(std::filesystem::is_directory(net.path("areas/" + text::to_lower(a.name)))) << a.name;
    EXPECT_EQ(link_of(kHans, a.name), core::kLinkReceives) << a.name;
    EXPECT_EQ(link_of(a.group == 1 ? "2:240/1" : "2:240/2", a.name), 3) << a.name;
  }
  EXPECT_EQ(link_of(kHans, "BETA"), 3);
  EXPECT_EQ(net.area_log(),
            "15.03.24 LINKED    2:240/100           BETA\r\n"
            "15.03.24 LINKED    2:240/100           BOOKS\r\n"
            "15.03.24 CREATED   2:240/1             BANANA\r\n"
            "15.03.24 REQUESTED 2:240/1             BANANA\r\n"
            "15.03.24 CREATED   2:240/1             BIRNE\r\n"
            "15.03.24 REQUESTED 2:240/1             BIRNE\r\n"
            "15.03.24 CREATED   2:240/2             BOHNE\r\n"
            "15.03.24 REQUESTED 2:240/2             BOHNE\r\n"
            "15.03.24 CREATED   2:240/1             CHERRY\r\n"
            "15.03.24 REQUESTED 2:240/1             CHERRY\r\n"
            "15.03.24 CREATED   2:240/2             NOPE\r\n"
            "15.03.24 REQUESTED 2:240/2             NOPE\r\n");
  const Lines acc = account();
  for (const char* name : {"BANANA", "BIRNE", "BOHNE", "CHERRY", "NOPE"}) {
    EXPECT_NE(std::find(acc.begin(), acc.end(), std::string("Linked, Hans Meier@2:240/100, ") + name), acc.end())
        << name;
  }
  const Lines log = net.log_lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Bei 2:240/1 bestellt"), log.end()) << net.log();
}

TEST_F(ScanArea, RescanWithCountLimitSendsTheTwoNewestFiles) {
  build();
  net.save();
  net.put_area_file("ALPHA", "a.zip", std::string(1000, 'a'), local_seconds(2024, 3, 1));
  net.put_area_file("ALPHA", "b.zip", std::string(2000, 'b'), local_seconds(2024, 3, 2));
  net.put_area_file("ALPHA", "c.zip", std::string(3000, 'c'), local_seconds(2024, 3, 5));
  write_file(net.path("areas/alpha/files.bbs"), "A.ZIP Erste\r\nB.ZIP Zweite\r\nC.ZIP Dritte\r\n");

  EXPECT_EQ(request({"=ALPHA,R=2"}),
            Lines({"Area relinked       : ALPHA", "Area rescannt       : ALPHA  Max. Anzahl: 2"}));

  std::vector<std::string> tics;
  for (const auto& e : std::filesystem::directory_iterator(net.path("outbound"))) tics.push_back(e.path().filename());
  std::sort(tics.begin(), tics.end());
  ASSERT_EQ(tics, Lines({"tb000000.tic", "tb000001.tic"}));
  const Lines first = text_lines(read_file(net.path("outbound/tb000000.tic")));
  // The CRC line is a named string: a temporary's text in the list would be gone before the loop.
  const std::string crc_line =
      text::sformat("CRC %lX", static_cast<unsigned long>(core::crc32_of(std::string(3000, 'c'))));
  for (const char* line :
       {"Area ALPHA", "Areadesc Erste Area", "Origin 2:240/5853@Fidonet", "From 2:240/5853",
        "To Hans Meier, 2:240/100", "Dest 2:240/100", "File c.zip", "Size 3000",
        "Date 1709640000 Tue Mar  5 12:00:00 2024", "Desc Dritte", "Pw GEHEIM", crc_line.c_str()}) {
    EXPECT_NE(std::find(first.begin(), first.end(), line), first.end()) << line << "\n" << read_file(net.path("outbound/tb000000.tic"));
  }
  for (const std::string& line : first) EXPECT_FALSE(text::to_lower(line).starts_with("seenby")) << line;
  const Lines second = text_lines(read_file(net.path("outbound/tb000001.tic")));
  EXPECT_NE(std::find(second.begin(), second.end(), "File b.zip"), second.end());

  // TIC and file travel by file attach to Hans.
  Lines subjects;
  for (const StoredMessage& m : uplink_requests()) ADD_FAILURE() << "unexpected message to " << m.to;
  for (const StoredMessage& m : net.replies()) {
    if (!(m.attribute & netmail::kAttrFileAttached)) continue;
    EXPECT_EQ(m.to, "Hans Meier");
    EXPECT_EQ(m.destination, addr(kHans));
    subjects.push_back(m.subject);
  }
  ASSERT_EQ(subjects.size(), 4u);
  EXPECT_TRUE(subjects[0].ends_with("/outbound/tb000000.tic")) << subjects[0];
  EXPECT_TRUE(subjects[1].ends_with("/areas/alpha/c.zip")) << subjects[1];
  EXPECT_TRUE(subjects[2].ends_with("/outbound/tb000001.tic")) << subjects[2];
  EXPECT_TRUE(subjects[3].ends_with("/areas/alpha/b.zip")) << subjects[3];

  EXPECT_EQ(account(), Lines({"AlreadyLinked, Hans Meier@2:240/100, ALPHA",
                              "AlreadyLinked, Hans Meier@2:240/100, MANDA",
                              "Sent, Hans Meier@2:240/100, c.zip, 3000, ALPHA, RESCAN",
                              "Sent, Hans Meier@2:240/100, b.zip, 2000, ALPHA, RESCAN"}));
  EXPECT_EQ(net.area_log(), "15.03.24 RESCANNED 2:240/100           ALPHA\r\n");
  auto hans = net.stored_user(kHans);
  ASSERT_TRUE(hans);
  EXPECT_EQ(hans->files_in, 2u);
  EXPECT_EQ(hans->bytes_in, 5000u);
  const Lines log = net.log_lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Rescanne Area: ALPHA  Max. Anzahl: 2"), log.end()) << net.log();
}

}  // namespace
}  // namespace scan_test

namespace scan_test {
namespace {

// A day limit, the S listing and an option letter the robot does not know, in one request.
TEST_F(ScanArea, RescanWithDayLimitListingAndInvalidOption) {
  build();
  net.save();
  // The run's now is 15.03.24 12:00: eight days old is too old for D=7, seven days is not.
  net.put_area_file("BETA", "old.zip", std::string(1024, 'o'), local_seconds(2024, 3, 7));
  net.put_area_file("BETA", "week.zip", std::string(2048, 'w'), local_seconds(2024, 3, 8));
  net.put_area_file("BETA", "new.zip", std::string(4096, 'n'), local_seconds(2024, 3, 14));
  net.put_area_file("BOOKS", "list.zip", std::string(3072, 'l'), local_seconds(2024, 3, 10, 8) + 1800);

  EXPECT_EQ(request({"=BETA,D=7", "BOOKS,S", "ALPHA,X"}),
            Lines({"Area bestellt       : BETA", "Area rescannt       : BETA  Max. Tage  : 7",
                   " >   2 Dateien/6 KByte gefunden.", "Area bestellt       : BOOKS",
                   "Area rescannt       : BOOKS", " > list.zip           3K  10.03.24  08:30:00",
                   " >   1 Dateien/3 KByte gefunden.",
                   " >   Ung\x81ltige Option 'X' in Arearequest f\x81r \"ALPHA\"",
                   "Area bereits aktiv  : ALPHA"}));

  // D=7 sent the two newer files; S sent nothing.
  Lines sent;
  for (const StoredMessage& m : net.replies()) {
    if (m.attribute & netmail::kAttrFileAttached) sent.push_back(m.subject.substr(m.subject.rfind('/') + 1));
  }
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, Lines({"new.zip", "tb000000.tic", "tb000001.tic", "week.zip"}));
  EXPECT_EQ(net.area_log(),
            "15.03.24 LINKED    2:240/100           BETA\r\n"
            "15.03.24 RESCANNED 2:240/100           BETA\r\n"
            "15.03.24 LINKED    2:240/100           BOOKS\r\n"
            "15.03.24 RESCANNED 2:240/100           BOOKS\r\n");
}

}  // namespace
}  // namespace scan_test
