// A text shortened in memory (an editor writes only the new text and its terminator) leaves
// nothing of the old, longer text in any file: every byte after the terminator is zero.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config_file.h"
#include "core/record_files.h"
#include "platform/text.h"
#include "support/test_dir.h"
#include "support/work_dir.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

// What an editor leaves: the long text first, then the short one written over it with its
// terminator only.
template <std::size_t N>
void shorten(char (&field)[N], const char* longer, const char* shorter) {
  // Needs longer to fit in N bytes and shorter, with its terminator, as well. With "Maxima
  // Musterfrau-Sysop" and "Erika", bytes 0 to 5 become the new text and its zero, while "
  // Musterfrau-Sysop" stays from byte 6 on. That remainder is what must not reach a file.
  std::memset(field, 0, N);
  std::memcpy(field, longer, std::strlen(longer));
  std::memcpy(field, shorter, std::strlen(shorter) + 1);
}

// The field of `width` bytes at `at` holds the text and zeros after it.
void expect_text_then_zeros(const std::string& file, std::size_t at, std::size_t width,
                            const std::string& text, const char* what) {
  // Guards the substr calls below, which throw when the start lies past the end of the string. A
  // failure here leaves only this helper; the calling test goes on with its next field.
  ASSERT_LE(at + width, file.size()) << what;
  EXPECT_EQ(file.substr(at, text.size()), text) << what;
  // The text must not be longer than width, or the unsigned subtraction wraps. "Erika" in 36 bytes
  // leaves 31 zeros to compare.
  EXPECT_EQ(file.substr(at + text.size(), width - text.size()),
            std::string(width - text.size(), '\0'))
      << what;
}

// Gives each test a fresh directory and a context with default configuration. The context holds a
// pointer to quiet, which is declared before ctx and so is destroyed after it; keep that order.
class ShortenedTexts : public ::testing::Test {
 protected:
  TempDir t;
  core::ScreenReporter quiet;
  core::Context ctx;
  void SetUp() override {
    ctx.work_path = t.dos();
    ctx.reporter = &quiet;
    core::config_defaults(ctx.config, t.dos());
  }
};

