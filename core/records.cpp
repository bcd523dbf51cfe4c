// The stored forms of groups, areas, users and user-area links, field by field.
#include "core/records.h"

#include <algorithm>

#include "core/codec.h"

namespace core {

namespace {

// One description serves encoding, decoding and the compile-time check; Group is deduced as const
// when encoding. The offsets are the file format, so moving one makes existing files unreadable.
// Each field ends where the next begins: the description starts at 2 and fills 50 bytes up to 52.
template <typename Visitor, typename Group>
constexpr void group_layout(Visitor& v, Group& g) {
  v.number(0, g.group_number);
  v.text(2, g.group_description);
  v.text(52, g.group_extension);
  v.number(56, g.group_flags);
  v.text(58, g.default_description);
  v.number(118, g.default_level);
  v.text(120, g.default_path);
  v.number(200, g.default_aka);
  v.number(202, g.default_area_flags);
  v.number(204, g.default_file_list_mode);
  v.number(206, g.reserved_206);
  v.text(208, g.default_replace_area);
  v.text(258, g.default_extension);
  codec::address_field(v, 262, g.uplink_address);
  v.text(270, g.uplink_forward_list);
  v.raw(283, g.reserved_283);
  v.text(303, g.uplink_password);
  v.number(312, g.uplink_flags);
  v.reserved(kGroupMeaningful, kGroupRecordSize - kGroupMeaningful);
}

// Follows the same scheme as group_layout: a new field has to come out of the reserved tail, so
// that the offsets before it and the record size stay the same.
template <typename Visitor, typename Area>
constexpr void area_layout(Visitor& v, Area& a) {
  v.text(0, a.area_name);
  v.text(50, a.area_description);
  v.number(110, a.area_level);
  v.text(112, a.area_path);
  v.number(192, a.area_aka);
  v.number(194, a.area_group);
  v.number(196, a.area_flags);
  v.number(198, a.file_list_mode);
  v.text(200, a.replace_area);
  v.text(250, a.area_extension);
  v.number(254, a.last_hatch);
  v.number(258, a.stats_since);
  v.number(262, a.stats_last);
  v.number(266, a.bytes_in);
  v.number(270, a.files_in);
  v.number(274, a.bytes_out);
  v.number(278, a.files_out);
  v.number(282, a.reserved_282);
  v.number(286, a.area_status);
  v.reserved(kAreaMeaningful, kAreaRecordSize - kAreaMeaningful);
}

template <typename Visitor, typename User>
constexpr void user_layout(Visitor& v, User& u) {
  v.text(0, u.user_name);
  for (std::size_t i = 0; i < u.user_addresses.size(); ++i) {
    // Six addresses of 8 bytes fill 36 to 83, which is why the password starts at 84.
    codec::address_field(v, 36 + 8 * i, u.user_addresses[i]);
  }
  v.text(84, u.user_password);
  v.text(93, u.user_comment);
  v.text(153, u.account_name);
  v.number(162, u.user_level);
  v.number(164, u.user_direction);
  v.number(166, u.mail_flags);
  v.number(168, u.user_flags);
  // One bit per group: 2048 groups need 256 bytes, 170 to 425, and the next field follows at 426.
  for (std::size_t i = 0; i < u.group_links.size(); ++i) v.number(170 + i, u.group_links[i]);
  v.number(426, u.stats_since);
  v.number(430, u.stats_last);
  v.number(434, u.bytes_in);
  v.number(438, u.files_in);
  v.number(442, u.bytes_out);
  v.number(446, u.files_out);
  v.number(450, u.last_notify);
  v.number(454, u.create_group);
  v.text(456, u.tic_packer);
  v.number(460, u.robot_type);
  v.text(462, u.robot_name);
  v.reserved(kUserMeaningful, kUserRecordSize - kUserMeaningful);
}

template <typename Visitor, typename Entry>
constexpr void entry_layout(Visitor& v, Entry& e) {
  v.text(0, e.area_name);
  v.number(50, e.link_flags);
}

// Runs a layout over an empty record at compile time and returns the offset where it ends, or 0
// when the check objects; 0 equals no record size, so the assertion then fails.
template <typename Record, typename Layout>
constexpr std::size_t checked_size(Layout layout) {
  Record r{};
  codec::LayoutCheck check;
  layout(check, r);
  return check.ok ? check.next : 0;
}

static_assert(checked_size<GroupRecord>([](auto& v, auto& r) { group_layout(v, r); }) ==
              kGroupRecordSize);
static_assert(checked_size<AreaRecord>([](auto& v, auto& r) { area_layout(v, r); }) ==
              kAreaRecordSize);
static_assert(checked_size<UserAreaEntry>([](auto& v, auto& r) { entry_layout(v, r); }) ==
              kUserAreaEntrySize);

// UserRecord also carries its list of links, which is not part of this record; the check runs on
// UserFields, which must offer every member that user_layout names.
static_assert(checked_size<UserFields>([](auto& v, auto& r) { user_layout(v, r); }) ==
              kUserRecordSize);

}  // namespace

// The number comes from a file and can be anything; values without a case give "none". The result
// points to a literal and need not be freed.
const char* robot_type_name(uint16_t robot_type) {
  switch (robot_type) {
    case kRobotTambrelux: return "Tambrelux";
    case kRobotFileScan: return "FileScan";
    case kRobotAllfix: return "Allfix";
    default: return "none";
  }
}

void UserRecord::set_group(uint16_t group, bool on) {
  // Group 2048 would address byte 256, one past the end of the bit field, so larger numbers are
  // ignored silently.
  if (group >= 2048) return;
  // Group 13 is bit 5 of byte 1: 13 / 8 is 1, 13 % 8 is 5, and the mask is 0x20. Clearing uses its
  // complement 0xDF, cast back to a byte because ~ works on int.
  uint8_t bit = static_cast<uint8_t>(1u << (group % 8));
  if (on) {
    group_links[group / 8] |= bit;
  } else {
    group_links[group / 8] &= static_cast<uint8_t>(~bit);
  }
}

void encode_group(const GroupRecord& g, GroupBytes& out) {
  codec::Encoder e(out.data());
  group_layout(e, g);
}

// The caller must provide a whole record of kGroupRecordSize bytes at in; no length is passed.
// Folding and defaults are left to the reader.
void decode_group(const unsigned char* in, GroupRecord& g) {
  codec::Decoder d(in);
  group_layout(d, g);
}

void encode_area(const AreaRecord& a, AreaBytes& out) {
  codec::Encoder e(out.data());
  area_layout(e, a);
}

void decode_area(const unsigned char* in, AreaRecord& a) {
  codec::Decoder d(in);
  area_layout(d, a);
}

void encode_user(const UserRecord& u, UserBytes& out) {
  codec::Encoder e(out.data());
  user_layout(e, u);
}

// Fills the stored fields alone; links and address key have to be supplied afterwards.
void decode_user(const unsigned char* in, UserRecord& u) {
  codec::Decoder d(in);
  user_layout(d, u);
}

void encode_userarea_header(const UserRecord& u, UserAreaHeaderBytes& out) {
  codec::Encoder e(out.data());
  e.text(0, u.user_name);
  // The block names its user by the first address that reading can find the user by: an empty
  // first address (zone 0) would leave the links without their user the next time.
  const auto named = std::find_if(u.user_addresses.begin(), u.user_addresses.end(),
                                  [](const NodeAddress& a) { return a.zone != 0; });
  // With an empty first address and 2:240/1 as the second, the block is written under 2:240/1.
  // When all are empty the first one is written.
  codec::address_field(e, 36, named != u.user_addresses.end() ? *named : u.user_addresses[0]);
  e.number(44, static_cast<uint16_t>(u.links.size()));
}

// The name at offset 0 is passed over, since the owner is found by address. These offsets are
// written out by hand here and in encode_userarea_header, outside the assertions above, so both
// must be changed together.
void decode_userarea_header(const unsigned char* in, NodeAddress& address, uint16_t& link_count) {
  codec::Decoder d(in);
  codec::address_field(d, 36, address);
  d.number(44, link_count);
}

void encode_userarea_entry(const UserAreaEntry& entry, UserAreaEntryBytes& out) {
  codec::Encoder e(out.data());
  entry_layout(e, entry);
}

void decode_userarea_entry(const unsigned char* in, UserAreaEntry& entry) {
  codec::Decoder d(in);
  entry_layout(d, entry);
}

// Compares the encoded forms up to the reserved tail, so two users that differ just in their links
// or address key count as the same; a change of links has to be tracked separately.
bool same_stored_user(const UserRecord& a, const UserRecord& b) {
  UserBytes x, y;
  encode_user(a, x);
  encode_user(b, y);
  return std::equal(x.begin(), x.begin() + kUserMeaningful, y.begin());
}

}  // namespace core
