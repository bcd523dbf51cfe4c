// SCAN run for real over a netmail directory with requests: which messages are taken, how
// senders are authenticated and answered, the body and subject options, the robot commands with
// and without their rights, the reply's life, the time stamp and the saved users.
#include <sys/stat.h>

#include "scan_network.h"

namespace scan_test {
namespace {

// Hans's record and requests share this address, and stored_user(kHans) looks him up by it after a
// scan. The many Hans Meiers in RobotCommandsWithAndWithoutTheirRights use 2:241/n instead, so
// they don't mix with this one.
constexpr const char* kHans = "2:240/100";

struct ScanRun : ::testing::Test {
  void SetUp() override {
    // GTEST_SKIP in SetUp also keeps the test body from running. The tests therefore rely on a
    // controlled clock: TambrlTimIsRenewedAndASecondScanFindsNothingNew expects a file time at
    // noon on 15 March 2024, which the real clock would not give.
    if (!file_exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  }
};

// Two groups with an area each, and Hans Meier (password GEHEIM, both groups, ALLFILES linked).
void standard_network(ScanNetwork& net) {
  // The numbers 0 and 1 tie three things together: the group, the areas placed in it below and the
  // set_group calls that open it to a user. Changing one alone would leave Hans without access to
  // an area that the tests order.
  net.add_group(0, "Allgemeines");
  net.add_group(1, "Nodelisten");
  net.add_area("ALLFILES", 0, "Alles was sonst nirgends hinpasst");
  net.add_area("NODELIST", 1, "Die Nodeliste");
  core::UserRecord& hans = net.add_user("Hans Meier", kHans);
  hans.set_group(0, true);
  hans.set_group(1, true);
  // These are added to whatever add_user has set. Hans gets no right to %RESCAN, and
  // SubjectRAndRescanCommandTurnTheRescanOnForTheAreaLines depends on that for its refusals, so
  // widening his rights here would break it.
  hans.user_flags |= core::kUserCmdTic | core::kUserCmdNotify;
  // NODELIST stays unlinked although Hans may order it, which leaves the tests one area that can
  // be newly ordered and one that is already active.
  ScanNetwork::link(hans, "ALLFILES");
}

// A function that returns a value can't use ASSERT, so a message that can't be read is noted as a
// failure and 0 comes back. With 0 a test for the Received bit is false, and the calling test goes
// on.
uint16_t attribute_of(const ScanNetwork& net, int32_t number) {
  auto m = net.message(number);
  EXPECT_TRUE(m.has_value()) << number;
  return m ? m->attribute : 0;
}

// The log lines that begin with one of the prefixes, in their order.
std::vector<std::string> log_lines_with(const ScanNetwork& net, std::vector<std::string> prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : net.log_lines()) {
    for (const std::string& p : prefixes) {
      if (line.starts_with(p)) {
        out.push_back(line);
        // One match is enough: without the break, a line that begins with two of the prefixes
        // would be listed twice.
        break;
      }
    }
  }
  return out;
}

TEST_F(ScanRun, UnknownSenderAndWrongPasswordAreAnsweredAndNothingElseHappens) {
  // Both delete options are on so that the test can show that they don't remove a refused request:
  // messages 1 and 2 must still exist after the scan.
  ScanNetwork net([](core::SystemConfig& c) {
    c.options |= core::kKillMailsFromRobot | core::kKillMailsToRobot;
  });
  standard_network(net);
  net.save();
  // The whole file is kept for a byte comparison, which would also show a change in a field that
  // the test doesn't think of.
  const std::string users_before = read_file(net.path("users.tb"));
  // The password is Hans's valid one, but 2:240/999 belongs to no user, so the request fails on
  // the sender and a correct password doesn't help.
  write_request(net.work, 1, "Fremder Fritz", "2:240/999", "Tambrelux", kMainAddress, "GEHEIM",
                {"+NODELIST", "%PAUSE"});
  // The first word of the subject is the password and the rest are options. The answer must
  // therefore quote only "falsch", and the -q must not bring a query report, which would make a
  // third reply.
  write_request(net.work, 2, "Hans Meier", kHans, "allfix", kMainAddress, "falsch -q",
                {"+NODELIST", "%TIC OFF"});

  RunResult r = net.scan();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  // Both requests are marked and stay; only the answers were written.
  EXPECT_EQ(attribute_of(net, 1), netmail::kAttrPrivate | netmail::kAttrReceived);
  EXPECT_EQ(attribute_of(net, 2), netmail::kAttrPrivate | netmail::kAttrReceived);
  std::vector<StoredMessage> replies = net.replies();
  // ASSERT rather than EXPECT, because replies[0] and replies[1] are read below and would be out
  // of range after a failure that lets the test go on.
  ASSERT_EQ(replies.size(), 2u);
  // KillSent is expected here because kKillMailsFromRobot is set.
  // BodyLinesKludgesTearLineAndSubjectOptions runs without that option and expects only Private
  // and Local.
  const uint16_t answer_attr = netmail::kAttrPrivate | netmail::kAttrLocal | netmail::kAttrKillSent;

  EXPECT_EQ(replies[0].to, "Fremder Fritz");
  EXPECT_EQ(replies[0].subject, "Dein Arealinkrequest auf meinem System");
  EXPECT_EQ(replies[0].destination, addr("2:240/999"));
  EXPECT_EQ(replies[0].attribute, answer_attr);
  EXPECT_EQ(replies[0].text,
            "Du bist nicht autorisiert auf meinem System Fileareas zu bestellen. Wenn Du meinst, "
            "dass dies nicht korrekt ist, informiere bitte Deinen Sysop.");

  EXPECT_EQ(replies[1].to, "Hans Meier");
  EXPECT_EQ(replies[1].subject, "Dein Arealinkrequest auf meinem System");
  EXPECT_EQ(replies[1].attribute, answer_attr);
  EXPECT_EQ(
      replies[1].text,
      "Dein Request wurde ignoriert, da Du nicht das richtige Passwort angegeben hast.\r\n\r\n"
      "Absender Name       : Hans Meier\r\n"
      "Absender Adresse    : 2:240/100@Fidonet\r\n"
      "Verwendetes Passwort: \"falsch\"\r\n\r\n"
      "Wenn Du denkst, dass dies nicht korrekt ist, informiere bitte Deinen Sysop.");

  // The prefix for deletions is asked for although no such line is expected, so a deleted request
  // would show up as an extra entry. The answers are numbers 3 and 4 because they follow the
  // highest request, 2. Umlauts are written as DOS code page bytes; a hex escape takes in every
  // hex digit after it, so in such strings the next letter must not be one of a to f.
  EXPECT_EQ(log_lines_with(net, {"Message von", "Security", "Poste", "L\x94sche"}),
            (std::vector<std::string>{
                "Message von       : Fremder Fritz (2:240/999@Fidonet)",
                "Security Verletzung: Fremder Fritz (2:240/999@Fidonet) darf hier keine Arealink "
                "Requests machen.",
                "Poste Netmail Message Nr.3 an Fremder Fritz",
                "Message von       : Hans Meier (2:240/100@Fidonet)",
                "Security Verletzung: Hans Meier (2:240/100@Fidonet) verwendete falsches Passwort.",
                "Poste Netmail Message Nr.4 an Hans Meier",
            }))
      << net.log();
  // Nothing of either request was run: no reports, the user unchanged.
  EXPECT_EQ(read_file(net.path("users.tb")), users_before);
  EXPECT_EQ(net.area_log(), "");
}

TEST_F(ScanRun, EmptySubjectIsAcceptedOnlyWithAnEmptyPassword) {
  ScanNetwork net;
  standard_network(net);
  // The third argument stores an empty password, the one case in which an empty subject can match.
  core::UserRecord& open = net.add_user("Offen Otto", "2:240/300", "");
  open.user_flags |= core::kUserCmdTic;
  net.save();
  write_request(net.work, 1, "Offen Otto", "2:240/300", "TAMBRL", kMainAddress, "", {"%TIC"});
  // The same empty subject is sent for Hans, whose stored password is GEHEIM. He must get the
  // wrong password answer, which quotes the empty string.
  write_request(net.work, 2, "Hans Meier", kHans, "TAMBRL", kMainAddress, "", {"%TIC"});
  ASSERT_EQ(net.scan().exit_code, 0);

  std::vector<StoredMessage> replies = net.replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].to, "Offen Otto");
  // A %TIC without ON or OFF leaves the setting alone and answers with its state. Other tests use
  // it too when they need a request that answers with exactly one line and changes nothing.
  EXPECT_EQ(reply_lines(replies[0]), std::vector<std::string>{" >   TICs sind an."});
  EXPECT_EQ(replies[1].to, "Hans Meier");
  EXPECT_TRUE(contains(replies[1].text, "Verwendetes Passwort: \"\"\r\n")) << replies[1].text;
}

