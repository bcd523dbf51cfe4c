// Reading and writing groups.tb, areas.tb, users.tb and userarea.tb in a real work directory.
#include "core/record_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/lists.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

// Checks the record files in both directions: tests build exact file bytes with the encoders, read
// them into a context and compare the lists, or save a context and compare the bytes on disk. The
// context's loaded and changed flags steer this, since a kind is written only when it was loaded
// and marked as changed. Link blocks belong to users, so reading them brings in the users first
// and matches blocks by address. Later tests damage files, limit the file size or put a directory
// in a file's place, to show what is kept, reported and left untouched.
template <typename Bytes>
std::string bytes_of(const Bytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

core::AreaRecord area(const char* name, const char* path = "") {
  core::AreaRecord a;
  core::set_field(a.area_name, name);
  core::set_field(a.area_path, path);
  return a;
}

// The address key is left unset on purpose of the tests below: the file reader has to derive it
// from the first address.
core::UserRecord user(const char* name, core::NodeAddress address) {
  core::UserRecord u;
  core::set_field(u.user_name, name);
  u.user_addresses[0] = address;
  return u;
}

// The file is just the encoded records one after the other, without a header or a count, so no
// areas give an empty string. The single buffer can be reused because bytes_of copies it each
// time.
std::string area_file(std::initializer_list<core::AreaRecord> areas) {
  std::string out;
  core::AreaBytes b;
  for (const auto& a : areas) {
    core::encode_area(a, b);
    out += bytes_of(b);
  }
  return out;
}

std::string user_file(std::initializer_list<core::UserRecord> users) {
  std::string out;
  core::UserBytes b;
  for (const auto& u : users) {
    core::encode_user(u, b);
    out += bytes_of(b);
  }
  return out;
}

// Builds one user's part of userarea.tb: a header followed by one entry per link. It works on a
// copy, so links already held by the given user do not get into the block.
std::string block(const core::UserRecord& u,
                  std::initializer_list<std::pair<const char*, uint16_t>> links) {
  core::UserRecord copy = u;
  copy.links.clear();
  for (auto [name, flags] : links) {
    core::UserAreaEntry e;
    core::set_field(e.area_name, name);
    e.link_flags = flags;
    copy.links.push_back(e);
  }
  core::UserAreaHeaderBytes h;
  // The header is encoded after the links are filled in because it carries their number. A reader
  // relies on that number to know where the next block starts.
  core::encode_userarea_header(copy, h);
  std::string out = bytes_of(h);
  core::UserAreaEntryBytes eb;
  for (const auto& e : copy.links) {
    core::encode_userarea_entry(e, eb);
    out += bytes_of(eb);
  }
  return out;
}

// No kind is marked as loaded here, unlike in the list tests, so reading really goes to the work
// directory.
struct RecordFiles : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  RecordFiles() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
  }
  // The whole text must match, including a closing "\r" where a message has one; the level is
  // ignored.
  bool logged(const std::string& line) const {
    for (const auto& [level, text] : messages.lines) {
      if (text == line) return true;
    }
    return false;
  }
};

// A file that does not exist is a normal start and gives an empty, loaded kind with result 0. This
// differs from a file that is there but cannot be read, which fails.
TEST_F(RecordFiles, MissingFilesAreEmptyKinds) {
  EXPECT_EQ(core::groups_read(ctx), 0);
  EXPECT_EQ(core::areas_read(ctx), 0);
  EXPECT_EQ(core::userareas_read(ctx), 0);  // reads the users first
  EXPECT_TRUE(ctx.flags.loaded[core::kKindUsers]);
  EXPECT_TRUE(ctx.groups.empty() && ctx.areas.empty() && ctx.users.empty());
}

