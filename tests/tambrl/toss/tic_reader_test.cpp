/*
 * Checks how TIC files become records. The first tests drive the parsing helpers for numbers,
 * addresses, values, line search and line ends on plain strings, and one covers the record table
 * with its slot checks. The ReadTics tests then run the whole path: a record with a file name and
 * an inbound directory goes into a table slot, read_tics reads that file and fills the same slot,
 * and the test takes the record out again. Messages land in a capturing reporter, or in a real log
 * in the last test.
 */
#include "tambrl/toss/tic_reader.h"

#include <gtest/gtest.h>

#include "core/address.h"
#include "core/fields.h"
#include "platform/console.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "tambrl/frontend/log.h"
#include "tambrl/toss/tic.h"
#include "tic_fixture.h"

using namespace testing_support;
using tic_test::addr;

namespace {

// With the flag set the number is decimal whatever it looks like. Without it the form decides:
// 12345678 has eight digits and gives 0x12345678, while 773100000 has nine and is taken as
// decimal. A line without a value gives 0, the same as a written zero.
TEST(TicNumber, DecimalOrHexadecimalByForm) {
  struct Case {
    const char* line;
    bool decimal;
    uint32_t value;
  } cases[] = {
      {"Size 0001234", true, 1234},              // leading zeros stay decimal
      {"Size 12AB", true, 12},                   // decimal stops at the first non-digit
      {"Size -1", true, 0xFFFFFFFFu},
      {"Date 773100000", false, 773100000},      // nine digits: decimal seconds
      {"Date 2E1AB100", false, 0x2E1AB100},      // a letter: hexadecimal
      {"CRC 12345678", false, 0x12345678},       // eight digits: hexadecimal
      {"CRC 00001234", false, 0x1234},
      {"Crc deadbeef", false, 0xDEADBEEF},
      {"CRC 0x1F", false, 0x1F},
      {"CRC 3735928559", false, 0xDEADBEEF},     // ten decimal digits keep all 32 bits
      {"CRC    1A2B3C4D  trailing", false, 0x1A2B3C4D},
      {"Size", true, 0},                         // no blank
      {"Size ", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toss::parse_tic_number(c.line, c.decimal), c.value) << c.line;
  }
}

// Taking the last word lets a name stand before the address, as in the "To Hans Meier" row. A
// missing zone becomes 0, and a domain behind the @ makes no difference to the result.
TEST(TicAddress, LastWordOfTheLine) {
  struct Case {
    const char* line;
    core::NodeAddress expected;
  } cases[] = {
      {"From 2:240/5", addr(2, 240, 5)},
      {"To Hans Meier, 2:240/5.1", addr(2, 240, 5, 1)},
      {"Dest 1:100/200@fidonet", addr(1, 100, 200)},
      {"RtRcpt 240/5", addr(0, 240, 5)},
      {"From 2:240/5 ", core::NodeAddress{}},  // a blank after the address: no address
      {"From", core::NodeAddress{}},
      {"From Nobody", core::NodeAddress{}},
  };
  for (const Case& c : cases) {
    core::NodeAddress a = addr(9, 9, 9, 9);  // whatever it held before is cleared
    toss::parse_tic_address(a, c.line);
    EXPECT_EQ(a, c.expected) << c.line;
  }
}

// The limit counts the characters kept, with no room taken for a terminator: 13 cuts
// averylongname.zip to averylongname. Blanks before the value are skipped, but those inside and
// behind it stay.
TEST(TicValue, FromTheFirstBlankCutToTheLimit) {
  EXPECT_EQ(toss::copy_tic_value("Area    NODELIST", 51), "NODELIST");
  EXPECT_EQ(toss::copy_tic_value("File averylongname.zip", 13), "averylongname");
  EXPECT_EQ(toss::copy_tic_value("Desc two  words ", 51), "two  words ");
  EXPECT_EQ(toss::copy_tic_value("Pw", 9), "");
  EXPECT_EQ(toss::copy_tic_value("Pw   ", 9), "");
}

TEST(TicLines, FindWalksTheLinesOfOneKeyword) {
  // Area also claims Areadesc; a lone CR ends a line; the last line is only the keyword.
  const std::string text = "Areadesc Files\nAREA FOO\ndesc one\rLDesc long\r\nDescription x\nDesc";
  std::vector<std::string> values;
  std::size_t pos = 0;
  // Each search resumes at the value just found, which lies inside its line, so the same keyword
  // is not returned twice. A keyword on the last line without a value still gives a position, and
  // the loop ends only when no line is left.
  while (auto value = toss::find_tic_line(text, toss::kKwDesc, pos)) {
    values.push_back(text.substr(*value, toss::tic_line_end(text, *value) - *value));
    pos = *value;
  }
  // Areadesc and LDesc are missing because the keyword must stand at the start of a line.
  // "Description x" does match: four letters are the keyword, the "r" is skipped as its separator,
  // and "iption x" remains.
  EXPECT_EQ(values, (std::vector<std::string>{"one", "iption x", ""}));

  auto area = toss::find_tic_line(text, toss::kKwArea, 0);
  ASSERT_TRUE(area);
  EXPECT_EQ(text.substr(*area, 9), "esc Files");  // the value begins one character behind "Area"
  auto second = toss::find_tic_line(text, toss::kKwArea, *area);
  ASSERT_TRUE(second);
  EXPECT_EQ(text.substr(*second, 3), "FOO");
  EXPECT_FALSE(toss::find_tic_line(text, toss::kKwPw, 0));
  // The text ends at a NUL.
  EXPECT_FALSE(toss::find_tic_line(std::string("Area X\n\0Pw Y\n", 13), toss::kKwPw, 0));
}

// Line ends become a single LF, and even CR CR LF makes one line end, not two. A last line without
// an end gets none added.
TEST(TicLines, TextAsTheReaderKeepsIt) {
  struct Case {
    // A std::string and not a char pointer, because the last row carries a NUL inside; its length
    // of 12 has to be given or the constructor would stop at "Desc a".
    std::string raw;
    std::string text;
  } cases[] = {
      {"Area A\r\nFile b\r\n", "Area A\nFile b\n"},
      {"Ldesc text\rPw X\r\n", "Ldesc text\nPw X\n"},  // a lone CR ends a line
      {"Pw X\r\n\x1APw JUNK\r\n", "Pw X\n"},          // Ctrl-Z ends the text
      {"Desc a\r\r\nPw X", "Desc a\nPw X"},
      {std::string("Desc a\0Pw X\n", 12), "Desc a"},
  };
  for (const Case& c : cases) EXPECT_EQ(toss::tic_text_from_file(c.raw), c.text) << c.raw;
}

// Zero means success and 1 failure. After allocate(2) the valid slots are 0 and 1, so slot 2 is
// the first one refused.
TEST(TicTable, CopiesWholeRecordsAndFailsOutsideTheTable) {
  toss::TicTable table;
  toss::TicRecord r;
  EXPECT_EQ(table.put_ticdata(0, r), 1);  // no table yet
  ASSERT_TRUE(table.allocate(2));
  toss::make_tic_record(r, "AN_AREA_NAME_WITH_MORE_THAN_FIFTY_CHARACTERS_IN_ITS_TAG", "LOCALHATCH",
                        "averylongname.zip", "Origin 2:240/5\n");
  EXPECT_EQ(core::field_text(r.area), "AN_AREA_NAME_WITH_MORE_THAN_FIFTY_CHARACTERS_IN_IT");  // 50
  EXPECT_EQ(core::field_text(r.file), "averylongnam");  // 12
  EXPECT_EQ(core::field_text(r.tic_name), "LOCALHATCH");
  EXPECT_EQ(table.put_ticdata(1, r), 0);
  EXPECT_EQ(table.put_ticdata(2, r), 1);
  toss::TicRecord back;
  ASSERT_EQ(table.get_ticdata(1, back), 0);
  // The text comes back whole, unlike the name fields, which are cut to their width when the
  // record is made.
  EXPECT_EQ(back.text, "Origin 2:240/5\n");
  EXPECT_EQ(core::field_text(back.file), "averylongnam");
  // After the release, slot 1 fails just like a slot of a table that was never allocated.
  table.release();
  EXPECT_EQ(table.get_ticdata(1, back), 1);
}

// A test allocates the table, calls enter() for each slot, runs read_tics and looks at the result
// with get(). The reporter is declared before the context that points to it and so outlives it.
struct ReadTics : ::testing::Test {
  TempDir t;
  CaptureReporter capture;
  core::Context ctx;
  toss::TicTable table;