TEST_F(ScanRun, OptionsHelpAndForce) {
  ScanNetwork net;
  standard_network(net);
  net.save();

  // A bad option must end the command before the scan. The missing tambrl.tim below proves it,
  // since a scan that runs through creates that file even when it finds no message.
  RunResult bad = net.scan({"/x"});
  EXPECT_EQ(bad.exit_code, 2);  // a command that failed
  EXPECT_TRUE(contains(net.log(), "Ung\x81ltige Option: \"/x\"!\r\n")) << net.log();
  EXPECT_FALSE(file_exists(net.path("netmail/tambrl.tim")));

  RunResult help = net.scan({"-?"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(contains(help.out,
                       "■ SCAN\t\t[/f]\n\nScannt Netmails nach Arealink, Unlink, Status "
                       "und Parameteränderungs-\nRequests. Normalerweise beachtet TAMBRL "
                       " nur neue Mails. /f (\"force\")\n"))
      << help.out;
  EXPECT_FALSE(file_exists(net.path("netmail/tambrl.tim")));

  // A request older than the last scan is seen only when forced; -F and /force both force, and
  // a forced scan still passes over what was marked Received.
  ASSERT_EQ(net.scan().exit_code, 0);
  // The scan just made had no messages, so all it left is the time stamp that later scans compare
  // with. Requests dated 60 seconds before it count as old.
  const int64_t stamp = get_mtime(net.path("netmail/tambrl.tim"));
  auto old_request = [&](int32_t number) {
    write_request(net.work, number, "Hans Meier", kHans, "Tambrelux", kMainAddress, "GEHEIM",
                  {"%TIC"}, RequestExtras().with_mtime(stamp - 60));
  };
  // The Received bit tells whether a request was taken, since a scan sets it on the requests it
  // runs and this test has no option that deletes them.
  auto received = [&](int32_t number) {
    return (attribute_of(net, number) & netmail::kAttrReceived) != 0;
  };
  // This request stays unmarked after a normal scan, so it is still waiting when the forced scan
  // comes.
  old_request(1);
  ASSERT_EQ(net.scan().exit_code, 0);

  EXPECT_FALSE(received(1));
  EXPECT_EQ(net.replies().size(), 0u);

  // With two old requests waiting, one forced scan must take both: the one passed over before and
  // the new one, which makes two replies.
  old_request(2);
  ASSERT_EQ(net.scan({"-F"}).exit_code, 0);
  EXPECT_TRUE(received(1));
  EXPECT_TRUE(received(2));
  EXPECT_EQ(net.replies().size(), 2u);

  // Number 10 keeps clear of the replies, which took the numbers after request 2. The count rises
  // only from 2 to 3, so requests 1 and 2, now marked Received, were not answered a second time.
  old_request(10);
  ASSERT_EQ(net.scan({"/force"}).exit_code, 0);
  EXPECT_TRUE(received(10));
  EXPECT_EQ(net.replies().size(), 3u);
  EXPECT_EQ(log_lines_with(net, {"Message von"}).size(), 3u);
}

TEST_F(ScanRun, OnlyNewMessagesToTheRobotAtOurAddressesAreTaken) {
  ScanNetwork net;
  standard_network(net);
  net.save();
  // Each request that is taken gives exactly one reply, so the number of replies equals the number
  // of requests accepted. Sender and password are always valid, which leaves the number,
  // recipient, address and attribute as the only reasons to pass one over.
  auto request = [&](int32_t number, const char* to_name, const char* to_address,
                     RequestExtras extras = {}) {
    write_request(net.work, number, "Hans Meier", kHans, to_name, to_address, "GEHEIM", {"%TIC"},
                  extras);
  };
  // Never opened: a broken file that would be reported if it were read.
  write_file(net.path("netmail/0.msg"), "kaputt");
  // The name before .msg is no number, just as 0 is no valid number, 5.msg is a directory and
  // 7.txt has another extension. None of the four may lead to an error line.
  write_file(net.path("netmail/abc.msg"), "kaputt");
  make_dirs(net.path("netmail/5.msg"));
  write_file(net.path("netmail/7.txt"), "kaputt");
  // Opened, found unreadable, reported and passed over.
  write_file(net.path("netmail/8.msg"), "zu kurz");
  // This is the highest number in the directory, so the replies must start at 40001. It is written
  // first but has to be handled last.
  request(40000, "Tambrelux", kMainAddress);
  request(9, "filemgr", kAka2);  // an AKA in another zone, found through the INTL line
  // Requests 10 and 11 each miss one condition: 10 has our address but not a robot name, 11 has a
  // robot name but a foreign address. Both conditions must hold together.
  request(10, "Sysop", kMainAddress);
  request(11, "Tambrelux", "2:240/777");
  request(12, "TICK", kAka1,
          RequestExtras().with_attribute(netmail::kAttrPrivate | netmail::kAttrReceived));
  // The Local attribute must not keep a request from being taken; only Received does, as request
  // 12 shows.
  request(13, "Raid", kAka1,
          RequestExtras().with_attribute(netmail::kAttrPrivate | netmail::kAttrLocal));
  // The complete files are compared later, because a message that is passed over must not be
  // rewritten at all, not even with the same attribute.
  const std::string untouched10 = read_file(net.path("netmail/10.msg"));
  const std::string untouched11 = read_file(net.path("netmail/11.msg"));
  const std::string untouched12 = read_file(net.path("netmail/12.msg"));

  RunResult r = net.scan();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // Exactly one such line may appear, for 8.msg. A second one would mean that one of the broken
  // files above had been opened.
  std::vector<std::string> errors = log_lines_with(net, {"Kann "});
  ASSERT_EQ(errors.size(), 1u) << net.log();
  EXPECT_TRUE(errors[0].starts_with("Kann \"" + text::to_lower(net.dos) +
                                    "netmail\\8.msg\" nicht lesen! Fehler Nr."))
      << errors[0];
  EXPECT_EQ(read_file(net.path("netmail/10.msg")), untouched10);
  EXPECT_EQ(read_file(net.path("netmail/11.msg")), untouched11);
  EXPECT_EQ(read_file(net.path("netmail/12.msg")), untouched12);
  EXPECT_EQ(read_file(net.path("netmail/0.msg")), "kaputt");
  EXPECT_EQ(read_file(net.path("netmail/abc.msg")), "kaputt");
  for (int32_t n : {9, 13, 40000}) {
    EXPECT_TRUE(attribute_of(net, n) & netmail::kAttrReceived) << n;
  }
  // In the order of the numbers, not of the names.
  EXPECT_EQ(log_lines_with(net, {"Message von", "Poste"}),
            (std::vector<std::string>{
                "Message von       : Hans Meier (2:240/100@Fidonet)",
                "Poste Netmail Message Nr.40001 an Hans Meier",
                "Message von       : Hans Meier (2:240/100@Fidonet)",
                "Poste Netmail Message Nr.40002 an Hans Meier",
                "Message von       : Hans Meier (2:240/100@Fidonet)",
                "Poste Netmail Message Nr.40003 an Hans Meier",
            }));
  std::vector<StoredMessage> replies = net.replies();
  ASSERT_EQ(replies.size(), 3u);
  for (const StoredMessage& reply : replies) {
    EXPECT_EQ(reply_lines(reply), std::vector<std::string>{" >   TICs sind an."});
    EXPECT_EQ(reply.destination, addr(kHans));
  }
}

TEST_F(ScanRun, BodyLinesKludgesTearLineAndSubjectOptions) {
  ScanNetwork net;
  standard_network(net);
  net.save();
  // Only kludges and a tear line: the reply is made and removed again.
  write_request(net.work, 1, "Hans Meier", kHans, "Tambrelux", kMainAddress, "GEHEIM",
                {"", "--- GoldED+/LNX 1.1.5", "%NOTIFY ON"},
                RequestExtras().with_kludges({"REPLY: 2:240/5853 12345678", "CHRS: IBMPC 2"}));
  // A kludge in the body, blanks around lines, LF line ends, and "---xyz" ends the body.
  write_request(net.work, 2, "Hans Meier", kHans, "Tambrelux", kMainAddress, "geheim -q -l",
                {"\x01Via 2:240/5853 @20240315.110000", "  \t%notify   on  ", "", "%STATEMENT",
                 "---xyz", "%TIC OFF", "%PAUSE"},
                RequestExtras().with_line_end("\r\n"));
  // What the scan must make of the two bodies: in the first, %NOTIFY ON stands below the tear line
  // and is not run, so no line is left for the reply. In the second, the lower case password is
  // accepted, the blanks around %notify and inside it don't matter, and the two commands below
  // "---xyz" are ignored.
  RunResult r = net.scan();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  std::vector<StoredMessage> replies = net.replies();
  // The first request's reply 3 was removed, so the second request's reply took its number.
  ASSERT_EQ(replies.size(), 4u);
  // The second request: its reply, then the body's report, then the subject's reports in order.
  EXPECT_EQ(replies[0].number, 3);
  EXPECT_EQ(reply_lines(replies[0]), std::vector<std::string>{" >   Notifys sind an."});
  EXPECT_EQ(replies[0].attribute, netmail::kAttrPrivate | netmail::kAttrLocal);
  EXPECT_EQ(replies[1].subject, "Ein Kontoauszug");
  // The options -q and -l in the subject are run after the body, in the order given: the query
  // report first, then the list.
  EXPECT_EQ(replies[2].subject, "Ergebnis des Query Request");
  EXPECT_EQ(replies[3].subject, "Ergebnis des List Requests");
  // The order of the lines shows that a reply is created before the commands run, since it is
  // posted before Notifys are switched. An empty reply can thus only be removed afterwards, as
  // with 3.msg, and its number is then free again: the numbers run 3, 3, 4, 5, 6.
  EXPECT_EQ(log_lines_with(net, {"Poste", "L\x94sche", "Sende", "Schalte"}),
            (std::vector<std::string>{
                "Poste Netmail Message Nr.3 an Hans Meier",
                "L\x94sche 3.msg",
                "Poste Netmail Message Nr.3 an Hans Meier",
                "Schalte Notifys an f\x81r Hans Meier (2:240/100).",
                "Sende Kontoauszug an Hans Meier (2:240/100).",
                "Poste Netmail Message Nr.4 an Hans Meier",
                "Sende Query Info an Hans Meier (2:240/100).",
                "Poste Netmail Message Nr.5 an Hans Meier",
                "Sende Arealiste an Hans Meier (2:240/100).",
                "Poste Netmail Message Nr.6 an Hans Meier",
            }))
      << net.log();
  std::optional<core::UserRecord> hans = net.stored_user(kHans);
  ASSERT_TRUE(hans);
  // Tics and Active still being on proves that %TIC OFF and %PAUSE below the end of the body had
  // no effect, while Notifys comes from the %notify line above it.
  EXPECT_EQ(hans->user_flags & (core::kUserTics | core::kUserNotifys | core::kUserActive),
            core::kUserTics | core::kUserNotifys | core::kUserActive);
}

TEST_F(ScanRun, SubjectRAndRescanCommandTurnTheRescanOnForTheAreaLines) {
  ScanNetwork net;
  standard_network(net);
  // Otto has the rescan right that Hans lacks, and ALLFILES is already linked for him, so his
  // rescan fails for the area and not for the right.
  core::UserRecord& otto = net.add_user("Otto Normal", "2:240/300");
  otto.set_group(0, true);
  otto.user_flags |= core::kUserCmdRescan;
  ScanNetwork::link(otto, "ALLFILES");
  net.save();
  // Hans may not rescan: R in the subject asks for it on every area line, and once more after
  // the body as a command of its own.
  write_request(net.work, 1, "Hans Meier", kHans, "Tambrelux", kMainAddress, "GEHEIM -R",
                {"+NODELIST", "ALLFILES"});
  // Otto may: %RESCAN in the body asks for it from the next line on.
  write_request(net.work, 2, "Otto Normal", "2:240/300", "Tambrelux", kMainAddress, "GEHEIM",
                {"+ALLFILES", "%RESCAN", "+ALLFILES"});
  ASSERT_EQ(net.scan().exit_code, 0);

  const std::vector<StoredMessage> replies = net.replies();
  ASSERT_EQ(replies.size(), 2u);
  const std::string refused =
      " >   Du bis nicht autorisiert um das \"%RESCAN\" Kommando zu benutzen.";
  // Traced line by line: +NODELIST is linked, then its rescan is refused. ALLFILES without a plus
  // sign is an order too; it is already active, and that reason is given instead of the missing
  // right, so no refusal follows it. The last refusal belongs to the command run after the body.
  EXPECT_EQ(reply_lines(replies[0]),
            (std::vector<std::string>{
                "Area bestellt       : NODELIST", refused, "Area bereits aktiv  : ALLFILES",
                "Rescan nicht m\x94glich: ALLFILES (Area ist bereits aktiv. Verwende '=AREA' zum "
                "Relink.)",
                refused}));
  // The first +ALLFILES comes before %RESCAN and gets no rescan line, the second gets one. The
  // %RESCAN line itself answers nothing.
  EXPECT_EQ(reply_lines(replies[1]),
            (std::vector<std::string>{
                "Area bereits aktiv  : ALLFILES", "Area bereits aktiv  : ALLFILES",
                "Rescan nicht m\x94glich: ALLFILES (Area ist bereits aktiv. Verwende '=AREA' zum "
                "Relink.)"}));
  // A refused rescan doesn't undo the order: NODELIST is linked all the same.
  EXPECT_EQ(ScanNetwork::link_names(*net.stored_user(kHans)),
            (std::vector<std::string>{"ALLFILES", "NODELIST"}));
}

TEST_F(ScanRun, TambrlTimIsRenewedAndASecondScanFindsNothingNew) {
  ScanNetwork net([](core::SystemConfig& c) { c.options |= core::kKillMailsToRobot; });
  standard_network(net);
  net.save();
  // The old content and the old date make both effects visible: the scan must empty the file and
  // also date it anew.
  write_file(net.path("netmail/tambrl.tim"), "alter Inhalt");
  set_mtime(net.path("netmail/tambrl.tim"), local_seconds(2024, 3, 1));
  write_request(net.work, 1, "Hans Meier", kHans, "Tambrelux", kMainAddress, "GEHEIM",
                {"%NOTIFY ON"});
  ASSERT_EQ(net.scan().exit_code, 0);

  // The request is deleted, the answer kept, the time stamp empty and dated when the scan began.
  EXPECT_FALSE(net.has_message(1));
  // Only the option that deletes mails to the robot is set, so the answer must survive while the
  // request goes.
  EXPECT_EQ(net.replies().size(), 1u);
  EXPECT_EQ(read_file(net.path("netmail/tambrl.tim")), "");
  const int64_t began = local_seconds(2024, 3, 15, 12);
  EXPECT_GE(get_mtime(net.path("netmail/tambrl.tim")), began);
  // The faked clock runs on during the scan, so a few seconds after noon are allowed.
  EXPECT_LE(get_mtime(net.path("netmail/tambrl.tim")), began + 5);
  EXPECT_EQ(log_lines_with(net, {"L\x94sche"}), std::vector<std::string>{"L\x94sche 1.msg"});
  ASSERT_TRUE(net.stored_user(kHans));
  EXPECT_TRUE(net.stored_user(kHans)->user_flags & core::kUserNotifys);

  // A second run, even forced, finds only our own answer and saves nothing.
  const std::string log_before = net.log();
  const std::string users_before = read_file(net.path("users.tb"));
  // The faked clock is an hour later, so a renewed time stamp can be told from the first. Forcing
  // the scan rules out the age of a message as the reason that nothing is found.
  ASSERT_EQ(net.scan({"/f"}, "2024-03-15 13:00:00").exit_code, 0);
  // The log is appended to, so cutting off its former length leaves just the lines of the second
  // run.
  const std::string second = net.log().substr(log_before.size());
  EXPECT_TRUE(contains(second, "Keine Messages gefunden - nichts zu tun!\r\n")) << second;
  EXPECT_FALSE(contains(second, "Message von")) << second;
  EXPECT_EQ(net.replies().size(), 1u);
  EXPECT_EQ(read_file(net.path("users.tb")), users_before);
  // The time stamp is renewed even when there was nothing to do.
  EXPECT_GE(get_mtime(net.path("netmail/tambrl.tim")), local_seconds(2024, 3, 15, 13));
}

// One request per user, each with one command line: the reply's lines, the user's settings
// afterwards and the log lines.
struct CommandCase {
  // One command, sent as the body of the request; the loop repeats it only for %PAUSE.
  const char* line;
  // Assigned to the record as a whole, not added to the defaults, so the user has exactly the
  // rights and states listed in the case.
  uint16_t user_flags;             // before
  std::vector<std::string> reply;  // empty: the reply is removed
  uint16_t flags_after;
  // These must match completely and in order, so an empty list also states that no report was
  // sent.
  std::vector<std::string> reports = {};  // subjects of the reports sent
  // Compared as the beginning of a log line. An entry that ends with "(2:241/" gets the number of
  // its case added first, because the address depends on the position in the table.
  std::vector<std::string> log = {};      // lines that must be logged
  // The defaults of this field and the two below are the values of an untouched user, so a case
  // names them only when its command is meant to change them.
  const char* password_after = "GEHEIM";
  uint16_t mail_after = core::kMailNormal;
  const char* packer_after = "zip";
};

TEST_F(ScanRun, RobotCommandsWithAndWithoutTheirRights) {
  using namespace core;
  // The or of two uint16_t values is an int, and brace initialisation accepts that for a uint16_t
  // field only if it is a constant that fits. These must therefore stay const with constant
  // initial values.
  const uint16_t A = kUserActive;
  const uint16_t T = kUserTics;
  const uint16_t N = kUserNotifys;
  const std::string pause_line =
      " >   Dein System wurde inaktiv geschaltet. Verwende \"%RESUME\" zum Reaktivieren.";
  auto refused = [](const char* word) {
    return std::string(" >   Du bis nicht autorisiert um das \"%") + word +
           "\" Kommando zu benutzen.";
  };
  // The position decides the user and message: the first case is 2:241/1 with message 1, so cases
  // can be added anywhere. Some rules are easy to miss. %RESUME needs no right, as its user starts
  // with no flags at all. A new password is put in upper case and cut to eight characters, so
  // neuesgeheim becomes NEUESGEH. An unknown word after %TIC changes nothing and reports the
  // state. With TIC=ON FILES=ON only the TIC part takes effect. %PAUSE for a user who is already
  // inactive is silent.
  const std::vector<CommandCase> cases = {
      // Reports: nothing in the reply.
      {"%QUERY", A, {}, A, {"Ergebnis des Query Request"}, {"Sende Query Info an"}},
      {"%list", A, {}, A, {"Ergebnis des List Requests"}, {"Sende Arealiste an"}},
      {"%AVAIL", A, {}, A, {"Ergebnis des List Requests"}},
      {"%UNLINKED", A, {}, A, {"Ergebnis des Unlinked Requests"}},
      {"%HELP", A, {}, A, {"Hilfen wie man TAMBRL auf meinem System verwendet"}},
      {"%INFO", A, {}, A, {"Infos ueber Dein System"}, {"Sende Statusinfo an"}},
      {"%STATEMENT", A, {}, A, {"Ein Kontoauszug"}},
      {"%STATISTICS", A, {}, A, {"Statistiken ueber die Areas, die Du hier bestellen kannst"}},
      {"%LISTING", A, {" >   Ung\x81ltiges Metakommando: \"%LISTING\""}, A},
      {"%RESCAN", A | kUserCmdRescan, {}, A | kUserCmdRescan},
      {"%RESCAN", A, {refused("RESCAN")}, A},
      {"%PAUSE",
       A | kUserCmdPause,
       {pause_line},
       kUserCmdPause,
       {},
       {"Schalte Hans Meier (2:241/"}},
      {"%PAUSE", A, {refused("PAUSE"), refused("PAUSE")}, A},
      {"%PAUSE", kUserCmdPause, {}, kUserCmdPause},
      {"%RESUME", 0, {" >   Dein System wurde aktiv geschaltet."}, A},
      {"%RESUME", A, {}, A},
      {"%PWD neuesgeheim",
       A | kUserCmdPwd,
       {" >   Passwort in \"NEUESGEH\" geaendert."},
       A | kUserCmdPwd,
       {},
       {"\x8endere Passwort von \"\" in Hans Meier (2:241/"},
       "NEUESGEH"},
      {"%PWD neu", A, {refused("PWD")}, A},
      {"%PWD",
       A | kUserCmdPwd,
       {" >   Ein leeres Passwort ist nicht erlaubt, Dein Passwort bleibt unveraendert."},
       A | kUserCmdPwd},
      {"%TIC OFF",
       A | T | kUserCmdTic,
       {" >   TICs sind aus."},
       A | kUserCmdTic,
       {},
       {"Schalte TICs aus f\x81r Hans Meier (2:241/"}},
      {"%TIC on", A | T | kUserCmdTic, {" >   TICs sind an."}, A | T | kUserCmdTic},
      {"%TIC vielleicht", A | kUserCmdTic, {" >   TICs sind aus."}, A | kUserCmdTic},
      {"%TIC ON", A, {refused("TIC")}, A},
      {"%NOTIFY ON",
       A | kUserCmdNotify,
       {" >   Notifys sind an."},
       A | N | kUserCmdNotify,
       {},
       {"Schalte Notifys an f\x81r Hans Meier (2:241/"}},
      {"%NOTIFY OFF", A | N, {refused("NOTIFY")}, A | N},
      {"%COMPRESS TIC=ON FILES=ON",
       A | kUserCmdCompress,
       {" >   TIC Kompression jetzt an, verwendeter Packer: \"zip\"."},
       A | kUserCmdCompress,
       {},
       {"Schalte TICs packen aus an f\x81r Hans Meier (2:241/"},
       "GEHEIM",
       kMailNormal | kMailCompressTics},
      {"%COMPRESS files",
       A | kUserCmdCompress,
       {" >   Datei Kompression jetzt an, verwendeter Packer: \"zip\"."},
       A | kUserCmdCompress,
       {},
       {"Schalte komprimierte Dateien an f\x81r Hans Meier (2:241/"},
       "GEHEIM",
       kMailNormal | kMailCompressFiles},
      {"%COMPRESS TIC=OFF", A | kUserCmdCompress, {}, A | kUserCmdCompress},
      {"%COMPRESS PACKER=7z",
       A | kUserCmdCompress,
       {" >   Verwendeter Packer jetzt \"7z\"."},
       A | kUserCmdCompress,
       {},
       {"Verwende Userpacker \"7z\" f\x81r Hans Meier (2:241/"},
       "GEHEIM",
       kMailNormal,
       "7z"},
      {"%COMPRESS PACKER=xyz",
       A | kUserCmdCompress,
       {" >   Unbekannter Packer \"xyz\", verwende weiterhin \"zip\"."},
       A | kUserCmdCompress},
      {"%COMPRESS bla",
       A | kUserCmdCompress,
       {"Ung\x81ltiger %COMPRESS Parameter \"bla\" ignoriert."},
       A | kUserCmdCompress},
      {"%COMPRESS TIC", A, {refused("COMPRESS")}, A},
  };

  ScanNetwork net;
  standard_network(net);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string address = "2:241/" + std::to_string(i + 1);
    // All users share one name and are told apart by address alone, which is why the results below
    // are looked up by address.
    core::UserRecord& u = net.add_user("Hans Meier", address.c_str());
    u.user_flags = cases[i].user_flags;
    u.set_group(0, true);
  }
  net.save();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string address = "2:241/" + std::to_string(i + 1);
    // The pause case is given twice: only the first answers.
    std::vector<std::string> body = {cases[i].line};
    // The repeat covers three situations: with the right, the first pauses the system and the
    // second finds it inactive and is silent; without the right, both are refused; an inactive
    // user gets no answer to either.
    if (std::string(cases[i].line) == "%PAUSE") body.push_back("%PAUSE");
    write_request(net.work, static_cast<int32_t>(i + 1), "Hans Meier", address.c_str(), "FileFix",
                  kMainAddress, "GEHEIM", body);
  }
  net.write_text("help.txt", {"Schreib an den Robot."});
  // One scan runs all the cases, so this also shows that the flags and settings of one request
  // don't carry over to the next user.
  RunResult r = net.scan();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  const std::vector<StoredMessage> all = net.replies();
  const ScanNetwork::Stored stored = net.stored();
  const std::vector<std::string> log = net.log_lines();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CommandCase& c = cases[i];
    const std::string address = "2:241/" + std::to_string(i + 1);
    SCOPED_TRACE(std::string(c.line) + " for " + address);
    std::vector<StoredMessage> mine = messages_to(all, address.c_str());
    std::vector<std::string> subjects;
    for (const StoredMessage& m : mine) subjects.push_back(m.subject);
    if (c.reply.empty()) {
      // A reply that was wrongly kept would appear here as an additional subject and fail the
      // comparison.
      EXPECT_EQ(subjects, c.reports);
    } else {
      ASSERT_FALSE(mine.empty());
      EXPECT_EQ(reply_lines(mine[0]), c.reply);
      // The reply is created before any report, so it comes first. Without it only the reports are
      // left to compare.
      subjects.erase(subjects.begin());
      EXPECT_EQ(subjects, c.reports);
    }
    auto it = std::find_if(
        stored.users.begin(), stored.users.end(),
        [&](const core::UserRecord& u) { return u.address() == addr(address.c_str()); });
    // This must end the test, since the iterator is dereferenced in the lines below.
    ASSERT_NE(it, stored.users.end());
    EXPECT_EQ(it->user_flags, c.flags_after);
    EXPECT_EQ(core::field_text(it->user_password), c.password_after);
    EXPECT_EQ(it->mail_flags, c.mail_after);
    EXPECT_EQ(core::field_text(it->tic_packer), c.packer_after);
    for (const std::string& expected : c.log) {
      // For the first %PAUSE, case 12, "Schalte Hans Meier (2:241/" becomes "Schalte Hans Meier
      // (2:241/12". The rest of the log line is left open by starts_with.
      const std::string line =
          expected.ends_with("(2:241/") ? expected + std::to_string(i + 1) : expected;
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.starts_with(line);
      })) << line;
    }
  }
  // The new password is never logged.
  EXPECT_FALSE(contains(net.log(), "NEUESGEH"));
  // The second %PAUSE of the same request did not answer again: one log line only.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.ends_with(" inaktiv."); }),
            1);
}

