/*
 * Looks up and changes the groups, areas and users in the context, and the area links each user
 * holds. The lists are read on demand; changes happen in memory and set the changed flag of their
 * kind. Lookups return copies, so an edited record counts only once an update or store function
 * has put it back. Insertions keep each list in its sort order. Deleting a group deletes its
 * areas, and deleting or renaming an area carries through to the links of all users.
 */
#include "core/lists.h"

#include <new>
#include <string>

#include "core/account_log.h"
#include "core/errors.h"
#include "core/record_files.h"
#include "core/wildcard.h"
#include "platform/text.h"

namespace core {

namespace {

// The pattern must already be in upper case; the searches fold it once before their loops.
bool matches(std::string_view pattern_upper, std::string_view name) {
  return wildcard_match(pattern_upper, name) == kWildcardMatch;
}

// The position of the stored user whose first address equals the address in all four parts.
std::optional<std::size_t> user_position(const Context& ctx, const NodeAddress& address) {
  for (std::size_t i = 0; i < ctx.users.size(); ++i) {
    if (ctx.users[i].address() == address) return i;
  }
  return std::nullopt;
}

// Users and their links, read when needed.
bool users_and_links(Context& ctx) { return users_read(ctx) == 0 && userareas_read(ctx) == 0; }

}  // namespace

std::optional<GroupRecord> group_by_number(Context& ctx, uint16_t number) {
  if (groups_read(ctx) != 0) return std::nullopt;
  for (const GroupRecord& g : ctx.groups) {
    if (g.group_number == number) return g;
  }
  return std::nullopt;
}

// Gives the lowest number not in use: with 0, 1 and 3 taken it is 2. The result is -1 both when
// the groups cannot be read and when no number is left.
int free_group_number(Context& ctx) {
  if (groups_read(ctx) != 0) return -1;
  std::vector<bool> used(kMaxGroups, false);
  for (const GroupRecord& g : ctx.groups) {
    // A stored number beyond the limit would index outside the vector.
    if (g.group_number < kMaxGroups) used[g.group_number] = true;
  }
  for (int n = 0; n < kMaxGroups; ++n) {
    if (!used[n]) return n;
  }
  return -1;
}

int add_group(Context& ctx, const GroupRecord& group) {
  if (groups_read(ctx) != 0) return 1;
  if (ctx.groups.size() >= static_cast<std::size_t>(kMaxGroups)) return 1;
  std::string_view name = field_text(group.group_description);
  // The new group goes behind those with a smaller or equal description, which keeps the list
  // sorted. Its number is taken as given and not compared with the others.
  auto it = ctx.groups.begin();
  while (it != ctx.groups.end() && compare_nocase(field_text(it->group_description), name) <= 0) ++it;
  try {
    ctx.groups.insert(it, group);
  } catch (const std::bad_alloc&) {
    report_error(ctx, kOutOfMemory, "add_group()");
    return 1;
  }
  ctx.flags.changed[kKindGroups] = true;
  return 0;
}

int delete_group(Context& ctx, std::size_t position) {
  // Everything needed is read before the first change, so a failed read leaves the lists as they
  // were.
  if (groups_read(ctx) != 0 || areas_read(ctx) != 0 || !users_and_links(ctx)) return 1;
  if (position >= ctx.groups.size()) return 1;
  uint16_t number = ctx.groups[position].group_number;
  for (UserRecord& u : ctx.users) u.set_group(number, false);
  ctx.flags.changed[kKindUsers] = true;
  int result = 0;
  // Goes backwards because delete_area removes entry i and moves the later ones down; going
  // forwards would skip the one that follows. An area that cannot be deleted makes the result 1,
  // but the group is removed all the same.
  for (std::size_t i = ctx.areas.size(); i-- > 0;) {
    if (ctx.areas[i].area_group == number && delete_area(ctx, i) != 0) result = 1;
  }
  ctx.groups.erase(ctx.groups.begin() + static_cast<std::ptrdiff_t>(position));
  ctx.flags.changed[kKindGroups] = true;
  return result;
}

// To find further matches, call again with start set to the last position plus one. Positions hold
// only until the list changes.
std::optional<AreaMatch> find_area(Context& ctx, std::string_view pattern, std::size_t start) {
  if (areas_read(ctx) != 0) return std::nullopt;
  std::string upper = text::to_upper(pattern);
  for (std::size_t i = start; i < ctx.areas.size(); ++i) {
    if (matches(upper, field_text(ctx.areas[i].area_name))) return AreaMatch{ctx.areas[i], i};
  }
  return std::nullopt;
}

int add_area(Context& ctx, const AreaRecord& area) {
  if (areas_read(ctx) != 0) return 1;
  // The list holds at most kMaxListEntries - 1 areas.
  if (ctx.areas.size() + 1 >= kMaxListEntries) return 1;
  std::string_view name = field_text(area.area_name);
  auto it = ctx.areas.begin();
  while (it != ctx.areas.end() && compare_nocase(field_text(it->area_name), name) <= 0) ++it;
  try {
    ctx.areas.insert(it, area);
  } catch (const std::bad_alloc&) {
    report_error(ctx, kOutOfMemory, "add_area()");
    return 1;
  }
  ctx.flags.changed[kKindAreas] = true;
  return 0;
}

// The area is found by its name, so this cannot rename one; store_area_at does that by position.
int update_area(Context& ctx, const AreaRecord& area) {
  if (areas_read(ctx) != 0) return 1;
  for (AreaRecord& stored : ctx.areas) {
    if (compare_nocase(field_text(stored.area_name), field_text(area.area_name)) == 0) {
      stored = area;
      ctx.flags.changed[kKindAreas] = true;
      return 0;
    }
  }
  return 1;
}

int store_area_at(Context& ctx, std::size_t position, const AreaRecord& area) {
  if (areas_read(ctx) != 0 || position >= ctx.areas.size()) return 1;
  // Copied into a string because field_text only gives a view into the record that is overwritten
  // next.
  std::string old_name(field_text(ctx.areas[position].area_name));
  std::string new_name(field_text(area.area_name));
  ctx.areas[position] = area;
  ctx.flags.changed[kKindAreas] = true;
  int result = 0;
  // A change of case alone leaves links and order untouched. After a real rename the links follow
  // and the list is sorted again, so position may then belong to another area.
  if (compare_nocase(old_name, new_name) != 0) {
    result = rename_area_links(ctx, old_name, new_name);
    sort_areas(ctx);
  }
  return result;
}

int delete_area(Context& ctx, std::size_t position) {
  if (areas_read(ctx) != 0 || !users_and_links(ctx)) return 1;
  if (position >= ctx.areas.size()) return 1;
  std::string name(field_text(ctx.areas[position].area_name));
  for (std::size_t i = 0; i < ctx.users.size(); ++i) {
    // unlink_area edits this copy and stores it back through update_user, which finds the user by
    // its first address.
    UserRecord copy = ctx.users[i];
    for (const UserAreaEntry& link : copy.links) {
      if (compare_nocase(field_text(link.area_name), name) == 0) {
        unlink_area(ctx, copy, name);
        // The link was erased from the very list this loop runs over, so the loop must not go on.
        break;
      }
    }
  }
  ctx.areas.erase(ctx.areas.begin() + static_cast<std::ptrdiff_t>(position));
  ctx.flags.changed[kKindAreas] = true;
  return 0;
}

std::optional<UserRecord> find_user(Context& ctx, const NodeAddress& address) {
  if (users_read(ctx) != 0) return std::nullopt;
  for (const UserRecord& u : ctx.users) {
    // All addresses of the user count here, while user_position compares only the first one. The
    // first user in list order wins.
    if (address_in_list(address, u.user_addresses)) return u;
  }
  return std::nullopt;
}

std::optional<UserRecord> find_user_by_key(Context& ctx, uint32_t key) {
  if (users_read(ctx) != 0) return std::nullopt;
  for (const UserRecord& u : ctx.users) {
    if (u.address_key == key) return u;
  }
  return std::nullopt;
}

int update_user(Context& ctx, const UserRecord& user) {
  if (users_read(ctx) != 0) return 1;
  // A user whose first address was changed is not found and gives 1; store_user_at handles that
  // case.
  auto pos = user_position(ctx, user.address());
  if (!pos) return 1;
  UserRecord& stored = ctx.users[*pos];
  // The file counts as changed only when the stored parts differ, but the record is taken over
  // either way.
  if (!same_stored_user(stored, user)) ctx.flags.changed[kKindUsers] = true;
  stored = user;
  return 0;
}

int add_user(Context& ctx, const UserRecord& user) {
  if (users_read(ctx) != 0) return 1;
  if (ctx.users.size() + 1 >= kMaxListEntries) return 1;
  auto it = ctx.users.begin();
  while (it != ctx.users.end() && !address_before(user.address(), it->address())) ++it;
  try {
    it = ctx.users.insert(it, user);
  } catch (const std::bad_alloc&) {
    report_error(ctx, kOutOfMemory, "add_user()");
    return 1;
  }
  // The key is computed from the inserted record, so the caller need not have set it;
  // find_user_by_key relies on it.
  it->address_key = address_key(it->address());
  ctx.flags.changed[kKindUsers] = true;
  return 0;
}

int store_user_at(Context& ctx, std::size_t position, const UserRecord& user) {
  if (users_read(ctx) != 0 || position >= ctx.users.size()) return 1;
  UserRecord& stored = ctx.users[position];
  bool moved = false;  // the list is ordered by the first address
  if (!same_stored_user(stored, user)) {
    ctx.flags.changed[kKindUsers] = true;
    if (!(stored.address() == user.address())) {
      moved = true;
      // The blocks of userarea.tb carry the first address: they must be written anew.
      if (userareas_read(ctx) != 0) return 1;
      ctx.flags.changed[kKindUserAreas] = true;
    }
  }
  ctx.users[position] = user;
  ctx.users[position].address_key = address_key(user.address());
  // Sorting needs the new address in place and can move the user, after which position may name
  // another one.
  if (moved) sort_users(ctx);
  return 0;
}

// Searches only the links the given record already holds and reads nothing itself.
std::optional<LinkMatch> find_user_link(const UserRecord& user, std::string_view pattern,
                                        std::size_t start) {
  std::string upper = text::to_upper(pattern);
  for (std::size_t i = start; i < user.links.size(); ++i) {
    if (matches(upper, field_text(user.links[i].area_name))) return LinkMatch{user.links[i], i};
  }
  return std::nullopt;
}

// Changes the caller's record and the stored user alike. The result is 1 when the link exists and
// update is not set, when the list is full or when the user is not stored.
int link_area(Context& ctx, UserRecord& user, std::string_view area_name, uint16_t link_flags,
              bool update) {
  if (!users_and_links(ctx)) return 1;
  std::string name = text::to_upper(area_name);
  // Cut before the search, so that the comparison, the new entry and the log line work from the
  // same name: 60 characters become 49.
  if (name.size() > 49) name.resize(49);
  // Stops at the first link not before the name, which is either the link itself or the place to
  // insert it.
  auto it = user.links.begin();
  while (it != user.links.end() && compare_nocase(field_text(it->area_name), name) < 0) ++it;
  if (it != user.links.end() && compare_nocase(field_text(it->area_name), name) == 0) {
    if (!update) return 1;  // already linked
    it->link_flags = link_flags;
    ctx.flags.changed[kKindUserAreas] = true;
    // The changed flags live in the stored user, not only in the caller's copy.
    return update_user(ctx, user);
  }
  if (user.links.size() + 1 >= kMaxListEntries) return 1;
  UserAreaEntry entry;
  set_field(entry.area_name, name);
  entry.link_flags = link_flags;
  user.links.insert(it, entry);
  ctx.flags.changed[kKindUserAreas] = true;
  account_log(ctx, user, 0, ctx.account_words.linked, "%s", name.c_str());
  return update_user(ctx, user);
}

int unlink_area(Context& ctx, UserRecord& user, std::string_view area_name) {
  if (!users_and_links(ctx)) return 1;
  for (auto it = user.links.begin(); it != user.links.end(); ++it) {
    if (compare_nocase(field_text(it->area_name), area_name) == 0) {
      // Kept for the log line, since erasing the link ends any view into it.
      std::string name(field_text(it->area_name));
      user.links.erase(it);
      ctx.flags.changed[kKindUserAreas] = true;
      account_log(ctx, user, 0, ctx.account_words.unlinked, "%s", name.c_str());
      return update_user(ctx, user);
    }
  }
  return 1;
}

int rename_area_links(Context& ctx, std::string_view old_name, std::string_view new_name) {
  std::string from = text::to_upper(old_name);
  std::string to = text::to_upper(new_name);
  if (from == to) return 0;
  if (!users_and_links(ctx)) return 1;
  int result = 0;
  for (std::size_t i = 0; i < ctx.users.size(); ++i) {
    UserRecord copy = ctx.users[i];
    for (const UserAreaEntry& link : copy.links) {
      if (compare_nocase(field_text(link.area_name), from) == 0) {
        // Saved first, because link refers to an entry that unlink_area erases. For an existing
        // link to the new name link_area answers 1, which does not count as a failure here.
        uint16_t flags = link.link_flags;
        if (unlink_area(ctx, copy, from) != 0) result = 1;
        // A user that already has a link to the new name keeps it as it is.
        link_area(ctx, copy, to, flags, false);
        break;
      }
    }
  }
  return result;
}

}  // namespace core
