// The duplicate database in a real work directory.
#include "tambrl/toss/dupe_db.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/codec.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

// Exercises the duplicate database through the bytes of its file, which consists of 58-byte slots:
// a header with the record count, then one slot for each record. Tests either let DupeDatabase
// write the file or lay it down with write_database, and then read the raw bytes back. The first
// lookup after an opening sorts the records, so a file added later is found only after close and
// another open. Further tests cover packing to a maximum, header counts that disagree with the
// file size, and files that cannot be used.
core::AreaRecord area(const char* name, uint16_t group, bool dupecheck = true) {
  core::AreaRecord a;
  core::set_field(a.area_name, name);
  a.area_group = group;
  a.area_flags = dupecheck ? core::kAreaDupecheck : 0;
  return a;
}

struct Dupes : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  Dupes() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
  }
  std::string file() const { return read_file(t / "dupefile.dat"); }
  // Reads the count from the file and not from db.count(), so it shows what really reached the
  // disk. The file must hold at least the header.
  int32_t header_count() const {
    std::string f = file();
    int32_t n = 0;
    core::codec::Decoder(reinterpret_cast<const unsigned char*>(f.data())).number(22, n);
    return n;
  }
  // A database written as another run left it: the records in the given order.
  void write_database(const std::vector<toss::DupeRecord>& records, int16_t level = 0) {
    toss::DupeSlot header{};
    // The text is copied without its NUL; the zeroed slot supplies it.
    std::memcpy(header.data(), core::kVersionText, std::strlen(core::kVersionText));
    header[20] = static_cast<unsigned char>(level);
    // Low byte first, and only the lower two bytes of the count are set, which is enough for 65535
    // records. 120 records give 0x78 and 0x00.
    header[22] = static_cast<unsigned char>(records.size() & 0xFF);
    header[23] = static_cast<unsigned char>(records.size() >> 8);
    std::string out(reinterpret_cast<char*>(header.data()), header.size());
    for (const auto& r : records) {
      toss::DupeSlot s;
      toss::encode_dupe(r, s);
      out.append(reinterpret_cast<char*>(s.data()), s.size());
    }
    write_file(t / "dupefile.dat", out);
  }
};

// Flag 1 marks the slot as used without the received bit, as for a hatched file.
toss::DupeRecord record(const char* name, int16_t group, int32_t time) {
  toss::DupeRecord r;
  core::set_field(r.file_name, name);
  r.group = group;
  r.time = time;
  r.flags = 1;
  return r;
}

TEST_F(Dupes, NewDatabaseAndRecordLayout) {
  toss::DupeDatabase db;
  ASSERT_EQ(db.open(ctx), 0);
  std::string empty = file();
  ASSERT_EQ(empty.size(), 58u);
  // The text takes 17 bytes, because ß is a single byte in the code page, and the NUL makes 18.
  EXPECT_EQ(empty.substr(0, 18), std::string("Tambrelux V0.76.ß"_cp) + '\0');
  EXPECT_EQ(empty.substr(20), std::string(38, '\0'));

  // The clock is read on both sides of add, so the stored time can be checked without knowing it
  // exactly.
  int64_t before = host::now();
  ASSERT_EQ(db.add(ctx, area("A", 0x0102), "NODELIST.Z45", true), 0);
  std::string one = file();
  ASSERT_EQ(one.size(), 116u);
  EXPECT_EQ(header_count(), 1);
  std::string slot = one.substr(58);
  // The name is stored in lower case. Its 12 characters and the NUL fill bytes 0 to 12, and the
  // time follows at 13.
  EXPECT_EQ(slot.substr(0, 13), std::string("nodelist.z45") + '\0');
  int32_t time = 0;
  core::codec::Decoder(reinterpret_cast<const unsigned char*>(slot.data())).number(13, time);
  EXPECT_GE(time, before);
  EXPECT_LE(time, host::now());
  EXPECT_EQ(slot.substr(17, 2), std::string(2, '\0'));
  EXPECT_EQ(slot[19], 3);  // used, and received by TOSS
  EXPECT_EQ(slot[20], 0);
  // Group 0x0102 has two different bytes, which proves that the low one is stored first.
  EXPECT_EQ(slot[21], 0x02);
  EXPECT_EQ(slot[22], 0x01);
  EXPECT_EQ(slot.substr(23), std::string(35, '\0'));

  ASSERT_EQ(db.add(ctx, area("A", 1), "hatched.zip", false), 0);
  // Slot 2 is the second record, since the header is slot 0, and byte 19 holds the flags.
  EXPECT_EQ(file()[58 * 2 + 19], 1);  // a hatched file lacks the received bit
  EXPECT_EQ(header_count(), 2);
}