// The failures that must not lose a request.

TEST_F(ScanRun, UnreadableUserListLeavesTheRequestForTheNextScan) {
  ScanNetwork net;
  standard_network(net);
  net.save();
  std::filesystem::remove(net.path("users.tb"));
  // Taking away read permission would not stop root, but a directory in place of the file can't be
  // read as records by any user.
  make_dirs(net.path("users.tb"));  // a directory is no record file
  write_request(net.work, 1, "Hans Meier", kHans, "Tambrelux", kMainAddress, "GEHEIM", {"%TIC"});
  const std::string request = read_file(net.path("netmail/1.msg"));

  RunResult r = net.scan();
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(read_file(net.path("netmail/1.msg")), request);  // not marked Received
  // The time stamp must not appear here. The waiting request would then be older than the last
  // scan, and the next normal scan would pass over it.
  EXPECT_FALSE(file_exists(net.path("netmail/tambrl.tim")));
  EXPECT_TRUE(net.replies().empty());

  // Once the list can be read, the request is run.
  std::filesystem::remove(net.path("users.tb"));
  // The directory is gone, so this writes the user list again as a file, with the same records.
  net.save();
  // Deliberately not forced: an ordinary scan has to pick up the request that was left waiting.
  ASSERT_EQ(net.scan().exit_code, 0);
  ASSERT_EQ(net.replies().size(), 1u);
  EXPECT_EQ(reply_lines(net.replies()[0]), std::vector<std::string>{" >   TICs sind an."});
}