TEST_F(RecordFiles, ReadingNormalisesAndSorts) {
  core::AreaRecord lower = area("nodelist", "C:\\FILES\\NL\\");
  core::set_field(lower.replace_area, "old");
  core::set_field(lower.area_extension, "ZIP");
  // Only the last transfer is set and the start is left at zero, so reading has to take 500 as the
  // start. The next area has a start of its own, 100, which must stay.
  lower.stats_last = 500;
  core::AreaRecord b = area("Bilder");
  b.stats_since = 100;
  b.stats_last = 600;
  // A partial record at the end is ignored.
  write_file(t / "areas.tb",
             area_file({lower, area("zzz"), b, area("ALPHA")}) + std::string(100, 'x'));
  ASSERT_EQ(core::areas_read(ctx), 0);
  ASSERT_EQ(ctx.areas.size(), 4u);
  const char* order[] = {"ALPHA", "BILDER", "NODELIST", "ZZZ"};
  // The file order is nodelist, zzz, Bilder, ALPHA. Names are upper-cased and sorted on reading,
  // so later code can rely on both.
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(ctx.areas[i].area_name, order[i]);
  // Paths and extensions become lower case, while area names, the replaced area included, become
  // upper case.
  EXPECT_STREQ(ctx.areas[2].area_path, "c:\\files\\nl\\");
  EXPECT_STREQ(ctx.areas[2].replace_area, "OLD");
  EXPECT_STREQ(ctx.areas[2].area_extension, "zip");
  EXPECT_EQ(ctx.areas[2].stats_since, 500u);  // statistics begin at the last transfer
  EXPECT_EQ(ctx.areas[1].stats_since, 100u);
  EXPECT_TRUE(logged("Lese \"AREAS.TB\"...\r"));

  // This user has no packer and no robot name, so reading fills in "arj" and "TAMBRL". The second
  // user has both set and must keep them, including the mixed case of "Allfix".
  core::UserRecord u1 = user("Zweiter", {2, 240, 7, 0});
  core::set_field(u1.user_password, "geheim");
  core::set_field(u1.account_name, "ZWEI");
  core::UserRecord u2 = user("Erster", {1, 100, 200, 0});
  core::set_field(u2.tic_packer, "lzh");
  core::set_field(u2.robot_name, "Allfix");
  write_file(t / "users.tb", user_file({u1, u2}));
  ASSERT_EQ(core::users_read(ctx), 0);
  ASSERT_EQ(ctx.users.size(), 2u);
  EXPECT_STREQ(ctx.users[0].user_name, "Erster");  // by address
  // Passwords become upper case but account names lower case.
  EXPECT_STREQ(ctx.users[1].user_password, "GEHEIM");
  EXPECT_STREQ(ctx.users[1].account_name, "zwei");
  EXPECT_STREQ(ctx.users[1].tic_packer, "arj");
  EXPECT_STREQ(ctx.users[1].robot_name, "TAMBRL");
  EXPECT_STREQ(ctx.users[0].tic_packer, "lzh");
  EXPECT_STREQ(ctx.users[0].robot_name, "Allfix");
  EXPECT_EQ(ctx.users[1].address_key, core::address_key({2, 240, 7, 0}));

  core::GroupRecord g1, g2;
  g1.group_number = 1;
  core::set_field(g1.group_description, "beta");
  core::set_field(g1.default_path, "C:\\NEU\\");
  g2.group_number = 2;
  core::set_field(g2.group_description, "Alpha");
  core::GroupBytes gb;
  std::string groups;
  core::encode_group(g1, gb);
  groups += bytes_of(gb);
  core::encode_group(g2, gb);
  groups += bytes_of(gb);
  write_file(t / "groups.tb", groups);
  ASSERT_EQ(core::groups_read(ctx), 0);
  EXPECT_STREQ(ctx.groups[0].group_description, "Alpha");
  EXPECT_STREQ(ctx.groups[1].default_path, "c:\\neu\\");
}

