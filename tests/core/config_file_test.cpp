/*
 * Drives config_read, config_check and config_save against a real tambrl.cfg in a temporary
 * directory and compares the bytes left on disk. The calls share their state through the Context:
 * the record itself, a loaded flag and a changed flag. With a file in place, a save needs the
 * loaded flag before it touches anything, and the changed flag then decides between writing the
 * whole file and updating its first 30 bytes. Tests that do not read first therefore fill the
 * record or set a flag by hand. Failures are seen as a return value of 1 and, for reads and
 * checks, as lines collected by the reporter.
 */
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/config_file.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

// ctx keeps a plain pointer to messages, so both live in the same object. work_path is the
// directory in which tambrl.cfg is looked for.
struct ConfigFixture : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  ConfigFixture() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
  }
  // Gives the 6571 bytes of the record only; a test that wants a file of full size appends the
  // 6000 bytes of the tail itself.
  std::string encoded(const core::SystemConfig& c) {
    core::ConfigBytes b;
    core::encode_config(c, b);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  }
};

TEST_F(ConfigFixture, MissingFileIsNoReadErrorButACheckError) {
  EXPECT_EQ(core::config_read(ctx), 0);
  EXPECT_TRUE(ctx.flags.loaded[core::kKindConfig]);
  EXPECT_EQ(core::config_check(ctx), 1);
  ASSERT_EQ(messages.lines.size(), 1u);
  EXPECT_EQ(messages.lines[0].second,
            "\"" + text::to_lower(t.dos()) + "tambrl.cfg\": Fehler Nr.1: Datei oder Verzeichnis existiert nicht.");
}

TEST_F(ConfigFixture, ReadFoldsPathsAndFillsZeroDefaults) {
  core::SystemConfig c;
  core::config_defaults(c, t.dos());
  core::set_field(c.inbound_path, "C:\\FIDO\\IN\\");
  core::set_field(c.log_file, "/Var/Log/TAMBRL.LOG");
  core::set_field(c.repack_extension, "ZIP");
  core::set_field(c.sysop_name, "Hans MEIER");
  // Zero in these two fields counts as not set: reading puts in '+' and 12000.
  c.continuation_mark = 0;
  c.max_message_size = 0;
  write_file(t / "tambrl.cfg", encoded(c) + std::string(6000, '\0'));

  ASSERT_EQ(core::config_read(ctx), 0);
  EXPECT_EQ(core::field_text(ctx.config.inbound_path), "c:\\fido\\in\\");
  EXPECT_EQ(core::field_text(ctx.config.log_file), "\\var\\log\\tambrl.log");
  EXPECT_EQ(core::field_text(ctx.config.repack_extension), "zip");
  EXPECT_EQ(core::field_text(ctx.config.packers[0].extension), "arc");
  EXPECT_EQ(core::field_text(ctx.config.sysop_name), "Hans MEIER");  // not a path
  EXPECT_EQ(ctx.config.continuation_mark, '+');
  EXPECT_EQ(ctx.config.max_message_size, 12000);
  // Read once per run: a second call does not read again.
  core::set_field(ctx.config.sysop_name, "changed");
  EXPECT_EQ(core::config_read(ctx), 0);
  EXPECT_EQ(core::field_text(ctx.config.sysop_name), "changed");
}

TEST_F(ConfigFixture, ShortFileIsAReadFailure) {
  // One byte less than the 6571 of the record, so this is the largest size that must still fail.
  write_file(t / "tambrl.cfg", std::string(6570, '\0'));
  EXPECT_EQ(core::config_read(ctx), 1);
  // The flag has to stay false after a failed read: a later save then leaves the existing file
  // alone instead of writing a half-read record over it.
  EXPECT_FALSE(ctx.flags.loaded[core::kKindConfig]);
  ASSERT_FALSE(messages.lines.empty());
  // rfind with position 0 tests for a prefix; the error number after it is left open on purpose of
  // the comparison.
  EXPECT_EQ(messages.lines.back().second.rfind("Kann \"" + text::to_lower(t.dos()) + "tambrl.cfg\" nicht lesen! Fehler Nr.", 0), 0u);
}

