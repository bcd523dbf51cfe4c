// CLEAN run for real in a temporary work directory: what each option removes, what no option
// removes, the duplicate database, the scan's failures and subjects that name files elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/address.h"
#include "core/config.h"
#include "core/fields.h"
#include "core/wildcard.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "support/work_dir.h"
#include "tambrl/netmail/netmail_store.h"
#include "tambrl/toss/dupe_db.h"
#include "toss_network.h"

using namespace testing_support;

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A work directory with a short outbound ("o") and passthru hold ("p"), so that a subject holds
// two host paths within its 71 characters.
struct CleanWork {
  TempDir work;
  std::string dos;  // the work directory as the program holds it: DOS form, lower case
  uint16_t max_dupes = 0;

  explicit CleanWork(uint16_t max_dupe_records = 0) : max_dupes(max_dupe_records) {
    write_work_config(work, [&](core::SystemConfig& c) {
      core::set_field(c.outbound_path, work.dos() + "o\\");
      core::set_field(c.passthru_path, work.dos() + "p\\");
      c.max_dupe_records = max_dupes;
    });
    make_dirs(work / "o");
    make_dirs(work / "p");
    dos = text::to_lower(work.dos());
    netmail::netmail_forget_numbers();
  }
  ~CleanWork() { netmail::netmail_forget_numbers(); }

  // A path of the work directory ("o/a.tic") as the subject of an attach carries it.
  std::string attach(const std::string& rel) const { return host::host_form(dos + host::import_path(rel)); }
  std::string lower_attach(const std::string& rel) const { return text::to_lower(attach(rel)); }
  void touch(const std::string& rel) const { write_file(work / rel, "x"); }
  bool has(const std::string& rel) const { return file_exists(work / rel); }

  // A message written by the netmail store, renamed when a name is given; otherwise the messages
  // are numbered 1, 2, 3 ... in the order they are written (the store itself starts at 2).
  int written = 0;
  void message(const std::string& subject, uint16_t attribute = netmail::kAttrFileAttached,
               const std::string& name = "") {
    ASSERT_LE(subject.size(), 71u) << "the temporary directory's path is too long for the subject";
    CaptureReporter quiet;
    core::Context ctx;
    ctx.reporter = &quiet;
    core::DomainAddress from;
    core::parse_address_domain("2:240/5853", from);
    core::NodeAddress to;
    core::parse_address("2:240/100", to);
    const std::string directory = dos + "netmail\\";
    netmail::MessagePtr m = netmail::netmail_create(ctx, directory, "Tambrelux", "Sysop", subject, from, to,
                                                    static_cast<uint16_t>(attribute | netmail::kAttrLocal), 0, 0);
    ASSERT_NE(m, nullptr) << quiet.all();
    const int32_t number = netmail::netmail_close(ctx, m);
    ASSERT_GT(number, 0) << quiet.all();
    const std::string wanted = name.empty() ? text::sformat("%d.msg", ++written) : name;
    if (wanted != text::sformat("%d.msg", number)) {
      std::filesystem::rename(work / text::sformat("netmail/%d.msg", number), work / ("netmail/" + wanted));
      netmail::netmail_forget_numbers();
    }
  }

  RunResult clean(const std::vector<std::string>& params) const {
    std::vector<std::string> argv = {TAMBRL_BIN, "clean"};
    argv.insert(argv.end(), params.begin(), params.end());
    return run(argv, {{"TAMBRL", work.path()}}, work / "o");  // a relative subject starts in the outbound
  }
};

// The mailer has sent some files and left others: a message partly and one wholly without its
// files, a message that is no attach, a waiting TIC and a waiting passthrough file.
const char* const kFixtureFiles[] = {
    "netmail/1.msg", "netmail/2.msg", "netmail/3.msg", "netmail/4.msg", "netmail/5.msg",
    "o/a.zip",       "o/b.tic",       "o/sent.tic",    "o/other.zip",   "o/0000abcd.zac",
    "p/named.zip",   "p/sent.zip",    "p/foo.tic",
};