TEST_F(ScanRun, MessageWithTheHighestNumberDoesNotStopTheReplies) {
  // The request is deleted once it has been run, so a failure to write the replies would lose it
  // for good if it were deleted all the same.
  ScanNetwork net([](core::SystemConfig& c) { c.options |= core::kKillMailsToRobot; });
  standard_network(net);
  net.save();
  write_request(net.work, 1, "Hans Meier", kHans, "Tambrelux", kMainAddress, "GEHEIM -i",
                {"%NOTIFY ON"});
  // No 8.3 name holds this number: it does not count, so the next number cannot wrap.
  write_request(net.work, 2147483647, "Hans Meier", kHans, "Sysop", kMainAddress, "Hallo", {"Hi"});

  RunResult r = net.scan();
  // Counting 2147483647 as the highest number would make the next one overflow int32_t. An 8.3
  // name has room for eight digits before the extension, and this number has ten.
  EXPECT_EQ(r.exit_code, 0) << net.log();
  EXPECT_FALSE(net.has_message(1));
  EXPECT_TRUE(net.has_message(2147483647));
  std::vector<StoredMessage> replies = net.replies();
  // Two messages are due: the reply to %NOTIFY ON and the status report that -i in the subject
  // asks for.
  ASSERT_EQ(replies.size(), 2u) << net.log();
  EXPECT_EQ(reply_lines(replies[0]), std::vector<std::string>{" >   Notifys sind an."});
  // The number follows request 1, the highest one that counts.
  EXPECT_TRUE(contains(net.log(), "Poste Netmail Message Nr.2 an Hans Meier")) << net.log();
  EXPECT_TRUE(net.stored_user(kHans)->user_flags & core::kUserNotifys);
}

