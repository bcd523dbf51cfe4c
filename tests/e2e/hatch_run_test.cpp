// HATCH run for real on a small network: the file found with an explicit directory or through
// the current and the area's directory, hatched in place or moved or copied, the TIC lines made
// from the options, the outgoing TICs and file attaches, files.bbs, the duplicate database, the
// refusals that change nothing, duplicates and parameters from an option file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/lists.h"
#include "platform/cp437.h"
#include "tambrl/toss/dupe_db.h"
#include "toss_network.h"

using namespace toss_e2e;

namespace {

// Starts the built program as its own process with TAMBRL pointing at the network's work
// directory. cwd matters for the tests: a relative or plain file parameter is looked up from
// there. A non-empty faketime puts the faketime tool in front of the program, so that date macros
// give a fixed result.
RunResult hatch(const Network& net, const std::vector<std::string>& params, const std::string& cwd,
                const std::string& faketime = "") {
  std::vector<std::string> argv;
  // This assigns the whole vector, so it has to come before the program name is pushed: faketime
  // takes the command to run after the time.
  if (!faketime.empty()) argv = {"/usr/bin/faketime", faketime};
  argv.push_back(TAMBRL_BIN);
  argv.push_back("hatch");
  argv.insert(argv.end(), params.begin(), params.end());
  return run(argv, {{"TAMBRL", net.work.path()}}, cwd);
}

// The time is set after the content, because writing would stamp the file with the current time. A
// pattern picks its file by this time, so tests with several matches pass their own values.
void put(const Network& net, const std::string& rel, const std::string& content, int64_t mtime = 790000000) {
  make_dirs(std::filesystem::path(net.path(rel)).parent_path());
  write_file(net.path(rel), content);
  set_mtime(net.path(rel), mtime);
}

// The outgoing TIC for the file and the recipient ("Berta Beta, 2:2400/30"), empty when none.
std::string outgoing_tic_text(const Network& net, const std::string& file, const std::string& to) {
  for (const std::string& name : net.names_in("outbound")) {
    // The length check comes first: for a name shorter than four characters size() - 4 would wrap
    // around and substr would throw.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".tic") continue;
    std::string text = read_file(net.path("outbound/" + name));
    // Both values are matched up to the line end, so a longer file name or address that merely
    // begins the same way does not count.
    if (contains(text, "File " + file + "\r\n") && contains(text, "To " + to + "\r\n")) return text;
  }
  return "";
}

// Its lines without the Created, Date and Path lines, which carry times.
std::vector<std::string> outgoing_tic(const Network& net, const std::string& file, const std::string& to) {
  std::vector<std::string> lines;
  for (const std::string& l : lines_of(outgoing_tic_text(net, file, to))) {
    // rfind with position 0 looks at the start of the line and nowhere else, which makes it a
    // prefix test.
    if (l.rfind("Created ", 0) == 0 || l.rfind("Date ", 0) == 0 || l.rfind("Path ", 0) == 0) continue;
    lines.push_back(l);
  }
  return lines;
}

// The description lines of a TIC.
std::vector<std::string> descriptions(const std::vector<std::string>& tic) {
  // The order of the TIC is kept, so a comparison also checks that Desc comes before the LDesc
  // lines.
  std::vector<std::string> out;
  for (const std::string& l : tic) {
    if (l.rfind("Desc ", 0) == 0 || l.rfind("LDesc ", 0) == 0) out.push_back(l);
  }
  return out;
}

int tic_count(const Network& net) {
  int n = 0;
  // The comparison adds 0 or 1, and its length check keeps substr from throwing on short names.
  for (const std::string& name : net.names_in("outbound")) n += name.size() > 4 && name.substr(name.size() - 4) == ".tic";
  return n;
}

// The digits are upper case and not padded, so a checksum of 0x00AB12CD is expected as "CRC
// AB12CD". The text needs at most 4 + 8 characters and the terminator, 13 of the 16 bytes.
std::string crc_line(const std::string& content) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "CRC %X", core::crc32_of(content));
  return crc;
}

