// TIC bundles packed with the real zip at the end of a run.
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/records.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "tambrl/netmail/msg_header.h"
#include "tambrl/netmail/netmail_store.h"
#include "tambrl/toss/compress_tics.h"

using namespace testing_support;

namespace {

// Checks how compress_tics turns directories of waiting TICs into zip bundles for the linked
// systems. The fixture links two systems of different robot types, and put_tics drops files into
// the directory of one of them. After a run the tests look at the bundle beside that directory, at
// the netmail directory and at what was left behind. The address key ties these together, since it
// names both the directory and the bundle, so tests derive paths through key_dir and do not spell
// them out.
struct Bundles : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  Bundles() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
    core::config_defaults(ctx.config, t.dos());
    ctx.config.main_address = {2, 240, 1, 0};
    core::PackerEntry& zip = ctx.config.packers[12];
    core::set_field(zip.extension, "zip");
    core::set_field(zip.pack_command, "zip -q -j $ARCHIVE$ $FILENAMES$");
    core::set_field(zip.unpack_command, "unzip -qq -o -j $ARCHIVE$");
    zip.type_char = 'Z';
    for (const char* d : {"outbound", "netmail"}) make_dirs(t / d);
    // The lists are built in memory and no list files are written here, so they are marked as
    // loaded.
    for (bool& loaded : ctx.flags.loaded) loaded = true;
    ctx.users = {user("Allfix Nutzer", {2, 240, 5, 0}, core::kRobotAllfix),
                 user("FileScan Nutzer", {2, 240, 6, 0}, core::kRobotFileScan)};
    // This call takes no context: the numbers live outside the fixture and would carry over from
    // one test to the next. The tests count on the first message being "2.msg".
    netmail::netmail_forget_numbers();
  }
  // address_key must be derived from the same address that goes into user_addresses[0], because
  // key_dir builds the directory name from the key.
  static core::UserRecord user(const char* name, core::NodeAddress a, uint16_t robot) {
    core::UserRecord u;
    core::set_field(u.user_name, name);
    u.user_addresses[0] = a;
    u.address_key = core::address_key(a);
    core::set_field(u.tic_packer, "zip");
    u.robot_type = robot;
    return u;
  }
  // Eight hex digits with leading zeros. The cast makes the argument fit %lx whatever the width of
  // the key type.
  std::string key_dir(const core::UserRecord& u) { return text::sformat("outbound/%08lx", static_cast<unsigned long>(u.address_key)); }
  void put_tics(const core::UserRecord& u, std::initializer_list<const char*> names) {
    make_dirs(t / key_dir(u));
    for (const char* n : names) write_file(t / (key_dir(u) + "/" + n), std::string("Area X\r\nFile ") + n + "\r\n");
  }
  // -Z1 prints bare member names, one to a line, so a listing can be compared as one exact string.
  std::string zip_listing(const std::string& host) { return run({"/usr/bin/unzip", "-Z1", host}).out; }
  std::vector<std::string> messages_in_netmail() {
    std::vector<host::DirEntry> entries;
    host::list_directory(t.dos() + "netmail\\", entries);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // The order of directory entries is not fixed, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Bundles, PackedSentOnceAndRemoved) {
  const core::UserRecord& u = ctx.users[0];
  put_tics(u, {"tb000001.tic", "tb000002.tic"});
  ASSERT_EQ(toss::compress_tics(ctx), 0) << messages.all();
  std::string bundle = t / (key_dir(u) + ".z0c");
  ASSERT_TRUE(file_exists(bundle)) << messages.all();
  EXPECT_EQ(zip_listing(bundle), "tb000001.tic\ntb000002.tic\n");
  EXPECT_FALSE(file_exists(t / key_dir(u)));
  ASSERT_EQ(messages_in_netmail(), std::vector<std::string>{"2.msg"});
  std::string msg = read_file(t / "netmail/2.msg");
  // Offsets into the fixed message header: the addressee starts at 36 and the subject, which
  // carries the attached file, at 72. Both end in a NUL, where the comparison stops.
  EXPECT_STREQ(msg.data() + 36, "Allfix Nutzer");
  EXPECT_STREQ(msg.data() + 72, bundle.c_str());  // the mailer opens the host path
  // The attribute word is stored low byte first. Going through unsigned char keeps a byte above
  // 0x7F from being sign-extended into the upper half.
  uint16_t attribute = static_cast<uint16_t>(static_cast<unsigned char>(msg[186]) | static_cast<unsigned char>(msg[187]) << 8);
  EXPECT_TRUE(attribute & netmail::kAttrFileAttached);
  // The literal is split because F is a hex digit and would otherwise be read as part of the \x01
  // escape.
  EXPECT_NE(msg.find("\x01" "FLAGS KFS"), std::string::npos);

  // More TICs go into the waiting bundle without a second message.
  put_tics(u, {"tb000003.tic"});
  ASSERT_EQ(toss::compress_tics(ctx), 0);
  EXPECT_EQ(zip_listing(bundle), "tb000001.tic\ntb000002.tic\ntb000003.tic\n");
  EXPECT_EQ(messages_in_netmail(), std::vector<std::string>{"2.msg"});
}