TEST_F(ScanRun, SenderNameCannotForgeLogLines) {
  ScanNetwork net;
  standard_network(net);
  net.save();
  // A name with a line feed and an escape sequence, as any system may send it.
  write_request(net.work, 2, "Hans\n12:00:00 FAKE\x1b[2J", kHans, "Tambrelux", kMainAddress, "GEHEIM",
                {"%TIC"});
  RunResult r = net.scan();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::string log = net.log();
  // The line feed and the escape character each become one question mark. The "[2J" behind the
  // escape is ordinary text and stays, harmless to a terminal without the character before it.
  EXPECT_TRUE(contains(log, "Message von       : Hans?12:00:00 FAKE?[2J (2:240/100@Fidonet)\r\n")) << log;
  // A raw line feed would put the rest of the name at the start of a line, where it looks like an
  // entry with its own time.
  EXPECT_FALSE(contains(log, "\n12:00:00 FAKE")) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  // The screen output is checked as well as the log, since an escape sequence takes effect on a
  // terminal.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(ScanRun, TimeStampThatCannotBeRenewedIsAFailure) {
  ScanNetwork net;
  standard_network(net);
  net.save();
  // A directory of that name can't be opened for writing as a file, so the renewal fails for root
  // too.
  make_dirs(net.path("netmail/tambrl.tim"));
  write_request(net.work, 1, "Hans Meier", kHans, "Tambrelux", kMainAddress, "GEHEIM", {"%TIC"});
  RunResult r = net.scan();
  // The answer is written and the command still reports failure, so the caller learns that the
  // time of the last scan was not recorded.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(contains(net.log(), "tambrl.tim\" nicht erzeugen!")) << net.log();
  EXPECT_EQ(net.replies().size(), 1u);  // the request itself was answered
}

