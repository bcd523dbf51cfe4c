// Area request lines against a real work directory: record files written and read back through
// the core, area directories with real files and times, the reply, uplink requests, TICs and
// file attaches in the netmail and outbound directories, account files and the areas log.
#include "tambrl/robot/area_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "support/work_dir.h"
#include "tambrl/netmail/msg_header.h"
#include "tambrl/netmail/netmail_store.h"

using namespace testing_support;

namespace {

// In seconds; the tests give file times as offsets from `now` in this unit.
constexpr int64_t kDay = 86400;

// The result of the parse is not looked at, so the text has to be a well-formed address literal.
core::NodeAddress addr(const char* text) {
  core::NodeAddress a;
  core::parse_address(text, a);
  return a;
}

// A CR, an LF or a CRLF pair ends a line, and empty lines are kept: "A\r\n\r\nB" gives "A", "" and
// "B". A final line end adds no empty entry, and a last line without one still counts, so
// comparing with a whole list also catches stray blank lines in a reply.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out.push_back(line);
      line.clear();
      // Skips the LF of a CRLF pair, which would otherwise end a second, empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

bool contains_line(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = split_lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct Stored {
  // Stays 0 when the file is too short to hold a header.
  int number = 0;
  std::string from, to, subject;
  core::NodeAddress destination;
  uint16_t attribute = 0;
  std::string text;  // without kludge lines and the final NUL
};

// Appends to the record in memory without looking for an existing link to the same area; the link
// reaches the files when the lists are saved.
void add_link(core::UserRecord& u, const char* area, uint16_t flags) {
  core::UserAreaEntry e;
  core::set_field(e.area_name, area);
  e.link_flags = flags;
  u.links.push_back(e);
}

// The network:
//   group 1 "Dateien": uplink Ulla Uplink 2:240/1 ("FileFix", crash mail), forward list fwd1.lst,
//     password UPPW, active with "+" before names;
//   group 2 "Geheim": no uplink;
//   group 3 "Immer": uplink Otto Oben 2:240/2 ("AllFix"), forward list fwd3.lst, password OPW,
//     active and "Immer bestellen";
//   areas ALPHA, BETA, DAYS, HIGH (level 200), MANDA (mandatory), PASS (passthru), LOST (no
//     directory) in group 1, SECRET in group 2;
//   Anton Alpha 2:240/100: level 100, sends and receives, TICs, may link and unlink, %RESCAN,
//     groups 1 and 3, account "anton", linked to ALPHA and MANDA.
struct AreaRequests : ::testing::Test {
  // `dos` is initialised from this member, so it has to stay declared before it. In the same way
  // `messages` stands before `ctx`, which keeps a pointer to it and is destroyed first.
  TempDir t;
  std::string dos = t.dos();
  CaptureReporter messages;
  core::Context ctx;
  core::UserRecord anton;  // the working copy of a request
  robot::Request request;
  // Read once per test, so that file times and expected date strings are all reckoned from the
  // same moment.
  const int64_t now = host::now();

  // The configuration and the lists are first written to the work directory and then read into
  // `ctx`, so a test works on records that have been through the file formats. The forget call
  // takes no argument and so acts on state outside the fixture; it is made here and again in the
  // destructor because each test has a directory of its own, with its own message numbers.
  AreaRequests() {
    netmail::netmail_forget_numbers();
    write_work_config(t, [](core::SystemConfig& c) {
      c.main_address = addr("2:240/5853");
      // Sets the option to a known state for the mails the robot writes; the wildcard test
      // compares the whole attribute word of an uplink request, not single bits.
      c.options &= static_cast<uint16_t>(~core::kKillMailsFromRobot);
    });
    build_records();
    ctx.work_path = dos;
    ctx.reporter = &messages;
    // The fatal ASSERT macros return from the function and cannot be used in a constructor, so a
    // failed read is recorded and the constructor goes on.
    EXPECT_EQ(core::config_read(ctx), 0) << messages.all();
    EXPECT_EQ(core::groups_read(ctx), 0) << messages.all();
    EXPECT_EQ(core::areas_read(ctx), 0) << messages.all();
    EXPECT_EQ(core::userareas_read(ctx), 0) << messages.all();
    // Copied from the stored record after the lists are read. Tests change flags or direction in
    // this copy to vary the rights of the caller, while `stored_link` looks at the record in the
    // context.
    anton = *core::find_user(ctx, addr("2:240/100"));
  }
  ~AreaRequests() override { netmail::netmail_forget_numbers(); }

  // Works with a context and a reporter of its own, so nothing reported while saving turns up in
  // `messages`, which the tests search. It returns void, which is what allows the ASSERT at its
  // end.
  void build_records() {
    core::Context setup;
    CaptureReporter r;
    setup.work_path = dos;
    setup.reporter = &r;
    auto group = [&](uint16_t number, const char* description) {
      core::GroupRecord g;
      g.group_number = number;
      core::set_field(g.group_description, description);
      // Areas created by an order get their directory below this path: BANANA ends up in
      // areas\banana\.
      core::set_field(g.default_path, dos + "areas\\");
      g.default_file_list_mode = core::kListAtEnd;
      return g;
    };
    core::GroupRecord files = group(1, "Dateien");
    files.uplink_address = addr("2:240/1");
    core::set_field(files.uplink_forward_list, "fwd1.lst");
    core::set_field(files.uplink_password, "UPPW");
    files.uplink_flags = core::kUplinkActive | core::kUplinkPlusName;
    core::GroupRecord always = group(3, "Immer");
    always.uplink_address = addr("2:240/2");
    core::set_field(always.uplink_forward_list, "fwd3.lst");
    core::set_field(always.uplink_password, "OPW");
    // This group lacks the "+" flag, so its request lines carry the bare name: "BOHNE" here
    // against "+BANANA" for group 1.
    always.uplink_flags = core::kUplinkActive | core::kUplinkAlwaysOrder;
    // The order matters: group 1 is searched before group 3 when both forward lists offer a name,
    // and the test for a missing uplink changes group 3 through index 2.
    setup.groups = {files, group(2, "Geheim"), always};

    auto area = [&](const char* name, uint16_t g, uint16_t level, uint16_t flags) {
      core::AreaRecord a;
      core::set_field(a.area_name, name);
      a.area_group = g;
      a.area_level = level;
      a.area_flags = flags;
      a.file_list_mode = core::kListAtEnd;
      const std::string dir = text::to_lower(name);
      core::set_field(a.area_path, dos + "areas\\" + dir + "\\");
      // LOST keeps a path in its record but gets no directory, so a rescan of it fails when the
      // directory is opened.
      if (std::string(name) != "LOST") make_dirs(t / ("areas/" + dir));
      return a;
    };
    // Eight records; a test checks this count to show that no area was created.
    setup.areas = {area("ALPHA", 1, 0, 0),          area("BETA", 1, 0, 0),
                   area("DAYS", 1, 0, 0),           area("HIGH", 1, 200, 0),
                   area("MANDA", 1, 0, core::kAreaMandatory),
                   area("PASS", 1, 0, core::kAreaPassthru),
                   area("LOST", 1, 0, 0),         area("SECRET", 2, 0, 0)};

    auto user = [](const char* name, const char* address, const char* robot) {
      core::UserRecord u;
      core::set_field(u.user_name, name);
      u.user_addresses[0] = addr(address);
      core::set_field(u.user_password, "PW");
      core::set_field(u.robot_name, robot);
      u.user_level = 100;
      u.user_direction = core::kDirectionSends | core::kDirectionReceives;
      u.user_flags = core::kUserActive | core::kUserTics;
      u.mail_flags = core::kMailNormal;
      return u;
    };
    core::UserRecord a = user("Anton Alpha", "2:240/100", "");
    core::set_field(a.user_password, "APW");
    core::set_field(a.account_name, "anton");
    // Added to the active and TIC flags set by the lambda above. Tests that need a right to be
    // missing clear it in the working copy.
    a.user_flags |= core::kUserMayLink | core::kUserMayUnlink | core::kUserCmdRescan;
    // Group 2 is left out, which hides SECRET from him; HIGH is hidden by its level of 200 against
    // his 100.
    a.set_group(1, true);
    a.set_group(3, true);
    // In link flags 2 stands for receiving and 3 for sending and receiving, as the checks on
    // created areas below show.
    add_link(a, "ALPHA", 3);
    add_link(a, "MANDA", 3);
    core::UserRecord ulla = user("Ulla Uplink", "2:240/1", "FileFix");
    // Shows up as the crash attribute on the request mail to this uplink.
    ulla.mail_flags = core::kMailCrash;
    setup.users = {ulla, user("Otto Oben", "2:240/2", "AllFix"), a};
    for (core::UserRecord& u : setup.users) core::normalise_user(u);
    ASSERT_EQ(save_lists(setup), 0) << r.all();
  }

  // The time is set after the content, because writing the file would set it back to the present.
  // The directory of the area must already exist, which rules out LOST.
  void put_file(const char* area, const std::string& name, std::size_t size, int64_t mtime) {
    const std::string path = t / ("areas/" + text::to_lower(area) + "/" + name);
    write_file(path, std::string(size, 'x'));
    set_mtime(path, mtime);
  }

  // Runs one request line in a reply of its own and returns the reply's lines.
  std::vector<std::string> ask(const std::string& line, char op, int* result = nullptr) {
    // A fresh request per line, so neither a rescan switch nor a reply state is carried over from
    // the line before.
    request = robot::Request{};
    request.reply = netmail::robot_netmail(ctx, "Anton Alpha", "Antwort", anton.address(), 0x0101, 0,
                                           false, "%s", "");
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line leaves with an empty list.
    EXPECT_TRUE(request.reply) << messages.all();
    if (!request.reply) return {};
    const int r = robot::area_request(ctx, request, anton, line, op);
    if (result) *result = r;
    // Closing the reply yields its message number, which is then used to read the text back from
    // the .msg file; a 0 counts as a failed write. The tests thus compare what was stored, not
    // what was handed to the writer.
    const int32_t number = netmail::netmail_close(ctx, request.reply);
    EXPECT_NE(number, 0) << messages.all();
    return split_lines(message(number).text);
  }

  Stored message(int32_t number) const {
    const std::string bytes = read_file(t / ("netmail/" + std::to_string(number) + ".msg"));
    Stored m;
    // Returns the empty record, with number 0, rather than decoding a partial header.
    if (bytes.size() < netmail::kMsgHeaderSize) return m;
    netmail::MsgHeader h;
    netmail::decode_header(reinterpret_cast<const unsigned char*>(bytes.data()), h);
    m.number = number;
    m.from = std::string(core::field_text(h.from_name));
    m.to = std::string(core::field_text(h.to_name));
    m.subject = std::string(core::field_text(h.subject));
    m.destination = {h.dest_zone, h.dest_net, h.dest_node, h.dest_point};
    m.attribute = h.attribute;
    std::string body = bytes.substr(netmail::kMsgHeaderSize);
    EXPECT_EQ(body.back(), '\0');
    body.pop_back();
    // Pieces end just after a CR, so in CRLF text the LF opens the next piece:
    // "+BANANA\r\n+BIRNE\r\n" is cut into "+BANANA\r", "\n+BIRNE\r" and "\n" and joins up again
    // unchanged. A kludge line is dropped when its \x01 opens the body or directly follows a CR.
    for (std::size_t pos = 0; pos < body.size();) {
      std::size_t end = body.find('\r', pos);
      // A last piece without a CR runs to the end of the body, which also ends the loop.
      end = end == std::string::npos ? body.size() : end + 1;
      if (body[pos] != '\x01') m.text += body.substr(pos, end - pos);
      pos = end;
    }
    return m;
  }

  // Every stored message but the replies to Anton, by number.
  std::vector<Stored> others() const {
    std::vector<int> numbers;
    for (const auto& e : std::filesystem::directory_iterator(t / "netmail")) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(".msg")) numbers.push_back(std::stoi(name));
    }
    // Directory order is unspecified, and sorting by name would put "10.msg" before "2.msg".
    // Sorted as numbers, the messages come in the order of their numbers, which the tests rely on
    // when they index the result.
    std::sort(numbers.begin(), numbers.end());
    std::vector<Stored> out;
    for (int n : numbers) {
      Stored m = message(n);
      // "Antwort" is the subject given to the replies in these tests, so mails to uplinks and file
      // attaches remain.
      if (m.subject != "Antwort") out.push_back(m);
    }
    return out;
  }

