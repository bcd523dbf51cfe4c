// files.bbs in a real area directory: entry format, placement, replacement and reading back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/config.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "tambrl/toss/file_list.h"

using namespace testing_support;

namespace {

struct FileList : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  core::AreaRecord area;
  FileList() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
    core::config_defaults(ctx.config, t.dos());
    ctx.config.counter_length = 0;  // no download counter unless a test asks for one
    make_dirs(t / "Area");
    core::set_field(area.area_path, t.dos() + "area\\");
    area.file_list_mode = core::kListAtEnd;
  }
  toss::TicRecord tic(const char* file, std::string text) {
    toss::TicRecord r;
    toss::make_tic_record(r, "AREA", "x.tic", file, std::move(text));
    return r;
  }
  std::string list() const { return read_file(t / "Area/files.bbs"); }
  void put_list(const std::string& content) { write_file(t / "Area/files.bbs", content); }
};

TEST_F(FileList, EntryFormat) {
  ctx.config.counter_length = 3;
  toss::TicRecord two_ldesc = tic("beta.zip", "Area AREA\nDesc Kurz\nLDesc Erste Zeile\nLDesc Zweite Zeile\n");
  EXPECT_EQ(toss::list_entry(ctx, two_ldesc), "BETA.ZIP     [000] Erste Zeile\n+Zweite Zeile\n");
  ctx.config.counter_length = 1;
  EXPECT_EQ(toss::list_entry(ctx, tic("a.zip", "desc klein\n")), "A.ZIP        [0] klein\n");
  ctx.config.counter_length = 0;
  EXPECT_EQ(toss::list_entry(ctx, tic("a.zip", "File a.zip\n")), "A.ZIP        Description stored elsewhere\n");
  EXPECT_EQ(toss::list_entry(ctx, tic("a.zip", "Desc eins\nDescx no\nDesc zwei\n")), "A.ZIP        eins\n+zwei\n");
}

TEST_F(FileList, ANewListHoldsTheEntryAlone) {
  bool done = false;
  ASSERT_EQ(toss::update_file_list(ctx, tic("new.zip", "Desc Neu\n"), area, "new.zip", toss::FORWARD, done, true), 0);
  EXPECT_EQ(list(), "NEW.ZIP      Neu\r\n");
  EXPECT_FALSE(done);  // creating the list does not count the entry as placed
}

TEST_F(FileList, PlacementByMode) {
  const std::string existing =
      "alpha.zip  Alpha\r\n"
      " weiter\r\n"
      "-- Kommentar\r\n"
      "GAMMA.ZIP  Gamma";  // a last line without line end gets one
  const std::string beta = "BETA.ZIP     Beta\r\n";
  struct Case {
    uint16_t mode;
    std::string expected;
  } cases[] = {
      {core::kListSorted, "alpha.zip  Alpha\r\n weiter\r\n-- Kommentar\r\n" + beta + "GAMMA.ZIP  Gamma\r\n"},
      {core::kListAtStart, beta + "alpha.zip  Alpha\r\n weiter\r\n-- Kommentar\r\nGAMMA.ZIP  Gamma\r\n"},
      {core::kListAtEnd, "alpha.zip  Alpha\r\n weiter\r\n-- Kommentar\r\nGAMMA.ZIP  Gamma\r\n" + beta},
  };
  for (const Case& c : cases) {
    put_list(existing);
    area.file_list_mode = c.mode;
    bool done = false;
    ASSERT_EQ(toss::update_file_list(ctx, tic("beta.zip", "Desc Beta\n"), area, "beta.zip", toss::FORWARD, done, true), 0);
    EXPECT_EQ(list(), c.expected) << "mode " << c.mode;
    EXPECT_TRUE(done);
  }
  // Sorted after every entry: at the end.
  put_list(existing);
  area.file_list_mode = core::kListSorted;
  bool done = false;
  ASSERT_EQ(toss::update_file_list(ctx, tic("zulu.zip", "Desc Z\n"), area, "zulu.zip", toss::FORWARD, done, true), 0);
  EXPECT_EQ(list(), "alpha.zip  Alpha\r\n weiter\r\n-- Kommentar\r\nGAMMA.ZIP  Gamma\r\nZULU.ZIP     Z\r\n");
}