// chattr +i makes a file that not even root may change; without the right to set it (a
// container without CAP_LINUX_IMMUTABLE) the test is skipped.
struct Immutable {
  std::string path;
  // Stays false unless chattr succeeds, so the destructor takes the flag off only where this
  // object has set it.
  bool ok = false;
  explicit Immutable(std::string p) : path(std::move(p)) {
    ok = run({"/usr/bin/chattr", "+i", path}).exit_code == 0;
  }
  // An immutable file can't be deleted or renamed, so the flag has to go before anything clears
  // the directory. Objects are destroyed in reverse order, so an Immutable must be declared after
  // the ScanNetwork whose file it locks.
  ~Immutable() {
    if (ok) run({"/usr/bin/chattr", "-i", path});
  }
};

TEST_F(ScanRun, RequestThatCannotBeMarkedIsNotRunAndUnsavableUsersFailTheScan) {
  if (!file_exists("/usr/bin/chattr")) GTEST_SKIP() << "chattr is not installed";
  ScanNetwork net;
  standard_network(net);
  net.add_user("Otto Normal", "2:240/300").user_flags |= core::kUserCmdNotify;
  // The users and both requests have to be written before the locks are set, as no write to a
  // locked file succeeds.
  net.save();
  write_request(net.work, 1, "Hans Meier", kHans, "Tambrelux", kMainAddress, "GEHEIM",
                {"%NOTIFY ON"});
  write_request(net.work, 2, "Otto Normal", "2:240/300", "Tambrelux", kMainAddress, "GEHEIM",
                {"%NOTIFY ON"});
  Immutable locked_request(net.path("netmail/1.msg"));
  // Skipping returns from the test. The destructor then does nothing, since ok is false.
  if (!locked_request.ok) GTEST_SKIP() << "chattr +i is not allowed here";
  Immutable locked_users(net.path("users.tb"));
  // If this fails, the return still runs the destructor of locked_request, and 1.msg is unlocked.
  ASSERT_TRUE(locked_users.ok);

  RunResult r = net.scan();
  // Hans's request could not be marked: it was not run. Otto's was, but the users could not be
  // saved: the scan failed.
  EXPECT_EQ(r.exit_code, 2);
  const std::vector<StoredMessage> replies = net.replies();
  // Hans gets no reply at all. Running a request that can't be marked would have it run again by a
  // later scan.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].to, "Otto Normal");
  // The change is logged when the command runs, before the users are saved, so the line appears
  // although the saving fails.
  EXPECT_EQ(log_lines_with(net, {"Schalte"}),
            std::vector<std::string>{"Schalte Notifys an f\x81r Otto Normal (2:240/300)."});
  // The time stamp is written despite the failure, unlike in
  // UnreadableUserListLeavesTheRequestForTheNextScan, where the scan ends before any request is
  // run.
  EXPECT_TRUE(file_exists(net.path("netmail/tambrl.tim")));
}

}  // namespace
}  // namespace scan_test