TEST_F(Bundles, AFullBundleMovesOnToTheNextName) {
  const core::UserRecord& u = ctx.users[0];
  ctx.config.max_archive_kb = 50;
  // 60 KB against a limit of 50 KB, so the run must pass over ".z0c" and start ".z1c". The filler
  // is no zip archive, and its unchanged size shows that nothing was added to it.
  write_file(t / (key_dir(u) + ".z0c"), std::string(60 * 1024, 'x'));
  put_tics(u, {"tb000004.tic"});
  ASSERT_EQ(toss::compress_tics(ctx), 0) << messages.all();
  EXPECT_EQ(zip_listing(t / (key_dir(u) + ".z1c")), "tb000004.tic\n");
  EXPECT_EQ(read_file(t / (key_dir(u) + ".z0c")).size(), 60u * 1024);
  EXPECT_EQ(messages_in_netmail(), std::vector<std::string>{"2.msg"});
}

TEST_F(Bundles, FileScanSystemsGetOneName) {
  const core::UserRecord& u = ctx.users[1];
  ctx.config.max_archive_kb = 1;
  put_tics(u, {"tb000005.tic"});
  ASSERT_EQ(toss::compress_tics(ctx), 0);
  put_tics(u, {"tb000006.tic"});
  ASSERT_EQ(toss::compress_tics(ctx), 0);
  // For this robot type the name has no counting digit: both runs end in the same ".zic".
  EXPECT_EQ(zip_listing(t / (key_dir(u) + ".zic")), "tb000005.tic\ntb000006.tic\n");
}

TEST_F(Bundles, DirectoriesThatFitNoSystemStay) {
  make_dirs(t / "outbound/notahex");
  make_dirs(t / "outbound/0badbeef");  // no linked system has this key
  core::UserRecord& odd = ctx.users[0];
  core::set_field(odd.tic_packer, "rar");  // the RAR row is no zip and its archiver is missing
  put_tics(odd, {"tb000007.tic"});
  // A bundle that cannot be packed is reported but does not make the whole call fail, hence 0.
  ASSERT_EQ(toss::compress_tics(ctx), 0);
  EXPECT_TRUE(file_exists(t / "outbound/notahex"));
  EXPECT_TRUE(file_exists(t / "outbound/0badbeef"));
  EXPECT_TRUE(file_exists(t / (key_dir(odd) + "/tb000007.tic")));  // packing failed: kept for the next run
  EXPECT_NE(messages.all().find("nicht packen!"), std::string::npos) << messages.all();
  // No bundle came about, so no message may announce one.
  EXPECT_TRUE(messages_in_netmail().empty());
}

TEST_F(Bundles, BundleDirectoryNameFollowsTheKey) {
  // The result is a DOS path in lower case with a closing backslash, the counterpart of key_dir,
  // which gives the host form relative to the test directory.
  EXPECT_EQ(toss::bundle_directory(ctx, ctx.users[0]),
            text::to_lower(t.dos()) + text::sformat("outbound\\%08lx\\", static_cast<unsigned long>(ctx.users[0].address_key)));
}

}  // namespace
