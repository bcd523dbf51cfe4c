// The parts of CLEAN on a real netmail directory, outbound and passthru hold: options, the attach
// scan, the removal of messages whose files are gone and of files no attach names any more.
#include "tambrl/commands/clean.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/address.h"
#include "core/errors.h"
#include "core/fields.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "tambrl/netmail/netmail_store.h"

using namespace testing_support;

namespace {

// Fixture with a netmail directory, an outbound (o) and a passthru hold (p) in a temporary
// directory, and a context whose paths point at them. mkdtemp can put capitals into the directory
// name while the configured paths are lower case, so the tests create files through t and hand the
// commands the dos form.
struct Clean : ::testing::Test {
  TempDir t;
  CaptureReporter log;
  core::Context ctx;
  std::string dos;  // the work directory in DOS form, lower case as the configuration holds it

  Clean() {
    // The call takes no context, so what it clears outlives a single fixture. Doing it before and
    // after each test keeps the numbers of one temporary directory out of the next.
    netmail::netmail_forget_numbers();
    for (const char* sub : {"netmail", "o", "p"}) make_dirs(t / sub);
    dos = text::to_lower(t.dos());
    ctx.work_path = dos;
    ctx.reporter = &log;
    core::parse_address("2:240/5853", ctx.config.main_address);
    core::set_field(ctx.config.netmail_path, dos + "netmail\\");
    core::set_field(ctx.config.outbound_path, dos + "o\\");
    core::set_field(ctx.config.passthru_path, dos + "p\\");
  }
  ~Clean() override { netmail::netmail_forget_numbers(); }

  // The path of a file of the work directory ("o/a.tic") as an attach subject carries it.
  std::string attach(const std::string& rel) const {
    // The name is turned to DOS form, lowered, put behind dos and turned back into a host path, so
    // the result is all lower case and may differ from what t / rel gives.
    return host::host_form(dos + text::to_lower(host::import_path(rel)));
  }
  std::string dos_path(const std::string& rel) const { return dos + host::import_path(rel); }
  void touch(const std::string& rel) const { write_file(t / rel, "x"); }

  // A message written by the netmail store, renamed when a name is given; otherwise the messages
  // are numbered 1, 2, 3 ... in the order they are written (the store itself starts at 2).
  int written = 0;
  // Creates the message, closes it to learn the number the store gave it, and renames the file if
  // that is not the wanted name. The first unnamed message is thus written as 2.msg, renamed to
  // 1.msg and returned as 1. A named message does not advance the counter, and its return value is
  // the store's number, not the one in the name.
  int32_t message(const std::string& subject, uint16_t attribute = netmail::kAttrFileAttached,
                  const std::string& name = "") {
    // The subject carries full paths, so a long TMPDIR can trip this check before the code under
    // test is reached.
    EXPECT_LE(subject.size(), 71u) << "the temporary directory's path is too long for the subject";
    core::NodeAddress to;
    core::parse_address("2:240/100", to);
    core::DomainAddress from;
    core::parse_address_domain("2:240/5853", from);
    netmail::MessagePtr m = netmail::netmail_create(
        ctx, core::field_text(ctx.config.netmail_path), "Tambrelux", "Sysop", subject,
        from, to, static_cast<uint16_t>(attribute | netmail::kAttrLocal), 0, 0);
    EXPECT_NE(m, nullptr);
    int32_t number = netmail::netmail_close(ctx, m);
    const std::string wanted = name.empty() ? text::sformat("%d.msg", ++written) : name;
    if (wanted != text::sformat("%d.msg", number)) {
      std::filesystem::rename(t / text::sformat("netmail/%d.msg", number), t / ("netmail/" + wanted));
      // The rename went past the store, so numbers it remembers may no longer fit the files.
      netmail::netmail_forget_numbers();
      if (name.empty()) number = written;
    }
    // Drops what the store reported, so that a test sees only the lines of the command it runs.
    log.lines.clear();
    return number;
  }