// The last word is put in lower case and cut to eight characters: "P. Mueller-Luedenscheid" gives
// "mueller-". A name of one word is used whole, so "Einzelname" gives "einzelna", and an empty
// name leaves the account name empty.
TEST(RecordAccountName, SetupFillsItFromTheLastWordOfTheName) {
  const std::pair<const char*, const char*> cases[] = {{"Hans Meier", "meier"},
                                                       {"Einzelname", "einzelna"},
                                                       {"P. Mueller-Luedenscheid", "mueller-"},
                                                       {"", ""}};
  for (auto [name, account] : cases) {
    core::UserRecord u = user(name, {2, 2, 2, 0});
    core::fill_account_name(u);
    EXPECT_STREQ(u.account_name, account) << name;
  }
  // An account name that is already set is not replaced, otherwise the user's account file would
  // change its name.
  core::UserRecord kept = user("Hans Meier", {2, 2, 2, 0});
  core::set_field(kept.account_name, "hm");
  core::fill_account_name(kept);
  EXPECT_STREQ(kept.account_name, "hm");
}

TEST_F(RecordFiles, UserAreaBlocksOfVanishedUsersAreSkipped) {
  core::UserRecord kept = user("Kept", {2, 240, 5, 0});
  kept.user_addresses[1] = {2, 240, 6, 0};
  core::UserRecord gone = user("Gone", {3, 3, 3, 0});
  write_file(t / "users.tb", user_file({kept}));
  // The block of the vanished user comes first; the kept user's block names its second
  // address, which finds it too.
  core::UserRecord by_second = kept;
  by_second.user_addresses[0] = {2, 240, 6, 0};
  // To reach the second block the reader has to step over the vanished user's header and exactly
  // its two entries. A wrong step would take link data for a header. LOST1 and LOST2 must not end
  // up with the user who remains.
  write_file(t / "userarea.tb", block(gone, {{"LOST1", 3}, {"LOST2", 3}}) +
                                    block(by_second, {{"nodelist", 2}, {"PICTURES", 1}}));
  ASSERT_EQ(core::userareas_read(ctx), 0);
  ASSERT_EQ(ctx.users.size(), 1u);
  ASSERT_EQ(ctx.users[0].links.size(), 2u);
  EXPECT_STREQ(ctx.users[0].links[0].area_name, "NODELIST");
  EXPECT_EQ(ctx.users[0].links[0].link_flags, 2);
  EXPECT_STREQ(ctx.users[0].links[1].area_name, "PICTURES");
}

TEST_F(RecordFiles, LinksOfAUserWithoutFirstAddressSurviveWritingAndReading) {
  // A damaged or hand-made users.tb: the first address is empty, the second one is the system's.
  // Its block is found by the second address, so it has to be written under it too.
  core::UserRecord odd = user("Odd", {0, 0, 0, 0});
  odd.user_addresses[1] = {2, 240, 100, 0};
  write_file(t / "users.tb", user_file({odd}));
  // The block is built from a copy with 2:240/100 in first place, because the header is made from
  // the first address and that of the user itself is empty.
  core::UserRecord by_second = odd;
  by_second.user_addresses[0] = odd.user_addresses[1];
  write_file(t / "userarea.tb", block(by_second, {{"NODEDIFF", 3}}));
  ASSERT_EQ(core::userareas_read(ctx), 0);
  ASSERT_EQ(ctx.users.size(), 1u);
  ASSERT_EQ(ctx.users[0].links.size(), 1u);

  ctx.flags.changed[core::kKindUsers] = ctx.flags.changed[core::kKindUserAreas] = true;
  ASSERT_EQ(core::save_all(ctx), 0);
  // A new context has nothing loaded, so the link can only come from the files just written. A
  // block saved under the empty first address would not be matched, and the link would be lost.
  core::Context again;
  again.work_path = t.dos();
  again.reporter = &messages;
  ASSERT_EQ(core::userareas_read(again), 0);
  ASSERT_EQ(again.users.size(), 1u);
  ASSERT_EQ(again.users[0].links.size(), 1u);
  EXPECT_STREQ(again.users[0].links[0].area_name, "NODEDIFF");
  EXPECT_EQ(again.users[0].links[0].link_flags, 3);
}