  std::vector<std::string> outbound() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(t / "outbound")) out.push_back(e.path().filename());
    // Sorted because directory order is unspecified; the tests compare the whole list and so also
    // notice files that should not be there.
    std::sort(out.begin(), out.end());
    return out;
  }

  // The link flags of the stored user to the area; -1 when not linked.
  int stored_link(const char* user_address, const char* area) {
    auto u = core::find_user(ctx, addr(user_address));
    // A value of its own, so an unknown user cannot pass for a user without the link.
    if (!u) return -2;
    for (const core::UserAreaEntry& e : u->links) {
      if (text::equal_nocase(core::field_text(e.area_name), area)) return e.link_flags;
    }
    return -1;
  }

  // Returns a copy, which stays usable when later requests add areas to the list in the context.
  std::optional<core::AreaRecord> stored_area(const char* name) {
    for (const core::AreaRecord& a : ctx.areas) {
      if (text::equal_nocase(core::field_text(a.area_name), name)) return a;
    }
    return std::nullopt;
  }

  // The lines of a DOS text file of the work directory; none when it does not exist.
  std::vector<std::string> file_lines(const std::string& rel) const {
    return file_exists(t / rel) ? split_lines(read_file(t / rel)) : std::vector<std::string>{};
  }

  // The areas log without its date prefix; every line must carry today's date.
  std::vector<std::string> area_log() const {
    std::vector<std::string> out;
    char today[16];
    const std::tm tm = host::local_time(now);
    std::strftime(today, sizeof today, "%d.%m.%y ", &tm);
    for (const std::string& line : file_lines("areas.log")) {
      EXPECT_TRUE(line.starts_with(today)) << line;
      // The prefix is nine characters long: three pairs of digits, two dots and a blank.
      out.push_back(line.substr(9));
    }
    return out;
  }

  // The account lines of Anton without the time: "Linked, Anton Alpha@2:240/100, BETA".
  std::vector<std::string> account() const {
    std::vector<std::string> out;
    for (const std::string& line : file_lines("accounts/anton.acc")) {
      const std::size_t blank = line.find(' ');
      const std::size_t comma = line.find(',');
      // Cuts from the first blank up to the first comma, where the time stands. Each line
      // therefore has to contain a comma, since `substr` throws when given a position that was not
      // found.
      out.push_back(line.substr(0, blank) + line.substr(comma));
    }
    return out;
  }

  bool logged(int level, const std::string& text) const {
    for (const auto& [l, m] : messages.lines) {
      // The whole text must match, line end included: the relink message is looked up with its
      // "\r\n".
      if (l == level && m == text) return true;
    }
    return false;
  }

  // Takes a name relative to the work directory. An empty list still creates the file, which
  // differs from a missing one: the latter makes a request report that the list cannot be opened.
  void write_list(const char* name, const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    write_file(t / name, s);
  }
};

