// Requests written by another program: crashwrite (Debian package "crashmail") makes packets
// from texts, crashmail tosses them into our netmail directory as *.msg files, and SCAN answers
// them like any other request.
#include "scan_network.h"

namespace scan_test {
namespace {

// The same absolute paths serve the check that skips the test and the program names passed to
// run().
constexpr const char* kCrashmail = "/usr/bin/crashmail";
constexpr const char* kCrashwrite = "/usr/bin/crashwrite";

// One message for crashwrite. Names, addresses and subject go on its command line; text goes
// through a file, since the TEXT argument takes a file name.
struct Written {
  const char* from_name;
  const char* from_address;
  const char* to_name;
  const char* to_address;
  const char* subject;
  const char* text;
};

TEST(ScanCrashmail, RequestsTossedByCrashmailAreAnswered) {
  if (!file_exists(kCrashmail) || !file_exists(kCrashwrite))
    GTEST_SKIP() << "crashmail is not installed";
  if (!file_exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";

  ScanNetwork net;
  net.add_group(0, "Allgemeines");
  // The area exists, so the refusal of the stranger's "+ALLFILES" comes from his unknown address
  // and not from a missing area.
  net.add_area("ALLFILES", 0, "Alles was sonst nirgends hinpasst");
  core::UserRecord& hans = net.add_user("Hans Meier", "2:240/100");
  hans.set_group(0, true);
  // add_user gives no command rights, so they are granted here. It also sets kUserTics but not the
  // notify flag, so "%TIC OFF" and "%notify on" both change the record. The right to %PAUSE is
  // there so that a missing answer to it shows the effect of the tear line, not of a missing
  // right.
  hans.user_flags |= core::kUserCmdTic | core::kUserCmdNotify | core::kUserCmdPause;
  core::UserRecord& otto = net.add_user("Otto Normal", "1:105/42");
  // Slot 0 holds 1:105/42 from add_user; the request comes from the point in slot 1.
  otto.user_addresses[1] = addr("1:105/42.3");
  otto.user_flags |= core::kUserCmdPwd;
  net.save();

  const std::string cm = net.path("cm");
  for (const char* d : {"cm/pkt", "cm/in", "cm/out", "cm/tmp"}) make_dirs(net.path(d));
  const Written requests[] = {
      // Two commands, a tear line and what follows it; the status report from the subject.
      {"Hans Meier", "2:240/100", "FileMgr", kMainAddress, "geheim -i",
       "%TIC OFF\n  %notify on\n\n--- GoldED\n%PAUSE\n"},
      // From a point of a known system to our AKA in zone 1.
      {"Otto Normal", "1:105/42.3", "Tambrelux", kAka2, "GEHEIM", "%PWD Otto1234\n%LISTING\n"},
      // From a system we do not know.
      {"Fremder Fritz", "2:240/999", "AllFix", kMainAddress, "GEHEIM", "+ALLFILES\n"},
      // To someone else: left alone.
      {"Hans Meier", "2:240/100", "Sysop", kMainAddress, "Hallo", "Hallo Sysop!\n"},
  };
  int i = 0;
  for (const Written& w : requests) {
    // The running number keeps the texts of the four messages in separate files.
    const std::string text_file = cm + "/text" + std::to_string(i++) + ".txt";
    write_file(text_file, w.text);
    RunResult r =
        run({kCrashwrite, "DIR", cm + "/pkt", "FROMNAME", w.from_name, "FROMADDR", w.from_address,
             "TONAME", w.to_name, "TOADDR", w.to_address, "SUBJECT", w.subject, "TEXT", text_file});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // The NETMAIL line names the network's own netmail directory in MSG format, which is where SCAN
  // looks for requests. Both addresses the requests are sent to, in zones 2 and 1, are listed as
  // AKAs.
  write_file(cm + "/cm.prefs", "SYSOP \"Sysop\"\nLOGFILE \"" + cm +
                                   "/cm.log\"\nLOGLEVEL 6\n"
                                   "DUPEFILE \"" +
                                   cm +
                                   "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n"
                                   "INBOUND \"" +
                                   cm + "/in\"\nOUTBOUND \"" + cm + "/out\"\nTEMPDIR \"" + cm +
                                   "/tmp\"\n"
                                   "CREATEPKTDIR \"" +
                                   cm + "/tmp\"\nPACKETDIR \"" + cm +
                                   "/out\"\n"
                                   "STATSFILE \"" +
                                   cm +
                                   "/stats\"\n"
                                   "AKA " +
                                   kMainAddress + "\nAKA " + kAka2 +
                                   "\n"
                                   "NETMAIL \"NETMAIL\" " +
                                   kMainAddress + " MSG \"" + net.netmail_dir() + "\"\n");
  RunResult toss =
      run({kCrashmail, "SETTINGS", cm + "/cm.prefs", "TOSSDIR", cm + "/pkt", "NOSECURITY"});
  ASSERT_EQ(toss.exit_code, 0) << toss.out << toss.err;
  std::vector<StoredMessage> tossed = net.messages();
  ASSERT_EQ(tossed.size(), 4u) << toss.out << read_file(cm + "/cm.log");
  // messages() sorts by number, so back() is the message with the highest number. The check of its
  // addressee below guards the assumption that this is the one to the sysop.
  const StoredMessage to_sysop = tossed.back();
  // The raw bytes are kept before the run, so that even a changed attribute bit in the header
  // would show afterwards.
  const std::string to_sysop_bytes =
      read_file(net.path("netmail/" + std::to_string(to_sysop.number) + ".msg"));
  ASSERT_EQ(to_sysop.to, "Sysop");

  RunResult r = net.scan();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  // Each request was marked Received; the message to the sysop is untouched.
  for (const StoredMessage& m : tossed) {
    if (m.number == to_sysop.number) continue;
    // tossed holds the attributes from before the run, so the message is read again from disk. It
    // still exists because the standard configuration switches off the deletion of mails to the
    // robot.
    EXPECT_TRUE(net.message(m.number)->attribute & netmail::kAttrReceived) << m.number;
  }
  EXPECT_EQ(read_file(net.path("netmail/" + std::to_string(to_sysop.number) + ".msg")),
            to_sysop_bytes);

  const std::vector<StoredMessage> replies = net.replies();
  const std::vector<StoredMessage> to_hans = messages_to(replies, "2:240/100");
  // One message answers the commands, the other is the status report asked for by "-i" after the
  // password in the subject.
  ASSERT_EQ(to_hans.size(), 2u);
  // Two answers for three commands in the text: %PAUSE stands below the tear line and gets none.
  EXPECT_EQ(reply_lines(to_hans[0]),
            (std::vector<std::string>{" >   TICs sind aus.", " >   Notifys sind an."}));
  EXPECT_EQ(to_hans[1].subject, "Infos ueber Dein System");
  // The report shows the values after the commands: TICs were on and notifys off before the run.
  EXPECT_TRUE(contains(to_hans[1].text, "Bekommt TICs      : Nein\r\nBekommt Notifys   : Ja\r\n"))
      << to_hans[1].text;

  // Otto's point address found him; the answer goes to his first address, from the own address
  // of the Fidonet zones (the main address).
  const std::vector<StoredMessage> to_otto = messages_to(replies, "1:105/42");
  ASSERT_EQ(to_otto.size(), 1u);
  // The password sent as "Otto1234" comes back in upper case.
  EXPECT_EQ(reply_lines(to_otto[0]),
            (std::vector<std::string>{" >   Passwort in \"OTTO1234\" geaendert.",
                                      " >   Ung\x81ltiges Metakommando: \"%LISTING\""}));
  // INTL names the destination first, then the origin. The origin is the main address although the
  // request went to 1:105/1.
  EXPECT_TRUE(contains(to_otto[0].kludges, "\x01INTL 1:105/42 2:240/5853\r")) << to_otto[0].kludges;

  const std::vector<StoredMessage> to_fritz = messages_to(replies, "2:240/999");
  ASSERT_EQ(to_fritz.size(), 1u);
  EXPECT_EQ(to_fritz[0].subject, "Dein Arealinkrequest auf meinem System");

  std::optional<core::UserRecord> stored_hans = net.stored_user("2:240/100");
  ASSERT_TRUE(stored_hans);
  // The mask leaves out the link and command rights. Of the three flags, active stays set, TICs is
  // cleared and notifys is added.
  EXPECT_EQ(stored_hans->user_flags & (core::kUserActive | core::kUserTics | core::kUserNotifys),
            core::kUserActive | core::kUserNotifys);
  std::optional<core::UserRecord> stored_otto = net.stored_user("1:105/42");
  ASSERT_TRUE(stored_otto);
  EXPECT_EQ(core::field_text(stored_otto->user_password), "OTTO1234");

  const std::string log = net.log();
  // The log names the sender by the point address he wrote from, not by his first address.
  EXPECT_TRUE(contains(log, "Message von       : Otto Normal (1:105/42.3@Fidonet)\r\n")) << log;
  EXPECT_TRUE(contains(log,
                       "Security Verletzung: Fremder Fritz (2:240/999@Fidonet) darf hier "
                       "keine Arealink Requests machen.\r\n"))
      << log;
  // The reply may quote the new password, the log must not.
  EXPECT_FALSE(contains(log, "OTTO1234")) << log;
}

}  // namespace
}  // namespace scan_test