void make_fixture(CleanWork& w) {
  for (const char* f : kFixtureFiles) {
    if (!std::string(f).starts_with("netmail/")) w.touch(f);
  }
  w.message(w.attach("o/a.zip") + " " + w.attach("o/a.tic"));  // 1: the TIC is gone
  w.message(w.attach("o/gone.zip"));                           // 2: all gone
  w.message(w.attach("o/gone.zip"), 0);                        // 3: no attach
  w.message(w.attach("o/b.tic"));                              // 4: waiting TIC
  w.message(w.attach("p/named.zip"));                          // 5: waiting passthrough file
}

TEST(CleanRun, EachOptionRemovesItsOwnKind) {
  struct Case {
    std::vector<std::string> params;
    std::set<std::string> removed;
  } cases[] = {
      {{}, {}},
      {{"/m"}, {"netmail/2.msg"}},
      {{"-T"}, {"o/sent.tic"}},
      {{"/p"}, {"p/sent.zip"}},
      {{"/t", "/P", "-m"}, {"netmail/2.msg", "o/sent.tic", "p/sent.zip"}},
      {{"/a"}, {"netmail/2.msg", "o/sent.tic", "p/sent.zip"}},
  };
  for (const Case& c : cases) {
    const std::string shown = c.params.empty() ? "(none)" : c.params[0];
    CleanWork w;
    make_fixture(w);
    RunResult r = w.clean(c.params);
    EXPECT_EQ(r.exit_code, 0) << shown << "\n" << r.out;
    for (const char* f : kFixtureFiles) {
      EXPECT_EQ(w.has(f), !c.removed.contains(f)) << shown << ": " << f << "\n" << r.out;
    }
    // Every run reports the same findings; only the removals differ.
    EXPECT_TRUE(contains(r.out, "■    Fehlt    : (   1.msg) \"" + w.lower_attach("o/a.tic") + "\"\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "■    Fehlt    : (   2.msg) \"" + w.lower_attach("o/gone.zip") + "\"\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "■ 2 fehlende Attach(es) gefunden.\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "■ 5 Fileattaches gefunden.\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "■    Verschickt: \"" + w.dos + "o\\sent.tic\"\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "■    Verschickt: \"" + w.dos + "p\\sent.zip\"\n")) << r.out;
    for (const std::string& f : c.removed) {
      const std::string dos_path = w.dos + host::import_path(f);
      EXPECT_TRUE(contains(r.out, "■ -> Entfernt  : \"" + dos_path + "\"\n")) << shown << "\n" << r.out;
    }
    if (c.removed.empty()) {
      EXPECT_FALSE(contains(r.out, "Entfernt")) << r.out;
    }
  }
}

// Writes a duplicate database of count records, the newest last.
void write_dupes(const TempDir& work, int count) {
  toss::DupeSlot header{};
  const std::string version = core::kVersionText;
  std::copy(version.begin(), version.end(), header.begin());
  header[22] = static_cast<unsigned char>(count);
  std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
  for (int i = 0; i < count; ++i) {
    toss::DupeRecord r;
    core::set_field(r.file_name, text::sformat("f%d.zip", i));
    r.time = 1000 + i;
    r.flags = toss::kDupeFlagUsed;
    r.group = 1;
    toss::DupeSlot s;
    toss::encode_dupe(r, s);
    bytes.append(reinterpret_cast<const char*>(s.data()), s.size());
  }
  write_file(work / "dupefile.dat", bytes);
}

TEST(CleanRun, DuplicateDatabase) {
  // /d alone trims the database and does not look at the netmail directory.
  {
    CleanWork w(3);
    make_fixture(w);
    write_dupes(w.work, 5);
    RunResult r = w.clean({"/d"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(w.work / "dupefile.dat").size(), 4u * toss::kDupeSlotSize);
    EXPECT_FALSE(contains(r.out, "Fileattaches")) << r.out;
    EXPECT_TRUE(w.has("netmail/2.msg") && w.has("o/sent.tic") && w.has("p/sent.zip"));
  }
  // Without options, or with other options, the database stays as it is.
  for (const std::vector<std::string>& params : {std::vector<std::string>{}, {"/m", "/t", "/p"}}) {
    CleanWork w(3);
    write_dupes(w.work, 5);
    const std::string before = read_file(w.work / "dupefile.dat");
    RunResult r = w.clean(params);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(w.work / "dupefile.dat"), before);
    EXPECT_TRUE(contains(r.out, "■ 0 Fileattaches gefunden.\n")) << r.out;
  }
}