TEST_F(RecordFiles, UsersFarApartSortTheSameWhateverTheOrderRead) {
  // Zones 32768 apart: their 16-bit difference wraps, yet the list order never depends on the
  // order in the file, and a user added later goes to its place.
  const core::UserRecord a = user("A", {1, 1, 1, 0}), b = user("B", {32769, 1, 1, 0}),
                         c = user("C", {65535, 1, 1, 0}), d = user("D", {2, 5, 5, 0});
  // The order is that of the unsigned zones: 1, 2, 32769, 65535.
  const std::vector<std::string> expected = {"A", "D", "B", "C"};
  for (const std::string& file :
       {user_file({a, b, c, d}), user_file({c, d, b, a}), user_file({b, a, d, c})}) {
    write_file(t / "users.tb", file);
    core::Context read;
    read.work_path = t.dos();
    read.reporter = &messages;
    ASSERT_EQ(core::users_read(read), 0);
    std::vector<std::string> names;
    for (const auto& u : read.users) names.emplace_back(u.user_name);
    EXPECT_EQ(names, expected);
    // Zone 40000 lies between B with 32769 and C with 65535, so E belongs at position 3. The
    // insertion must use the same order as the sort after reading.
    ASSERT_EQ(core::add_user(read, user("E", {40000, 1, 1, 0})), 0);
    ASSERT_EQ(read.users.size(), 5u);
    EXPECT_STREQ(read.users[3].user_name, "E");
  }
}

TEST_F(RecordFiles, WritingZeroesTailsAndLogsCounts) {
  core::AreaBytes raw{};
  core::encode_area(area("ONE"), raw);
  // The bytes from 288 on are filled with a mark, and a piece of a record is appended to the file.
  // Neither may survive: after writing, the file is exactly one record long and its tail is zero.
  std::fill(raw.begin() + 288, raw.end(), 0x77);
  write_file(t / "areas.tb", bytes_of(raw) + "partial");
  ASSERT_EQ(core::areas_read(ctx), 0);
  // Set by hand because a kind without this flag is not written. A successful write clears it
  // again.
  ctx.flags.changed[core::kKindAreas] = true;
  ASSERT_EQ(core::areas_write(ctx), 0);
  std::string written = read_file(t / "areas.tb");
  ASSERT_EQ(written.size(), core::kAreaRecordSize);
  EXPECT_EQ(written.substr(288), std::string(core::kAreaRecordSize - 288, '\0'));
  EXPECT_TRUE(logged("Written: 1 areas"));
  EXPECT_FALSE(ctx.flags.changed[core::kKindAreas]);

  // A user without links still gets its block.
  ctx.users = {user("A", {2, 1, 1, 0}), user("B", {2, 1, 2, 0})};
  core::UserAreaEntry e;
  core::set_field(e.area_name, "ONE");
  e.link_flags = 3;
  ctx.users[1].links = {e};
  // These users were put into the context directly, not read, so the loaded flags must be set too.
  // Without them the write would skip both files and still return 0.
  ctx.flags.loaded[core::kKindUsers] = ctx.flags.loaded[core::kKindUserAreas] = true;
  ctx.flags.changed[core::kKindUsers] = ctx.flags.changed[core::kKindUserAreas] = true;
  ASSERT_EQ(core::save_all(ctx), 0);
  EXPECT_EQ(read_file(t / "users.tb").size(), 2 * core::kUserRecordSize);
  // The first user's block is a bare header with a count of zero, and the second one's is a header
  // with one entry. The blocks follow the order of the users.
  EXPECT_EQ(read_file(t / "userarea.tb"),
            block(ctx.users[0], {}) + block(ctx.users[1], {{"ONE", 3}}));
  EXPECT_TRUE(logged("Written: 2 users"));
  EXPECT_TRUE(logged("Written: 2 user's userareas"));
}