TEST(HatchRun, ExplicitDirectoryTakesTheNewestMatchAndForwardsIt) {
  Network net;
  put(net, "up/nodelist.a16", "old nodelist", 790000000);
  put(net, "up/nodelist.a23", "new nodelist", 790500000);
  put(net, "up/nodelist.a09", "oldest nodelist", 780000000);
  // Newer than the nodelists but outside the pattern: it must neither be chosen nor moved.
  put(net, "up/other.zip", "not a nodelist", 799000000);
  put(net, "areas/util/old.zip", "to be replaced");
  write_file(net.path("areas/util/files.bbs"), "OLD.ZIP      Alte Version\r\n");
  // An empty current directory, so the file can be found through the directory in the parameter
  // and in no other way.
  make_dirs(net.path("elsewhere"));

  // The directory in upper case: parameters are folded to lower case, and the host layer finds
  // the directory whatever its case.
  RunResult r = hatch(net, {"util", net.path("UP/NODELIST.*"), "/d:Nodelist Update", "/r", "/R:OLD.ZIP", "/m:NODELIST"},
                      net.path("elsewhere"));
  ASSERT_EQ(r.exit_code, 0) << r.out;

  // Moved into the area; the older matches stay; the replaced file is gone.
  EXPECT_EQ(net.names_in("up"), (std::vector<std::string>{"nodelist.a09", "nodelist.a16", "other.zip"}));
  EXPECT_EQ(net.names_in("areas/util"), (std::vector<std::string>{"files.bbs", "nodelist.a23"}));
  EXPECT_EQ(read_file(net.path("areas/util/nodelist.a23")), "new nodelist");
  // The new entry takes the name in upper case and a [00] counter, and the line of OLD.ZIP leaves
  // the list together with its file.
  EXPECT_EQ(read_file(net.path("areas/util/files.bbs")), "NODELIST.A23 [00] Nodelist Update\r\n");

  // The bare /r gives the Replaces line with the file's own name, /R:OLD.ZIP the second one, and
  // both old.zip and the magic name arrive in lower case. Size 12 is the length of "new nodelist".
  EXPECT_EQ(outgoing_tic(net, "nodelist.a23", "Berta Beta, 2:2400/30"),
            (std::vector<std::string>{"Area UTIL", "Origin 2:2400/10@Fidonet", "From 2:2400/10",
                                      "To Berta Beta, 2:2400/30", "File nodelist.a23", "Magic nodelist",
                                      "Replaces nodelist.a23", "Replaces old.zip", "Size 12", crc_line("new nodelist"),
                                      "Desc Nodelist Update", "SeenBy 2:2400/10 20 40 50", "Pw BPW"}));
  const std::string berta = outgoing_tic_text(net, "nodelist.a23", "Berta Beta, 2:2400/30");
  // outgoing_tic drops the Date and Path lines, so they are checked on the raw text. 790500000 is
  // the time put() gave the file: the TIC carries the file's time, not that of the run.
  EXPECT_TRUE(contains(berta, "\r\nDate 790500000 ")) << berta;
  EXPECT_TRUE(contains(berta, "\r\nPath 2:2400/10@Fidonet ")) << berta;
  EXPECT_EQ(outgoing_tic(net, "nodelist.a23", "Anton Alpha, 2:2400/20").size(), 13u);
  EXPECT_EQ(tic_count(net), 2);  // Caesar's TIC went into his bundle, Dora is inactive

  // File attaches with the host path of the file in the area.
  const std::string file_path = net.path("areas/util/nodelist.a23");
  // Counted per recipient, so an attach sent twice would show up as 2 and one to a wrong recipient
  // as an extra key.
  std::map<std::string, int> files, tics;
  for (const Msg& m : read_messages(net)) {
    // \xe1 is the sharp s in code page 437, as the messages are stored in that character set. The
    // blank after it also ends the hex escape, which would otherwise take in the digits of 286.
    EXPECT_EQ(m.from, "Tambrelux V0.76.\xe1 286/DOS");
    if (m.subject == file_path) ++files[m.to];
    if (m.subject.size() > 4 && m.subject.substr(m.subject.size() - 4) == ".tic") ++tics[m.to];
  }
  EXPECT_EQ(files, (std::map<std::string, int>{{"Anton Alpha", 1}, {"Berta Beta", 1}, {"Caesar Gamma", 1}}));
  EXPECT_EQ(tics, (std::map<std::string, int>{{"Anton Alpha", 1}, {"Berta Beta", 1}}));

  EXPECT_EQ(dupes(net), std::vector<std::string>{"nodelist.a23/1/1"});  // hatched: not received
  // Matched from the comma on, which leaves the start of the entry out of the comparison.
  // LOCALHATCH marks the source of the file, where a NEWFILEHATCH run writes its own word.
  EXPECT_TRUE(contains(read_file(net.path("accounts/beta.acc")), ", Berta Beta@2:2400/30, nodelist.a23, 12, UTIL, LOCALHATCH\r\n"));
  const std::string log = read_file(net.path("tambrl.log"));
  EXPECT_TRUE(contains(log, " Hatche Datei: nodelist.a23\r\n")) << log;
  EXPECT_TRUE(contains(log, " Ersetze old.zip\r\n")) << log;
  core::SystemConfig c = net.config();
  EXPECT_EQ(c.total_imported, 1);
  // One file went to three recipients, and Caesar counts although his TIC is inside a bundle.
  EXPECT_EQ(c.total_exported, 3);
}

