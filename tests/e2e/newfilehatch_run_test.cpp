// NEWFILEHATCH run for real on a small network: which files of an area are new, the order they
// go in, what simulate and info show, the TICs and attaches of a real run, and when last_hatch
// moves.
#include <gtest/gtest.h>

#include <functional>

#include "core/lists.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "support/capture.h"
#include "tambrl/toss/dupe_db.h"
#include "toss_network.h"

using namespace toss_e2e;

namespace {

// Seconds since the epoch for a local date, since the dates given as parameters and shown in the
// log are local ones too.
int64_t local(int year, int month, int day, int hour, int minute, int second) {
  return testing_support::local_time_of(year, month, day, hour, minute, second);
}

// No current directory is passed: the files come from the directories of the areas that the first
// parameter selects.
RunResult newfilehatch(const Network& net, const std::vector<std::string>& params) {
  std::vector<std::string> argv = {TAMBRL_BIN, "newfilehatch"};
  argv.insert(argv.end(), params.begin(), params.end());
  return run(argv, {{"TAMBRL", net.work.path()}});
}

// Reads the area again from disk with a fresh context, so it shows what the finished run has
// stored. If the area is not found, the test is marked as failed and gets an empty record instead
// of a crash.
core::AreaRecord stored_area(const Network& net, const char* name) {
  CaptureReporter quiet;
  core::Context ctx;
  ctx.reporter = &quiet;
  ctx.work_path = net.dos;
  auto m = core::find_area(ctx, name);
  EXPECT_TRUE(m) << name;
  return m ? m->area : core::AreaRecord{};
}

// Marks the areas "Newfilehatch" with the last hatch time.
void mark_areas(const Network& net, const std::vector<const char*>& names, uint32_t last_hatch) {
  CaptureReporter quiet;
  core::Context ctx;
  ctx.reporter = &quiet;
  ctx.work_path = net.dos;
  for (const char* name : names) {
    auto m = core::find_area(ctx, name);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(m) << name;
    // Added with OR so that the area's other flags survive.
    m->area.area_flags |= core::kAreaNewfilehatch;
    m->area.last_hatch = last_hatch;
    core::update_area(ctx, m->area);
  }
  // The program runs as its own process and sees the marks only once they are on disk.
  ASSERT_EQ(core::save_all(ctx), 0);
}

// Writing sets the current time, so the wanted one is set afterwards; it decides whether a file
// counts as new.
void put(const Network& net, const std::string& rel, const std::string& content, int64_t mtime) {
  write_file(net.path(rel), content);
  set_mtime(net.path(rel), mtime);
}

// The log lines (without their time, as UTF-8) that contain the part, in order.
std::vector<std::string> log_lines(const Network& net, const std::string& part) {
  std::vector<std::string> out;
  // The log is in code page 437: the wanted part is converted for the search, and hits are
  // converted back for comparison with UTF-8 literals.
  const std::string wanted = cp437::from_utf8(part);
  for (const std::string& line : lines_of(read_file(net.path("tambrl.log")))) {
    // The first nine characters hold the time and are cut off. The length check keeps substr from
    // throwing on shorter lines.
    if (line.size() > 9 && contains(line, wanted)) out.push_back(cp437::to_utf8(line.substr(9)));
  }
  return out;
}

std::vector<std::string> tic_names(const Network& net) {
  std::vector<std::string> out;
  for (const std::string& name : net.names_in("outbound")) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tic") out.push_back(name);
  }
  return out;
}

// Returns an empty text when no TIC fits, so a contains() on the result fails as it should.
std::string tic_for(const Network& net, const std::string& file, const std::string& to) {
  for (const std::string& name : tic_names(net)) {
    std::string text = read_file(net.path("outbound/" + name));
    if (contains(text, "File " + file + "\r\n") && contains(text, "To " + to + "\r\n")) return text;
  }
  return "";
}

