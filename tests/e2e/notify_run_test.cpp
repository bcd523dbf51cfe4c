// NOTIFY run for real against a small network: who gets which reports, what the reports say,
// once a month, and the command's errors.
#include "notify_network.h"

namespace notify_test {
namespace {

// As wide as a full area row of the list: 2 for the mark, 16 for the name, 42 for the description
// and 9 for each of the two numbers make 78.
const std::string kRule(78, '-');

// One line per message in the order of the message numbers, so a comparison checks the receivers,
// their addresses, the subjects and the sequence at once. It also serves as the failure text where
// a test counts messages.
std::string subjects_and_receivers(const std::vector<Message>& msgs) {
  std::string s;
  for (const Message& m : msgs) {
    s += m.to + " " + std::to_string(m.dest_zone) + ":" + std::to_string(m.dest_net) + "/" +
         std::to_string(m.dest_node) + " | " + m.subject + "\n";
  }
  return s;
}

// Network::notify() starts the program through faketime, and the expected dates and day counts
// hold only under that fixed time. GTEST_SKIP in SetUp keeps the test body from running at all.
struct NotifyRun : ::testing::Test {
  void SetUp() override {
    if (!file_exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  }
};

// The status report comes first although only /l is given, so with one matching pattern a user's
// first message is the status and the requested reports start at index 1. Hans Mueller lacks
// Notifys and still gets both reports: without /a that flag does not hold anything back.
TEST_F(NotifyRun, AddressPatternSendsStatusAndListOnlyToZoneTwo) {
  Network net;
  RunResult r = net.notify({"/t:2:*", "/l"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(subjects_and_receivers(messages(net.work)),
            "Hans Meier 2:240/100 | Infos ueber Dein System\n"
            "Hans Meier 2:240/100 | Ergebnis des List Requests\n"
            "Hans Mueller 2:240/200 | Infos ueber Dein System\n"
            "Hans Mueller 2:240/200 | Ergebnis des List Requests\n");
  const std::string log = net.log();
  // The log is compared byte by byte: \x81 is the u umlaut in code page 437, while the console
  // output is checked as UTF-8 elsewhere.
  EXPECT_TRUE(contains(log, "Erzeuge Notify f\x81r Hans Meier (2:240/100)\r\n")) << log;
  EXPECT_TRUE(contains(log, "Sende Statusinfo an Hans Meier (2:240/100).\r\n")) << log;
  EXPECT_TRUE(contains(log, "Sende Arealiste an Hans Mueller (2:240/200).\r\n")) << log;
  EXPECT_FALSE(contains(log, "Otto")) << log;
}

// Options are also accepted with a dash and in capitals. The daily rates are not simply divided by
// the nine days of ALLFILES: 10240 KB / 10 = 1024 and 50 files / 10 = 5, so the first day counts
// as well.
TEST_F(NotifyRun, ListReportHasGroupSectionsAlphabeticalListAndTotals) {
  Network net;
  RunResult r = net.notify({"-T:2:240/100", "-L"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<Message> msgs = messages(net.work);
  ASSERT_EQ(msgs.size(), 2u) << subjects_and_receivers(msgs);
  // Group 4 is set in the user's groups but does not exist; TOPLEVEL is above the user's level;
  // SECRET (group 7) is not the user's, but linked, so it shows in the alphabetical list only.
  // ALLFILES took 10 MB and 50 files in nine days; PASCAL, created today, shows 0 whatever it took.
  const std::string allfiles =
      "* ALLFILES        Alles was sonst nirgends hinpasst              1024        5\r\n";
  // The list cuts the description after 42 characters, here in the middle of "neu", so that the
  // number columns stay in line.
  const std::string nodelist =
      "  NODELIST        Die Nodeliste der Zone 2, jeden Freitag ne        0        0\r\n";
  const std::string pascal =
      "* PASCAL          Pascal Quelltexte                                 0        0\r\n";
  // Two spaces take the place of the '*' for an area that is not linked, which keeps the names in
  // one column.
  const std::string utils =
      "  UTILS           Werkzeuge                                         0        0\r\n";
  const std::string secret =
      "* SECRET          Nur fuer das Team                                 0        0\r\n";
  // The same row strings are used in the group sections and in the alphabetical list, so both must
  // print an area identically. In the totals, the 4 available areas leave out SECRET, but the 3
  // active ones count it, because it is linked: ALLFILES, PASCAL, SECRET.
  EXPECT_EQ(
      msgs[1].text,
      "Dies ist eine Liste aller fuer Dich verfuegbaren Areas auf meinem System.\r\n"
      "Areas, die mit einem '*' markiert sind, sind ausserdem aktiv:\r\n"
      "\r\n >      Allgemeines                                              KB/T  Files/T\r\n" +
          kRule + "\r\n\r\n" + allfiles +
          "\r\n >      Nodelisten                                               KB/T  Files/T\r\n" +
          kRule + "\r\n\r\n" + nodelist +
          "\r\n >      Programme                                                KB/T  Files/T\r\n" +
          kRule + "\r\n\r\n" + pascal + utils + "\r\nDies ist eine alphabetische Liste:\r\n\r\n" +
          allfiles + nodelist + pascal + secret + utils +
          "\r\nVerfuegbare Grupppen: 3  Verfuegbare Areas: 4  Aktive Areas: 3\r\n");
}

// Together the two reports cover the five areas of the alphabetical list above: the three linked
// ones in /q, the other two in /u. TOPLEVEL appears in neither. Both end with the same totals,
// which therefore do not count the rows of the report they stand in.
TEST_F(NotifyRun, QueryAndUnlinkedReportsSplitTheAreas) {
  Network net;
  ASSERT_EQ(net.notify({"/t:2:240/100", "/q", "/u"}).exit_code, 0);
  std::vector<Message> msgs = messages(net.work);
  ASSERT_EQ(msgs.size(), 3u) << subjects_and_receivers(msgs);
  EXPECT_EQ(msgs[1].subject, "Ergebnis des Query Request");
  EXPECT_EQ(msgs[2].subject, "Ergebnis des Unlinked Requests");
  const std::string alphabetical = "\r\nDies ist eine alphabetische Liste:\r\n\r\n";
  // Keeps what follows the heading of the alphabetical list: rows and totals. These rows carry no
  // '*' column; the name field is 18 wide instead, so the descriptions start where they do in the
  // full list.
  auto tail = [&](const std::string& text) {
    return text.substr(text.find(alphabetical) + alphabetical.size());
  };
  EXPECT_EQ(tail(msgs[1].text),
            "ALLFILES          Alles was sonst nirgends hinpasst              1024        5\r\n"
            "PASCAL            Pascal Quelltexte                                 0        0\r\n"
            "SECRET            Nur fuer das Team                                 0        0\r\n"
            "\r\nVerfuegbare Grupppen: 3  Verfuegbare Areas: 4  Aktive Areas: 3\r\n");
  EXPECT_EQ(tail(msgs[2].text),
            "NODELIST          Die Nodeliste der Zone 2, jeden Freitag ne        0        0\r\n"
            "UTILS             Werkzeuge                                         0        0\r\n"
            "\r\nVerfuegbare Grupppen: 3  Verfuegbare Areas: 4  Aktive Areas: 3\r\n");
  // 66 is the length of the expected opening: 62 characters of text and two line ends.
  EXPECT_EQ(msgs[2].text.substr(0, 66),
            "Dies ist eine Liste aller ungelinkten Areas auf meinem System:\r\n\r\n");
}

// /d adds no message of its own but lengthens the status report. The others arrive in a fixed
// order, /s before /x, although the parameters name /x first. Ages are counted in calendar days,
// not in spans of 24 hours: the last transfer of ALLFILES on March 14 at 20:00 is one day old at
// noon on March 15, after 16 hours.
TEST_F(NotifyRun, DetailedStatusAndStatisticsReports) {
  Network net;
  RunResult r = net.notify({"/t:1:*", "/d", "/x", "/s"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<Message> msgs = messages(net.work);
  ASSERT_EQ(subjects_and_receivers(msgs),
            "Otto Normal 1:105/42 | Infos ueber Dein System\n"
            "Otto Normal 1:105/42 | Ein Kontoauszug\n"
            "Otto Normal 1:105/42 | Statistiken ueber die Areas, die Du hier bestellen kannst\n");
  // This block must be the same in the status and in the area statistics. January 15 to March 15
  // is 60 days in the leap year 2024, and the average again counts one day more: 6100 KB / 61 =
  // 100 and 122 files / 61 = 2.
  const std::string user_stats =
      "\r\nEinige Statistiken seit Montag, 15. Januar 24 12:00:00 (60 Tage):\r\n\r\n"
      "Das letzte Mal, dass Du Dateien von meinem System empfangen/an mein System gesendet hast "
      "war am Mittwoch, 13. M\x84rz 24 10:00:00 (vor 2 Tagen).\r\n\r\n"
      "Bisher hast Du 6100 KB/122 Dateien empfangen und 2 KB/1 Dateien gesendet.\r\n\r\n"
      "Das sind durchschnittlich 100 KB/2 Dateien pro Tag.\r\n";
  // Free access adds its own sentence but does not widen the group list at the end, which still
  // names just Otto's own group 1. The packers are the two extensions that Network sets after
  // clearing the table.
  EXPECT_EQ(msgs[0].text,
            "\r\nEine kurze Uebersicht ueber Dein System:\r\n\r\n"
            "Aktiv             : Ja\r\n"
            "Security Level    : 100\r\n"
            "Richtung          : Du sendest und empfaengst Dateien\r\n"
            "Bekommt TICs      : Ja\r\n"
            "Bekommt Notifys   : Nein\r\n"
            "Areas erzeugen    : Nein\r\n"
            "Areas bestellen   : Nein\r\n"
            "Areas abbestellen : Nein\r\n"
            "%PAUSE Kommando   : Nein\r\n"
            "%PWD Kommando     : Nein\r\n"
            "%COMPRESS Kommando: Nein\r\n"
            "%TIC Kommando     : Nein\r\n"
            "%NOTIFY Kommando  : Nein\r\n"
            "%RESCAN Kommando  : Ja\r\n"
            "Komprimiere TICs  : Ja\r\n"
            "Komprimiere Files : n/a\r\n"
            "Komprimierungstyp : Allfix\r\n"
            "Dein Linker       : FileFix\r\n"
            "Passwort          : GEHEIM\r\n"
            "\r\n"
            "Du hast freien Zugriff auf alle Gruppen.\r\n"
            "Du bist ein Uplink.\r\n"
            "\r\n"
            "Verfuegbare Packer:\r\n\r\n"
            " - zip\r\n"
            " - 7z\r\n" +
                user_stats +
                "\r\nDu hast Zugriff auf diese Gruppen:\r\n\r\n"
                " - Nodelisten\r\n");
  // The account report consists of this one line, whatever the user's counters hold.
  EXPECT_EQ(msgs[1].text, "Statements are not yet available\r\n");
  // ALLFILES is linked but not visible; NODELIST has had no transfer yet: its name line only.
  EXPECT_EQ(
      msgs[2].text,
      user_stats +
          "\r\nHier sind einige Statistiken ueber die Areas auf meinem System:\r\n\r\n"
          "* ALLFILES        Alles was sonst nirgends hinpasst\r\n"
          "\r\nStatistik seit    : Mittwoch, 06. M\x84rz 24 08:00:00 (9 Tag(e))\r\n"
          "Letzter Vorgang   : Donnerstag, 14. M\x84rz 24 20:00:00 (1 Tag(e))\r\n"
          "KB empfangen      : 10240\r\n"
          "Dateien empfangen : 50\r\n"
          "KB gesendet       : 1024\r\n"
          "Dateien gesendet  : 7\r\n"
          "KB pro Tag        : 1024\r\n"
          "Dateien pro Tag   : 5\r\n\r\n"
          "  NODELIST        Die Nodeliste der Zone 2, jeden Freitag neu, komplett und a\r\n");
  const std::string log = net.log();
  EXPECT_TRUE(contains(log, "Sende Kontoauszug an Otto Normal (1:105/42).\r\n")) << log;
  EXPECT_TRUE(contains(log, "Sende Areastatistiken an Otto Normal (1:105/42).\r\n")) << log;
}

// Hans Mueller has no counters set, so the statistics block is left out of both reports.
TEST_F(NotifyRun, StatusWithoutDetailsAndUserWithoutStatistics) {
  Network net;
  ASSERT_EQ(net.notify({"/t:2:240/200", "/x"}).exit_code, 0);
  std::vector<Message> msgs = messages(net.work);
  ASSERT_EQ(msgs.size(), 2u) << subjects_and_receivers(msgs);
  // Searched as one piece, so that nothing may stand between the linker line and the groups: no
  // password, no packers, no statistics. Without a robot name of his own the linker reads TAMBRL.
  EXPECT_TRUE(contains(msgs[0].text,
                       "Dein Linker       : TAMBRL\r\n"
                       "\r\nDu hast Zugriff auf diese Gruppen:\r\n\r\n"
                       " - Allgemeines\r\n"))
      << msgs[0].text;
  EXPECT_FALSE(contains(msgs[0].text, "Passwort")) << msgs[0].text;
  // The area heading has to open the message directly, where Otto's report has his own statistics
  // first.
  const std::string start =
      "\r\nHier sind einige Statistiken ueber die Areas auf meinem System:\r\n\r\n  ALLFILES ";
  EXPECT_EQ(msgs[1].text.substr(0, start.size()), start);
}

// All runs share one work directory, so the messages add up: 1 after the first run, still 1 in the
// same month, then 2 and 3. Hans Mueller matches the name pattern too, but /a passes over him
// because he lacks Notifys.
TEST_F(NotifyRun, OnceAMonthOnlyForUsersWithNotifys) {
  Network net;
  // "/n:\"Hans *\"" as a shell passes it when the quotes are kept: two parameters.
  const std::vector<std::string> params = {"/n:\"hans", "*\"", "/a"};
  RunResult first = net.notify(params, "2024-03-15 12:00:00");
  ASSERT_EQ(first.exit_code, 0) << first.out;
  EXPECT_EQ(subjects_and_receivers(messages(net.work)),
            "Hans Meier 2:240/100 | Infos ueber Dein System\n");
  // Reads the user file anew on each call and so sees what the latest run stored. A name that is
  // not found gives 1, which equals neither the 0 of a user never notified nor one of the expected
  // times. It is spelled uint32_t because both returns of the lambda must have the same type.
  auto last_notify = [&net](const char* name) {
    for (const core::UserRecord& u : net.stored_users()) {
      if (core::field_text(u.user_name) == name) return u.last_notify;
    }
    return uint32_t{1};
  };
  // Equality to the second works because faketime holds the clock still and the run uses UTC.
  EXPECT_EQ(last_notify("Hans Meier"), local_seconds(2024, 3, 15, 12));
  EXPECT_EQ(last_notify("Hans Mueller"), 0u);
  // Storing the time of the notify rewrites user data; the three links must survive that.
  for (const core::UserRecord& u : net.stored_users()) {
    if (core::field_text(u.user_name) == "Hans Meier") {
      EXPECT_EQ(u.links.size(), 3u);
    }
  }

  // 16 days later but still March: nothing is sent.
  ASSERT_EQ(net.notify(params, "2024-03-31 23:00:00").exit_code, 0);
  EXPECT_EQ(messages(net.work).size(), 1u);

  // Only nine hours after the previous run, yet due: the calendar month decides, not the time
  // elapsed.
  ASSERT_EQ(net.notify(params, "2024-04-01 08:00:00").exit_code, 0);
  EXPECT_EQ(subjects_and_receivers(messages(net.work)),
            "Hans Meier 2:240/100 | Infos ueber Dein System\n"
            "Hans Meier 2:240/100 | Infos ueber Dein System\n");
  EXPECT_EQ(last_notify("Hans Meier"), local_seconds(2024, 4, 1, 8));

  // The same month of the next year is due again.
  ASSERT_EQ(net.notify(params, "2025-04-10 08:00:00").exit_code, 0);
  EXPECT_EQ(messages(net.work).size(), 3u);
}

// The two matches are not merged, and both messages for one user come before those for the next.
// Otto comes first although Network adds him last: 1:105/42 is ahead of zone 2.
TEST_F(NotifyRun, EveryUserMatchingTwoPatternsIsNotifiedTwice) {
  Network net;
  ASSERT_EQ(net.notify({"/t:*", "/n:\"*\""}).exit_code, 0);
  EXPECT_EQ(subjects_and_receivers(messages(net.work)),
            "Otto Normal 1:105/42 | Infos ueber Dein System\n"
            "Otto Normal 1:105/42 | Infos ueber Dein System\n"
            "Hans Meier 2:240/100 | Infos ueber Dein System\n"
            "Hans Meier 2:240/100 | Infos ueber Dein System\n"
            "Hans Mueller 2:240/200 | Infos ueber Dein System\n"
            "Hans Mueller 2:240/200 | Infos ueber Dein System\n");
}

// A name with a space may also arrive as one parameter without quotes. Upper and lower case do not
// matter, and the messages follow the order of the users, not that of the patterns: Otto is first
// although his pattern is second.
TEST_F(NotifyRun, NamePatternWithoutQuotesAsTheShellLeavesIt) {
  Network net;
  ASSERT_EQ(net.notify({"/n:Hans Mu?ller", "/n:otto*"}).exit_code, 0);
  EXPECT_EQ(subjects_and_receivers(messages(net.work)),
            "Otto Normal 1:105/42 | Infos ueber Dein System\n"
            "Hans Mueller 2:240/200 | Infos ueber Dein System\n");
}

TEST_F(NotifyRun, InvalidOptionEndsTheCommandBeforeAnyReport) {
  Network net;
  // An unknown letter, a missing switch character and /t without a pattern. The valid /t:* in
  // front would match everybody, so the empty netmail directory at the end shows that the
  // parameters are all checked before the first report is made.
  for (const char* bad : {"/y", "t:2:*", "/t"}) {
    RunResult r = net.notify({"/t:*", bad});
    EXPECT_EQ(r.exit_code, 2) << bad << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, std::string("■ Ungültige Option: \"") + bad + "\"!\n")) << r.out;
  }
  EXPECT_TRUE(contains(net.log(), "Ung\x81ltige Option: \"/y\"!\r\n")) << net.log();
  EXPECT_TRUE(messages(net.work).empty());
}

// A question mark wins over a valid /t:* before it: the help is printed, the exit code is 0 and
// nothing is sent.
TEST_F(NotifyRun, HelpIsShownWithoutParametersAndForQuestionMark) {
  Network net;
  for (const std::vector<std::string>& params :
       {std::vector<std::string>{}, std::vector<std::string>{"/t:*", "-?"}}) {
    RunResult r = net.notify(params);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(
        contains(r.out,
                 "■ NOTIFY\t</t:Adresse|/n:\"Name\"> [/d] [/a] [/l] [/q] [/u] [/h] [/s] [/x]\n\n"
                 "Schickt Notifys an die angegebenen Nodes. Adressen und Namen können Wildcards\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "/x\tSchicke Areastatistiken\n")) << r.out;
  }
  EXPECT_TRUE(messages(net.work).empty());
}

TEST_F(NotifyRun, HelpReportSendsHelpTxtOfTheWorkDirectory) {
  Network net;
  // Long enough for three parts at the default maximum size of 12000 bytes.
  std::string help;
  // Stops just above 25000 bytes, more than two full parts of 12000. The numbered lines differ
  // from each other, so a lost, doubled or swapped piece would show in the comparison.
  for (int i = 0; help.size() < 25000; ++i) help += "Zeile " + std::to_string(i) + " der Hilfe\r\n";
  write_file(net.work / "help.txt", help);
  RunResult r = net.notify({"/t:2:240/200", "/h"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<Message> msgs = messages(net.work);
  ASSERT_EQ(msgs.size(), 4u) << subjects_and_receivers(msgs);
  std::string joined;
  // Index 0 is the status report; the three parts of the help follow.
  for (std::size_t i = 1; i < msgs.size(); ++i) {
    EXPECT_EQ(msgs[i].subject, "Hilfen wie man TAMBRL auf meinem System verwendet");
    EXPECT_EQ(msgs[i].to, "Hans Mueller");
    joined += msgs[i].text;
  }
  EXPECT_TRUE(contains(msgs[1].text, "\r\n  *** Message aufgeteilt - Teil (2) folgt ***\r\n"));
  // Taking the split marks out gives the file back unchanged.
  for (const std::string mark : {"\r\n  *** Message aufgeteilt - Teil (2) folgt ***\r\n",
                                 "\r\n  *** Message aufgeteilt - Teil (2) ***\r\n\r\n",
                                 "\r\n  *** Message aufgeteilt - Teil (3) folgt ***\r\n",
                                 "\r\n  *** Message aufgeteilt - Teil (3) ***\r\n\r\n"}) {
    // Each mark is removed once and must be there, as erase() would throw on npos. Parts 1 and 2
    // end by announcing the next number, and parts 2 and 3 open with their own.
    const std::size_t at = joined.find(mark);
    ASSERT_NE(at, std::string::npos) << mark;
    joined.erase(at, mark.size());
  }
  EXPECT_EQ(joined, help);
  EXPECT_TRUE(contains(net.log(), "Sende Hilfen an Hans Mueller (2:240/200).\r\n"));
}

// Network writes no help.txt. The message is already begun when opening the file fails, so it
// stays behind with an empty body; the run goes on to /s but still ends with exit code 2.
TEST_F(NotifyRun, MissingHelpTxtLeavesAnEmptyMessageAndFails) {
  Network net;
  RunResult r = net.notify({"/t:2:240/200", "/h", "/s"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_TRUE(contains(
      r.out, "help.txt\" nicht öffnen! Fehler Nr.1: Datei oder Verzeichnis existiert nicht."))
      << r.out;
  std::vector<Message> msgs = messages(net.work);
  ASSERT_EQ(msgs.size(), 3u) << subjects_and_receivers(msgs);
  EXPECT_EQ(msgs[1].subject, "Hilfen wie man TAMBRL auf meinem System verwendet");
  EXPECT_EQ(msgs[1].text, "");
  EXPECT_EQ(msgs[2].subject, "Ein Kontoauszug");  // the next report is still sent
}

TEST_F(NotifyRun, ExampleHelpFileOfTheDocsGoesOutUnchanged) {
  Network net;
  const std::string help = read_file(std::string(TAMBRL_SOURCE_DIR) + "/docs/help.txt");
  // Makes sure that real text was read, so that the comparison below cannot succeed with two empty
  // strings.
  ASSERT_NE(help.find("%COMPRESS"), std::string::npos);
  write_file(net.work / "help.txt", help);
  ASSERT_EQ(net.notify({"/t:1:105/42", "/h"}).exit_code, 0);
  std::vector<Message> msgs = messages(net.work);
  // The status and a single help message: the example must stay small enough not to be split,
  // otherwise the count is higher and split marks enter the text.
  ASSERT_EQ(msgs.size(), 2u) << subjects_and_receivers(msgs);
  EXPECT_EQ(msgs[1].text, help);
}

}  // namespace
}  // namespace notify_test
