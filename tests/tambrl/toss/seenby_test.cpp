#include "tambrl/toss/seenby.h"

#include <gtest/gtest.h>

#include "core/fields.h"
#include "tic_fixture.h"

using tic_test::addr;
using tic_test::user;

namespace {

TEST(SeenbyLines, ShortFormsAgainstThePreviousAddress) {
  struct Case {
    std::vector<core::NodeAddress> sorted;
    const char* lines;
  } cases[] = {
      {{addr(1, 100, 1), addr(2, 50, 1), addr(2, 100, 2)}, "SeenBy 1:100/1 2:50/1 100/2\n"},
      {{addr(2, 240, 5), addr(2, 240, 6), addr(2, 240, 6, 1), addr(2, 240, 7, 2), addr(2, 241, 1, 3)},
       "SeenBy 2:240/5 6 .1 7.2 241/1.3\n"},
      {{addr(2, 240, 5, 1)}, "SeenBy 2:240/5.1\n"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(toss::format_seenby_lines(c.sorted), c.lines);
}

TEST(SeenbyLines, LinesOfAtMost78ColumnsBeginWithAFullAddress) {
  std::vector<core::NodeAddress> sorted;
  for (uint16_t node = 1; node <= 60; ++node) sorted.push_back(addr(2, 240, node));
  std::string text = toss::format_seenby_lines(sorted);
  std::vector<std::string> lines = tic_test::lines_of(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  // "SeenBy 2:240/1 2 ... 25" is exactly 78 columns; node 26 starts the next line in full.
  EXPECT_EQ(lines[0].size(), 78u);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), " 24 25");
  EXPECT_EQ(lines[1].rfind("SeenBy 2:240/26 27 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("SeenBy 2:240/", 0), 0u) << lines[2];
  for (const std::string& line : lines) EXPECT_LE(line.size(), 78u) << line;

  // Read back, every address is there once, in order.
  std::vector<core::NodeAddress> back;
  for (const std::string& line : lines) {
    core::NodeAddress current;
    std::size_t pos = 7;
    while (pos < line.size()) {
      std::size_t end = std::min(line.find(' ', pos), line.size());
      core::parse_address(line.substr(pos, end - pos), current);
      back.push_back(current);
      pos = end + 1;
    }
  }
  EXPECT_EQ(back, sorted);
}

struct SeenbyMerge : ::testing::Test {
  tic_test::TicContext tc;
  core::Context& ctx = tc.ctx;
  core::UserRecord recipient = user("Recipient", addr(2, 2400, 20), "R", {{"FILEECHO", 3}});
  toss::SeenbyBuffer buffer;
  toss::TicRecord record;

  SeenbyMerge() {
    core::UserRecord sender = user("Sender", addr(2, 240, 9), "S", {{"FILEECHO", 3}});
    sender.user_addresses[1] = addr(2, 240, 5);  // the TIC came from its second address
    core::UserRecord hatcher = user("Has empty slots", addr(2, 2400, 30), "H", {{"fileecho", 2}});
    ctx.users = {sender, recipient, hatcher,
                 user("Sends only", addr(2, 2400, 40), "X", {{"FILEECHO", 1}}),
                 user("Other area", addr(2, 2400, 50), "Y", {{"OTHER", 3}})};
    core::set_field(record.tic_name, "in.tic");
    record.from = addr(2, 240, 5);
  }

  std::string merged(const core::AreaRecord& area, toss::SeenbyBuffer* buf) {
    std::string out;
    toss::write_seenbys(ctx, out, record, area, recipient, buf);
    return out;
  }
};

TEST_F(SeenbyMerge, IncomingOwnAndReceivingSystemsSortedOnce) {
  // Words relative to the one before, the first relative to the sender's zone and net;
  // duplicates across lines; any case of the keyword.
  record.text = "Area FILEECHO\nSeenBy 5 6 .1\nSEENBY 2:240/6.1 2:240/5 1:100/1 2:50/1 100/2\n"
                "Desc SeenBy 9:9/9 is no SeenBy line\n";
  // Own addresses of fidonet (zones 1-6): 2:2400/10 and 1:100/5, not 21:1/100. Linked systems:
  // 2:2400/30 only (the sender, the recipient, a sending-only system and another area's are not).
  EXPECT_EQ(merged(tc.area("FILEECHO"), &buffer),
            "SeenBy 1:100/1 5 2:50/1 100/2 240/5 6 .1 2400/10 30\n");

  // On AKA 1 (zone 21, fsxnet) only that own address is added.
  EXPECT_EQ(merged(tc.area("FILEECHO", 1), &buffer), "SeenBy 1:100/1 2:50/1 100/2 240/5 6 .1 2400/30 21:1/100\n");
  EXPECT_TRUE(tc.capture.lines.empty()) << tc.capture.all();
}

TEST_F(SeenbyMerge, HatchWithoutSenderListsEveryReceivingSystem) {
  // A hatched file has no sender: unused address slots of the linked systems never match it.
  toss::make_tic_record(record, "FILEECHO", "LOCALHATCH", "f.zip", "Origin 2:2400/10\n");
  ctx.config.aka[1] = core::NodeAddress{};
  EXPECT_EQ(merged(tc.area("FILEECHO"), &buffer), "SeenBy 2:240/9 2400/10 30\n");
  // An area whose own address lies in no domain row adds no own address.
  ctx.config.domains[1] = core::DomainRange{};
  EXPECT_EQ(merged(tc.area("FILEECHO", 1), &buffer), "SeenBy 2:240/9 2400/30\n");
}

TEST_F(SeenbyMerge, OverflowAndMissingBufferFallBackToThePlainWriter) {
  const std::string plain_tail = "SeenBy 2:2400/10\nSeenBy 1:100/5\nSeenBy 2:2400/30\n";
  record.text = "Area FILEECHO\nseenby 2:240/7 5\n";
  EXPECT_EQ(merged(tc.area("FILEECHO"), nullptr), "seenby 2:240/7 5\n" + plain_tail);
  EXPECT_TRUE(tc.capture.lines.empty());

  // 2498 incoming addresses and 3 added make 2501.
  std::string incoming;
  int count = 0;
  for (int line = 1; count < 2498; ++line) {
    std::string words = "SeenBy 3:" + std::to_string(line) + "/1";
    ++count;
    for (int n = 2; n <= 100 && count < 2498; ++n, ++count) words += " " + std::to_string(n);
    incoming += words + "\n";
  }
  ASSERT_EQ(incoming.substr(incoming.size() - 4), " 98\n");
  record.text = "Area FILEECHO\n" + incoming;
  std::string out = merged(tc.area("FILEECHO"), &buffer);
  EXPECT_EQ(out, incoming + plain_tail);
  ASSERT_EQ(tc.capture.lines.size(), 1u);
  EXPECT_EQ(tc.capture.lines[0].second, "TIC in.tic      : Zu viele SeenBy's!");
  EXPECT_EQ(tc.capture.lines[0].first, 0);

  // One address fewer fits.
  tc.capture.lines.clear();
  record.text = "Area FILEECHO\n" + incoming.substr(0, incoming.size() - std::string(" 98\n").size()) + "\n";
  out = merged(tc.area("FILEECHO"), &buffer);
  EXPECT_TRUE(tc.capture.lines.empty()) << tc.capture.all();
  EXPECT_EQ(out.rfind("SeenBy 1:100/5 2:2400/10 30 3:1/1 ", 0), 0u) << out.substr(0, 80);
}

}  // namespace