// An area directory with files of every kind: new ones, old ones and ones that are never offered.
void fill_util(const Network& net, int64_t since) {
  put(net, "areas/util/b.zip", "bbbb", since + 3600);
  put(net, "areas/util/a.zip", "aa", since + 7200);  // newer than b.zip, but hatched first
  // The limit is inclusive: a file exactly as old as the given time is still hatched, while
  // old.zip, one second older, is not.
  put(net, "areas/util/c.zip", "exactly as old", since);
  put(net, "areas/util/old.zip", "too old", since - 1);
  // These are recent enough, so it is their names that must keep them out.
  for (const char* never : {"files.bbs", "descript.ion", "foo.bak.zip", "tempfile.001", ".hidden"}) {
    put(net, std::string("areas/util/") + never, "x", since + 100);
  }
  make_dirs(net.path("areas/util/sub"));
  // At 17 characters the name does not fit the 12 allowed; it is skipped with a log line and not
  // counted.
  put(net, "areas/util/averylongname.zip", "long", since + 100);
  // Replaces the one-letter files.bbs from the loop. The entries cover a description with a
  // counter and one without but with a continuation line; c.zip has none.
  write_file(net.path("areas/util/files.bbs"),
             "A.ZIP        [03] Erste Datei\r\nB.ZIP        Zweite Datei\r\n+zweite Zeile\r\n");
  // New by its time, so it stays out only as long as a test does not mark REPL.
  put(net, "areas/repl/r.zip", "not marked", since + 100);
}

