// The toss journal as a killed run leaves it: read line by line (a cut line ignored), the
// temporary files it names removed, what is still open kept, and nothing kept when nothing is.
#include "tambrl/toss/journal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/config.h"
#include "core/file_util.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

struct JournalTest : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  std::string dos = text::to_lower(t.dos());
  JournalTest() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
    for (const char* d : {"inbound", "area", "outbound"}) make_dirs(t / d);
  }
};

TEST_F(JournalTest, AKilledRunsJournalIsReadAndItsLeftoversRemoved) {
  // The run was killed while it sent a.zip (served one system) and b.zip (served none), after
  // c.tic was done, while writing a TIC and a list, and after packing a bundle.
  write_file(t / "inbound/a.tic", "tic");
  write_file(t / "inbound/b.tic", "tic");
  write_file(t / "area/a.zip", "placed");
  write_file(t / ("area/b.zip" + std::string(core::kPartSuffix)), "half");
  write_file(t / "area/.files.bbs.Ab12Cd", "half a list");
  write_file(t / "area/.other.Ab12Cd", "not ours");
  write_file(t / ("outbound/tb00002a.tic" + std::string(core::kPartSuffix)), "half a TIC");
  write_file(t / "outbound/0000abcd.z0c", "bundle");
  const std::string in = dos + "inbound\\";
  const std::string area = dos + "area\\";
  write_file(t / "toss.jnl",
             "P\t" + in + "a.tic\ta.zip\t" + area + "\n" + "S\t" + in + "a.tic\t2:240/5\n" + "P\t" +
                 in + "b.tic\tb.zip\t" + area + "\n" + "P\t" + in + "c.tic\tc.zip\t" + area + "\n" +
                 "X\t" + in + "c.tic\n" + "T\t" + dos + "outbound\\tb000029.tic" +
                 std::string(core::kPartSuffix) + "\n" + "T\t" + dos + "outbound\\tb00002a.tic" +
                 std::string(core::kPartSuffix) + "\n" + "A\t" + dos +
                 "outbound\\0000abcd.z0c\t0000abcd\n" + "S\t" + in +
                 "b.tic\t2:24");  // cut short by the kill

  toss::Journal journal;
  journal.open(ctx);
  const toss::Journal::Placed* a = journal.placed(in + "a.tic");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->file, "a.zip");
  EXPECT_EQ(a->directory, area);
  EXPECT_EQ(a->served, (std::set<std::string>{"2:240/5"}));
  ASSERT_NE(journal.placed(in + "b.tic"), nullptr);
  EXPECT_TRUE(journal.placed(in + "b.tic")->served.empty());
  EXPECT_EQ(journal.placed(in + "c.tic"), nullptr);
  EXPECT_EQ(journal.last_tic_counter(), 0x2a);
  EXPECT_EQ(journal.unannounced(),
            (std::map<std::string, uint32_t>{{dos + "outbound\\0000abcd.z0c", 0xabcd}}));

  // Half-made files are gone; the placed file, the bundle and what is not ours stay.
  EXPECT_FALSE(file_exists(t / ("area/b.zip" + std::string(core::kPartSuffix))));
  EXPECT_FALSE(file_exists(t / "area/.files.bbs.Ab12Cd"));
  EXPECT_FALSE(file_exists(t / ("outbound/tb00002a.tic" + std::string(core::kPartSuffix))));
  EXPECT_TRUE(file_exists(t / "area/a.zip"));
  EXPECT_TRUE(file_exists(t / "area/.other.Ab12Cd"));
  EXPECT_TRUE(file_exists(t / "outbound/0000abcd.z0c"));

  // Steps of this run; b.tic is finished, a.tic stays open.
  EXPECT_TRUE(journal.served(ctx, in + "a.tic", "2:240/7"));
  EXPECT_TRUE(journal.done(ctx, in + "b.tic"));
  EXPECT_TRUE(journal.bundle_announced(ctx, dos + "outbound\\0000abcd.z0c"));
  std::filesystem::remove(t / "inbound/b.tic");
  journal.close(ctx);
  EXPECT_EQ(read_file(t / "toss.jnl"), "P\t" + in + "a.tic\ta.zip\t" + area + "\n" + "S\t" + in +
                                           "a.tic\t2:240/5\n" + "S\t" + in + "a.tic\t2:240/7\n");

  // Once a.tic is done too, the journal goes.
  journal.open(ctx);
  EXPECT_TRUE(journal.done(ctx, in + "a.tic"));
  journal.close(ctx);
  EXPECT_FALSE(file_exists(t / "toss.jnl"));
  EXPECT_EQ(messages.all(), "");
}