  ReadTics() { ctx.reporter = &capture; }

  // ASSERT_EQ returns from this helper only, not from the test that called it.
  void enter(std::size_t slot, const std::string& name) {
    toss::TicRecord r;
    core::set_field(r.tic_name, name);
    r.inbound_dir = t.dos();
    r.size = 4711;  // the size of the directory entry, replaced by the Size line
    ASSERT_EQ(table.put_ticdata(slot, r), 0);
  }
  // EXPECT_EQ is needed here because the ASSERT macros work only in functions that return void.
  toss::TicRecord get(std::size_t slot) {
    toss::TicRecord r;
    EXPECT_EQ(table.get_ticdata(slot, r), 0);
    return r;
  }
};

TEST_F(ReadTics, ParsesKnownLinesAndDropsUnreadableTics) {
  write_file(t / "a.tic",
             "created by SomeTosser 1.0\r\n"
             "area nodelist\r\n"
             "Areadesc Nodelists\r\n"
             "FROM 2:240/5\r\n"
             "To Hans Meier, 2:2400/10\r\n"
             "RtRcpt 2:240/7\r\n"
             "Dest 2:240/8\r\n"
             "File Foo.Zip\r\n"
             "Size 000123\r\n"
             "Date 773100000\r\n"
             "Crc 1A2B3C4D\r\n"
             "Ldesc text\rPw lonecr\r\n"
             "Area Nodelist.Later\r\n"
             "Pw secret");  // no line end on the last line
  write_file(t / "b.tic", "Area B\r\nPw good\r\n\x1APw JUNK\r\n");
  // The Area line comes on top of kMaxTicFileSize bytes, so the file is ten bytes over the limit
  // whatever that constant is.
  std::string big = "Area BIG\r\n" + std::string(toss::kMaxTicFileSize, 'x');
  write_file(t / "big.tic", big);

  ASSERT_TRUE(table.allocate(5));
  enter(0, "a.tic");
  enter(1, "b.tic");
  enter(2, "missing.tic");
  enter(3, "big.tic");
  enter(4, "");  // dropped earlier

  // The result is 5 although only the first two slots can be read, so it is no count of the TICs
  // that were good.
  EXPECT_EQ(toss::read_tics(ctx, table, 5), 5u);

  toss::TicRecord a = get(0);
  EXPECT_EQ(core::field_text(a.tic_name), "a.tic");
  EXPECT_EQ(core::field_text(a.area), "NODELIST.LATER");  // a later line wins, upper case
  EXPECT_EQ(a.from, addr(2, 240, 5));
  EXPECT_EQ(a.to, addr(2, 2400, 10));
  EXPECT_EQ(a.rtrcpt, addr(2, 240, 7));
  EXPECT_EQ(a.dest, addr(2, 240, 8));
  EXPECT_EQ(core::field_text(a.file), "foo.zip");
  EXPECT_EQ(a.size, 123);
  EXPECT_EQ(a.date, 773100000);
  EXPECT_EQ(a.crc, 0x1A2B3C4Du);
  EXPECT_EQ(core::field_text(a.password), "SECRET");  // the last line is read although unended
  EXPECT_EQ(a.text.find('\r'), std::string::npos);
  EXPECT_EQ(a.text.substr(0, 26), "created by SomeTosser 1.0\n");
  EXPECT_NE(a.text.find("Ldesc text\nPw lonecr\n"), std::string::npos);

  toss::TicRecord b = get(1);
  EXPECT_EQ(core::field_text(b.password), "GOOD");  // nothing behind the Ctrl-Z counts
  EXPECT_EQ(b.text, "Area B\nPw good\n");

  // A dropped slot is emptied as a whole: even the size of 4711 set by enter() is back to 0. An
  // empty tic_name is the mark to test for.
  for (std::size_t slot : {2u, 3u, 4u}) {
    toss::TicRecord r = get(slot);
    EXPECT_EQ(core::field_text(r.tic_name), "") << slot;
    EXPECT_EQ(core::field_text(r.area), "") << slot;
    EXPECT_EQ(r.size, 0) << slot;
  }
  EXPECT_TRUE(file_exists(t / "big.tic"));  // left in the inbound
  EXPECT_EQ(read_file(t / "big.tic").size(), big.size());

  // Only the missing and the oversized file are reported; the slot with the empty name is passed
  // over in silence. The check has to be an ASSERT because the next ones index into the lines.
  ASSERT_EQ(capture.lines.size(), 2u) << capture.all();
  // The literal is split behind \x94 because the "f" that follows is a hexadecimal digit and would
  // otherwise become part of the escape.
  EXPECT_EQ(capture.lines[0].second,
            "Kann \"" + t.dos() + "missing.tic\" nicht \x94" "ffnen! Fehler Nr.1: Datei oder Verzeichnis existiert nicht.");
  EXPECT_EQ(capture.lines[1].second,
            "Kann \"" + t.dos() + "big.tic\" nicht \x94" "ffnen! Fehler Nr.20: File zu gro\xe1.");
}

TEST_F(ReadTics, LogLineGoesToTheLogAndTheScreen) {
  frontend::Log log(ctx);
  ctx.reporter = &log;
  core::set_field(ctx.config.log_file, t.dos() + "tambrl.log");
  ASSERT_EQ(log.open(t.dos() + "tambrl.log"), 0);
  write_file(t / "c.tic", "Area FILES\r\nFrom 2:240/5\r\nlog Moved by hand\r\nFile x.zip\r\n");
  ASSERT_TRUE(table.allocate(1));
  enter(0, "c.tic");

  console::set_stdout_terminal_for_testing(0);
  testing::internal::CaptureStdout();
  toss::read_tics(ctx, table, 1);
  std::string screen = testing::internal::GetCapturedStdout();
  console::set_stdout_terminal_for_testing(-1);

  // The screen shows the entry from the first column, while the log file indents it by nine
  // blanks, the width of the prefix that substr(9) cuts off below.
  EXPECT_EQ(screen,
            "■ TIC c.tic        von 2:240/5 (Area: \"FILES\") hat einen Logeintrag:\n"
            "Moved by hand\n");
  // The entry is looked up from the end, so lines the log may have written before it don't disturb
  // the test.
  std::vector<std::string> lines = tic_test::lines_of(read_file(t / "tambrl.log"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].substr(9),
            "TIC c.tic        von 2:240/5 (Area: \"FILES\") hat einen Logeintrag:\r");
  EXPECT_EQ(lines.back(), "         Moved by hand\r");
  // The Log line stays in the text for the next systems.
  toss::TicRecord r = get(0);
  EXPECT_NE(r.text.find("log Moved by hand\n"), std::string::npos);
  // The log is a local variable and is gone before the fixture's context, which must not keep a
  // pointer to it.
  ctx.reporter = nullptr;
}

}  // namespace
