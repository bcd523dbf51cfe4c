// The list operations with their consequences for the other lists and the account files.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/account_log.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

// Runs the list operations on a context held in memory and checks what each one leaves behind in
// the other lists, the changed flags and the account files. The small builders make records, and
// the fixture marks each kind as loaded, so the lookups work on the lists that a test has filled
// itself. Tests copy a user out of the context, pass the copy to linking or storing, and then look
// at the list entry as well as the copy. Account files are read back from a temporary directory
// with their times masked. The last test uses a second context with nothing loaded to show that a
// lookup reads the file first.
core::AreaRecord area(const char* name, uint16_t group = 0) {
  core::AreaRecord a;
  core::set_field(a.area_name, name);
  a.area_group = group;
  return a;
}

core::GroupRecord group(uint16_t number, const char* description) {
  core::GroupRecord g;
  g.group_number = number;
  core::set_field(g.group_description, description);
  return g;
}

// The address key is derived from the first address, so the record is consistent before it reaches
// the list. Leaving out the account name gives a user for whom no account file is written.
core::UserRecord user(const char* name, core::NodeAddress address, const char* account = "") {
  core::UserRecord u;
  core::set_field(u.user_name, name);
  core::set_field(u.account_name, account);
  u.user_addresses[0] = address;
  u.address_key = core::address_key(address);
  return u;
}

// An account file's lines with the time replaced by T, so they can be compared.
std::vector<std::string> account_lines(const std::string& content) {
  // Empty content gives no lines. A last line without CR LF is still returned: end becomes the
  // content's size, and pos then steps past it and ends the loop.
  std::vector<std::string> out;
  // Only the first number between a blank and ", " is masked, because later fields can look the
  // same. "Sent 1700, Hans@2:240/5, A.ZIP, 12345, x" becomes "Sent T, Hans@2:240/5, A.ZIP, 12345,
  // x", so a wrong size would still show.
  std::regex time(" [0-9]+, ");
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find("\r\n", pos);
    if (end == std::string::npos) end = content.size();
    out.push_back(std::regex_replace(content.substr(pos, end - pos), time, " T, ",
                                     std::regex_constants::format_first_only));
    pos = end + 2;
  }
  return out;
}

// The context keeps a pointer to messages, which therefore stands before it: members are destroyed
// in reverse order, so the reporter outlives the context.
struct Lists : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  Lists() {
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
    make_dirs(t / "accounts");
    // The configuration gets the DOS form of the path with its closing backslash, while account()
    // reads the same directory by its host path.
    core::set_field(ctx.config.accounts_path, t.dos() + "accounts\\");
    // Nothing on disk: every kind starts loaded and empty.
    for (bool& loaded : ctx.flags.loaded) loaded = true;
  }
  std::vector<std::string> account(const char* name) {
    return account_lines(read_file(t / (std::string("accounts/") + name + ".acc")));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& a : ctx.areas) out.emplace_back(a.area_name);
    return out;
  }
};

// Groups are ordered by description without regard to case, not by number. The free number is the
// lowest unused one: 0 for an empty list, and 2 once 0, 1 and 3 are taken.
TEST_F(Lists, GroupsByNumberAndDescription) {
  EXPECT_EQ(core::free_group_number(ctx), 0);
  ASSERT_EQ(core::add_group(ctx, group(0, "beta")), 0);
  ASSERT_EQ(core::add_group(ctx, group(1, "Alpha")), 0);
  ASSERT_EQ(core::add_group(ctx, group(3, "BETA")), 0);  // after the equal one
  EXPECT_EQ(core::free_group_number(ctx), 2);
  EXPECT_STREQ(ctx.groups[0].group_description, "Alpha");
  EXPECT_STREQ(ctx.groups[1].group_description, "beta");
  EXPECT_STREQ(ctx.groups[2].group_description, "BETA");
  EXPECT_TRUE(ctx.flags.changed[core::kKindGroups]);
  EXPECT_STREQ(core::group_by_number(ctx, 3)->group_description, "BETA");
  EXPECT_FALSE(core::group_by_number(ctx, 2));

  // The list is filled directly with numbers 0 to kMaxGroups - 1, so none is free and the answer
  // is -1. Adding to the full list returns 1 and must leave its size alone.
  ctx.groups.clear();
  for (int n = 0; n < core::kMaxGroups; ++n) ctx.groups.push_back(group(static_cast<uint16_t>(n), "g"));
  EXPECT_EQ(core::free_group_number(ctx), -1);
  EXPECT_EQ(core::add_group(ctx, group(0, "one too many")), 1);
  EXPECT_EQ(ctx.groups.size(), static_cast<std::size_t>(core::kMaxGroups));
}