TEST(NewfilehatchRun, SimulateWithADateOfYear05ListsOnly) {
  Network net;
  const int64_t since = local(2005, 1, 1, 0, 0, 1);
  fill_util(net, since);
  // Later than all the dated files, so with the stored time nothing would be new. That files are
  // listed shows that the date parameter takes its place.
  const uint32_t stored = static_cast<uint32_t>(local(2010, 6, 1, 12, 0, 0));
  mark_areas(net, {"UTIL"}, stored);
  const std::string files_bbs = read_file(net.path("areas/util/files.bbs"));

  RunResult r = newfilehatch(net, {"*", "01.01.05", "/s"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // Files in name order, from 00:00:01 of the given day on; the area without "Newfilehatch"
  // says nothing.
  EXPECT_EQ(log_lines(net, "Area :"), std::vector<std::string>{"Area : UTIL                     Letzter: 01.01.05 00:00:01"});
  EXPECT_EQ(log_lines(net, "-> Newfilehatch"),
            (std::vector<std::string>{"-> Newfilehatch : a.zip         Datum: 01.01.05  02:00:01  Größe:        2",
                                      "-> Newfilehatch : b.zip         Datum: 01.01.05  01:00:01  Größe:        4",
                                      "-> Newfilehatch : c.zip         Datum: 01.01.05  00:00:01  Größe:       14"}));
  // The sum of the three sizes: 2 + 4 + 14.
  EXPECT_EQ(log_lines(net, "Gesamt:"), std::vector<std::string>{"Gesamt:    Dateien :            3\t\t\t   Größe:       20"});
  EXPECT_EQ(log_lines(net, "averylongname.zip"), std::vector<std::string>{"Überspringe averylongname.zip: Name länger als 12 Zeichen"});

  // Nothing sent, nothing changed.
  EXPECT_EQ(net.names_in("outbound"), std::vector<std::string>{});
  EXPECT_EQ(read_messages(net).size(), 0u);
  EXPECT_EQ(dupes(net), std::vector<std::string>{});
  // Simulating leaves the stored time alone, even though a date was given.
  EXPECT_EQ(stored_area(net, "UTIL").last_hatch, stored);
  EXPECT_EQ(read_file(net.path("areas/util/files.bbs")), files_bbs);
}

TEST(NewfilehatchRun, InfoListsTheAreasOnlyAndBadParametersAreRefused) {
  Network net;
  fill_util(net, local(2009, 1, 1, 0, 0, 0));
  mark_areas(net, {"UTIL", "PACKED"}, static_cast<uint32_t>(local(2010, 1, 1, 12, 0, 0)));
  RunResult r = newfilehatch(net, {"*", "/s", "/i"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The areas come in name order, not in the order they were marked, and the stored time is shown
  // with its weekday.
  EXPECT_EQ(log_lines(net, "Area :"), (std::vector<std::string>{"Area : PACKED                   Letzter: Freitag, 01.01.10 12:00:00",
                                                                "Area : UTIL                     Letzter: Freitag, 01.01.10 12:00:00"}));
  EXPECT_EQ(log_lines(net, "->"), std::vector<std::string>{});
  EXPECT_EQ(net.names_in("outbound"), std::vector<std::string>{});

  // An empty logged text stands for the cases that end with 0: a pattern without a matching area,
  // and the two that show the help.
  struct Case {
    std::vector<std::string> params;
    int exit_code;
    std::string logged;
  } cases[] = {
      {{"*", "1.13.94"}, 2, "Ungültiges Datum: 1.13.94"},
      {{"*", "01.01.1905"}, 2, "Ungültiges Datum: 01.01.1905"},
      {{"*", "/x"}, 2, "Ungültige Option: /x"},
      {{"NOSUCH*"}, 0, ""},
      {{"*", "/?"}, 0, ""},
      {{}, 0, ""},
  };
  for (const Case& c : cases) {
    r = newfilehatch(net, c.params);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    if (!c.logged.empty()) {
      // The log line must equal the text, not just contain it, and appear once although the log
      // grows over all the cases.
      EXPECT_EQ(log_lines(net, c.logged), std::vector<std::string>{c.logged});
    } else {
      EXPECT_TRUE(contains(r.out, "■ NEWFILEHATCH  <Area> [Datum] [/s] [/i]\n") || c.params[0] == "NOSUCH*") << r.out;
    }
  }
  EXPECT_EQ(log_lines(net, "Area :").size(), 2u);  // no area was looked at again
  EXPECT_EQ(net.names_in("outbound"), std::vector<std::string>{});
}

TEST(NewfilehatchRun, HatchesNewFilesInPlaceAndMovesLastHatch) {
  Network net;
  const int64_t since = local(2010, 1, 1, 0, 0, 0);
  fill_util(net, since);
  mark_areas(net, {"UTIL", "REPL"}, static_cast<uint32_t>(since));
  write_file(net.path("areas/repl/files.bbs"), "");
  // Overwrites the r.zip from fill_util, which would have been new, with one from before the
  // limit.
  put(net, "areas/repl/r.zip", "old", since - 100);  // REPL has nothing new
  const std::string files_bbs = read_file(net.path("areas/util/files.bbs"));
  // Taken before the run starts, as the lower bound for the new last_hatch.
  const int64_t before = host::now();

  RunResult r = newfilehatch(net, {"*"});
  ASSERT_EQ(r.exit_code, 0) << r.out;

  // The part "-> " catches file and route lines alike, so this also checks their order: a file is
  // sent to all three recipients before the next one begins.
  EXPECT_EQ(log_lines(net, "-> "), (std::vector<std::string>{
                                       "-> Newfilehatch : a.zip         Datum: 01.01.10  02:00:00  Größe:        2",
                                       "-> route an: Anton Alpha (2:2400/20)",
                                       "-> route an: Berta Beta (2:2400/30)",
                                       "-> route an: Caesar Gamma (2:2400/40)",
                                       "-> Newfilehatch : b.zip         Datum: 01.01.10  01:00:00  Größe:        4",
                                       "-> route an: Anton Alpha (2:2400/20)",
                                       "-> route an: Berta Beta (2:2400/30)",
                                       "-> route an: Caesar Gamma (2:2400/40)",
                                       "-> Newfilehatch : c.zip         Datum: 01.01.10  00:00:00  Größe:       14",
                                       "-> route an: Anton Alpha (2:2400/20)",
                                       "-> route an: Berta Beta (2:2400/30)",
                                       "-> route an: Caesar Gamma (2:2400/40)"}));
  // REPL comes before UTIL by name and reports its zeros even without a new file.
  EXPECT_EQ(log_lines(net, "Gesamt:"), (std::vector<std::string>{"Gesamt:    Dateien :            0\t\t\t   Größe:        0",
                                                                  "Gesamt:    Dateien :            3\t\t\t   Größe:       20"}));

  // The files stay where they are, the list is untouched.
  for (const char* f : {"a.zip", "b.zip", "c.zip", "old.zip"}) EXPECT_TRUE(file_exists(net.path(std::string("areas/util/") + f))) << f;
  // Unlike HATCH, which writes a [00] counter into the entry, this leaves the list alone, down to
  // the [03] of A.ZIP.
  EXPECT_EQ(read_file(net.path("areas/util/files.bbs")), files_bbs);

  // The TICs: Origin, and the description from the list without its counter.
  std::vector<std::string> lines;
  for (const std::string& l : lines_of(tic_for(net, "b.zip", "Berta Beta, 2:2400/30"))) {
    // Created, Date and Path carry times. CRC is left out as well, so the content is checked here
    // by its size alone.
    if (l.rfind("Created ", 0) != 0 && l.rfind("Date ", 0) != 0 && l.rfind("Path ", 0) != 0 && l.rfind("CRC ", 0) != 0) {
      lines.push_back(l);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Area UTIL", "Origin 2:2400/10@Fidonet", "From 2:2400/10",
                                             "To Berta Beta, 2:2400/30", "File b.zip", "Size 4", "Desc Zweite Datei",
                                             "LDesc Zweite Datei", "LDesc zweite Zeile", "SeenBy 2:2400/10 20 40 50",
                                             "Pw BPW"}));
  // Path follows directly after Desc: a description of one line gets no LDesc lines, and the [03]
  // is gone.
  EXPECT_TRUE(contains(tic_for(net, "a.zip", "Anton Alpha, 2:2400/20"), "\r\nDesc Erste Datei\r\nPath "));
  // Three files for two recipients each.
  EXPECT_EQ(tic_names(net).size(), 6u);  // Anton and Berta; Caesar's are in his bundle
  int attaches = 0;
  for (const Msg& m : read_messages(net)) attaches += m.subject == net.path("areas/util/a.zip");
  EXPECT_EQ(attaches, 3);
  EXPECT_TRUE(contains(read_file(net.path("accounts/beta.acc")), ", Berta Beta@2:2400/30, b.zip, 4, UTIL, NEWFILEHATCH\r\n"));
  EXPECT_EQ(dupes(net), (std::vector<std::string>{"a.zip/1/1", "b.zip/1/1", "c.zip/1/1"}));

  // last_hatch moved to now in both areas.
  EXPECT_GE(stored_area(net, "UTIL").last_hatch, before);
  // REPL had nothing to send, but its time moves too, as an area that was gone through without an
  // error.
  EXPECT_GE(stored_area(net, "REPL").last_hatch, before);
  // The area counts files, 3, while the total below counts deliveries: 3 files times 3 recipients
  // is 9.
  EXPECT_EQ(stored_area(net, "UTIL").files_out, 3u);
  EXPECT_EQ(net.config().total_exported, 9);
}

TEST(NewfilehatchRun, FailedImportKeepsLastHatchAndDuplicatesCountAsDone) {
  Network net;
  const uint32_t since = static_cast<uint32_t>(local(2010, 1, 1, 0, 0, 0));
  // PACKED repacks everything to zip: a broken tar archive cannot be repacked.
  put(net, "areas/packed/good.zip", "good", since + 10);
  put(net, "areas/packed/broken.tar", "no tar archive", since + 10);
  // Two kinds of failure in one run: a file in PACKED that cannot be repacked, and BROKEN, whose
  // directory cannot be listed.
  mark_areas(net, {"PACKED", "BROKEN"}, since);

  // A date given for the run is never stored, not even by the forwarding of good.zip.
  RunResult r = newfilehatch(net, {"*", "01.06.09"});
  // The failures set the exit code but do not stop the run: good.zip is sent all the same.
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(log_lines(net, "broken.tar: Umpacken").size(), 1u);
  EXPECT_EQ(log_lines(net, "missing").size(), 1u) << "the area directory that cannot be listed";
  // A single failed file holds back the time of the whole area, so that the file is offered again
  // by the next run.
  EXPECT_EQ(stored_area(net, "PACKED").last_hatch, since);
  EXPECT_EQ(stored_area(net, "BROKEN").last_hatch, since);
  EXPECT_FALSE(tic_for(net, "good.zip", "Anton Alpha, 2:2400/20").empty());
  EXPECT_TRUE(file_exists(net.path("areas/packed/broken.tar")));
  const std::size_t tics = tic_names(net).size();

  // The next run offers both again: the one already sent is a duplicate and counts as done.
  std::remove(net.path("areas/packed/broken.tar").c_str());
  const int64_t before = host::now();
  r = newfilehatch(net, {"PACKED"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(log_lines(net, "good.zip ist ein Dupe!").size(), 1u);
  EXPECT_EQ(tic_names(net).size(), tics);
  // The duplicate is no failure, so the time may move now; otherwise good.zip would be offered
  // again by each later run.
  EXPECT_GE(stored_area(net, "PACKED").last_hatch, before);
  // A duplicate hatched in place belongs to the area and is not moved to the bad files.
  EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{});
}

}  // namespace