TEST_F(ConfigFixture, SaveWritesWholeOnlyAfterAChange) {
  core::config_defaults(ctx.config, t.dos());
  // A new file is written whole: 12571 bytes, the record and 6000 zero bytes.
  ASSERT_EQ(core::config_save(ctx), 0);
  std::string first = read_file(t / "tambrl.cfg");
  ASSERT_EQ(first.size(), core::kConfigFileSize);
  // The text takes 17 bytes, with ß as a single byte of the code page, and its terminating zero
  // makes 18.
  EXPECT_EQ(first.substr(0, 18), std::string("Tambrelux V0.76.ß"_cp) + '\0');
  EXPECT_EQ(first.substr(core::kConfigRecordSize), std::string(6000, '\0'));
  EXPECT_FALSE(ctx.flags.changed[core::kKindConfig]);

  // Without a change only the first 30 bytes are written: a marker further on survives.
  std::string marked = first;
  marked[100] = 'M';
  marked[core::kConfigRecordSize + 5] = 'T';
  write_file(t / "tambrl.cfg", marked);
  // The counter lies at byte 22, low byte first: 0x56, 0x34, 0x12. That is inside the first 30
  // bytes, so it reaches the disk without the changed flag.
  ctx.config.tic_counter = 0x123456;
  ASSERT_EQ(core::config_save(ctx), 0);
  std::string second = read_file(t / "tambrl.cfg");
  ASSERT_EQ(second.size(), core::kConfigFileSize);
  EXPECT_EQ(second[100], 'M');
  EXPECT_EQ(second[core::kConfigRecordSize + 5], 'T');
  EXPECT_EQ(static_cast<unsigned char>(second[22]), 0x56);
  EXPECT_EQ(static_cast<unsigned char>(second[24]), 0x12);

  // After a change the whole file is written again.
  ctx.flags.changed[core::kKindConfig] = true;
  ASSERT_EQ(core::config_save(ctx), 0);
  std::string third = read_file(t / "tambrl.cfg");
  EXPECT_EQ(third.size(), core::kConfigFileSize);
  // Byte 100 belongs to the record and is only known not to be the marker any more, while the tail
  // byte below must be zero again.
  EXPECT_NE(third[100], 'M');
  EXPECT_EQ(third[core::kConfigRecordSize + 5], '\0');
}

TEST_F(ConfigFixture, ShortUpdateExtendsATinyFileTo30Bytes) {
  write_file(t / "tambrl.cfg", "0123456789");
  // Set by hand because config_read would refuse a file of 10 bytes. With changed still false the
  // save takes the short way, and the file ends at byte 30 rather than at full size.
  ctx.flags.loaded[core::kKindConfig] = true;
  ASSERT_EQ(core::config_save(ctx), 0);
  EXPECT_EQ(read_file(t / "tambrl.cfg").size(), 30u);
}

// Not having a loaded record is no error: the save returns 0 and keeps its hands off the file.
TEST_F(ConfigFixture, SaveWithoutLoadedRecordDoesNothing) {
  write_file(t / "tambrl.cfg", "keep");
  EXPECT_EQ(core::config_save(ctx), 0);
  EXPECT_EQ(read_file(t / "tambrl.cfg"), "keep");
}

TEST_F(ConfigFixture, CheckReportsEveryMissingDirectoryWithItsLabel) {
  // An alias of the record in ctx, so the paths set here are both in memory and, through
  // encoded(c), in the file; the check meets the same values either way.
  core::SystemConfig& c = ctx.config;
  core::config_defaults(c, t.dos());
  std::string m = t.dos() + "missing\\";
  core::set_field(c.netmail_path, m + "netmail\\");
  core::set_field(c.inbound_path, m + "in\\");
  core::set_field(c.secured_inbound_path, m + "sec\\");
  core::set_field(c.outbound_path, m + "out\\");
  core::set_field(c.bad_files_path, m + "bad\\");
  core::set_field(c.passthru_path, m + "pt\\");
  core::set_field(c.accounts_path, m + "acc\\");
  core::set_field(c.log_file, m + "x.log");
  core::set_field(c.area_log, m + "areas.log");
  core::set_field(c.magic_list, m + "magic.lst");
  core::set_field(c.freq_list, m + "freq.lst");
  core::set_field(c.secured_freq_list, m + "sfreq.lst");
  write_file(t / "tambrl.cfg", encoded(c));
  EXPECT_EQ(core::config_check(ctx), 1);
  const char* labels[] = {"Netmail",       "Inbound",          "Secured Inbound", "Outbound",
                          "Bad Dateien",   "Passthru Hold",    "Accounts",        "Logfile",
                          "Areas action log", "Magic List",    "Freq List",       "Secured Freq List"};
  // The check goes on after the first failure and reports in the order of the labels. Its return
  // value stays 1 and is no count of the failures.
  ASSERT_EQ(messages.lines.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(messages.lines[i].second.rfind(std::string(labels[i]) + " \"" + m, 0), 0u)
        << messages.lines[i].second;
    EXPECT_NE(messages.lines[i].second.find("\": Fehler Nr.1: Datei oder Verzeichnis existiert nicht."),
              std::string::npos);
  }

  // With the directories in place (an empty field passes) the check is clean.
  messages.lines.clear();
  // tambrl.cfg still holds the missing paths from above, so the result of 0 shows that this second
  // check goes by the record in memory.
  core::config_defaults(c, t.dos());
  core::set_field(c.netmail_path, "");
  make_dirs(t / "inbound");
  make_dirs(t / "outbound");
  make_dirs(t / "badfiles");
  make_dirs(t / "passthru");
  make_dirs(t / "accounts");
  EXPECT_EQ(core::config_check(ctx), 0) << messages.all();
}

}  // namespace