TEST(CleanRun, HelpAndInvalidOptionDoNothing) {
  CleanWork w(3);
  make_fixture(w);
  write_dupes(w.work, 5);
  const std::string dupes = read_file(w.work / "dupefile.dat");

  RunResult help = w.clean({"/a", "-?"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(contains(help.out, "■ CLEAN\t\t</p> </t> </m> </d> </a>\n\nParameter sind:\n")) << help.out;
  EXPECT_TRUE(contains(help.out, "Ohne Parameter wird alles bloß\nsimuliert.\n")) << help.out;

  RunResult bad = w.clean({"/d", "/a", "/x"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_TRUE(contains(bad.out, "■ Ungültige Option: \"/x\"!\n")) << bad.out;

  for (const char* f : kFixtureFiles) EXPECT_TRUE(w.has(f)) << f;
  EXPECT_EQ(read_file(w.work / "dupefile.dat"), dupes);
}

TEST(CleanRun, NamesWithoutANumberAreIgnored) {
  CleanWork w;
  w.message(w.attach("o/gone.zip"), netmail::kAttrFileAttached, "abc.msg");
  w.message(w.attach("o/gone.zip"), netmail::kAttrFileAttached, "0.msg");
  w.message(w.attach("o/gone.zip"), netmail::kAttrFileAttached, "40000.msg");
  RunResult r = w.clean({"/m"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.err, "Ignoriere: \"0.msg\"")) << r.err;
  EXPECT_TRUE(contains(r.err, "Ignoriere: \"abc.msg\"")) << r.err;
  EXPECT_FALSE(contains(r.out, "Ignoriere")) << r.out;
  EXPECT_TRUE(w.has("netmail/abc.msg"));
  EXPECT_TRUE(w.has("netmail/0.msg"));
  // The message that was read is listed with its number and removed.
  EXPECT_TRUE(contains(r.out, "■    Fehlt    : (40000.msg) \"")) << r.out;
  EXPECT_FALSE(w.has("netmail/40000.msg"));
  EXPECT_TRUE(contains(r.out, "■ 1 Fileattaches gefunden.\n")) << r.out;
}

TEST(CleanRun, AFailedScanDeletesNothing) {
  CleanWork w;
  make_fixture(w);
  write_file(w.work / "netmail/9.msg", std::string(150, 'x'));  // shorter than a header
  RunResult r = w.clean({"/a"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(contains(r.out, "■ Kann \"" + w.dos + "netmail\\9.msg\" nicht lesen! Fehler Nr.21")) << r.out;
  for (const char* f : kFixtureFiles) EXPECT_TRUE(w.has(f)) << f;
}

TEST(CleanRun, SubjectsNeverDeleteFilesElsewhere) {
  // Whatever a subject names, CLEAN deletes only messages of the netmail directory and unnamed
  // entries of the outbound and the passthru hold.
  CleanWork w;
  make_dirs(w.work / "keep");
  for (const char* f : {"secret.tic", "keep/a.zip", "keep/b.tic", "netmail/notes.txt"}) w.touch(f);
  const std::string config = read_file(w.work / "tambrl.cfg");
  const std::string outbound = w.attach("o");
  w.message(w.attach("secret.tic") + " " + w.attach("keep/a.zip"));  // 1: existing files elsewhere
  w.message(outbound + "/../keep/b.tic");                             // 2: reached from the outbound
  w.message(w.attach("tambrl.cfg"));                                  // 3
  w.message(w.attach("netmail/1.msg"));                               // 4: another message
  w.message(outbound + "/../keep/ " + w.attach("."));                 // 5: directories
  w.message("../secret.tic");                                         // 6: relative to the outbound
  w.message(w.attach("keep/g.zip") + " " + w.attach("netmail/g"));    // 7: all missing

  RunResult r = w.clean({"/a"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const char* f : {"secret.tic", "keep/a.zip", "keep/b.tic", "netmail/notes.txt", "netmail/1.msg",
                        "netmail/2.msg", "netmail/3.msg", "netmail/4.msg", "netmail/5.msg", "netmail/6.msg"}) {
    EXPECT_TRUE(w.has(f)) << f << "\n" << r.out;
  }
  EXPECT_EQ(read_file(w.work / "tambrl.cfg"), config);
  // The message whose files are missing is the only thing removed.
  EXPECT_FALSE(w.has("netmail/7.msg"));
  EXPECT_TRUE(contains(r.out, "■ 0 versendete Datei(en) gefunden.\n")) << r.out;
}

TEST(CleanRun, MoreThanAThousandAttaches) {
  // The 16-bit program stopped at 1000 attaches; this one takes them all.
  CleanWork w;
  w.touch("o/f.zip");
  w.touch("o/sent.tic");
  for (int i = 1; i <= 1005; ++i) {
    w.message(i == 1003 ? w.attach("o/gone.zip") : w.attach("o/f.zip") + " " + w.attach("o/f.tic"));
  }
  w.touch("o/f.tic");
  RunResult r = w.clean({"/m", "/t"});
  EXPECT_EQ(r.exit_code, 0) << r.out.substr(0, 2000);
  EXPECT_TRUE(contains(r.out, "■ 2009 Fileattaches gefunden.\n"));
  EXPECT_TRUE(contains(r.out, "■    Fehlt    : (1003.msg) \"" + w.lower_attach("o/gone.zip") + "\"\n"));
  EXPECT_TRUE(contains(r.out, "■ 1 fehlende Attach(es) gefunden.\n"));
  EXPECT_FALSE(w.has("netmail/1003.msg"));
  EXPECT_TRUE(w.has("netmail/1005.msg"));
  EXPECT_TRUE(w.has("netmail/1.msg"));
  EXPECT_TRUE(w.has("o/f.tic"));
  EXPECT_FALSE(w.has("o/sent.tic"));
}

TEST(CleanRun, AfterATossOnlyWhatTheMailerHasSentGoes) {
  // The attaches TOSS writes name its TICs, bundles and passthrough files exactly as CLEAN looks
  // for them.
  toss_e2e::Network net;
  toss_e2e::Network::Tic tic;
  tic.tic_name = "pass1.tic";
  tic.area = "PASS";
  tic.file = "pass1.zip";
  tic.content = std::string(3000, 'p');
  net.put(tic);
  RunResult toss = net.toss();
  ASSERT_EQ(toss.exit_code, 0) << toss.out;
  const std::vector<std::string> outbound = net.names_in("outbound");
  const std::vector<std::string> passthru = net.names_in("passthru");
  ASSERT_TRUE(std::any_of(outbound.begin(), outbound.end(), [](const std::string& n) { return n.ends_with(".tic"); }))
      << toss.out;
  ASSERT_TRUE(std::find(passthru.begin(), passthru.end(), "pass1.zip") != passthru.end()) << toss.out;
  auto clean = [&] { return run({TAMBRL_BIN, "clean", "/a"}, {{"TAMBRL", net.work.path()}}); };

  // Everything still waits for the mailer.
  RunResult waiting = clean();
  EXPECT_EQ(waiting.exit_code, 0) << waiting.out;
  EXPECT_TRUE(contains(waiting.out, "■ 0 fehlende Attach(es) gefunden.\n")) << waiting.out;
  EXPECT_FALSE(contains(waiting.out, "Verschickt")) << waiting.out;
  EXPECT_EQ(net.names_in("outbound"), outbound);
  EXPECT_EQ(net.names_in("passthru"), passthru);

  // The mailer has sent everything and removed its messages.
  for (const std::string& name : net.names_in("netmail")) std::filesystem::remove(net.path("netmail/" + name));
  RunResult sent = clean();
  EXPECT_EQ(sent.exit_code, 0) << sent.out;
  for (const std::string& name : net.names_in("outbound")) {
    EXPECT_NE(core::wildcard_match("*.[a-zt][0-9i]c", name), core::kWildcardMatch) << name << "\n" << sent.out;
  }
  EXPECT_EQ(net.names_in("passthru"), std::vector<std::string>{"files.bbs"}) << sent.out;
}

}  // namespace