  // Compares the whole text of a single line, whatever its level; logged_part looks for a fragment
  // anywhere in the log.
  bool logged(const std::string& line) const {
    return std::any_of(log.lines.begin(), log.lines.end(), [&](const auto& l) { return l.second == line; });
  }
  bool logged_part(const std::string& part) const { return log.all().find(part) != std::string::npos; }
};

// ---- options ----

TEST(CleanOptions, Parsing) {
  // Options start with a slash or a dash, ignore case and add up. The /a option gives 0xFF, so a
  // /t before it makes no difference.
  struct Case {
    std::vector<std::string> params;
    int result;
    unsigned options;  // when result is 0
  } cases[] = {
      {{}, 0, 0},
      {{"/p"}, 0, commands::kCleanPassthru},
      {{"-T"}, 0, commands::kCleanTics},
      {{"/m", "-d"}, 0, commands::kCleanMessages | commands::kCleanDupes},
      {{"/Px"}, 0, commands::kCleanPassthru},  // only the second character counts
      {{"/a"}, 0, 0xFF},
      {{"/t", "-A"}, 0, 0xFF},
      {{"/p", "/x"}, 1, 0},
      {{"p"}, 1, 0},
      {{"/"}, 1, 0},
      {{"/?x"}, 1, 0},
  };
  for (const Case& c : cases) {
    CaptureReporter log;
    core::Context ctx;
    ctx.reporter = &log;
    // A start value that no case expects shows a parser that returns 0 without setting the
    // options, which matters most for the empty list.
    unsigned options = 0x1234;
    // Each failing case has its bad option last, so this is also the text the error line must
    // quote.
    const std::string shown = c.params.empty() ? "" : c.params.back();
    EXPECT_EQ(commands::parse_clean_options(ctx, c.params, options), c.result) << shown;
    if (c.result == 0) {
      EXPECT_EQ(options, c.options) << shown;
      EXPECT_TRUE(log.lines.empty()) << log.all();
    } else {
      ASSERT_EQ(log.lines.size(), 1u) << shown;
      EXPECT_EQ(log.lines[0].first, 0);
      EXPECT_EQ(log.lines[0].second, text::sformat("Ungültige Option: \"%s\"!\n"_cp, shown.c_str()));
    }
  }
}

// ---- the attach scan ----

TEST_F(Clean, ScanCollectsTheAttachesInNumberOrder) {
  touch("o/a.zip");
  touch("p/x.zip");
  // One subject with two files, in upper case and with two blanks between them: it must give two
  // entries, and the extra blank must not give an empty third one.
  message(text::to_upper(attach("o/a.zip")) + "  " + attach("o/a.tic"), netmail::kAttrFileAttached, "10.msg");
  message(attach("p/x.zip"), netmail::kAttrFileAttached, "2.msg");
  message(attach("o/gone.zip"), 0, "3.msg");  // names a file, but is no attach
  // Zero does not count as a message number, so this name is ignored just like abc.msg.
  message(attach("o/zero.zip"), netmail::kAttrFileAttached, "0.msg");
  message(attach("o/word.zip"), netmail::kAttrFileAttached, "abc.msg");
  make_dirs(t / "netmail/7.msg");  // a directory is no message

  std::vector<commands::AttachEntry> table;
  testing::internal::CaptureStderr();
  ASSERT_EQ(commands::scan_netpath(ctx, table), 0) << log.all();
  const std::string err = testing::internal::GetCapturedStderr();

  // 2.msg before 10.msg: numbers, not names, give the order.
  ASSERT_EQ(table.size(), 3u);
  // The three entries are one from 2.msg and two from 10.msg, the latter in the order of their
  // subject.
  EXPECT_EQ(table[0].message, 2u);
  EXPECT_EQ(table[0].message_name, "2.msg");
  EXPECT_EQ(table[0].path, text::to_lower(attach("p/x.zip")));
  EXPECT_TRUE(table[0].exists);
  EXPECT_EQ(table[1].message, 10u);
  EXPECT_EQ(table[1].path, text::to_lower(attach("o/a.zip")));  // folded, the double blank dropped
  EXPECT_TRUE(table[1].exists);
  EXPECT_EQ(table[2].message, 10u);
  EXPECT_EQ(table[2].path, text::to_lower(attach("o/a.tic")));
  EXPECT_FALSE(table[2].exists);
  EXPECT_TRUE(logged("3 Fileattaches gefunden.")) << log.all();

  // Names that do not start with a number are announced on the error output only.
  EXPECT_NE(err.find("Ignoriere: \"0.msg\""), std::string::npos) << err;
  EXPECT_NE(err.find("Ignoriere: \"abc.msg\""), std::string::npos) << err;
  EXPECT_FALSE(logged_part("Ignoriere")) << log.all();
}

TEST_F(Clean, ScanFailures) {
  std::vector<commands::AttachEntry> table;
  // A message shorter than its header.
  message(attach("o/a.zip"));
  // The first message is whole, yet a single unreadable one is enough to make the scan return 1.
  write_file(t / "netmail/2.msg", std::string(100, 'x'));
  EXPECT_EQ(commands::scan_netpath(ctx, table), 1);
  EXPECT_TRUE(logged(text::sformat("Kann \"%s\" nicht lesen! Fehler Nr.21: %s."_cp,
                                   (dos + "netmail\\2.msg").c_str(), core::error_text(21))))
      << log.all();

  // A netmail directory that is not there.
  log.lines.clear();
  std::filesystem::remove_all(t / "netmail");
  EXPECT_EQ(commands::scan_netpath(ctx, table), 1);
  EXPECT_TRUE(logged(text::sformat("Kann \"%s\" nicht öffnen! Fehler Nr.1: %s."_cp,
                                   (dos + "netmail\\").c_str(), core::error_text(1))))
      << log.all();
}

// ---- messages whose files are gone ----

TEST_F(Clean, MessagesWhoseFilesAreAllMissing) {
  touch("o/a.zip");
  message(attach("o/a.zip") + " " + attach("o/a.tic"));          // 1: only the TIC is gone
  message(attach("o/b.zip") + " " + attach("o/b.tic"));          // 2: both gone
  // 40000 does not fit a signed 16-bit number, so a narrower type would show here as a wrong
  // number in the log or a file that is not removed.
  message(attach("o/c.zip"), netmail::kAttrFileAttached, "40000.msg");
  // "0005.msg" reads as number 5 like "5.msg"; only the message read may go.
  message(attach("o/d.zip"), netmail::kAttrFileAttached, "0005.msg");
  // Its file exists, so a removal that went by the number 5 instead of the file name would wrongly
  // mix it up with 0005.msg.
  message(attach("o/a.zip"), netmail::kAttrFileAttached, "5.msg");

  std::vector<commands::AttachEntry> table;
  ASSERT_EQ(commands::scan_netpath(ctx, table), 0);

  // Reporting only.
  log.lines.clear();
  commands::check_missing_attaches(ctx, table, false);
  const std::string netmail_dir = t / "netmail/";
  for (const char* name : {"1.msg", "2.msg", "40000.msg", "0005.msg", "5.msg"}) {
    EXPECT_TRUE(file_exists(netmail_dir + name)) << name;
  }
  // The number is padded to four columns, so 1 gets three blanks in front and 40000 simply runs
  // wider.
  EXPECT_TRUE(logged(text::sformat("   Fehlt    : (   1.msg) \"%s\"", text::to_lower(attach("o/a.tic")).c_str())));
  EXPECT_TRUE(logged(text::sformat("   Fehlt    : (40000.msg) \"%s\"", text::to_lower(attach("o/c.zip")).c_str())));
  // Missing files are counted, not messages: a.tic, b.zip, b.tic, c.zip and d.zip make five,
  // although 1.msg still has one file left.
  EXPECT_TRUE(logged("5 fehlende Attach(es) gefunden.")) << log.all();
  EXPECT_FALSE(logged_part("Entfernt"));

  // Removing.
  log.lines.clear();
  // The same table serves again because the reporting run removed nothing. A message goes only
  // when all its files are missing, so 1.msg stays for the sake of a.zip.
  commands::check_missing_attaches(ctx, table, true);
  EXPECT_TRUE(file_exists(netmail_dir + "1.msg"));
  EXPECT_FALSE(file_exists(netmail_dir + "2.msg"));
  EXPECT_FALSE(file_exists(netmail_dir + "40000.msg"));
  EXPECT_FALSE(file_exists(netmail_dir + "0005.msg"));
  EXPECT_TRUE(file_exists(netmail_dir + "5.msg"));
  EXPECT_TRUE(logged(text::sformat("-> Entfernt  : \"%snetmail\\40000.msg\"", dos.c_str()))) << log.all();
  EXPECT_TRUE(logged(text::sformat("-> Entfernt  : \"%snetmail\\0005.msg\"", dos.c_str()))) << log.all();
  EXPECT_TRUE(file_exists(t / "o/a.zip"));

  // A message that cannot be removed is reported and the others still go.
  std::vector<commands::AttachEntry> stale = {{7, "7.msg", "/nonexistent/x.zip", false}};
  log.lines.clear();
  commands::check_missing_attaches(ctx, stale, true);
  // The stale entry names a message that was never written, so the removal itself fails with error
  // 1.
  EXPECT_TRUE(logged(text::sformat("Kann \"%s\" nicht löschen! Fehler Nr.1: %s."_cp,
                                   (dos + "netmail\\7.msg").c_str(), core::error_text(1))))
      << log.all();
}

// ---- files no attach names any more ----

struct SentFiles : Clean {
  std::vector<commands::AttachEntry> table;
  // The base constructor has already set up the directories and the context, so files can be
  // written and scanned here. One message names named.tic and named.zip; of the rest only
  // sent.tic, 0000abcd.z3c and sent.zip count as sent, and the others are near misses that must
  // survive.
  SentFiles() {
    for (const char* f : {"o/named.tic", "o/sent.tic", "o/0000abcd.z3c", "o/0000abcd.zac", "o/other.zip",
                          "o/files.bbs", "o/.hidden.tic", "o/old.bak.tic",
                          "p/named.zip", "p/sent.zip", "p/foo.tic", "p/x.bak", "p/descript.ion", "p/.x"}) {
      touch(f);
    }
    // Directories whose names end like the files to be removed, to prove that only files are
    // taken.
    make_dirs(t / "o/dir.tic");
    make_dirs(t / "p/dir.zip");
    message(attach("o/named.tic") + " " + attach("p/named.zip"));
    EXPECT_EQ(commands::scan_netpath(ctx, table), 0);
    log.lines.clear();
  }
  // Sorted because a directory iterator gives its entries in no fixed order; directories and dot
  // files are included.
  std::vector<std::string> names(const std::string& sub) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(t / sub)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SentFiles, OutboundPassTakesOnlyUnnamedTicsAndBundles) {
  const std::vector<std::string> before = names("o");
  // The fifth argument chooses between reporting (false) and removing (true). The last one is
  // false for the outbound rule, which takes TICs and bundles, and true for the passthru rule,
  // which leaves TICs alone.
  ASSERT_EQ(commands::delete_sent_files(ctx, table, {}, dos + "o\\", false, "TIC", false), 0);
  EXPECT_EQ(names("o"), before);
  EXPECT_TRUE(logged(text::sformat("   Verschickt: \"%so\\sent.tic\"", dos.c_str()))) << log.all();
  EXPECT_TRUE(logged(text::sformat("   Verschickt: \"%so\\0000abcd.z3c\"", dos.c_str()))) << log.all();
  EXPECT_TRUE(logged("2 versendete Datei(en) gefunden.")) << log.all();
  EXPECT_TRUE(logged("Lösche verschickte TIC Dateien..."_cp));

  log.lines.clear();
  ASSERT_EQ(commands::delete_sent_files(ctx, table, {}, dos + "o\\", true, "TIC", false), 0);
  // Besides the named file and the directory, .hidden.tic and old.bak.tic stay although they end
  // in .tic. The two 0000abcd files differ only in the middle of their extension, and that
  // decides: z3c went, zac stays.
  EXPECT_EQ(names("o"), (std::vector<std::string>{".hidden.tic", "0000abcd.zac", "dir.tic", "files.bbs",
                                                  "named.tic", "old.bak.tic", "other.zip"}));
  EXPECT_TRUE(logged(text::sformat("-> Entfernt  : \"%so\\sent.tic\"", dos.c_str()))) << log.all();
}

TEST_F(SentFiles, PassthruPassTakesOnlyUnnamedFilesThatAreNoTics) {
  ASSERT_EQ(commands::delete_sent_files(ctx, table, {}, dos + "p\\", true, "passthrough", true), 0);
  // Only sent.zip is gone. x.bak, descript.ion and .x stay even though no attach names them, so
  // being unnamed is not enough.
  EXPECT_EQ(names("p"), (std::vector<std::string>{".x", "descript.ion", "dir.zip", "foo.tic", "named.zip", "x.bak"}));
  EXPECT_TRUE(logged(text::sformat("-> Entfernt  : \"%sp\\sent.zip\"", dos.c_str()))) << log.all();
  EXPECT_TRUE(logged("1 versendete Datei(en) gefunden.")) << log.all();
}

TEST_F(SentFiles, AWaitingFileIsFoundWhateverTheSpellingOfItsAttach) {
  // Other programs write attaches too: a DOS-form path, "." and ".." components, doubled
  // separators and upper case all name the same waiting file.
  const std::string dir = text::to_lower(attach("o"));
  // Each spelling leads to a file w1.tic to w4.tic in o, but none equals its plain path, so
  // comparing raw subject text with the directory listing would delete waiting files.
  const std::string spellings[] = {
      text::to_upper(host::import_path(dir + "/w1.tic")),
      dir + "/./w2.tic",
      dir + "//w3.tic",
      dir + "/../o/w4.tic",
  };
  for (int i = 1; i <= 4; ++i) touch(text::sformat("o/w%d.tic", i));
  for (const std::string& s : spellings) message(s);
  // The fixture filled the table before these messages existed, so it has to be scanned again.
  ASSERT_EQ(commands::scan_netpath(ctx, table), 0);
  for (const commands::AttachEntry& e : table) EXPECT_TRUE(e.exists) << e.path;

  log.lines.clear();
  ASSERT_EQ(commands::delete_sent_files(ctx, table, {}, dos + "o\\", true, "TIC", false), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(file_exists(t / text::sformat("o/w%d.tic", i))) << i << log.all();
  // Shows that the pass really removed something; without it the four files would also survive a
  // call that does nothing.
  EXPECT_FALSE(file_exists(t / "o/sent.tic"));
}

TEST_F(SentFiles, ADirectoryThatCannotBeListed) {
  // The directory none was never made, so the call returns 1 and reports the path with its
  // trailing backslash.
  EXPECT_EQ(commands::delete_sent_files(ctx, table, {}, dos + "none\\", true, "TIC", false), 1);
  EXPECT_TRUE(logged(text::sformat("Kann \"%s\" nicht öffnen! Fehler Nr.1: %s."_cp, (dos + "none\\").c_str(),
                                   core::error_text(1))))
      << log.all();
}

}  // namespace