using Lines = std::vector<std::string>;

// The steps build on each other and must keep their order. A lower-case "beta" finds the area and
// is answered with the name from its record. BETA is among the "AlreadyLinked" lines of the
// account file because the first request has made the link by the time that file is created.
TEST_F(AreaRequests, LinkUnlinkRelinkAndMandatoryArea) {
  EXPECT_EQ(ask("beta", '+'), Lines({"Area bestellt       : BETA"}));
  EXPECT_EQ(stored_link("2:240/100", "BETA"), 3);  // the user's direction
  EXPECT_EQ(ask("BETA", '+'), Lines({"Area bereits aktiv  : BETA"}));
  EXPECT_EQ(ask("BETA", '='), Lines({"Area relinked       : BETA"}));
  EXPECT_EQ(ask("BETA", '-'), Lines({"Area abbstellt      : BETA"}));
  EXPECT_EQ(stored_link("2:240/100", "BETA"), -1);
  EXPECT_EQ(ask("BETA", '-'), Lines({"Area nicht aktiv    : BETA"}));
  EXPECT_EQ(ask("MANDA", '-'), Lines({" >   Kann eine Pflichtarea nicht abschalten (\"MANDA\")!"}));
  EXPECT_EQ(stored_link("2:240/100", "MANDA"), 3);
  // "=" on an area not linked yet is a plain link.
  EXPECT_EQ(ask("DAYS", '='), Lines({"Area bestellt       : DAYS"}));
  EXPECT_EQ(ask("NOWHERE", '-'), Lines({"Nicht gefunden      : NOWHERE"}));

  // \x81 is the u umlaut in the DOS code pages 437 and 850; the other escapes in the expected
  // German texts are umlauts of the same code pages.
  EXPECT_TRUE(logged(1, "Area \"BETA\" f\x81r 2:240/100 gelinkt"));
  EXPECT_TRUE(logged(1, "Area \"BETA\" f\x81r 2:240/100 deaktiviert"));
  EXPECT_TRUE(logged(1, "Area relinked       : BETA\r\n"));
  // Relinking, refusals and unknown names leave no line here: the eight requests with a plain
  // link, unlink or error above add up to three entries.
  EXPECT_EQ(area_log(), Lines({"LINKED    2:240/100           BETA", "UNLINKED  2:240/100           BETA",
                               "LINKED    2:240/100           DAYS"}));
  // A new account file first lists the links the user had.
  EXPECT_EQ(account(), Lines({"AlreadyLinked, Anton Alpha@2:240/100, ALPHA",
                              "AlreadyLinked, Anton Alpha@2:240/100, BETA",
                              "AlreadyLinked, Anton Alpha@2:240/100, MANDA",
                              "Linked, Anton Alpha@2:240/100, BETA",
                              "Unlinked, Anton Alpha@2:240/100, BETA",
                              "Linked, Anton Alpha@2:240/100, DAYS"}));
  // A mandatory area the user is not linked to is simply not active.
  core::unlink_area(ctx, anton, "MANDA");
  EXPECT_EQ(ask("MANDA", '-'), Lines({"Area nicht aktiv    : MANDA"}));
}

