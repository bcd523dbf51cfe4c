/*
 * Checks the TIC written for one recipient when a file is passed on. A record, read from an
 * incoming TIC or made by hand, goes with an area, a user, a mode and a fixed time into write_tic
 * for a file on disk, or into make_tic_text for the bare text. The expected output shows which
 * incoming lines are kept, replaced or dropped, and in what order they are written. The fixture
 * supplies the linked users the SeenBy lines depend on, and the last tests cover date texts and
 * files that cannot be created.
 */
#include "tambrl/toss/tic_writer.h"

#include <gtest/gtest.h>

#include "core/fields.h"
#include "support/test_dir.h"
#include "tambrl/toss/tic_reader.h"
#include "tic_fixture.h"

using namespace testing_support;
using tic_test::addr;
using tic_test::user;

namespace {

// The zone guard comes first, so it is set up before the other members and destroyed after them.
// The reference ctx needs tc to be declared before it.
struct TicWriter : ::testing::Test {
  tic_test::ZoneGuard zone;
  tic_test::TicContext tc;
  core::Context& ctx = tc.ctx;
  core::UserRecord peter = user("Peter Pan", addr(2, 2400, 20), "PETERPW", {{"FILEECHO", 3}});
  toss::SeenbyBuffer seenbys;

  TicWriter() {
    // The number behind an area name decides whether a node gets into the SeenBy line: 2:2400/30
    // with 2 is added in the first test, 2:2400/40 with 1 is not.
    ctx.users = {
        user("Sender Sysop", addr(2, 240, 5), "S", {{"FILEECHO", 3}}),  // the TIC came from it
        peter,
        user("Other Node", addr(2, 2400, 30), "O", {{"FILEECHO", 2}}),
        user("Only Sender", addr(2, 2400, 40), "X", {{"FILEECHO", 1}}),
    };
  }
};

TEST_F(TicWriter, IncomingTicIsPassedOnForOneRecipient) {
  TempDir t;
  write_file(t / "in.tic",
             "created by SomeTosser 1.0\r\n"
             "Area FILEECHO\r\n"
             "Areadesc Nice files\r\n"
             "Origin 2:240/1\r\n"
             "ORIGIN 2:240/99\r\n"
             "From 2:240/5\r\n"
             "To Sysop Name, 2:2400/10\r\n"
             "File Foo.Zip\r\n"
             "Size 1234\r\n"
             "Date 773100000\r\n"
             "Crc 1A2B3C4D\r\n"
             "Desc First line\r\n"
             "DESC Second line\r\n"
             "LDesc Long description\r\n"
             "Replaces foo*.zip\r\n"
             "Magic FOO\r\n"
             "Path 2:240/1 773090000 Fri Jul  1 21:13:20 1994\r\n"
             "Path 2:240/5 773095000 Fri Jul  1 22:36:40 1994\r\n"
             "Seenby 2:240/1 5 6\r\n"
             "SeenBy 2:2400/10 1:100/1\r\n"
             "Foo unknown keyword\r\n"
             "\r\n"
             "CREATED again\r\n"
             "Pw SECRET");
  // The TIC passes through the reader first, so the writer gets the text in the form read_tics
  // leaves in a record, with bare LF line ends.
  toss::TicTable table;
  ASSERT_TRUE(table.allocate(1));
  toss::TicRecord in;
  core::set_field(in.tic_name, "in.tic");
  in.inbound_dir = t.dos();
  ASSERT_EQ(table.put_ticdata(0, in), 0);
  toss::read_tics(ctx, table, 1);
  toss::TicRecord record;
  ASSERT_EQ(table.get_ticdata(0, record), 0);

  ASSERT_EQ(toss::write_tic(ctx, t.dos() + "tb000001.tic", record, tc.area("FILEECHO"), peter,
                            toss::FORWARD, &seenbys, 789000000),
            0);
  // The order is the writer's own and keywords get one spelling, so DESC becomes Desc. Only the
  // first Origin survives, the old From moves to By, and the incoming Created and Pw lines give
  // way to new ones. Unknown and blank lines pass through at the end. SeenBy repeats zone and net
  // only when they change: "2:240/1 5 6 2400/10 30" ends with 2:2400/10 and 2:2400/30.
  const std::vector<std::string> expected = {
      "Created by Tambrelux-286/DOS V0.76.\xe1 (Linux port)",
      "Area FILEECHO",
      "Areadesc Nice files",
      "Origin 2:240/1",
      "From 2:2400/10",
      "To Peter Pan, 2:2400/20",
      "By 2:240/5",
      "File foo.zip",
      "Magic FOO",
      "Replaces foo*.zip",
      "Size 1234",
      "Date 773100000 Sat Jul  2 00:00:00 1994",
      "CRC 1A2B3C4D",
      "Desc First line",
      "Desc Second line",
      "LDesc Long description",
      "Path 2:240/1 773090000 Fri Jul  1 21:13:20 1994",
      "Path 2:240/5 773095000 Fri Jul  1 22:36:40 1994",
      "Path 2:2400/10@fidonet 789000000 Sun Jan 01 23:40:00 1995 CET (TBDOS V0.76.\xe1)",
      "SeenBy 1:100/1 5 2:240/1 5 6 2400/10 30",
      "Pw PETERPW",
      "Foo unknown keyword",
      "",
  };
  const std::string written = read_file(t / "tb000001.tic");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n');
  std::vector<std::string> lines = tic_test::lines_of(written);
  // Every line must end in CR LF. The emptiness check has to stop the test, since back() on an
  // empty string is undefined; even the blank line still holds its CR here.
  for (std::string& line : lines) {
    ASSERT_FALSE(line.empty()) << "a line end without CR";
    EXPECT_EQ(line.back(), '\r') << line;
    line.pop_back();
  }
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(tc.capture.lines.empty()) << tc.capture.all();
}

TEST_F(TicWriter, OwnLinesDependOnRecordAreaAndMode) {
  // An area on AKA 1 (zone 21, domain fsxnet) with a description of its own; a TIC whose
  // destination is one of our addresses and that routes for someone else.
  toss::TicRecord r;
  // The text mixes spellings and puts Route behind Author, so the result shows both the uniform
  // keywords and the writer's order.
  toss::make_tic_record(r, "FSX_FILES", "x.tic", "f.zip",
                        "Areadesc Theirs\nauthor A\nAuthor B\nRoute 1\nroute 2\nApp X one\nApp Y two\n"
                        "Log entry\nRelease R\nSeenBy 21:1/50\n");
  r.from = addr(21, 1, 50);
  r.dest = addr(21, 1, 100);
  r.rtrcpt = addr(21, 1, 60);
  core::UserRecord nopw = user("No Password", addr(21, 1, 70), "", {{"FSX_FILES", 2}});

  // The time is passed in, which keeps the Path line the same on every run: 789000000 is 22:40 UTC
  // and appears as 23:40 CET.
  std::string text = toss::make_tic_text(ctx, r, tc.area("FSX_FILES", 1, "Our own"), nopw, toss::FORWARD,
                                         &seenbys, 789000000);
  // The area's own description replaces "Theirs". There is no Dest line because 21:1/100 is our
  // own address, while RtRcpt 21:1/60 is someone else's and stays. A user without a password still
  // gets a Pw line. The lines end in a bare LF here, unlike those in the file write_tic makes.
  EXPECT_EQ(text,
            "Created by Tambrelux-286/DOS V0.76.\xe1 (Linux port)\n"
            "Area FSX_FILES\n"
            "Areadesc Our own\n"
            "From 21:1/100\n"
            "To No Password, 21:1/70\n"
            "By 21:1/50\n"
            "RtRcpt 21:1/60\n"
            "Route 1\n"
            "Route 2\n"
            "Log entry\n"
            "File f.zip\n"
            "Author A\n"
            "Release R\n"
            "Path 21:1/100@fsxnet 789000000 Sun Jan 01 23:40:00 1995 CET (TBDOS V0.76.\xe1)\n"
            "SeenBy 21:1/50 100\n"
            "App X one\n"
            "App Y two\n"
            "Pw \n");

  // A destination other than ours is named; a rescan writes no SeenBy lines; an own address in a
  // zone without a domain row gets no domain.
  r.dest = addr(2, 240, 8);
  // Clearing the row takes away the domain for zone 21, so the Path line must change from
  // 21:1/100@fsxnet to 21:1/100.
  ctx.config.domains[1] = core::DomainRange{};
  // This area has no description of its own, so the Areadesc line of the TIC is used again.
  text = toss::make_tic_text(ctx, r, tc.area("FSX_FILES", 1), nopw, toss::RESCAN, &seenbys, 789000000);
  EXPECT_NE(text.find("\nAreadesc Theirs\n"), std::string::npos);
  EXPECT_NE(text.find("\nDest 2:240/8\n"), std::string::npos);
  EXPECT_NE(text.find("\nPath 21:1/100 789000000 "), std::string::npos);
  EXPECT_EQ(text.find("SeenBy"), std::string::npos);

  // A CR inside a value of a text we made ourselves still ends the line: the "Pw" behind it is
  // taken for an incoming Pw line and never passed on.
  toss::make_tic_record(r, "FILEECHO", "LOCALHATCH", "f.zip", "LDesc text\rPw STOLEN\rDesc d");
  text = toss::make_tic_text(ctx, r, tc.area("FILEECHO"), peter, toss::LOCALHATCH, &seenbys, 789000000);
  // Desc comes out before LDesc although it stood last in the text, and Path follows at once, so
  // no trace of the line between them is left.
  EXPECT_NE(text.find("\nDesc d\nLDesc text\nPath "), std::string::npos) << text;
  EXPECT_EQ(text.find("STOLEN"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

// The two forms differ in the day, padded with a blank in one and with a zero in the other, and in
// the zone name that only the Path form carries. 773100000 is 22:00 UTC on 1 July and so already 2
// July in summer time.
TEST_F(TicWriter, EnglishDateTexts) {
  EXPECT_EQ(toss::english_date_text(773100000), "Sat Jul  2 00:00:00 1994");
  EXPECT_EQ(toss::english_date_text(789000000), "Sun Jan  1 23:40:00 1995");
  EXPECT_EQ(toss::english_path_time(773100000), "Sat Jul 02 00:00:00 1994 CEST");
  EXPECT_EQ(toss::english_path_time(800000000), "Tue May 09 08:13:20 1995 CEST");
}

TEST_F(TicWriter, UncreatableFileIsReportedAndNothingWritten) {
  TempDir t;
  toss::TicRecord r;
  toss::make_tic_record(r, "FILEECHO", "x.tic", "f.zip", "");
  std::string path = t.dos() + "no\\such\\tb000002.tic";
  EXPECT_EQ(toss::write_tic(ctx, path, r, tc.area("FILEECHO"), peter, toss::FORWARD, &seenbys, 789000000), 1);
  ASSERT_EQ(tc.capture.lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this compares the beginning of the
  // message and leaves the error number open.
  EXPECT_EQ(tc.capture.lines[0].second.rfind("Kann \"" + path + "\" nicht \x94" "ffnen! Fehler Nr.", 0), 0u)
      << tc.capture.lines[0].second;
  // The missing directories must not be created on the way to the file.
  EXPECT_FALSE(file_exists(t / "no"));
}

// A name that has appeared since the counter chose it is not overwritten.
TEST_F(TicWriter, ExistingTicIsNotOverwritten) {
  TempDir t;
  write_file(t / "tb000003.tic", "someone else's");
  toss::TicRecord r;
  toss::make_tic_record(r, "FILEECHO", "x.tic", "f.zip", "");
  EXPECT_EQ(toss::write_tic(ctx, t.dos() + "tb000003.tic", r, tc.area("FILEECHO"), peter, toss::FORWARD,
                            &seenbys, 789000000),
            1);
  // The return value alone would not show whether the file had been emptied before the call
  // failed, so its content is read back.
  EXPECT_EQ(read_file(t / "tb000003.tic"), "someone else's");
}

}  // namespace