// Shortens texts in the configuration and in one group, area, user and link, saves them all
// together and then looks at the raw bytes of the five files. Reading the files back through the
// decoder would not do, since a string comparison stops at the terminator and misses what follows
// it.
TEST_F(ShortenedTexts, EveryRecordFileHasZerosAfterTheTerminator) {
  shorten(ctx.config.sysop_name, "Maxima Musterfrau-Sysop", "Erika");
  shorten(ctx.config.missing_description, "Keine Beschreibung vorhanden", "--");
  shorten(ctx.config.packers[0].pack_command, "pkzip -ex -a $ARCHIVE$ $FILES$", "zip");
  shorten(ctx.config.domains[0].domain_name, "fidonet-und-mehr", "fido");
  ctx.config.counter_brackets[0] = '[';  // two characters without terminator, kept as they are
  ctx.config.counter_brackets[1] = ']';
  ctx.config_ext.tic_wait_hours = 24;
  shorten(ctx.config_ext.bso_outbound, "\\var\\spool\\ftn\\outbound-long\\", "\\o\\");
  // The configuration was filled in memory rather than read from a file, so the test sets its
  // loaded and changed marks by hand.
  ctx.flags.loaded[core::kKindConfig] = true;
  ctx.flags.changed[core::kKindConfig] = true;

  core::GroupRecord g;
  g.group_number = 1;
  shorten(g.group_description, "FidoNet Dateien", "Fido");
  shorten(g.default_description, "Area received from $USER$ at $DATE$", "Neu");
  shorten(g.default_path, "\\files\\fidonet\\lange\\", "\\f\\");
  shorten(g.uplink_password, "GEHEIM12", "PW");
  // The 12 bytes include two embedded zeros, so the length is given explicitly; a string copy
  // would stop after "kept".
  std::memcpy(g.reserved_283, "kept\0as\0read", 12);  // reserved bytes are kept as read
  ctx.groups.push_back(g);

  core::AreaRecord a;
  shorten(a.area_name, "NODELISTEN_DER_WELT", "NODES");
  shorten(a.area_description, "Nodelisten der Welt", "Nodes");
  shorten(a.area_path, "\\files\\nodelisten\\", "\\n\\");
  ctx.areas.push_back(a);

  core::UserRecord u;
  shorten(u.user_name, "Hans Meier", "Hans");
  u.user_addresses[0] = {2, 240, 5, 0};
  shorten(u.user_password, "LANGPASS", "KURZ");
  shorten(u.user_comment, "Ein langer Kommentar", "X");
  shorten(u.robot_name, "ALLFIXROBOT", "TAMBRL");
  core::UserAreaEntry link;
  shorten(link.area_name, "NODELISTEN_DER_WELT", "NODES");
  // The link has to be in place before the user is pushed, because ctx.users receives a copy of u.
  u.links.push_back(link);
  ctx.users.push_back(u);

  ASSERT_EQ(testing_support::save_lists(ctx), 0);

  const std::string cfg = read_file(t / "tambrl.cfg");
  // Stops the test on a wrong size, since the fixed offsets below would then mean nothing.
  ASSERT_EQ(cfg.size(), core::kConfigFileSize);
  expect_text_then_zeros(cfg, 30, 36, "Erika", "sysop_name");
  expect_text_then_zeros(cfg, 2212, 40, "--", "missing_description");
  // 3138 is where the entry for packers[0] starts and 84 the place of the command within it. The
  // domain name below is addressed the same way, as 398 + 4.
  expect_text_then_zeros(cfg, 3138 + 84, 80, "zip", "pack_command");
  expect_text_then_zeros(cfg, 398 + 4, 64, "fido", "domain_name");
  EXPECT_EQ(cfg.substr(2208, 2), "[]");
  // The config_ext data follows the main record in the same file, so its offsets count from
  // kConfigRecordSize.
  expect_text_then_zeros(cfg, core::kConfigRecordSize + 6, 80, "\\o\\", "bso_outbound");

  const std::string groups = read_file(t / "groups.tb");
  // One group gives exactly one record, so offsets within the record are also offsets within the
  // file.
  ASSERT_EQ(groups.size(), core::kGroupRecordSize);
  expect_text_then_zeros(groups, 2, 50, "Fido", "group_description");
  expect_text_then_zeros(groups, 58, 60, "Neu", "default_description");
  expect_text_then_zeros(groups, 120, 80, "\\f\\", "default_path");
  expect_text_then_zeros(groups, 303, 9, "PW", "uplink_password");
  // The explicit length keeps the embedded zeros in the expected string; without it only "kept"
  // would be compared.
  EXPECT_EQ(groups.substr(283, 12), std::string("kept\0as\0read", 12));

  const std::string areas = read_file(t / "areas.tb");
  ASSERT_EQ(areas.size(), core::kAreaRecordSize);
  expect_text_then_zeros(areas, 0, 50, "NODES", "area_name");
  expect_text_then_zeros(areas, 50, 60, "Nodes", "area_description");
  expect_text_then_zeros(areas, 112, 80, "\\n\\", "area_path");

  const std::string users = read_file(t / "users.tb");
  ASSERT_EQ(users.size(), core::kUserRecordSize);
  expect_text_then_zeros(users, 0, 36, "Hans", "user_name");
  expect_text_then_zeros(users, 84, 9, "KURZ", "user_password");
  expect_text_then_zeros(users, 93, 60, "X", "user_comment");
  expect_text_then_zeros(users, 462, 20, "TAMBRL", "robot_name");

  const std::string links = read_file(t / "userarea.tb");
  // One user with one link gives one header followed directly by one entry, which therefore starts
  // at kUserAreaHeaderSize.
  ASSERT_EQ(links.size(), core::kUserAreaHeaderSize + core::kUserAreaEntrySize);
  // The user name is stored a second time here, so its old remainder has to be kept out of this
  // file as well as users.tb.
  expect_text_then_zeros(links, 0, 36, "Hans", "userarea header name");
  expect_text_then_zeros(links, core::kUserAreaHeaderSize, 50, "NODES", "userarea entry");
}

TEST(TextCodec, AFieldFilledToItsWidthIsWrittenWhole) {
  // Read from another tool without a terminator: every character stays.
  core::AreaRecord a;
  std::memset(a.area_extension, 'z', sizeof a.area_extension);
  core::AreaBytes b;
  core::encode_area(a, b);
  // The extension takes bytes 250 to 253, and last_hatch follows at 254. An encoder that reserved
  // the final byte for a terminator would leave only three letters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 250, 4), "zzzz");
}

}  // namespace