TEST_F(FileList, AnOldEntryIsReplaced) {
  const std::string existing =
      "ALPHA.ZIP  Alpha\r\n"
      "Beta.Zip   Alte Beta\r\n"
      "+zweite Zeile\r\n"
      ">dritte Zeile\r\n"
      "GAMMA.ZIP  Gamma\r\n";
  // Without "Ersetze Beschreibung" the old entry goes and the new one is placed by the mode.
  put_list(existing);
  bool done = false;
  ASSERT_EQ(toss::update_file_list(ctx, tic("beta.zip", "Desc Neue Beta\n"), area, "beta.zip", toss::FORWARD, done, true), 0);
  EXPECT_EQ(list(), "ALPHA.ZIP  Alpha\r\nGAMMA.ZIP  Gamma\r\nBETA.ZIP     Neue Beta\r\n");

  // With it the new entry takes the old one's place.
  put_list(existing);
  area.file_list_mode = core::kListAtEnd | core::kListReplaceDescription;
  done = false;
  ASSERT_EQ(toss::update_file_list(ctx, tic("beta.zip", "Desc Neue Beta\n"), area, "beta.zip", toss::FORWARD, done, true), 0);
  EXPECT_EQ(list(), "ALPHA.ZIP  Alpha\r\nBETA.ZIP     Neue Beta\r\nGAMMA.ZIP  Gamma\r\n");

  // "Kein Eintrag": the entry counts as placed beforehand; the old one still goes.
  put_list(existing);
  area.file_list_mode = core::kListNoEntry;
  done = true;
  ASSERT_EQ(toss::update_file_list(ctx, tic("beta.zip", "Desc Neue Beta\n"), area, "beta.zip", toss::FORWARD, done, true), 0);
  EXPECT_EQ(list(), "ALPHA.ZIP  Alpha\r\nGAMMA.ZIP  Gamma\r\n");

  // Re-announcing modes leave the list alone.
  put_list(existing);
  done = false;
  ASSERT_EQ(toss::update_file_list(ctx, tic("beta.zip", "Desc X\n"), area, "beta.zip", toss::RESCAN, done, true), 0);
  EXPECT_EQ(list(), existing);
}

TEST_F(FileList, DescriptionsReadBack) {
  ctx.config.counter_length = 2;
  put_list("-- Liste\r\n"
           "ONE.ZIP      [00] Nur eine Zeile\r\n"
           "TWO.ZIP      [07]  Erste Zeile  \r\n"
           "+Zweite Zeile\r\n"
           " Dritte Zeile\r\n"
           "THREE.ZIP    Drei\r\n");
  toss::TicRecord one = tic("one.zip", "Area AREA\n");
  testing::internal::CaptureStdout();
  toss::read_list_description(ctx, one, area);
  toss::TicRecord two = tic("two.zip", "");
  toss::read_list_description(ctx, two, area);
  toss::TicRecord none = tic("four.zip", "");
  toss::read_list_description(ctx, none, area);
  EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 40), "Getting file description from FILES.BBS\n");
  EXPECT_EQ(one.text, "Area AREA\nDesc Nur eine Zeile\n");
  EXPECT_EQ(two.text, "Desc Erste Zeile\nLDesc Erste Zeile\nLDesc Zweite Zeile\nLDesc Dritte Zeile\n");
  EXPECT_EQ(none.text, "");

  // What write_list_entry wrote with a counter reads back without it.
  put_list("");
  std::remove((t / "Area/files.bbs").c_str());
  bool done = false;
  ASSERT_EQ(toss::update_file_list(ctx, tic("rt.zip", "LDesc Hin\nLDesc Zur\xfc" "ck\n"), area, "rt.zip", toss::FORWARD, done, true), 0);
  toss::TicRecord back = tic("rt.zip", "");
  testing::internal::CaptureStdout();
  toss::read_list_description(ctx, back, area);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(back.text, "Desc Hin\nLDesc Hin\nLDesc Zur\xfc" "ck\n");
}

TEST_F(FileList, ReadingBackNeverGrowsTheTextBeyondTheLimit) {
  put_list("BIG.ZIP Beschreibung\r\n+mehr\r\n");
  toss::TicRecord big = tic("big.zip", std::string(19970, 'x'));
  testing::internal::CaptureStdout();
  toss::read_list_description(ctx, big, area);
  testing::internal::GetCapturedStdout();
  EXPECT_LE(big.text.size(), 20000u);
  EXPECT_EQ(big.text.substr(19970), "Desc Beschreibung\n");
}

}  // namespace

namespace {

// An entry that only goes at the end of a clean list is appended to the file itself; any other
// list (bare LF line ends, an end-of-file mark) is written anew in the list's proper form. A last
// line without its end only needs the end appended before the entry.
TEST_F(FileList, AppendedOnlyWhereTheResultIsTheSame) {
  struct Case {
    const char* existing;
    bool appended;
    const char* expected;
  } cases[] = {
      {"ALPHA.ZIP    Alpha\r\n", true, "ALPHA.ZIP    Alpha\r\nBETA.ZIP     Beta\r\n"},
      {"ALPHA.ZIP    Alpha\n", false, "ALPHA.ZIP    Alpha\r\nBETA.ZIP     Beta\r\n"},
      {"ALPHA.ZIP    Alpha\r\n\x1a", false, "ALPHA.ZIP    Alpha\r\nBETA.ZIP     Beta\r\n"},
      {"ALPHA.ZIP    Alpha", true, "ALPHA.ZIP    Alpha\r\nBETA.ZIP     Beta\r\n"},
  };
  for (const Case& c : cases) {
    put_list(c.existing);
    struct stat st_before, st_after;
    ASSERT_EQ(::stat((t / "Area/files.bbs").c_str(), &st_before), 0);
    bool done = false;
    ASSERT_EQ(toss::update_file_list(ctx, tic("beta.zip", "Desc Beta\n"), area, "beta.zip", toss::FORWARD, done, true), 0);
    ASSERT_EQ(::stat((t / "Area/files.bbs").c_str(), &st_after), 0);
    EXPECT_EQ(list(), c.expected) << c.existing;
    EXPECT_EQ(st_before.st_ino == st_after.st_ino, c.appended) << c.existing;
  }
}

}  // namespace