TEST(HatchRun, NoDeleteCopiesAndKeepsTheOriginal) {
  Network net;
  put(net, "up/new.zip", "new content");
  // The entry is there before the file reaches the area, in upper case, and must still be found
  // for new.zip.
  write_file(net.path("areas/util/files.bbs"), "NEW.ZIP      Beschreibung aus der Liste\r\n+zweite Zeile\r\n");
  RunResult r = hatch(net, {"UTIL", "up/new.zip", "/n"}, net.work.path());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(net.path("up/new.zip")), "new content");
  EXPECT_EQ(read_file(net.path("areas/util/new.zip")), "new content");
  // Without /d: the description comes from the area's list, continuation lines too.
  std::vector<std::string> tic = outgoing_tic(net, "new.zip", "Berta Beta, 2:2400/30");
  // Desc holds the first line alone, while the LDesc lines carry the whole text and so repeat it.
  EXPECT_EQ(descriptions(tic), (std::vector<std::string>{"Desc Beschreibung aus der Liste", "LDesc Beschreibung aus der Liste",
                                      "LDesc zweite Zeile"}));
  // The existing entry is reused: it gains the [00] counter and keeps its continuation line, and
  // no second entry is added.
  EXPECT_EQ(read_file(net.path("areas/util/files.bbs")), "NEW.ZIP      [00] Beschreibung aus der Liste\r\n+zweite Zeile\r\n");
}

// Where a file is taken from when the parameter names no directory, and that a file of the
// area is hatched in place.
TEST(HatchRun, CurrentAndAreaDirectory) {
  // One situation per entry, each run in a network of its own. The content strings differ between
  // the two directories, so area_content tells which copy was hatched.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> cwd_files;   // name, content
    std::vector<std::pair<const char*, const char*>> area_files;  // name, content
    std::string parameter;
    bool cwd_is_area;
    const char* hatched;
    const char* area_content;                 // of the hatched file afterwards
    std::vector<std::string> cwd_afterwards;  // names left in the current directory
  } cases[] = {
      {"plain name in both: the current directory's", {{"a.zip", "from cwd"}}, {{"a.zip", "from area"}}, "a.zip",
       false, "a.zip", "from cwd", {}},
      {"plain name only in the area: in place", {}, {{"a.zip", "from area"}}, "A.ZIP", false, "a.zip", "from area", {}},
      {"pattern whose newest match also lies in the area: the area's, in place",
       {{"a1.zip", "cwd 1"}, {"a2.zip", "cwd 2"}}, {{"a2.zip", "area 2"}, {"a3.zip", "area 3"}}, "a?.zip", false,
       "a2.zip", "area 2", {"a1.zip", "a2.zip"}},
      {"pattern without a match in the current directory: the area's newest", {{"b.zip", "other"}},
       {{"a1.zip", "area 1"}, {"a3.zip", "area 3"}}, "a*.zip", false, "a3.zip", "area 3", {"b.zip"}},
      {"the current directory is the area's", {}, {{"a.zip", "in area"}}, "a.zip", true, "a.zip", "in area", {}},
      {"the current directory is the area's, pattern", {}, {{"a1.zip", "one"}, {"a2.zip", "two"}}, "a*", true, "a2.zip",
       "two", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    make_dirs(net.path("cwd"));
    int64_t t = 790000000;
    // The step is added before the value is passed on, so files get newer in the order they are
    // listed: 790000100, 790000200 and so on.
    for (const auto& [name, content] : c.cwd_files) put(net, std::string("cwd/") + name, content, t += 100);
    t = 790000000;
    // Area files are 10 seconds apart and older than those in the current directory. In the third
    // case a2.zip is the newest match there (790000200), so the area's a2.zip (790000010) is
    // hatched, even though a3.zip (790000020) is the area's newest.
    for (const auto& [name, content] : c.area_files) put(net, std::string("areas/util/") + name, content, t += 10);
    const std::string cwd = c.cwd_is_area ? net.path("areas/util") : net.path("cwd");
    RunResult r = hatch(net, {"UTIL", c.parameter, "/d:Test"}, cwd);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(contains(read_file(net.path("tambrl.log")), std::string(" Hatche Datei: ") + c.hatched + "\r\n"));
    EXPECT_EQ(read_file(net.path(std::string("areas/util/") + c.hatched)), c.area_content);
    // When the run starts in the area's directory, "cwd" stays empty and unused, and looking at it
    // would prove nothing.
    if (!c.cwd_is_area) {
      std::vector<std::string> left = c.cwd_afterwards;
      EXPECT_EQ(net.names_in("cwd"), left);
    }
    EXPECT_FALSE(outgoing_tic(net, c.hatched, "Berta Beta, 2:2400/30").empty());
    EXPECT_EQ(dupes(net), std::vector<std::string>{std::string(c.hatched) + "/1/1"});
    EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
  }
}

