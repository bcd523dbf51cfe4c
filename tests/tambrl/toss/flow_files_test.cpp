// Flow files of a BinkleyTerm-style outbound: names, flavours, the busy flag and the kept lines.
#include "tambrl/toss/flow_files.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/fields.h"
#include "support/capture.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

// Net and node are written as four hex digits each: 240/5 gives 00f00005 and 4660/43981 gives
// 1234abcd. A point adds a .pnt directory and has its own number in eight digits. The flavour
// changes only the flow file's extension, so a node has one .bsy whatever the flavour.
TEST(FlowNames, ZonesPointsAndFlavours) {
  struct Case {
    core::NodeAddress address;
    // Flags of 0 give the same .flo as kMailNormal, and a bit that is no flavour, such as
    // kMailCompressTics, does not disturb the choice.
    uint16_t mail_flags;
    const char* flow;
    const char* busy;
  } cases[] = {
      {{2, 240, 5, 0}, core::kMailNormal, "o:\\out\\00f00005.flo", "o:\\out\\00f00005.bsy"},
      {{2, 240, 5, 0}, 0, "o:\\out\\00f00005.flo", "o:\\out\\00f00005.bsy"},
      {{2, 4660, 43981, 0}, core::kMailDirect, "o:\\out\\1234abcd.dlo", "o:\\out\\1234abcd.bsy"},
      {{2, 240, 5, 0},
       core::kMailHold | core::kMailCompressTics,
       "o:\\out\\00f00005.hlo",
       "o:\\out\\00f00005.bsy"},
      {{2, 240, 5, 0}, core::kMailCrash, "o:\\out\\00f00005.clo", "o:\\out\\00f00005.bsy"},
      {{2, 240, 5, 7},
       core::kMailNormal,
       "o:\\out\\00f00005.pnt\\00000007.flo",
       "o:\\out\\00f00005.pnt\\00000007.bsy"},
      {{1, 1, 2, 0}, core::kMailNormal, "o:\\out.001\\00010002.flo", "o:\\out.001\\00010002.bsy"},
      {{300, 1, 2, 3},
       core::kMailCrash,
       "o:\\out.12c\\00010002.pnt\\00000003.clo",
       "o:\\out.12c\\00010002.pnt\\00000003.bsy"},
      {{0, 240, 5, 0}, core::kMailNormal, "o:\\out\\00f00005.flo", "o:\\out\\00f00005.bsy"},
  };
  for (const Case& c : cases) {
    // The 2 is the own zone, whose nodes use the outbound directory as it stands; zone 0 is
    // treated the same way. Another zone is appended as three hex digits, so 300 becomes out.12c.
    const toss::FlowNames names =
        toss::flow_names("o:\\out\\", 2, c.address, toss::flow_flavour(c.mail_flags));
    EXPECT_EQ(names.flow, c.flow) << core::format_address(c.address);
    EXPECT_EQ(names.busy, c.busy) << core::format_address(c.address);
  }
}

struct FlowFiles : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  // Same zone as main_address below, so this node's files lie directly in out.
  core::NodeAddress link{2, 240, 5, 0};
  FlowFiles() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
    core::config_defaults(ctx.config, t.dos());
    ctx.config.main_address = {2, 240, 1, 0};
    make_dirs(t / "out");
    core::set_field(ctx.config_ext.bso_outbound, t.dos() + "out\\");
    // The busy nodes are remembered outside the context, so a node found busy in an earlier test
    // would still count as busy here.
    toss::forget_busy_nodes();
    // A short wait keeps the tests with a foreign .bsy quick; the setting outlives the fixture,
    // hence the destructor.
    toss::set_busy_wait_milliseconds(300);
  }
  ~FlowFiles() override { toss::set_busy_wait_milliseconds(5000); }
};