TEST_F(RecordFiles, AFileNeverReadIsNeverOverwritten) {
  write_file(t / "groups.tb", "precious");
  // The kind is marked as changed but was not loaded, so the empty list in memory says nothing
  // about the file. The write returns 0, leaves the file alone and drops the flag.
  ctx.flags.changed[core::kKindGroups] = true;
  EXPECT_EQ(core::groups_write(ctx), 0);
  EXPECT_EQ(read_file(t / "groups.tb"), "precious");
  EXPECT_FALSE(ctx.flags.changed[core::kKindGroups]);
}

TEST_F(RecordFiles, SaveAllStopsAtTheFirstFailure) {
  // The configuration is saved first; when its file cannot be written nothing else is.
  core::config_defaults(ctx.config, t.dos());
  // With the configuration marked as loaded, save_all has something to write before the lists.
  ctx.flags.loaded[core::kKindConfig] = true;
  make_dirs(t / "tambrl.cfg");  // a directory where the file should be
  ctx.flags.loaded[core::kKindAreas] = true;
  ctx.flags.changed[core::kKindAreas] = true;
  ctx.areas = {area("X")};
  EXPECT_EQ(core::save_all(ctx), 1);
  EXPECT_FALSE(file_exists(t / "areas.tb"));
  // The flag stays set after the failure, so the change still counts as unsaved.
  EXPECT_TRUE(ctx.flags.changed[core::kKindAreas]);
}