// The same directory is reached through a link and then through "..", so comparing path strings
// would take it for a foreign one and the file would be moved onto itself or, as a duplicate, into
// the bad files.
TEST(HatchRun, ExplicitDirectoryThatIsTheAreaHatchesInPlace) {
  Network net;
  put(net, "areas/util/a.zip", "area file");
  std::filesystem::create_directory_symlink(net.path("areas/util"), net.path("link"));
  RunResult r = hatch(net, {"UTIL", net.path("link/a.zip"), "/d:x"}, net.work.path());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(net.path("areas/util/a.zip")), "area file");
  EXPECT_FALSE(outgoing_tic(net, "a.zip", "Berta Beta, 2:2400/30").empty());
  // Spelled another way once more: now a duplicate, and still the area's file stays.
  r = hatch(net, {"UTIL", net.path("areas/util/../util/a.zip"), "/d:x"}, net.work.path());
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_TRUE(contains(r.out, "a.zip ist ein Dupe!")) << r.out;
  EXPECT_EQ(read_file(net.path("areas/util/a.zip")), "area file");
  // files.bbs comes from the first, successful run; the refused one adds nothing.
  EXPECT_EQ(net.names_in("areas/util"), (std::vector<std::string>{"a.zip", "files.bbs"}));
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
}

TEST(HatchRun, DescriptionMacros) {
  if (!file_exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  Network net;
  put(net, "up/week.zip", "x");
  // As a DOS command line passes a quoted description: in words, quotes included.
  RunResult r = hatch(net, {"UTIL", "up/week.zip", "/d:\"Stand", "$D$,", "Freitag", "davor:", "$FR-1$\""},
                      net.work.path(), "1994-12-14 22:15:49");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(net.path("areas/util/files.bbs")), "WEEK.ZIP     [00] Stand 14.12.94, Freitag davor: 343\r\n");
  EXPECT_EQ(descriptions(outgoing_tic(net, "week.zip", "Berta Beta, 2:2400/30")),
            std::vector<std::string>{"Desc Stand 14.12.94, Freitag davor: 343"});
}