TEST_F(FlowFiles, LinesAreAppendedAndTheNodeFreedAfter) {
  ASSERT_TRUE(toss::flow_files_used(ctx));
  ASSERT_TRUE(
      toss::announce_files(ctx, link, core::kMailNormal, {"^/o/tb000001.tic", "/files/a.zip"}));
  ASSERT_TRUE(
      toss::announce_files(ctx, link, core::kMailNormal, {"^/o/tb000002.tic", "/files/b.zip"}));
  EXPECT_EQ(read_file(t / "out/00f00005.flo"),
            "^/o/tb000001.tic\n/files/a.zip\n^/o/tb000002.tic\n/files/b.zip\n");
  EXPECT_FALSE(file_exists(t / "out/00f00005.bsy"));
  // Another zone and a point: their directories are made.
  ASSERT_TRUE(toss::announce_files(ctx, {3, 1, 2, 4}, core::kMailCrash, {"/files/c.zip"}));
  // Zone 3 differs from the own zone 2, which gives out.003, and point 4 gives the .pnt directory.
  EXPECT_EQ(read_file(t / "out.003/00010002.pnt/00000004.clo"), "/files/c.zip\n");
  EXPECT_FALSE(file_exists(t.path() + "/bso.pending"));
}

TEST_F(FlowFiles, ABusyNodeKeepsItsLinesForTheNextRun) {
  write_file(t / "out/00f00005.flo", "/files/old.zip\n");
  write_file(t / "out/00f00005.bsy", "4711\n");
  ASSERT_TRUE(
      toss::announce_files(ctx, link, core::kMailNormal, {"^/o/tb000001.tic", "/files/a.zip"}));
  // The second call for the busy node must add to the kept lines, not replace them.
  ASSERT_TRUE(toss::announce_files(ctx, link, core::kMailNormal, {"^/o/tb000002.tic"}));
  // Another node is not held up by the busy one.
  ASSERT_TRUE(toss::announce_files(ctx, {2, 240, 6, 0}, core::kMailHold, {"/files/a.zip"}));
  EXPECT_EQ(read_file(t / "out/00f00006.hlo"), "/files/a.zip\n");
  EXPECT_EQ(read_file(t / "out/00f00005.flo"), "/files/old.zip\n");
  EXPECT_EQ(read_file(t / "out/00f00005.bsy"), "4711\n");  // the mailer's flag is left alone
  // A kept line holds the address, the flavour letter and the flow line, so a later run can
  // rebuild the flow file's name from it.
  EXPECT_EQ(read_file(t / "bso.pending"),
            "2:240/5 f ^/o/tb000001.tic\n2:240/5 f /files/a.zip\n2:240/5 f ^/o/tb000002.tic\n");
  EXPECT_NE(messages.all().find("ist belegt"), std::string::npos);

  // Still busy at the start of the next run: everything stays kept.
  toss::forget_busy_nodes();
  ASSERT_TRUE(toss::send_pending_lines(ctx));
  EXPECT_EQ(read_file(t / "out/00f00005.flo"), "/files/old.zip\n");
  EXPECT_TRUE(file_exists(t / "bso.pending"));

  // Free again: the kept lines are added once, the list is gone.
  std::remove((t / "out/00f00005.bsy").c_str());
  // The busy nodes are not forgotten before this call, so it has to look at the flag on disk
  // again.
  ASSERT_TRUE(toss::send_pending_lines(ctx));
  EXPECT_EQ(read_file(t / "out/00f00005.flo"),
            "/files/old.zip\n^/o/tb000001.tic\n/files/a.zip\n^/o/tb000002.tic\n");
  EXPECT_FALSE(file_exists(t / "bso.pending"));
  EXPECT_FALSE(file_exists(t / "out/00f00005.bsy"));

  // A list left behind by a run killed after adding its lines adds nothing twice.
  write_file(t / "bso.pending", "2:240/5 f /files/a.zip\n2:240/5 f /files/new.zip\n");
  // The flow file already lists /files/a.zip, so only /files/new.zip is added.
  ASSERT_TRUE(toss::send_pending_lines(ctx));
  EXPECT_EQ(read_file(t / "out/00f00005.flo"),
            "/files/old.zip\n^/o/tb000001.tic\n/files/a.zip\n^/o/tb000002.tic\n/files/new.zip\n");
}

TEST_F(FlowFiles, AnOutboundThatCannotBeWrittenKeepsTheLines) {
  // The zone directory's place is taken by a file: it cannot be made.
  write_file(t.path() + "/out.003", "x");
  // Lines that could be kept count as success, even though no flow file was written.
  ASSERT_TRUE(toss::announce_files(ctx, {3, 1, 2, 0}, core::kMailNormal, {"/files/a.zip"}));
  EXPECT_EQ(read_file(t / "bso.pending"), "3:1/2 f /files/a.zip\n");
  EXPECT_NE(messages.all().find("out.003"), std::string::npos);
}

}  // namespace