// The cases run in order on one user. BETA stays unlinked through the two refused orders and is
// linked by the last case, which lacks just the rescan right; that is why its link is 3 at the
// end.
TEST_F(AreaRequests, MissingRightsAreAnsweredAndChangeNothing) {
  const uint16_t all = anton.user_flags;
  struct Case {
    uint16_t cleared;
    const char* line;
    char op;
    Lines reply;
  } cases[] = {
      {core::kUserMayLink, "BETA", '+', {" >   Du bis nicht autorisiert zum Bestellen von Areas."}},
      {core::kUserMayLink, "BETA", '=', {" >   Du bis nicht autorisiert zum Bestellen von Areas."}},
      {core::kUserMayUnlink, "ALPHA", '-', {" >   Du bis nicht autorisiert zum Abbstellen von Areas."}},
      // Linked or relinked, but the rescan needs its own right.
      {core::kUserCmdRescan, "ALPHA,R=2", '=',
       {"Area relinked       : ALPHA", " >   Du bis nicht autorisiert um das \"%RESCAN\" Kommando zu benutzen."}},
      {core::kUserCmdRescan, "BETA,D=3", '+',
       {"Area bestellt       : BETA", " >   Du bis nicht autorisiert um das \"%RESCAN\" Kommando zu benutzen."}},
  };
  for (const Case& c : cases) {
    // Starts from the full set for each case, so exactly one right is missing at a time. The cast
    // is needed because the operators work on int.
    anton.user_flags = static_cast<uint16_t>(all & ~c.cleared);
    EXPECT_EQ(ask(c.line, c.op), c.reply) << c.op << c.line;
  }
  // Still linked: the unlink was refused, and the relink without the rescan right kept the link.
  EXPECT_EQ(stored_link("2:240/100", "ALPHA"), 3);
  EXPECT_EQ(stored_link("2:240/100", "BETA"), 3);
  EXPECT_TRUE(outbound().empty());
}

TEST_F(AreaRequests, AreasOfOtherGroupsOrHigherLevelDoNotExistForTheUser) {
  // The uplink offers both names, and group 3 orders unlisted plain names as well, so it is the
  // existing area records that keep SECRET and HIGH from being ordered.
  write_list("fwd1.lst", {"SECRET Geheimes vom Uplink", "HIGH"});
  write_list("fwd3.lst", {});
  anton.user_flags |= core::kUserCmdRescan;
  EXPECT_EQ(ask("SECRET", '+'), Lines({"Nicht gefunden      : SECRET"}));
  EXPECT_EQ(ask("HIGH,R=1", '='), Lines({"Nicht gefunden      : HIGH"}));
  EXPECT_EQ(ask("S*", '+'), Lines({"Nicht gefunden      : S*"}));
  EXPECT_EQ(stored_link("2:240/100", "SECRET"), -1);
  EXPECT_EQ(stored_link("2:240/100", "HIGH"), -1);
  // Existing areas are neither ordered nor created a second time.
  EXPECT_TRUE(others().empty());
  EXPECT_EQ(ctx.areas.size(), 8u);
  // "-" sees every area: a link the sysop made is removed.
  core::link_area(ctx, anton, "SECRET", 3, false);
  EXPECT_EQ(ask("SECRET", '-'), Lines({"Area abbstellt      : SECRET"}));
}