TEST(HatchRun, RefusalsChangeNothing) {
  // Standard output is UTF-8, so the help line is compared as it stands, while texts expected in
  // the log are converted first.
  const std::string help_line = "■ HATCH\t\t<Area> <Datei> [/d:\"Beschr.\"] [/m:xxx] [/r[:Datei]] [/n]\n";
  struct Case {
    std::vector<std::string> params;
    int exit_code;
    // In the case with "/x" the file has already been picked and logged when the bad option is
    // met, and still nothing may have moved.
    std::vector<std::string> logged;  // in this order
  } cases[] = {
      {{"UT*", "up/x.zip"}, 2, {"Hier mag ich keine Wildcards in den Areanamen...!"}},
      {{"UT\\IL", "up/x.zip"}, 2, {"Hier mag ich keine Wildcards in den Areanamen...!"}},
      {{"NOSUCH", "up/x.zip"}, 2, {"Area \"NOSUCH\" haben wir hier nicht!"}},
      {{"UTIL", "up/y*.zip"}, 2, {"Keine passenden Dateien für \"y*.zip\" gefunden!"}},
      {{"UTIL", "x.zip"}, 2, {"Keine passenden Dateien für \"x.zip\" gefunden!"}},
      {{"UTIL", "up/x.zip", "/r", "/x", "/n"}, 2, {"Hatche Datei: x.zip", "Ungültige Option: \"/x\"!"}},
      {{"UTIL"}, 0, {}},
      {{"UTIL", "up/x.zip", "/?"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[0] + " " + (c.params.size() > 1 ? c.params[1] : ""));
    Network net;
    put(net, "up/x.zip", "x");
    RunResult r = hatch(net, c.params, net.work.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    const std::string log = read_file(net.path("tambrl.log"));
    std::size_t at = 0;
    for (const std::string& line : c.logged) {
      // The log is in code page 437. Each search goes on from the last hit, which enforces the
      // order, and once a line is missing the position is npos and the lines after it fail too.
      at = log.find(" " + cp437::from_utf8(line) + "\r\n", at);
      EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    }
    // Compared as two truth values: help must appear when the exit code is 0 and must be absent
    // when it is 2.
    EXPECT_EQ(contains(r.out, help_line), c.exit_code == 0) << r.out;
    EXPECT_EQ(net.names_in("up"), std::vector<std::string>{"x.zip"});
    // The area starts out without a files.bbs, so an empty directory also shows that no list was
    // begun.
    EXPECT_EQ(net.names_in("areas/util"), std::vector<std::string>{});
    EXPECT_EQ(net.names_in("outbound"), std::vector<std::string>{});
    EXPECT_EQ(read_messages(net).size(), 0u);
    EXPECT_EQ(dupes(net), std::vector<std::string>{});
  }
}

TEST(HatchRun, DuplicateGoesToTheBadFilesButTheAreaKeepsItsFile) {
  Network net;
  put(net, "up/dup.zip", "first");
  ASSERT_EQ(hatch(net, {"UTIL", "up/dup.zip"}, net.work.path()).exit_code, 0);
  // Counts after the successful hatch; the two refused runs below must leave them as they are.
  const int tics = tic_count(net);
  const std::size_t messages = read_messages(net).size();

  // A second file of the name from outside: refused, into the bad files.
  put(net, "up/dup.zip", "second");
  RunResult r = hatch(net, {"UTIL", "up/dup.zip"}, net.work.path());
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(read_file(net.path("badfiles/dup.zip")), "second");
  EXPECT_EQ(read_file(net.path("areas/util/dup.zip")), "first");
  // LOCALHATCH stands where a TIC's name would, padded to 12 characters.
  EXPECT_TRUE(contains(read_file(net.path("tambrl.log")), " TIC LOCALHATCH  : dup.zip ist ein Dupe!\r\n"));

  // The area's own file hatched again: refused, but it stays where it is.
  r = hatch(net, {"UTIL", "dup.zip"}, net.path("up"));
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(read_file(net.path("areas/util/dup.zip")), "first");
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{"dup.zip"});

  EXPECT_EQ(tic_count(net), tics);
  EXPECT_EQ(read_messages(net).size(), messages);
  EXPECT_EQ(dupes(net), std::vector<std::string>{"dup.zip/1/1"});
}

TEST(HatchRun, ParametersFromAnOptionFile) {
  Network net;
  put(net, "up/nodelist.a23", "nodelist");
  // The parameters are spread over two lines and one holds a quoted blank, so the line end has to
  // separate them and the quotes have to keep the description together.
  write_file(net.path("option.lst"), "UTIL up/nodelist.* /d:\"Nodelist Update\"\r\n/r /m:NODELIST\r\n");
  write_file(net.path("short.lst"), "UTIL\r\n");
  RunResult r = hatch(net, {"@option.lst"}, net.work.path());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<std::string> tic = outgoing_tic(net, "nodelist.a23", "Berta Beta, 2:2400/30");
  // One line fewer than the 13 of the test with an explicit directory, since there is no second
  // Replaces. The check must stop the test here, because the positions used below rely on it.
  ASSERT_EQ(tic.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(tic.begin() + 5, tic.begin() + 7),
            (std::vector<std::string>{"Magic nodelist", "Replaces nodelist.a23"}));
  EXPECT_EQ(tic[9], "Desc Nodelist Update");

  // A lone area name on the command line shows the help and ends with 0, but from an option file
  // it is an error with a log line. A bare "@" is treated as a file with an empty name.
  struct Case {
    const char* parameter;
    std::string logged;
  } failures[] = {
      {"@missing.lst", "Kann \"missing.lst\" nicht öffnen! Fehler Nr.1: Datei oder Verzeichnis existiert nicht."},
      {"@", "Kann \"\" nicht öffnen! Fehler Nr.1: Datei oder Verzeichnis existiert nicht."},
      {"@short.lst", "Zu wenige Parameter in \"short.lst\"!"},
  };
  for (const Case& c : failures) {
    r = hatch(net, {c.parameter}, net.work.path());
    EXPECT_EQ(r.exit_code, 2) << r.out;
    // The log grows over the runs, but the expected texts differ, so a line from an earlier case
    // cannot satisfy a later one.
    EXPECT_TRUE(contains(read_file(net.path("tambrl.log")), " " + cp437::from_utf8(c.logged) + "\r\n"))
        << c.parameter << "\n" << r.out;
  }
}

}  // namespace