TEST_F(Lists, AreasStayInOrderAndAreFoundByPattern) {
  for (const char* n : {"PICTURES", "nodelist", "ALLFILES", "NODELIST"}) ASSERT_EQ(core::add_area(ctx, area(n)), 0);
  // A name differing only in case lands next to its twin.
  EXPECT_EQ(names(), (std::vector<std::string>{"ALLFILES", "nodelist", "NODELIST", "PICTURES"}));

  auto first = core::find_area(ctx, "node*");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->position, 2u);  // the pattern is upper-cased; the lower-case twin does not match
  // The third argument is the position where the search starts. From 3 only PICTURES is left, so
  // NODELIST at 2 is no longer found.
  EXPECT_FALSE(core::find_area(ctx, "NODELIST", 3));
  // ALLFILES at 0 and PICTURES at 3 both end in S. Starting one past the previous hit is how a
  // caller walks through all matches.
  EXPECT_EQ(core::find_area(ctx, "*S", 0)->position, 0u);
  EXPECT_EQ(core::find_area(ctx, "*S", 1)->position, 3u);

  // The update looks up its target by name without regard to case, so "pictures" reaches PICTURES
  // at position 3. A name that is not in the list returns 1 and adds nothing.
  core::AreaRecord changed = area("pictures");
  changed.area_level = 7;
  EXPECT_EQ(core::update_area(ctx, changed), 0);
  EXPECT_EQ(ctx.areas[3].area_level, 7);
  EXPECT_EQ(core::update_area(ctx, area("MISSING")), 1);
  // The list has four areas, so 99 is past the end. Storing and deleting there return 1 instead of
  // touching an entry.
  EXPECT_EQ(core::store_area_at(ctx, 99, area("X")), 1);
  EXPECT_EQ(core::delete_area(ctx, 99), 1);
}

TEST_F(Lists, LinkingWritesAccountLinesAndAlreadyLinkedOnCreation) {
  ASSERT_EQ(core::add_user(ctx, user("Hans Meier", {2, 240, 5, 0}, "hmeier")), 0);
  core::UserRecord u = *core::find_user(ctx, {2, 240, 5, 0});
  // This link gets in through update_user, which writes no account line. The account file
  // therefore does not exist yet when the first link_area call below runs.
  core::UserAreaEntry existing;
  core::set_field(existing.area_name, "ALLFILES");
  u.links = {existing};
  ASSERT_EQ(core::update_user(ctx, u), 0);

  // Creating the account file first lists the user's links as AlreadyLinked, then adds the line
  // for the event itself. The new link is already in the user's list by then, which is why
  // NODELIST appears in both kinds of line. The area name is stored and logged in upper case.
  ASSERT_EQ(core::link_area(ctx, u, "nodelist", 3, false), 0);
  EXPECT_EQ(account("hmeier"), (std::vector<std::string>{
                                   "AlreadyLinked T, Hans Meier@2:240/5, ALLFILES",
                                   "AlreadyLinked T, Hans Meier@2:240/5, NODELIST",
                                   "Linked T, Hans Meier@2:240/5, NODELIST",
                               }));
  ASSERT_EQ(ctx.users[0].links.size(), 2u);
  EXPECT_STREQ(ctx.users[0].links[1].area_name, "NODELIST");
  EXPECT_TRUE(ctx.flags.changed[core::kKindUserAreas]);

  // Already linked: without update nothing changes; with update only the flags, and neither
  // writes an account line.
  EXPECT_EQ(core::link_area(ctx, u, "NODELIST", 1, false), 1);
  EXPECT_EQ(ctx.users[0].links[1].link_flags, 3);
  EXPECT_EQ(core::link_area(ctx, u, "NodeList", 1, true), 0);
  EXPECT_EQ(ctx.users[0].links[1].link_flags, 1);
  EXPECT_EQ(account("hmeier").size(), 3u);

  ASSERT_EQ(core::unlink_area(ctx, u, "nodelist"), 0);
  EXPECT_EQ(account("hmeier").back(), "Unlinked T, Hans Meier@2:240/5, NODELIST");
  // The link is gone after the first call, so a second unlink returns 1.
  EXPECT_EQ(core::unlink_area(ctx, u, "nodelist"), 1);
  EXPECT_EQ(ctx.users[0].links.size(), 1u);

  // The setup program's words.
  ctx.account_words = {"LinkedBySysop", "UnlinkedBySysop"};
  ASSERT_EQ(core::link_area(ctx, u, "PICTURES", 2, false), 0);
  EXPECT_EQ(account("hmeier").back(), "LinkedBySysop T, Hans Meier@2:240/5, PICTURES");

  // The search goes over the caller's copy u, not the context, so link_area and unlink_area must
  // have kept that copy up to date too. It now holds ALLFILES and PICTURES, which puts the match
  // at 1.
  auto link = core::find_user_link(u, "pic*");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->position, 1u);
  EXPECT_FALSE(core::find_user_link(u, "pic*", 2));
}

