// Damaged and unreadable record files met by a real TOSS: a duplicate database whose count the
// file cannot hold is read as far as it goes (checked before anything is allocated, so a run
// under a small address-space limit goes through), warned about and kept as dupefile.dat.bad; a
// file that cannot be read at all stops the run with exit code 2 before any TIC is taken in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "toss_network.h"

namespace {

using namespace toss_e2e;

std::string slot_of(const toss::DupeRecord& r) {
  toss::DupeSlot slot;
  toss::encode_dupe(r, slot);
  return std::string(slot.begin(), slot.end());
}

toss::DupeRecord dupe(const char* name, int16_t group) {
  toss::DupeRecord r;
  std::strncpy(r.file_name, name, sizeof r.file_name - 1);
  r.time = 790000000;
  r.flags = toss::kDupeFlagUsed | toss::kDupeFlagReceived;
  r.group = group;
  return r;
}

// The header slot with the given count and the records after it.
std::string database(int32_t count, const std::vector<toss::DupeRecord>& records) {
  std::string header(toss::kDupeSlotSize, '\0');
  std::memcpy(header.data(), "Tambrelux V0.76", 15);
  for (int i = 0; i < 4; ++i)
    header[22 + i] = static_cast<char>((static_cast<uint32_t>(count) >> (8 * i)) & 0xFF);
  std::string out = header;
  for (const toss::DupeRecord& r : records) out += slot_of(r);
  return out;
}

int32_t stored_count(const std::string& raw) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(raw[22 + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// TOSS under an address-space limit of 1 GB: a database allocated from a huge count would fail.
// AddressSanitizer reserves its shadow memory beyond any such limit; there its own cap on a
// single allocation does the same.
RunResult limited_toss(const Network& net) {
#if defined(__SANITIZE_ADDRESS__)
  return run({TAMBRL_BIN, "toss"},
             {{"TAMBRL", net.work.path()},
              {"ASAN_OPTIONS", "verify_asan_link_order=0:max_allocation_size_mb=1000"}});
#else
  return run({"/bin/sh", "-c", "ulimit -v 1000000 && exec \"$0\" toss", TAMBRL_BIN},
             {{"TAMBRL", net.work.path()}});
#endif
}

TEST(DamagedRecords, DupeDatabaseCountsTheFileCannotHold) {
  const std::vector<toss::DupeRecord> two = {dupe("old.zip", 1), dupe("known.zip", 1)};
  struct Case {
    const char* what;
    std::string bytes;
    std::string warning;  // empty: no damage
    std::vector<std::string> after;
    bool known_is_dupe;
  } cases[] = {
      {"0x7FFFFFFF",
       database(0x7FFFFFFF, two),
       "ignoriere den Z\x84hler 2147483647, die Datei enth\x84lt 2 Records!",
       {"old.zip/1/3", "known.zip/1/3", "new.zip/1/3"},
       true},
      {"10^8",
       database(100000000, two),
       "ignoriere den Z\x84hler 100000000, die Datei enth\x84lt 2 Records!",
       {"old.zip/1/3", "known.zip/1/3", "new.zip/1/3"},
       true},
      {"-5",
       database(-5, two),
       "ignoriere den Z\x84hler -5, die Datei enth\x84lt 2 Records!",
       {"old.zip/1/3", "known.zip/1/3", "new.zip/1/3"},
       true},
      // The last record cut: the count names a slot that is not whole.
      {"cut",
       database(2, two).substr(0, 3 * toss::kDupeSlotSize - 7),
       "ignoriere den Z\x84hler 2, die Datei enth\x84lt 1 Records!",
       {"old.zip/1/3", "new.zip/1/3"},
       false},
      {"header cut",
       database(2, two).substr(0, 10),
       "ignoriere 10 Bytes (kein ganzer Kopf)!",
       {"new.zip/1/3"},
       false},
      // A record beyond the count, as a killed run leaves it, is no damage: the next one takes
      // its slot.
      {"slot beyond", database(1, two), "", {"old.zip/1/3", "new.zip/1/3"}, false},
  };
  for (const Case& c : cases) {
    Network net;
    write_file(net.path("dupefile.dat"), c.bytes);
    net.put(util_tic("new"));
    net.put(util_tic("known"));
    RunResult r = limited_toss(net);
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out << r.err;
    const std::string path = text::to_lower(net.dos) + "dupefile.dat";
    const std::string log = read_file(net.path("tambrl.log"));
    if (c.warning.empty()) {
      EXPECT_FALSE(contains(r.out, "beschädigt")) << c.what << "\n" << r.out;
      EXPECT_FALSE(file_exists(net.path("dupefile.dat.bad"))) << c.what;
    } else {
      EXPECT_TRUE(contains(log, "\"" + path +
                                    "\" ist besch\x84"
                                    "digt: " +
                                    c.warning + "\r\n"))
          << c.what << "\n"
          << log;
      EXPECT_TRUE(contains(log, "\"" + path + "\" bleibt als \"" + path + ".bad\" erhalten.\r\n"))
          << c.what << "\n"
          << log;
      EXPECT_TRUE(contains(r.out, "ist beschädigt: ")) << c.what << "\n" << r.out;
      EXPECT_EQ(read_file(net.path("dupefile.dat.bad")), c.bytes) << c.what;
    }
    // The database holds what was whole, then this run's records, and a count that fits.
    std::vector<std::string> after = dupes(net);
    std::vector<std::string> expected = c.after;
    if (!c.known_is_dupe) expected.push_back("known.zip/1/3");
    // (A sort for the lookups may have put the old ones in another order.)
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected) << c.what;
    const std::string raw = read_file(net.path("dupefile.dat"));
    EXPECT_EQ(raw.size(), (expected.size() + 1) * toss::kDupeSlotSize) << c.what;
    EXPECT_EQ(stored_count(raw), static_cast<int32_t>(expected.size())) << c.what;
    EXPECT_TRUE(file_exists(net.path("areas/util/new.zip"))) << c.what;
    EXPECT_EQ(file_exists(net.path("areas/util/known.zip")), !c.known_is_dupe) << c.what;
    if (c.known_is_dupe) {
      EXPECT_TRUE(contains(r.out, "known.zip ist ein Dupe!")) << c.what << "\n" << r.out;
    }
  }
}

TEST(DamagedRecords, FilesThatCannotBeReadStopTheTossWithTwo) {
  for (const char* name : {"dupefile.dat", "areas.tb", "users.tb", "userarea.tb"}) {
    Network net;
    std::filesystem::remove(net.path(name));
    make_dirs(net.path(name));  // there, but nothing that can be read
    net.put(util_tic("one"));
    RunResult r = net.toss();
    EXPECT_EQ(r.exit_code, 2) << name << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, std::string(name) + "\" nicht ")) << name << "\n" << r.out;
    // Every TIC waits for a run that can read the records.
    EXPECT_TRUE(file_exists(net.path("inbound/one.tic"))) << name;
    EXPECT_TRUE(file_exists(net.path("inbound/one.zip"))) << name;
    EXPECT_EQ(net.names_in("badfiles"), std::vector<std::string>{}) << name;
    EXPECT_FALSE(file_exists(net.path("areas/util/one.zip"))) << name;
  }
}

TEST(DamagedRecords, ACutAreaFileIsWarnedAboutAndKeptWhenTossRewritesIt) {
  Network net;
  const std::string whole = read_file(net.path("areas.tb"));
  const std::string cut = whole.substr(0, whole.size() - 100);  // BROKEN, the last area, is cut
  write_file(net.path("areas.tb"), cut);
  Network::Tic t = util_tic("fresh");
  t.area = "FRESH.AREA";  // a new area: the toss writes areas.tb
  net.put(t);
  RunResult r = net.toss();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::string path = text::to_lower(net.dos) + "areas.tb";
  const std::string shown = "\"" + path + "\" ist beschädigt: ignoriere " +
                            std::to_string(core::kAreaRecordSize - 100) +
                            " Bytes am Ende (kein ganzer Datensatz)!";
  EXPECT_TRUE(contains(r.out, shown)) << r.out;
  EXPECT_EQ(read_file(net.path("areas.tb.bad")), cut);
  EXPECT_EQ(read_file(net.path("areas.tb")).size(),
            5 * core::kAreaRecordSize);  // four whole and the new one
}

}  // namespace