TEST_F(JournalTest, AnOpenTicWhoseTicIsGoneIsNotKept) {
  // A kill between deleting the TIC and noting it done: nothing is left to do for it.
  const std::string in = dos + "inbound\\";
  write_file(t / "toss.jnl", "P\t" + in + "gone.tic\tgone.zip\t" + dos + "area\\\n");
  toss::Journal journal;
  journal.open(ctx);
  EXPECT_NE(journal.placed(in + "gone.tic"), nullptr);
  journal.close(ctx);
  EXPECT_FALSE(file_exists(t / "toss.jnl"));
}

TEST_F(JournalTest, RepacksAndHatchesAreKeptWhileTheirFilesAreThere) {
  const std::string in = dos + "inbound\\";
  const std::string area = dos + "area\\";
  write_file(t / "inbound/p.tic", "tic");
  write_file(t / "area/h.zip", "hatched");
  write_file(t / "area/n.zip", "hatched, served everywhere");
  // A text with every character the line format escapes, and an escape look-alike.
  const std::string text = "Origin 2:240/1\nDesc a\tb \\n c:\\dos\r\n";
  write_file(t / "toss.jnl", "R\t" + in + "p.tic\tp.zip\n" + "R\t" + in + "gone.tic\tg.zip\n" +
                                 "H\t" + area + "old.zip\t1\tUTIL\tOrigin x\n");
  toss::Journal journal;
  journal.open(ctx);
  ASSERT_NE(journal.repacked(in + "p.tic"), nullptr);
  EXPECT_EQ(*journal.repacked(in + "p.tic"), "p.zip");
  EXPECT_EQ(journal.repacked(in + "other.tic"), nullptr);
  EXPECT_TRUE(journal.hatching(ctx, area + "h.zip", 1, "UTIL", text));
  EXPECT_TRUE(journal.served(ctx, area + "h.zip", "2:240/5"));
  EXPECT_TRUE(journal.hatching(ctx, area + "n.zip", 2, "NEWS", "Origin 2:240/1\n"));
  EXPECT_TRUE(journal.done(ctx, area + "n.zip"));
  journal.close(ctx);
  EXPECT_TRUE(toss::Journal::holds_hatched(ctx));

  // Read again: the repack of a TIC still there, the hatch not done; what is gone is dropped.
  journal.open(ctx);
  ASSERT_NE(journal.repacked(in + "p.tic"), nullptr);
  EXPECT_EQ(journal.repacked(in + "gone.tic"), nullptr);
  const auto& hatched = journal.hatched();
  ASSERT_EQ(hatched.size(), 1u);
  const toss::Journal::Hatched& h = hatched.begin()->second;
  EXPECT_EQ(hatched.begin()->first, area + "h.zip");
  EXPECT_EQ(h.mode, 1);
  EXPECT_EQ(h.area, "UTIL");
  EXPECT_EQ(h.text, text);
  EXPECT_EQ(h.served, (std::set<std::string>{"2:240/5"}));

  // Hatched again, the file starts afresh; done, it goes.
  EXPECT_TRUE(journal.hatching(ctx, area + "h.zip", 1, "UTIL", "Origin 2:240/1\n"));
  EXPECT_TRUE(journal.hatched().begin()->second.served.empty());
  EXPECT_TRUE(journal.done(ctx, area + "h.zip"));
  EXPECT_TRUE(journal.done(ctx, in + "p.tic"));
  journal.close(ctx);
  EXPECT_FALSE(file_exists(t / "toss.jnl"));
  EXPECT_FALSE(toss::Journal::holds_hatched(ctx));
  EXPECT_EQ(messages.all(), "");
}

}  // namespace