TEST_F(AreaRequests, OptionsOfTheRequestLine) {
  // `line` and `rescan_in` are the input, the rest is the expected outcome. Options are taken from
  // left to right and a later one can undo an earlier one: in "ALPHA,,R=3" the empty piece
  // switches the rescan off and R=3 switches it on again. Blanks around the pieces and the case of
  // the letters do not matter.
  struct Case {
    const char* line;
    bool rescan_in;
    // The text after the first blank is a description and does not belong to the pattern: "ALPHA
    // Beschreibung,R=1" gives "ALPHA".
    const char* pattern;
    // An unknown option switches the rescan off even if the caller passed it in as wanted. S asks
    // for a listing and switches the rescan on, as a listing is a rescan that sends nothing.
    bool rescan, list_only;
    // 0 means no limit. A missing or negative number gives 0, and one too large for 32 bits is
    // held at 2147483647. Limits read before an unknown option are kept: "ALPHA,R=4,Q=1" leaves a
    // count of 4 with the rescan off.
    int days, count;
    Lines reply;
  } cases[] = {
      {"ALPHA", false, "ALPHA", false, false, 0, 0, {}},
      {"ALPHA", true, "ALPHA", true, false, 0, 0, {}},
      {"ALPHA,R=5", false, "ALPHA", true, false, 0, 5, {}},
      {"ALPHA , d=30 ,r=2", false, "ALPHA", true, false, 30, 2, {}},
      {"ALPHA,S", false, "ALPHA", true, true, 0, 0, {}},
      {"ALPHA Beschreibung,R=1", false, "ALPHA", true, false, 0, 1, {}},
      {" ALPHA", false, "ALPHA", false, false, 0, 0, {}},
      // An empty piece turns the rescan off, the S mark stays.
      {"ALPHA,S,", false, "ALPHA", false, true, 0, 0, {}},
      {"ALPHA,,R=3", true, "ALPHA", true, false, 0, 3, {}},
      {"ALPHA,x", true, "ALPHA", false, false, 0, 0,
       {" >   Ung\x81ltige Option 'X' in Arearequest f\x81r \"ALPHA\""}},
      {"ALPHA,R=4,Q=1", false, "ALPHA", false, false, 0, 4,
       {" >   Ung\x81ltige Option 'Q' in Arearequest f\x81r \"ALPHA\""}},
      {"ALPHA,R", false, "ALPHA", true, false, 0, 0, {}},
      {"ALPHA,R=-3", false, "ALPHA", true, false, 0, 0, {}},
      {"ALPHA,R=99999999999", false, "ALPHA", true, false, 0, 2147483647, {}},
  };
  for (const Case& c : cases) {
    request = robot::Request{};
    // The parser writes its complaints into the reply, so each row needs an open one of its own.
    request.reply = netmail::robot_netmail(ctx, "Anton Alpha", "Antwort", anton.address(), 0x0101, 0,
                                           false, "%s", "");
    ASSERT_TRUE(request.reply);
    const robot::AreaOptions o = robot::parse_area_options(ctx, request, c.line, c.rescan_in);
    EXPECT_EQ(o.pattern, c.pattern) << c.line;
    EXPECT_EQ(o.rescan, c.rescan) << c.line;
    EXPECT_EQ(o.list_only, c.list_only) << c.line;
    EXPECT_EQ(o.day_limit, c.days) << c.line;
    EXPECT_EQ(o.count_limit, c.count) << c.line;
    // Has to be checked along with the text: the flag must turn false in the rows where a
    // complaint was written, and in no other.
    EXPECT_EQ(request.reply_empty, c.reply.empty()) << c.line;
    EXPECT_EQ(split_lines(message(netmail::netmail_close(ctx, request.reply)).text), c.reply) << c.line;
  }
}

TEST_F(AreaRequests, InvalidOptionLinksWithoutRescan) {
  // Gives a rescan of ALPHA something to send; without it the empty outbound at the end would
  // prove nothing about that line.
  put_file("ALPHA", "a.zip", 10, now - kDay);
  // The complaint comes first because the options are parsed before the area is linked.
  EXPECT_EQ(ask("BETA,X", '+'), Lines({" >   Ung\x81ltige Option 'X' in Arearequest f\x81r \"BETA\"",
                                       "Area bestellt       : BETA"}));
  EXPECT_EQ(ask("ALPHA,R=2,z", '='), Lines({" >   Ung\x81ltige Option 'Z' in Arearequest f\x81r \"ALPHA\"",
                                            "Area relinked       : ALPHA"}));
  EXPECT_TRUE(outbound().empty());
}

TEST_F(AreaRequests, WildcardsLinkEveryVisibleAreaAndOrderFromEveryForwardList) {
  // Of the entries that fit "*B*", "-BOOT" and "B?WILD" are passed over for their signs and BETA
  // because the area exists. "  birne" shows that leading blanks are dropped and the name is put
  // in upper case; CHERRY does not fit the pattern.
  write_list("fwd1.lst", {"% Kommentar", "-BOOT", "BANANA   Bananen aus dem Uplink  ", "BETA Gibt es hier",
                          "B?WILD", "", "  birne", "CHERRY Kirschen"});
  // BANANA has been created from the first list by the time this one is read, so it is not ordered
  // again here.
  write_list("fwd3.lst", {"BOHNE Bohnen", "BANANA Noch einmal"});
  // Existing areas are answered first, then the orders in the order of the groups and of the lines
  // in their lists.
  EXPECT_EQ(ask("*B*", '+'), Lines({"Area bestellt       : BETA", "Beim Uplink bestellt: BANANA",
                                    "Beim Uplink bestellt: BIRNE", "Beim Uplink bestellt: BOHNE"}));

  // The created areas: status "[AUTO CREATED]" and "[REQ PENDING]", their own directories, the
  // description from the list or the template.
  auto banana = stored_area("BANANA");
  ASSERT_TRUE(banana);
  EXPECT_EQ(banana->area_status, 0x000A);
  EXPECT_EQ(banana->area_group, 1);
  EXPECT_EQ(core::field_text(banana->area_description), "Bananen aus dem Uplink");
  // The whole path is put in lower case, not just the new directory, hence the `to_lower` on the
  // work directory.
  EXPECT_EQ(core::field_text(banana->area_path), text::to_lower(dos) + "areas\\banana\\");
  EXPECT_TRUE(std::filesystem::is_directory(t / "areas/banana"));
  auto birne = stored_area("BIRNE");
  ASSERT_TRUE(birne);
  // The entry had no description, so the template is used; its remainder varies with the day and
  // is not compared.
  EXPECT_TRUE(std::string(core::field_text(birne->area_description)).starts_with("Area requestet bei 2:240/1 am "))
      << birne->area_description;
  auto bohne = stored_area("BOHNE");
  ASSERT_TRUE(bohne);
  // The new area belongs to the group whose list offered it.
  EXPECT_EQ(bohne->area_group, 3);
  EXPECT_EQ(bohne->area_status, 0x000A);
  EXPECT_FALSE(stored_area("CHERRY"));
  EXPECT_FALSE(stored_area("B?WILD"));
  EXPECT_FALSE(stored_area("-BOOT"));

  // The user receives, the uplinks send and receive.
  EXPECT_EQ(stored_link("2:240/100", "BETA"), 3);
  EXPECT_EQ(stored_link("2:240/100", "BANANA"), 2);
  EXPECT_EQ(stored_link("2:240/100", "BIRNE"), 2);
  EXPECT_EQ(stored_link("2:240/100", "BOHNE"), 2);
  EXPECT_EQ(stored_link("2:240/1", "BANANA"), 3);
  EXPECT_EQ(stored_link("2:240/1", "BIRNE"), 3);
  EXPECT_EQ(stored_link("2:240/2", "BOHNE"), 3);
  EXPECT_EQ(stored_link("2:240/2", "BANANA"), -1);

  // One request message per uplink, to its robot name with the group's password.
  const std::vector<Stored> sent = others();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].to, "FileFix");
  EXPECT_EQ(sent[0].subject, "UPPW");
  EXPECT_EQ(sent[0].destination, addr("2:240/1"));
  EXPECT_EQ(sent[0].attribute, netmail::kAttrPrivate | netmail::kAttrLocal | netmail::kAttrCrash);
  EXPECT_EQ(sent[0].text, "+BANANA\r\n+BIRNE\r\n");
  EXPECT_EQ(sent[1].to, "AllFix");
  EXPECT_EQ(sent[1].subject, "OPW");
  EXPECT_EQ(sent[1].destination, addr("2:240/2"));
  EXPECT_EQ(sent[1].text, "BOHNE\r\n");

  EXPECT_TRUE(logged(1, "Bei 2:240/1 bestellt"));
  EXPECT_TRUE(logged(1, "Beschreibung f\x81r Area \"BANANA\" eingef\x81gt: \"Bananen aus dem Uplink\"."));
  // The log shows the description found in the list, which is empty here, although the record was
  // given the template text.
  EXPECT_TRUE(logged(1, "Beschreibung f\x81r Area \"BIRNE\" eingef\x81gt: \"\"."));
  // For ordered areas the log names the uplink; the user's links to them are found in the account
  // file, which is checked next.
  EXPECT_EQ(area_log(), Lines({"LINKED    2:240/100           BETA", "CREATED   2:240/1             BANANA",
                               "REQUESTED 2:240/1             BANANA", "CREATED   2:240/1             BIRNE",
                               "REQUESTED 2:240/1             BIRNE", "CREATED   2:240/2             BOHNE",
                               "REQUESTED 2:240/2             BOHNE"}));
  const Lines acc = account();
  EXPECT_NE(std::find(acc.begin(), acc.end(), "Linked, Anton Alpha@2:240/100, BANANA"), acc.end());
  EXPECT_NE(std::find(acc.begin(), acc.end(), "Linked, Anton Alpha@2:240/100, BOHNE"), acc.end());
}