TEST_F(RecordFiles, AFailedWriteLeavesThePreviousFile) {
  write_file(t / "users.tb", user_file({user("Old", {2, 2, 2, 0})}));
  std::string before = read_file(t / "users.tb");
  ASSERT_EQ(core::users_read(ctx), 0);
  // The 21 users have to take more than the 4096 bytes allowed below, otherwise the write would
  // succeed.
  for (int i = 0; i < 20; ++i)
    ctx.users.push_back(user("New", {2, 3, static_cast<uint16_t>(i), 0}));
  ctx.flags.changed[core::kKindUsers] = true;
  // The file-size limit stands in for a disk that fills up during the write.
  pid_t pid = fork();
  if (pid == 0) {
    // By default this signal would end the process when the limit is reached. Ignored, it lets the
    // write fail with an error that users_write can handle and report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    testing::internal::CaptureStdout();
    int r = core::users_write(ctx);
    bool reported =
        !messages.lines.empty() &&
        messages.lines.back().second.find(
            "users.tb\" nicht schreiben! Fehler Nr.20: File zu gro") != std::string::npos;
    // _exit leaves without running destructors or exit handlers, so the child does not clean up
    // what the parent still uses. Status 0 means that the write returned 1 and the message was
    // reported.
    _exit(r == 1 && reported ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The child must have ended by itself; after death by a signal its exit status would mean
  // nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Compared in the parent: the bytes must be those from before the attempt, not a file cut off at
  // the limit.
  EXPECT_EQ(read_file(t / "users.tb"), before);
}

}  // namespace

namespace {

// Numbers are given in the order of the arguments, starting at 1, since n is raised before it is
// used.
std::string group_file(std::initializer_list<const char*> descriptions) {
  std::string out;
  core::GroupBytes b;
  uint16_t n = 0;
  for (const char* d : descriptions) {
    core::GroupRecord g;
    g.group_number = ++n;
    core::set_field(g.group_description, d);
    core::encode_group(g, b);
    out += bytes_of(b);
  }
  return out;
}

// A damaged record file is read as far as it is whole, with a warning that names the file and
// what was ignored; before it is rewritten the bytes as read are kept as <name>.bad.
TEST_F(RecordFiles, DamagedFilesAreReadAsFarAsWholeWarnedAboutAndKeptAsBad) {
  const core::UserRecord anton = user("Anton", {2, 240, 5, 0});
  const std::string two_areas = area_file({area("ONE"), area("TWO")});
  const std::string anton_block = block(anton, {{"ONE", 3}, {"TWO", 3}, {"SIX", 1}});
  // Each case names the file, its damaged bytes, the end of the expected warning and the names
  // that must survive. Two groups cut by one byte leave one whole record and kGroupRecordSize - 1
  // bytes to ignore. A block with three links, cut 20 bytes into the second, keeps one link and
  // counts the torn one among the 2 that are lost. Ten bytes of an areas file hold no whole
  // record, so the list is empty, yet reading still succeeds.
  struct Case {
    const char* file;
    std::string bytes;
    std::string ignored;  // the warning's end
    std::vector<std::string> kept;
  } cases[] = {
      {"areas.tb",
       two_areas + area_file({area("THREE")}).substr(0, 500),
       "500 Bytes am Ende (kein ganzer Datensatz)",
       {"ONE", "TWO"}},
      {"areas.tb", two_areas.substr(0, 10), "10 Bytes am Ende (kein ganzer Datensatz)", {}},
      {"users.tb",
       user_file({anton}) + "\x01\x02\x03",
       "3 Bytes am Ende (kein ganzer Datensatz)",
       {"Anton"}},
      {"groups.tb",
       group_file({"Dateien", "Bilder"}).substr(0, 2 * core::kGroupRecordSize - 1),
       std::to_string(core::kGroupRecordSize - 1) + " Bytes am Ende (kein ganzer Datensatz)",
       {"Dateien"}},
      // A block that claims three links of which one and a piece are there.
      {"userarea.tb",
       anton_block.substr(0, core::kUserAreaHeaderSize + core::kUserAreaEntrySize + 20),
       "2 von 3 Links von 2:240/5 (Datei zu kurz)",
       {"ONE"}},
      // A whole block and the start of the next header.
      {"userarea.tb",
       anton_block + block(user("X", {2, 240, 9, 0}), {}).substr(0, 20),
       "20 Bytes am Ende (kein ganzer Datensatz)",
       {"ONE", "TWO", "SIX"}},
  };
  for (const Case& c : cases) {
    TempDir w;
    CaptureReporter seen;
    core::Context run;
    run.work_path = w.dos();
    run.reporter = &seen;
    write_file(w / c.file, c.bytes);
    // The block is matched to a user by address, so without Anton in users.tb it would be skipped
    // and its links could not be checked.
    if (std::string(c.file) == "userarea.tb") write_file(w / "users.tb", user_file({anton}));
    // An older copy is already there, to show that reading leaves it alone and that the rewrite
    // replaces it.
    write_file(w / (std::string(c.file) + ".bad"), "an older copy");
    const std::string path = text::to_lower(w.dos()) + c.file;

    std::vector<std::string> kept;
    // As a string_view the name is compared by its text; comparing the char pointers would compare
    // addresses.
    const std::string_view kind(c.file);
    if (kind == "areas.tb") {
      ASSERT_EQ(core::areas_read(run), 0);
      for (const auto& a : run.areas) kept.push_back(a.area_name);
      // Nothing in the list was edited, but without this flag save_all would not rewrite the file,
      // and so no .bad copy would be made.
      run.flags.changed[core::kKindAreas] = true;
    } else if (kind == "users.tb") {
      ASSERT_EQ(core::users_read(run), 0);
      for (const auto& u : run.users) kept.push_back(u.user_name);
      run.flags.changed[core::kKindUsers] = true;
    } else if (kind == "groups.tb") {
      ASSERT_EQ(core::groups_read(run), 0);
      for (const auto& g : run.groups) kept.push_back(g.group_description);
      run.flags.changed[core::kKindGroups] = true;
    } else {
      ASSERT_EQ(core::userareas_read(run), 0);
      ASSERT_EQ(run.users.size(), 1u);
      for (const auto& l : run.users[0].links) kept.push_back(l.area_name);
      run.flags.changed[core::kKindUserAreas] = true;
    }
    EXPECT_EQ(kept, c.kept) << c.file << " " << c.ignored;
    // The literal is split after \x84 because a hex escape takes every hex digit that follows, and
    // the "d" of the next piece is one. The whole pair has to match, level 0 included, and exactly
    // once, so a warning given twice fails too.
    const auto warning = std::make_pair(0, "\"" + path +
                                               "\" ist besch\x84"
                                               "digt: ignoriere " +
                                               c.ignored + "!");
    EXPECT_EQ(std::count(seen.lines.begin(), seen.lines.end(), warning), 1) << seen.all();
    // Damage at the end of a file is only worth a warning; the run goes on with what was whole.
    EXPECT_FALSE(run.run_failed);
    // Reading alone changes nothing on disk.
    EXPECT_EQ(read_file(w / c.file), c.bytes);
    EXPECT_EQ(read_file(w / (std::string(c.file) + ".bad")), "an older copy");

    ASSERT_EQ(core::save_all(run), 0) << seen.all();
    // The copy holds the file as it was read, with the piece that was ignored, so nothing is lost
    // by the rewrite.
    EXPECT_EQ(read_file(w / (std::string(c.file) + ".bad")), c.bytes) << c.file << " " << c.ignored;
    EXPECT_NE(seen.all().find("Das besch\x84"
                              "digte \"" +
                              path + "\" bleibt als \"" + path + ".bad\" erhalten."),
              std::string::npos)
        << seen.all();
    // What was kept is what was written; a second save keeps the .bad as it is.
    EXPECT_NE(read_file(w / c.file), c.bytes);
    // The copy is changed by hand to detect a second one. The first save has dealt with the
    // damage, so another save in the same run must not put the now whole file over the only copy
    // of the damaged bytes.
    write_file(w / (std::string(c.file) + ".bad"), "kept by the sysop");
    for (int k = core::kKindGroups; k < core::kKindCount; ++k) run.flags.changed[k] = true;
    ASSERT_EQ(core::save_all(run), 0);
    EXPECT_EQ(read_file(w / (std::string(c.file) + ".bad")), "kept by the sysop");
  }
}

TEST_F(RecordFiles, AWholeFileIsNoDamageAndGetsNoBadCopy) {
  write_file(t / "areas.tb", area_file({area("ONE")}));
  write_file(t / "users.tb", user_file({user("A", {2, 1, 1, 0})}));
  write_file(t / "userarea.tb", block(user("A", {2, 1, 1, 0}), {{"ONE", 3}}));
  ASSERT_EQ(core::areas_read(ctx), 0);
  ASSERT_EQ(core::userareas_read(ctx), 0);
  // Marks the groups as changed too, although they were not read here. They are skipped, and so no
  // groups.tb.bad may appear either.
  for (int k = core::kKindGroups; k < core::kKindCount; ++k) ctx.flags.changed[k] = true;
  ASSERT_EQ(core::save_all(ctx), 0);
  // The search is for the word alone, so a damage warning about whichever file would be found.
  EXPECT_EQ(messages.all().find("besch\x84"
                                "digt"),
            std::string::npos)
      << messages.all();
  for (const char* name : {"areas.tb.bad", "users.tb.bad", "userarea.tb.bad", "groups.tb.bad"})
    EXPECT_FALSE(file_exists(t / name)) << name;
}

TEST_F(RecordFiles, AFileThatCannotBeReadFailsTheRunAndIsNeverWritten) {
  make_dirs(t / "areas.tb");  // there, but no file that can be read
  // Unlike a missing file, this one returns 1, marks the run as failed and leaves the kind
  // unloaded. Treating it as empty would let a later save replace data that was merely unreadable.
  EXPECT_EQ(core::areas_read(ctx), 1);
  EXPECT_TRUE(ctx.run_failed);
  EXPECT_FALSE(ctx.flags.loaded[core::kKindAreas]);
  EXPECT_NE(messages.all().find("areas.tb\" nicht "), std::string::npos) << messages.all();
  // Even with a new area and the changed flag set, the write is skipped because the kind was not
  // loaded. It returns 0, and the directory is still in place.
  ctx.areas = {area("NEW")};
  ctx.flags.changed[core::kKindAreas] = true;
  EXPECT_EQ(core::areas_write(ctx), 0);
  EXPECT_TRUE(std::filesystem::is_directory(t / "areas.tb"));
}

}  // namespace
