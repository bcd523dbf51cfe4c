#include <gtest/gtest.h>

#include <cstring>

#include "core/config_ext.h"
#include "core/config_file.h"
#include "core/fields.h"
#include "support/capture.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

// The block as it lies in the file from byte 6571 on: magic, version 1, "\srv\bso\", zone 2,
// 24 hours, 30 seconds.
core::ConfigTail fixture_tail() {
  core::ConfigTail t{};
  const unsigned char head[] = {'T', 'B', 'L', 'X', 0x01, 0x00};
  std::memcpy(t.data(), head, sizeof head);
  std::memcpy(t.data() + 6, "\\srv\\bso\\", 9);
  t[86] = 0x02;
  t[88] = 0x18;
  t[90] = 0x1E;
  return t;
}

TEST(ConfigExtension, ByteFixtureDecodesAndEncodesBack) {
  core::ConfigExtension e;
  decode_config_extension(fixture_tail(), e);
  EXPECT_EQ(core::field_text(e.bso_outbound), "\\srv\\bso\\");
  EXPECT_EQ(e.bso_zone, 2);
  EXPECT_EQ(e.tic_wait_hours, 24);
  EXPECT_EQ(e.lock_wait_seconds, 30);
  EXPECT_FALSE(e.unknown_version);
  core::ConfigTail out;
  encode_config_extension(e, out);
  EXPECT_EQ(out, fixture_tail());
}

TEST(ConfigExtension, AllDefaultsAreAllZeroBothWays) {
  core::ConfigExtension e;
  core::ConfigTail out;
  out.fill(0xAA);
  encode_config_extension(e, out);
  EXPECT_EQ(out, core::ConfigTail{});
  EXPECT_EQ(core::effective_lock_wait_seconds(e), 600);
  core::SystemConfig c;
  c.main_address.zone = 21;
  EXPECT_EQ(core::effective_bso_zone(e, c), 21);

  // Without the magic the rest of the tail means nothing, whatever it holds.
  core::ConfigTail junk = fixture_tail();
  junk[0] = 'X';
  decode_config_extension(junk, e);
  EXPECT_EQ(e.bso_outbound[0], '\0');
  EXPECT_EQ(e.bso_zone, 0);
  EXPECT_EQ(e.tic_wait_hours, 0);
  EXPECT_EQ(e.lock_wait_seconds, 0);
}

TEST(ConfigExtension, UnknownVersionReadsAsDefaultsAndIsKeptAsRead) {
  core::ConfigTail t = fixture_tail();
  t[4] = 0x02;
  t[500] = 0x77;  // whatever a later version keeps further on
  core::ConfigExtension e;
  decode_config_extension(t, e);
  EXPECT_TRUE(e.unknown_version);
  EXPECT_EQ(e.bso_outbound[0], '\0');
  EXPECT_EQ(e.tic_wait_hours, 0);
  core::ConfigTail out;
  encode_config_extension(e, out);
  EXPECT_EQ(out, t);
}

TEST(ConfigExtension, AShorterPathLeavesZerosBehindIt) {
  core::ConfigExtension e;
  core::set_field(e.bso_outbound, "\\srv\\fido\\outbound\\");
  core::set_field(e.bso_outbound, "\\o\\");  // the array keeps the old tail after the zero
  core::ConfigTail out;
  encode_config_extension(e, out);
  for (std::size_t i = 6 + 3; i < 86; ++i) EXPECT_EQ(out[i], 0) << i;
}

struct ConfigExtensionFile : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  ConfigExtensionFile() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
  }
  std::string record() {
    core::SystemConfig c;
    core::config_defaults(c, t.dos());
    core::ConfigBytes b;
    core::encode_config(c, b);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  }
  static std::string bytes(const core::ConfigTail& tail) {
    return std::string(reinterpret_cast<const char*>(tail.data()), tail.size());
  }
};

TEST_F(ConfigExtensionFile, FullSaveWritesTheBlockAndTheShortUpdateLeavesIt) {
  write_file(t / "tambrl.cfg", record() + std::string(6000, '\0'));
  ASSERT_EQ(core::config_read(ctx), 0);
  EXPECT_EQ(ctx.config_ext.bso_outbound[0], '\0');

  // A Linux path typed into the file by hand is brought into the DOS form, with its backslash.
  core::set_field(ctx.config_ext.bso_outbound, "\\srv\\bso\\");
  ctx.config_ext.bso_zone = 2;
  ctx.config_ext.tic_wait_hours = 24;
  ctx.config_ext.lock_wait_seconds = 30;
  ctx.flags.changed[core::kKindConfig] = true;
  ASSERT_EQ(core::config_save(ctx), 0) << messages.all();
  std::string file = read_file(t / "tambrl.cfg");
  ASSERT_EQ(file.size(), core::kConfigFileSize);
  EXPECT_EQ(file.substr(core::kConfigRecordSize), bytes(fixture_tail()));

  // The short update (nothing changed) rewrites only the first 30 bytes.
  core::Context again;
  again.work_path = t.dos();
  again.reporter = &messages;
  ASSERT_EQ(core::config_read(again), 0);
  again.config_ext.tic_wait_hours = 1;  // not marked as changed: not written
  ASSERT_EQ(core::config_save(again), 0);
  EXPECT_EQ(read_file(t / "tambrl.cfg").substr(core::kConfigRecordSize), bytes(fixture_tail()));
}

TEST_F(ConfigExtensionFile, LinuxFormPathIsImportedAndARecordOnlyFileHasDefaults) {
  core::ConfigTail tail = fixture_tail();
  std::memset(tail.data() + 6, 0, 80);
  std::memcpy(tail.data() + 6, "/Srv/BSO", 8);
  write_file(t / "tambrl.cfg", record() + bytes(tail));
  ASSERT_EQ(core::config_read(ctx), 0);
  EXPECT_EQ(core::field_text(ctx.config_ext.bso_outbound), "\\srv\\bso\\");

  write_file(t / "tambrl.cfg", record());  // only the record, as a foreign tool may write it
  core::Context fresh;
  fresh.work_path = t.dos();
  fresh.reporter = &messages;
  ASSERT_EQ(core::config_read(fresh), 0) << messages.all();
  EXPECT_EQ(fresh.config_ext.bso_outbound[0], '\0');
  EXPECT_EQ(core::effective_lock_wait_seconds(fresh.config_ext), 600);
}

}  // namespace