TEST_F(Dupes, DuplicatesWithinAGroupAndOnlyFromTheNextOpening) {
  toss::DupeDatabase db;
  ASSERT_EQ(db.open(ctx), 0);
  core::AreaRecord a = area("A", 5), b = area("B", 5), other = area("C", 6),
                   unchecked = area("D", 5, false);
  // This lookup does more than return false: it triggers the sort of this opening, so the add
  // below lands behind the sorted part.
  EXPECT_FALSE(db.is_dupe(ctx, a, "file.zip"));
  ASSERT_EQ(db.add(ctx, a, "file.zip", true), 0);
  EXPECT_FALSE(db.is_dupe(ctx, b, "file.zip"));  // appended after this opening's sort
  ASSERT_EQ(db.add(ctx, unchecked, "other.zip", true), 0);
  EXPECT_EQ(db.count(), 1);  // an area without duplicate checking records nothing
  db.close();

  ASSERT_EQ(db.open(ctx), 0);
  // Area B finds what area A recorded: the group and the name without regard to case decide, not
  // the area.
  EXPECT_TRUE(db.is_dupe(ctx, b, "FILE.ZIP"));
  EXPECT_TRUE(db.is_dupe(ctx, a, "file.zip"));
  EXPECT_FALSE(db.is_dupe(ctx, other, "file.zip"));
  EXPECT_FALSE(db.is_dupe(ctx, unchecked, "file.zip"));  // and checks nothing
  EXPECT_FALSE(db.is_dupe(ctx, a, "file.arj"));
}

TEST_F(Dupes, FirstLookupSortsTheRecordsOnDisk) {
  write_database({record("zeta.zip", 1, 10), record("alpha.zip", 2, 20), record("alpha.zip", 1, 30),
                  record("mid.zip", 1, 40)});
  toss::DupeDatabase db;
  ASSERT_EQ(db.open(ctx), 0);
  EXPECT_TRUE(db.is_dupe(ctx, area("X", 2), "alpha.zip"));
  EXPECT_TRUE(db.is_dupe(ctx, area("X", 1), "zeta.zip"));
  EXPECT_FALSE(db.is_dupe(ctx, area("X", 3), "alpha.zip"));
  // The new record goes behind the sorted block. In the final order "new.zip" therefore stands
  // after "zeta.zip" until a later sort.
  ASSERT_EQ(db.add(ctx, area("X", 1), "new.zip", true), 0);  // the file stays usable after the sort
  db.close();
  std::string f = file();
  ASSERT_EQ(f.size(), 58u * 6);
  std::vector<std::pair<std::string, int>> order;
  for (int i = 1; i <= 5; ++i) {
    toss::DupeRecord r =
        toss::decode_dupe(reinterpret_cast<const unsigned char*>(f.data()) + 58 * i);
    order.emplace_back(r.file_name, r.group);
  }
  EXPECT_EQ(
      order,
      (std::vector<std::pair<std::string, int>>{
          {"alpha.zip", 1}, {"alpha.zip", 2}, {"mid.zip", 1}, {"zeta.zip", 1}, {"new.zip", 1}}));
  EXPECT_EQ(header_count(), 5);
}

TEST_F(Dupes, PackingKeepsTheNewest) {
  std::vector<toss::DupeRecord> records;
  for (int i = 0; i < 120; ++i) {
    // 37 and 120 share no factor, so (i * 37) % 120 meets each number from 0 to 119 once in mixed
    // order: 0, 37, 74, 111, 28 and so on. File order thus says nothing about age.
    records.push_back(
        record(text::sformat("f%03d.zip", (i * 37) % 120).c_str(), 1, 1000 + (i * 37) % 120));
  }
  write_database(records);
  ctx.config.max_dupe_records = 100;
  ASSERT_EQ(toss::pack_dupes(ctx), 0);
  std::string f = file();
  ASSERT_EQ(f.size(), 58u * 101);
  EXPECT_EQ(header_count(), 100);
  for (int i = 1; i <= 100; ++i) {
    toss::DupeRecord r =
        toss::decode_dupe(reinterpret_cast<const unsigned char*>(f.data()) + 58 * i);
    // Slot 1 holds time 1119 and slot 100 holds 1020; the twenty oldest, 1000 to 1019, are gone.
    EXPECT_EQ(r.time, 1000 + 120 - i) << "slot " << i;  // newest first
  }
  // Nothing to do below the maximum, or without one.
  ASSERT_EQ(toss::pack_dupes(ctx), 0);
  EXPECT_EQ(file(), f);
  // Zero means no limit, not a limit of zero records.
  ctx.config.max_dupe_records = 0;
  ASSERT_EQ(toss::pack_dupes(ctx), 0);
  EXPECT_EQ(file(), f);
}

