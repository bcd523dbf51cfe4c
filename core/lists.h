// Operations on the lists of groups, areas, users and their area links. Lookups make sure the
// kinds they need are read and return copies; a caller that changes a record stores it back.
// Every change sets the changed flag of the kind it changed; save_all writes the files later.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/context.h"

namespace core {

// Groups.
std::optional<GroupRecord> group_by_number(Context& ctx, uint16_t number);
// The smallest number no group has; -1 when all 2048 are taken or the groups cannot be read.
int free_group_number(Context& ctx);
// Inserted after all groups whose description is not greater (case ignored). 0 or 1.
int add_group(Context& ctx, const GroupRecord& group);
// Clears the group's bit in every user, deletes every area of the group (with their links and
// account lines) and removes the group. 0 or 1.
int delete_group(Context& ctx, std::size_t position);

// Areas.
struct AreaMatch {
  AreaRecord area;
  std::size_t position = 0;
};
// The first area at or after start whose name matches the pattern (folded to upper case).
std::optional<AreaMatch> find_area(Context& ctx, std::string_view pattern, std::size_t start = 0);
// Inserted after all areas whose name is not greater (case ignored). 0 or 1.
int add_area(Context& ctx, const AreaRecord& area);
// Replaces the stored area of the same name (case ignored). 0, or 1 when there is none.
int update_area(Context& ctx, const AreaRecord& area);
// Replaces the area at the position; a new name moves every user's link to it and re-sorts.
int store_area_at(Context& ctx, std::size_t position, const AreaRecord& area);
// Unlinks every user from the area (with account lines) and removes it. 0 or 1.
int delete_area(Context& ctx, std::size_t position);

// Users.
// The first user that has the address among its six addresses.
std::optional<UserRecord> find_user(Context& ctx, const NodeAddress& address);
std::optional<UserRecord> find_user_by_key(Context& ctx, uint32_t key);
// Replaces the stored user with the same first address (links included); users are marked
// changed only when the stored bytes differ. 0, or 1 when there is none.
int update_user(Context& ctx, const UserRecord& user);
// Inserted before the first user whose first address is greater. 0 or 1.
int add_user(Context& ctx, const UserRecord& user);
// Stores the user (with its links) at the position, as the user editor does: users changed when
// the stored bytes differ, user-areas too when the first address changed; re-sorted by address
// when users are marked changed. 0 or 1.
int store_user_at(Context& ctx, std::size_t position, const UserRecord& user);

// Links.
struct LinkMatch {
  UserAreaEntry link;
  std::size_t position = 0;
};
// The first link of the user at or after start whose area name matches the pattern.
std::optional<LinkMatch> find_user_link(const UserRecord& user, std::string_view pattern,
                                        std::size_t start = 0);
// Links the user (the caller's copy, stored back) to the area. An existing link: with update its
// flags are replaced (0), without it nothing changes (1, already linked). A new link writes the
// account line of a link made; the result is that of storing the user back.
int link_area(Context& ctx, UserRecord& user, std::string_view area_name, uint16_t link_flags,
              bool update);
// Removes the user's link to the area, writes the account line and stores the user back. 1
// when there is no such link.
int unlink_area(Context& ctx, UserRecord& user, std::string_view area_name);
// Moves every user's link from the old area name to the new one (an unlink and a link each).
int rename_area_links(Context& ctx, std::string_view old_name, std::string_view new_name);

}  // namespace core