// An empty account name is no error: linking succeeds and account_log returns 0, but the directory
// stays empty.
TEST_F(Lists, NoAccountFileWithoutAccountName) {
  ASSERT_EQ(core::add_user(ctx, user("Anonym", {2, 2, 2, 0})), 0);
  core::UserRecord u = ctx.users[0];
  ASSERT_EQ(core::link_area(ctx, u, "NODELIST", 3, false), 0);
  EXPECT_EQ(core::account_log(ctx, u, 0, "Sent", "%s", "x"), 0);
  std::vector<host::DirEntry> entries;
  // The listing itself has to succeed, otherwise an empty result would prove nothing.
  ASSERT_TRUE(host::list_directory(t.dos() + "accounts\\", entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(Lists, AccountLineFormatsAndReasonWords) {
  core::UserRecord u = user("Hans Meier", {2, 240, 5, 0}, "hm");
  // The index passed to account_log picks the address that is logged. Index 1 gives 2:240/6.1 with
  // its point, while a point of 0 is left out, as in 2:240/5.
  u.user_addresses[1] = {2, 240, 6, 1};
  EXPECT_EQ(core::account_log(ctx, u, 1, "Sent", "%s, %li, %s, %s", "NODELIST.Z45", 12345L, "via x",
                              core::transfer_reason_word(3)),
            0);
  EXPECT_EQ(account("hm"), std::vector<std::string>{"Sent T, Hans Meier@2:240/6.1, NODELIST.Z45, 12345, via x, RESCAN"});
  EXPECT_STREQ(core::transfer_reason_word(0), "FORWARD");
  EXPECT_STREQ(core::transfer_reason_word(2), "NEWFILEHATCH");
  EXPECT_STREQ(core::transfer_reason_word(4), "???");
  // This directory was not created, so the account file cannot be opened. The call returns 1 and
  // the reporter gets a message naming the file.
  core::set_field(ctx.config.accounts_path, t.dos() + "nowhere\\");
  EXPECT_EQ(core::account_log(ctx, u, 0, "Sent", "x"), 1);
  EXPECT_NE(messages.lines.back().second.find("hm.acc\" nicht schreiben!"), std::string::npos);
}

TEST_F(Lists, UsersInAddressOrderChangedOnlyWhenStoredBytesDiffer) {
  ASSERT_EQ(core::add_user(ctx, user("C", {2, 240, 7, 0})), 0);
  ASSERT_EQ(core::add_user(ctx, user("A", {1, 1, 1, 0})), 0);
  ASSERT_EQ(core::add_user(ctx, user("B", {2, 240, 5, 0})), 0);
  EXPECT_STREQ(ctx.users[0].user_name, "A");
  EXPECT_STREQ(ctx.users[2].user_name, "C");

  // The dereference makes a copy, so the edits to b below reach the list only through update_user.
  core::UserRecord b = *core::find_user_by_key(ctx, core::address_key({2, 240, 5, 0}));
  EXPECT_STREQ(b.user_name, "B");
  b.user_addresses[3] = {39, 1, 1, 0};
  ASSERT_EQ(core::update_user(ctx, b), 0);
  EXPECT_STREQ(core::find_user(ctx, {39, 1, 1, 0})->user_name, "B");  // by any of the six

  // The flag is cleared by hand to see the effect of the next call alone. Storing an identical
  // record leaves it false, and changing the level to 5 sets it.
  ctx.flags.changed[core::kKindUsers] = false;
  ASSERT_EQ(core::update_user(ctx, b), 0);
  EXPECT_FALSE(ctx.flags.changed[core::kKindUsers]);
  b.user_level = 5;
  ASSERT_EQ(core::update_user(ctx, b), 0);
  EXPECT_TRUE(ctx.flags.changed[core::kKindUsers]);
  EXPECT_EQ(core::update_user(ctx, user("X", {9, 9, 9, 9})), 1);

  // Storing at a position with a new first address re-sorts and rewrites the link blocks.
  ctx.flags.changed[core::kKindUsers] = ctx.flags.changed[core::kKindUserAreas] = false;
  // A moves from 1:1/1 to 3:1/1 and so from position 0 to 2, behind 2:240/7. The copy still
  // carries the old address key, which storing has to replace.
  core::UserRecord moved = ctx.users[0];
  moved.user_addresses[0] = {3, 1, 1, 0};
  ASSERT_EQ(core::store_user_at(ctx, 0, moved), 0);
  EXPECT_STREQ(ctx.users[2].user_name, "A");
  EXPECT_EQ(ctx.users[2].address_key, core::address_key({3, 1, 1, 0}));
  EXPECT_TRUE(ctx.flags.changed[core::kKindUserAreas]);
}

TEST_F(Lists, DeletingAGroupRemovesItsAreasLinksAndBits) {
  ASSERT_EQ(core::add_group(ctx, group(4, "Nodelisten")), 0);
  ASSERT_EQ(core::add_group(ctx, group(5, "Bilder")), 0);
  for (auto a : {area("NODELIST", 4), area("NODEDIFF", 4), area("PICTURES", 5)}) ASSERT_EQ(core::add_area(ctx, a), 0);
  core::UserRecord u = user("Hans", {2, 240, 5, 0}, "hans");
  u.set_group(4, true);
  u.set_group(5, true);
  ASSERT_EQ(core::add_user(ctx, u), 0);
  // The copy is taken once and reused for all three links, so each call has to bring it up to date
  // for the next one.
  u = ctx.users[0];
  for (const char* n : {"NODELIST", "NODEDIFF", "PICTURES"}) ASSERT_EQ(core::link_area(ctx, u, n, 3, false), 0);

  ASSERT_EQ(core::delete_group(ctx, 1), 0);  // "Nodelisten" comes after "Bilder"
  EXPECT_EQ(names(), std::vector<std::string>{"PICTURES"});
  ASSERT_EQ(ctx.groups.size(), 1u);
  EXPECT_FALSE(ctx.users[0].in_group(4));
  EXPECT_TRUE(ctx.users[0].in_group(5));
  ASSERT_EQ(ctx.users[0].links.size(), 1u);
  EXPECT_STREQ(ctx.users[0].links[0].area_name, "PICTURES");
  auto lines = account("hans");
  // The order in which the two links are removed is not fixed by this test, so the last two lines
  // are sorted before comparing. Four lines precede them: AlreadyLinked and Linked for NODELIST,
  // then Linked for NODEDIFF and PICTURES.
  std::vector<std::string> unlinked(lines.end() - 2, lines.end());
  std::sort(unlinked.begin(), unlinked.end());
  EXPECT_EQ(unlinked, (std::vector<std::string>{"Unlinked T, Hans@2:240/5, NODEDIFF",
                                                "Unlinked T, Hans@2:240/5, NODELIST"}));
  EXPECT_TRUE(ctx.flags.changed[core::kKindUsers]);
  EXPECT_TRUE(ctx.flags.changed[core::kKindAreas]);
}

TEST_F(Lists, RenamingAnAreaMovesEveryLink) {
  for (const char* n : {"ALPHA", "MIDDLE", "OMEGA"}) ASSERT_EQ(core::add_area(ctx, area(n)), 0);
  for (auto [name, address] : {std::pair{"one", core::NodeAddress{2, 1, 1, 0}},
                               std::pair{"two", core::NodeAddress{2, 1, 2, 0}}}) {
    ASSERT_EQ(core::add_user(ctx, user(name, address, name)), 0);
  }
  core::UserRecord one = ctx.users[0];
  ASSERT_EQ(core::link_area(ctx, one, "MIDDLE", 2, false), 0);
  core::UserRecord two = ctx.users[1];
  ASSERT_EQ(core::link_area(ctx, two, "MIDDLE", 1, false), 0);
  ASSERT_EQ(core::link_area(ctx, two, "OMEGA", 3, false), 0);

  // Position 1 is MIDDLE. Storing ZULU there is a rename, and the list is sorted again, which puts
  // ZULU last.
  ASSERT_EQ(core::store_area_at(ctx, 1, area("ZULU")), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA", "OMEGA", "ZULU"}));
  ASSERT_EQ(ctx.users[0].links.size(), 1u);
  EXPECT_STREQ(ctx.users[0].links[0].area_name, "ZULU");
  // The flags travel with the renamed link: 2 for the first user and 1 for the second. For the
  // second user ZULU ends up behind OMEGA.
  EXPECT_EQ(ctx.users[0].links[0].link_flags, 2);
  ASSERT_EQ(ctx.users[1].links.size(), 2u);
  EXPECT_STREQ(ctx.users[1].links[1].area_name, "ZULU");
  EXPECT_EQ(ctx.users[1].links[1].link_flags, 1);
  auto lines = account("two");
  // In the account file a rename is an unlink of the old name followed by a link of the new one,
  // in that order.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"Unlinked T, two@2:1/2, MIDDLE", "Linked T, two@2:1/2, ZULU"}));

  // A case-only change of the name touches no link.
  std::size_t before = account("one").size();
  ASSERT_EQ(core::store_area_at(ctx, 2, area("zulu")), 0);
  EXPECT_EQ(account("one").size(), before);
}

// The link must go together with the area, and the account file records it as if the user had been
// unlinked directly.
TEST_F(Lists, DeletingAnAreaUnlinksEveryUser) {
  ASSERT_EQ(core::add_area(ctx, area("GONE")), 0);
  ASSERT_EQ(core::add_user(ctx, user("one", {2, 1, 1, 0}, "one")), 0);
  core::UserRecord one = ctx.users[0];
  ASSERT_EQ(core::link_area(ctx, one, "GONE", 3, false), 0);
  ASSERT_EQ(core::delete_area(ctx, 0), 0);
  EXPECT_TRUE(ctx.areas.empty());
  EXPECT_TRUE(ctx.users[0].links.empty());
  EXPECT_EQ(account("one").back(), "Unlinked T, one@2:1/1, GONE");
}

TEST_F(Lists, LookupsReadTheFilesFirst) {
  // The fixture's context claims that everything is loaded and would not look at the disk, so a
  // new one is needed. Its first lookup has to read areas.tb and set the loaded flag.
  core::Context fresh;
  fresh.work_path = t.dos();
  fresh.reporter = &messages;
  core::AreaBytes b;
  core::encode_area(area("ONDISK"), b);
  write_file(t / "areas.tb", std::string(reinterpret_cast<char*>(b.data()), b.size()));
  EXPECT_TRUE(core::find_area(fresh, "ondisk"));
  EXPECT_TRUE(fresh.flags.loaded[core::kKindAreas]);
}

}  // namespace