TEST_F(AreaRequests, PlainNameIsOrderedFromTheFirstListThatOffersIt) {
  // The description is cut to the 59 characters the field holds. The second CHERRY and the one in
  // the other list must not lead to a further order.
  write_list("fwd1.lst", {"CHERRY " + std::string(300, 'k'), "CHERRY Zweimal", "COCO"});
  write_list("fwd3.lst", {"CHERRY Auch hier"});
  // The order goes through, but the R=5 is refused: the area has just been created and waits for
  // its files from the uplink.
  EXPECT_EQ(ask("cherry,R=5", '+'), Lines({"Beim Uplink bestellt: CHERRY",
                                           "Rescan nicht m\x94glich: CHERRY (Area wurde beim Uplink bestellt.)"}));
  auto cherry = stored_area("CHERRY");
  ASSERT_TRUE(cherry);
  EXPECT_EQ(core::field_text(cherry->area_description), std::string(59, 'k'));
  const std::vector<Stored> sent = others();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, "+CHERRY\r\n");
  EXPECT_EQ(stored_link("2:240/2", "CHERRY"), -1);
  // Ordered once: the area exists now and is linked.
  EXPECT_EQ(ask("CHERRY", '+'), Lines({"Area bereits aktiv  : CHERRY"}));
  // The second request found the area linked and sent no further mail.
  EXPECT_EQ(others().size(), 1u);
}

TEST_F(AreaRequests, ImmerBestellenOrdersAPlainNameNoListOffers) {
  write_list("fwd1.lst", {"CHERRY"});
  write_list("fwd3.lst", {});
  // Two answers come for one line: the name as typed is not found, then the order is reported in
  // upper case. It goes to group 3 because group 1 does not have the "always" flag.
  EXPECT_EQ(ask("nope", '+'), Lines({"Nicht gefunden      : nope", "Beim Uplink bestellt: NOPE"}));
  auto nope = stored_area("NOPE");
  ASSERT_TRUE(nope);
  EXPECT_EQ(nope->area_group, 3);
  EXPECT_EQ(nope->area_status, 0x000A);
  EXPECT_EQ(stored_link("2:240/100", "NOPE"), 2);
  EXPECT_EQ(stored_link("2:240/2", "NOPE"), 3);
  std::vector<Stored> sent = others();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, "AllFix");
  EXPECT_EQ(sent[0].subject, "OPW");
  EXPECT_EQ(sent[0].text, "NOPE\r\n");

  // Wildcards, and names the uplink's robot would read as commands or unlinks, are never ordered.
  for (const char* line : {"ZZ*", "-ALPHA", "%PWD", "=ALPHA", "A/B"}) {
    // The single line, with the name repeated as typed, shows that no order followed.
    EXPECT_EQ(ask(line, '+'), Lines({std::string("Nicht gefunden      : ") + line})) << line;
  }
  EXPECT_EQ(others().size(), 1u);

  // A user without the group of that uplink gets only the answer.
  anton.set_group(3, false);
  EXPECT_EQ(ask("NOTHING", '+'), Lines({"Nicht gefunden      : NOTHING"}));
  EXPECT_FALSE(stored_area("NOTHING"));
  EXPECT_EQ(others().size(), 1u);
}