// Messages written to the error output, where a death test can see them.
class StderrReporter : public core::Reporter {
 public:
  // A string_view need not end in a NUL, so the length is passed along.
  void message(int, std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

TEST_F(Dupes, ANewerCompatibilityLevelStopsTheProgram) {
  write_database({record("a.zip", 1, 1)}, 1);
  // EXPECT_EXIT runs the statement in a child process and matches what that child writes to
  // stderr. Text collected by CaptureReporter would be lost with the child.
  StderrReporter to_stderr;
  ctx.reporter = &to_stderr;
  toss::DupeDatabase db;
  EXPECT_EXIT(db.open(ctx), testing::ExitedWithCode(2),
              "Falsches Kompatibilit\x84tslevel - bitte l\x94sche \"dupefile.dat\"\\.");
}

// Counts from the header are limited to the slots the file holds before anything is read,
// allocated or written; the records that are there are still found.
TEST_F(Dupes, HeaderCountsTheFileCannotHold) {
  const struct {
    int32_t count;
    bool damaged;
  } cases[] = {{0x7FFFFFFF, true}, {100000000, true}, {-5, true},
               {3, true},          {2, false},        {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    write_database({record("zeta.zip", 1, 10), record("alpha.zip", 1, 20)});
    std::string raw = file();
    // Overwrites the four count bytes, low byte first. The unsigned cast gives negative counts a
    // defined pattern: -5 becomes FB FF FF FF.
    for (int i = 0; i < 4; ++i)
      raw[22 + i] = static_cast<char>((static_cast<uint32_t>(c.count) >> (8 * i)) & 0xFF);
    write_file(t / "dupefile.dat", raw);
    messages.lines.clear();
    toss::DupeDatabase db;
    ASSERT_EQ(db.open(ctx), 0);
    EXPECT_EQ(db.damaged(), c.damaged);
    // A count of 1 with two slots: the second is what a killed run leaves, not damage.
    const int32_t expected = c.damaged ? 2 : c.count;
    EXPECT_EQ(db.count(), expected);
    // The literal is split because the d of "digt" is a hex digit and would be taken into the \x84
    // escape.
    EXPECT_EQ(messages.all().find("besch\x84"
                                  "digt") != std::string::npos,
              c.damaged)
        << messages.all();
    EXPECT_TRUE(db.is_dupe(ctx, area("A", 1), "zeta.zip"));
    // With a count of 1 only the first slot is valid, so "alpha.zip" in the second must not be
    // found.
    EXPECT_EQ(db.is_dupe(ctx, area("A", 1), "alpha.zip"), expected == 2);
    ASSERT_EQ(db.add(ctx, area("A", 1), "new.zip", true), 0);
    db.close();
    EXPECT_EQ(header_count(), expected + 1);
    // Header, expected records and the new one. For a count of 1 that is three slots, so the new
    // record took the place of the leftover and did not go behind it.
    EXPECT_EQ(file().size(), static_cast<std::size_t>(expected + 2) * toss::kDupeSlotSize);
    EXPECT_EQ(file_exists(t / "dupefile.dat.bad"), c.damaged);
    if (c.damaged) {
      // The copy must hold the bytes as they were before the first write, wrong count included.
      EXPECT_EQ(read_file(t / "dupefile.dat.bad"), raw);
    }
    // Removed so that the next pass sees only a copy it made itself.
    std::remove((t / "dupefile.dat.bad").c_str());
  }
}

TEST_F(Dupes, AShortHeaderIsDamageReadAsEmptyAndKeptBeforeTheFirstWrite) {
  write_file(t / "dupefile.dat", "Tambrelux");
  toss::DupeDatabase db;
  ASSERT_EQ(db.open(ctx), 0);
  EXPECT_EQ(db.count(), 0);
  EXPECT_TRUE(db.damaged());
  EXPECT_NE(messages.all().find("dupefile.dat\" ist besch\x84"
                                "digt: ignoriere 9 Bytes (kein ganzer Kopf)!"),
            std::string::npos)
      << messages.all();
  // Opening only reports the damage; the copy is made when add is about to write.
  EXPECT_FALSE(file_exists(t / "dupefile.dat.bad"));  // nothing written yet
  ASSERT_EQ(db.add(ctx, area("UTIL", 1, true), "a.zip", true), 0);
  db.close();
  EXPECT_EQ(read_file(t / "dupefile.dat.bad"), "Tambrelux");
  EXPECT_EQ(header_count(), 1);
  EXPECT_EQ(file().size(), 2 * toss::kDupeSlotSize);
  // Damage that can be worked around does not fail the run, unlike the unreadable file in the next
  // test.
  EXPECT_FALSE(ctx.run_failed);
}

TEST_F(Dupes, ADatabaseThatCannotBeReadFailsTheRun) {
  // A directory under the file's name cannot be read as a file, whatever rights the test runs
  // with.
  make_dirs(t / "dupefile.dat");
  toss::DupeDatabase db;
  EXPECT_EQ(db.open(ctx), 1);
  EXPECT_FALSE(db.is_open());
  EXPECT_TRUE(ctx.run_failed);
  EXPECT_NE(messages.all().find("dupefile.dat\" nicht "), std::string::npos) << messages.all();
}

}  // namespace