// The context is changed in memory after the lists were read. "NOPE" would otherwise be ordered
// through the "always" flag of group 3, so the unknown uplink is what stops it.
TEST_F(AreaRequests, MissingUplinkAndForwardListAreReportedAndSkipped) {
  // fwd1.lst does not exist; the uplink of group 3 is not a known system.
  ctx.groups[2].uplink_address = addr("2:240/999");
  EXPECT_EQ(ask("NOPE", '+'), Lines({"Nicht gefunden      : NOPE"}));
  const std::string all = messages.all();
  // The literal is split because a hex escape takes in all hex digits that follow, and the "ff" of
  // "ffnen" would become part of \x94.
  EXPECT_NE(all.find("Kann \"" + text::to_lower(dos) + "fwd1.lst\" nicht \x94" "ffnen!"), std::string::npos) << all;
  // Reported once, though the uplink is looked for again for "Immer bestellen".
  const std::size_t first = all.find("Konfigurationsfehler: Uplink 2:240/999 existiert nicht.");
  EXPECT_NE(first, std::string::npos) << all;
  EXPECT_EQ(all.find("Konfigurationsfehler", first + 1), std::string::npos) << all;
  EXPECT_TRUE(others().empty());
}

TEST_F(AreaRequests, RescanWithCountLimitSendsTheNewestFiles) {
  // Name order a, b, c with the dates 1, 2, 5: c and b are taken.
  const int64_t base = now - 10 * kDay;
  put_file("ALPHA", "a.zip", 1000, base + 1 * kDay);
  put_file("ALPHA", "b.zip", 2000, base + 2 * kDay);
  put_file("ALPHA", "c.zip", 3000, base + 5 * kDay);
  // Never taken, however new.
  for (const char* name : {".hidden", "old.bak", "tempfile.001", "averylongname.zip"}) {
    // Dated now, these are newer than c.zip, so with a limit of 2 a single one let through would
    // push b.zip out of the result.
    put_file("ALPHA", name, 10, now);
  }
  make_dirs(t / "areas/alpha/sub");
  // Supplies the descriptions for the TICs; the names are in upper case and still match the files.
  // The list itself is also newer than the archives and must not be sent.
  write_file(t / "areas/alpha/files.bbs", "A.ZIP Datei A\r\nB.ZIP Datei B\r\nC.ZIP Datei C\r\n");

  // No summary line follows, since the count is the sole limit.
  EXPECT_EQ(ask("ALPHA,R=2", '='), Lines({"Area relinked       : ALPHA", "Area rescannt       : ALPHA  Max. Anzahl: 2"}));

  // One TIC per file, for Anton, without SeenBys.
  EXPECT_EQ(outbound(), Lines({"tb000000.tic", "tb000001.tic"}));
  // The newest file is sent first, so the first TIC belongs to c.zip.
  const Lines tic = split_lines(read_file(t / "outbound/tb000000.tic"));
  auto has = [&](const Lines& l, const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
  EXPECT_TRUE(has(tic, "Area ALPHA"));
  EXPECT_TRUE(has(tic, "Origin 2:240/5853@Fidonet"));
  EXPECT_TRUE(has(tic, "From 2:240/5853"));
  EXPECT_TRUE(has(tic, "To Anton Alpha, 2:240/100"));
  EXPECT_TRUE(has(tic, "Dest 2:240/100"));
  EXPECT_TRUE(has(tic, "File c.zip"));
  EXPECT_TRUE(has(tic, "Size 3000"));
  EXPECT_TRUE(has(tic, "Desc Datei C"));
  // The user's password from his record, not the password of a group.
  EXPECT_TRUE(has(tic, "Pw APW"));
  for (const std::string& line : tic) EXPECT_FALSE(text::to_lower(line).starts_with("seenby")) << line;
  EXPECT_TRUE(has(split_lines(read_file(t / "outbound/tb000001.tic")), "File b.zip"));

  // The file attaches: TIC and file of each, from the robot to Anton.
  const std::vector<Stored> sent = others();
  // Two files with two attaches each, one for the TIC and one for the file.
  ASSERT_EQ(sent.size(), 4u);
  Lines subjects;
  for (const Stored& m : sent) {
    EXPECT_EQ(m.from, netmail::robot_sender_name());
    EXPECT_EQ(m.to, "Anton Alpha");
    EXPECT_EQ(m.destination, addr("2:240/100"));
    EXPECT_TRUE(m.attribute & netmail::kAttrFileAttached);
    subjects.push_back(m.subject);
  }
  // The TIC goes out directly before its file. The paths are in lower case and in the form of the
  // host system.
  EXPECT_EQ(subjects, Lines({host::host_form(text::to_lower(dos) + "outbound\\tb000000.tic"),
                             host::host_form(text::to_lower(dos) + "areas\\alpha\\c.zip"),
                             host::host_form(text::to_lower(dos) + "outbound\\tb000001.tic"),
                             host::host_form(text::to_lower(dos) + "areas\\alpha\\b.zip")}));

  const Lines acc = account();
  // Guards the `acc.end() - 2` below; the lines before those two list the links he already had.
  ASSERT_GE(acc.size(), 2u);
  EXPECT_EQ(Lines(acc.end() - 2, acc.end()), Lines({"Sent, Anton Alpha@2:240/100, c.zip, 3000, ALPHA, RESCAN",
                                                    "Sent, Anton Alpha@2:240/100, b.zip, 2000, ALPHA, RESCAN"}));
  EXPECT_EQ(area_log(), Lines({"RESCANNED 2:240/100           ALPHA"}));
  EXPECT_TRUE(logged(1, "Rescanne Area: ALPHA  Max. Anzahl: 2"));
  EXPECT_TRUE(logged(1, "Sende  : c.zip"));
  EXPECT_EQ(ctx.config.total_exported, 2);
  // 3000 + 2000: the TICs count neither here nor in the number of files.
  EXPECT_EQ(ctx.config.total_bytes_out, 5000u);
  auto user = core::find_user(ctx, addr("2:240/100"));
  EXPECT_EQ(user->files_in, 2u);
}

TEST_F(AreaRequests, RescanWithDayLimitSkipsOlderFiles) {
  put_file("DAYS", "eight.zip", 2048, now - 8 * kDay);
  put_file("DAYS", "seven.zip", 4096, now - 7 * kDay);
  put_file("DAYS", "future.zip", 1024, now + 3 * kDay);
  // eight.zip is too old; seven.zip, dated exactly at the limit, is still taken, and so is a file
  // dated in the future. The sum is 4096 + 1024 = 5120 bytes, or 5 KByte.
  EXPECT_EQ(ask("DAYS,D=7", '+'), Lines({"Area bestellt       : DAYS", "Area rescannt       : DAYS  Max. Tage  : 7",
                                         " >   2 Dateien/5 KByte gefunden."}));
  EXPECT_EQ(outbound(), Lines({"tb000000.tic", "tb000001.tic"}));
  EXPECT_TRUE(contains_line(read_file(t / "outbound/tb000000.tic"), "File future.zip"));
  EXPECT_TRUE(contains_line(read_file(t / "outbound/tb000001.tic"), "File seven.zip"));
  // Both limits: the summary is written because of the day limit.
  EXPECT_EQ(ask("DAYS,R=1,D=30", '='),
            Lines({"Area relinked       : DAYS", "Area rescannt       : DAYS  Max. Anzahl: 1  Max. Tage  : 30",
                   " >   1 Dateien/1 KByte gefunden."}));
}

TEST_F(AreaRequests, RescanWithSListsTheFilesAndSendsNothing) {
  const int64_t base = now - 10 * kDay;
  put_file("ALPHA", "a.zip", 1000, base + 1 * kDay);
  put_file("ALPHA", "b.zip", 2048, base + 2 * kDay);
  put_file("ALPHA", "c.zip", 300000, base + 5 * kDay);
  auto date = [](int64_t seconds) {
    const std::tm tm = host::local_time(seconds);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%y  %H:%M:%S", &tm);
    return std::string(buf);
  };
  // Sizes are rounded down to whole KByte: 1000 bytes show as 0K and 300000 as 292K. The total is
  // taken from the bytes, 303048 / 1024 = 295, and not from the rounded values, which would add up
  // to 294.
  EXPECT_EQ(ask("ALPHA,S", '='), Lines({"Area relinked       : ALPHA", "Area rescannt       : ALPHA",
                                        " > a.zip              0K  " + date(base + kDay),
                                        " > b.zip              2K  " + date(base + 2 * kDay),
                                        " > c.zip            292K  " + date(base + 5 * kDay),
                                        " >   3 Dateien/295 KByte gefunden."}));
  // With a count limit the files come newest first, and the summary line is left out.
  EXPECT_EQ(ask("ALPHA,R=2,S", '='), Lines({"Area relinked       : ALPHA", "Area rescannt       : ALPHA  Max. Anzahl: 2",
                                            " > c.zip            292K  " + date(base + 5 * kDay),
                                            " > b.zip              2K  " + date(base + 2 * kDay)}));
  EXPECT_TRUE(outbound().empty());
  EXPECT_TRUE(others().empty());
  EXPECT_EQ(ctx.config.total_exported, 0);
}

TEST_F(AreaRequests, RescanRefusals) {
  // A file that could be sent, so the empty outbound at the end shows that the refusals for ALPHA
  // held.
  put_file("ALPHA", "a.zip", 10, now - kDay);
  EXPECT_EQ(ask("ALPHA,R=3", '+'),
            Lines({"Area bereits aktiv  : ALPHA",
                   "Rescan nicht m\x94glich: ALPHA (Area ist bereits aktiv. Verwende '=AREA' zum Relink.)"}));
  // The link is made all the same; a passthru area merely has no rescan.
  EXPECT_EQ(ask("PASS,R=1", '+'),
            Lines({"Area bestellt       : PASS", "Rescan nicht m\x94glich: PASS (Area ist passthrough.)"}));
  const Lines broken = ask("LOST,D=2", '+');
  // Has to be fatal, as the next line reads the second entry.
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[1], std::string("Rescan nicht m\x94glich: LOST (") + core::error_text(1) + ")");
  EXPECT_NE(messages.all().find("areas\\lost\\\" nicht \x94" "ffnen!"), std::string::npos) << messages.all();
  // From here on he does not receive files, so a relink works but there is nobody to send the
  // rescan to.
  anton.user_direction = core::kDirectionSends;
  EXPECT_EQ(ask("ALPHA,R=1", '='), Lines({"Area relinked       : ALPHA",
                                          "Rescan nicht m\x94glich: ALPHA (Du empf\x84ngst diese Area nicht.)"}));
  EXPECT_TRUE(outbound().empty());
  EXPECT_TRUE(others().empty());
}

TEST_F(AreaRequests, RequestRescanSwitchAppliesToNewLinksOnly) {
  put_file("BETA", "x.zip", 10, now - kDay);
  // `ask` would start a new request for each line; here the switch must be set beforehand and both
  // lines must share one request and one reply.
  request = robot::Request{};
  request.rescan_requested = true;
  request.reply = netmail::robot_netmail(ctx, "Anton Alpha", "Antwort", anton.address(), 0x0101, 0, false, "%s", "");
  ASSERT_TRUE(request.reply);
  // The same line twice: the first makes the link and rescans because of the switch, the second
  // finds the area linked and is refused the rescan.
  EXPECT_EQ(robot::area_request(ctx, request, anton, "BETA", '+'), 0);
  EXPECT_EQ(robot::area_request(ctx, request, anton, "BETA", '+'), 0);
  EXPECT_TRUE(request.rescan_requested);  // the line's copy changes, not the request's
  EXPECT_FALSE(request.reply_empty);
  EXPECT_EQ(split_lines(message(netmail::netmail_close(ctx, request.reply)).text),
            Lines({"Area bestellt       : BETA", "Area rescannt       : BETA", " >   1 Dateien/0 KByte gefunden.",
                   "Area bereits aktiv  : BETA",
                   "Rescan nicht m\x94glich: BETA (Area ist bereits aktiv. Verwende '=AREA' zum Relink.)"}));
  // One TIC for two requests: the refused rescan sent nothing.
  EXPECT_EQ(outbound(), Lines({"tb000000.tic"}));
}

}  // namespace
