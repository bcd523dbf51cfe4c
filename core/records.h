// The records of groups, areas, users and user-area links, and their stored forms: each record
// has a fixed length on disk of which only a leading part is meaningful; the rest is written as
// zero bytes and dropped when reading.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/address.h"
#include "core/fields.h"

namespace core {

inline constexpr std::size_t kGroupRecordSize = 558;
inline constexpr std::size_t kGroupMeaningful = 314;
inline constexpr std::size_t kAreaRecordSize = 782;
inline constexpr std::size_t kAreaMeaningful = 288;
inline constexpr std::size_t kUserRecordSize = 950;
inline constexpr std::size_t kUserMeaningful = 482;
inline constexpr std::size_t kUserAreaHeaderSize = 46;
inline constexpr std::size_t kUserAreaEntrySize = 52;

inline constexpr int kMaxGroups = 2048;
inline constexpr std::size_t kMaxListEntries = 65535;  // areas, users and links stay below

// group_flags
inline constexpr uint16_t kGroupEveryoneMaySend = 0x01;  // "Jeder darf senden"
inline constexpr uint16_t kGroupFree = 0x02;             // "Gruppe frei"
// uplink_flags
inline constexpr uint16_t kUplinkActive = 0x01;       // "Uplink aktiv"
inline constexpr uint16_t kUplinkAlwaysOrder = 0x02;  // "Immer bestellen"
inline constexpr uint16_t kUplinkPlusName = 0x40;     // "'+' vor Namen"

struct GroupRecord {
  uint16_t group_number = 0;
  char group_description[50] = {};
  char group_extension[4] = {};
  uint16_t group_flags = 0;
  char default_description[60] = {};
  uint16_t default_level = 0;
  char default_path[80] = {};
  uint16_t default_aka = 0;
  uint16_t default_area_flags = 0;
  uint16_t default_file_list_mode = 0;
  uint16_t reserved_206 = 0;  // kept as read
  char default_replace_area[50] = {};
  char default_extension[4] = {};
  NodeAddress uplink_address;
  char uplink_forward_list[13] = {};
  char reserved_283[20] = {};  // kept as read
  char uplink_password[9] = {};
  uint16_t uplink_flags = 0;
};

// area_flags
inline constexpr uint16_t kAreaPassthru = 0x0001;
inline constexpr uint16_t kAreaDupecheck = 0x0002;
inline constexpr uint16_t kAreaCheckCrc = 0x0004;
inline constexpr uint16_t kAreaCheckSize = 0x0008;
inline constexpr uint16_t kAreaCheckDate = 0x0010;
inline constexpr uint16_t kAreaTouch = 0x0020;
inline constexpr uint16_t kAreaAnnounce = 0x0040;
inline constexpr uint16_t kAreaNewfilehatch = 0x0080;
inline constexpr uint16_t kAreaFree = 0x0100;
inline constexpr uint16_t kAreaNoPause = 0x0200;
inline constexpr uint16_t kAreaMandatory = 0x0400;
inline constexpr uint16_t kAreaAutomaint = 0x0800;
// file_list_mode
inline constexpr uint16_t kListSorted = 1;        // "SORTIERT"
inline constexpr uint16_t kListAtStart = 2;       // "AM ANFANG"
inline constexpr uint16_t kListAtEnd = 4;         // "AM ENDE"
inline constexpr uint16_t kListNoEntry = 8;       // "KEIN EINTRAG"
inline constexpr uint16_t kListReplaceDescription = 0x8000;  // "Ersetze Beschreibung"
// area_status
inline constexpr uint16_t kStatusUnlinked = 0x01;     // "[UNLINKED]"
inline constexpr uint16_t kStatusAutoCreated = 0x02;  // "[AUTO CREATED]"
inline constexpr uint16_t kStatusAutoAdded = 0x04;    // "[AUTO ADDED]"
inline constexpr uint16_t kStatusReqPending = 0x08;   // "[REQ PENDING]"

struct AreaRecord {
  char area_name[50] = {};
  char area_description[60] = {};
  uint16_t area_level = 0;
  char area_path[80] = {};
  uint16_t area_aka = 0;
  uint16_t area_group = 0;
  uint16_t area_flags = 0;
  uint16_t file_list_mode = 0;
  char replace_area[50] = {};
  char area_extension[4] = {};
  uint32_t last_hatch = 0;
  uint32_t stats_since = 0;
  uint32_t stats_last = 0;
  uint32_t bytes_in = 0;
  uint32_t files_in = 0;
  uint32_t bytes_out = 0;
  uint32_t files_out = 0;
  uint32_t reserved_282 = 0;  // kept as read
  uint16_t area_status = 0;
};

// user_direction
inline constexpr uint16_t kDirectionSends = 0x01;     // "Sendet"
inline constexpr uint16_t kDirectionReceives = 0x02;  // "Empfängt"
// mail_flags
inline constexpr uint16_t kMailNormal = 1;
inline constexpr uint16_t kMailDirect = 2;
inline constexpr uint16_t kMailHold = 4;
inline constexpr uint16_t kMailCrash = 8;
inline constexpr uint16_t kMailCompressTics = 0x10;
inline constexpr uint16_t kMailCompressFiles = 0x20;
inline constexpr uint16_t kMailFsc75 = 0x40;
inline constexpr uint16_t kMailLinkNewAreas = 0x80;
inline constexpr uint16_t kMailRemoteMaintenance = 0x100;
// user_flags
inline constexpr uint16_t kUserActive = 0x0001;
inline constexpr uint16_t kUserTics = 0x0002;
inline constexpr uint16_t kUserNotifys = 0x0004;
inline constexpr uint16_t kUserMayCreate = 0x0008;
inline constexpr uint16_t kUserMayLink = 0x0010;
inline constexpr uint16_t kUserMayUnlink = 0x0020;
inline constexpr uint16_t kUserCmdPause = 0x0040;
inline constexpr uint16_t kUserCmdPwd = 0x0080;
inline constexpr uint16_t kUserCmdCompress = 0x0100;
inline constexpr uint16_t kUserCmdTic = 0x0200;
inline constexpr uint16_t kUserCmdNotify = 0x0400;
inline constexpr uint16_t kUserCmdRescan = 0x0800;
inline constexpr uint16_t kUserFreeAccess = 0x1000;
inline constexpr uint16_t kUserIsUplink = 0x2000;
inline constexpr uint16_t kUserForwardRequests = 0x4000;
inline constexpr uint16_t kUserUseAreadesc = 0x8000;
// link_flags
inline constexpr uint16_t kLinkSends = 0x01;
inline constexpr uint16_t kLinkReceives = 0x02;
inline constexpr uint16_t kLinkFreeAccess = 0x04;

// robot_type: the one mapping both programs use.
inline constexpr uint16_t kRobotTambrelux = 0;
inline constexpr uint16_t kRobotFileScan = 1;
inline constexpr uint16_t kRobotAllfix = 2;
inline constexpr uint16_t kRobotOther = 3;  // any value from 3 on
// The robot's name in reports: "Tambrelux", "FileScan", "Allfix", or "none" for any other.
const char* robot_type_name(uint16_t robot_type);

inline constexpr int kUserAddressCount = 6;

struct UserAreaEntry {
  char area_name[50] = {};  // upper case
  uint16_t link_flags = 0;
};

// The stored fields of a linked system.
struct UserFields {
  char user_name[36] = {};
  std::array<NodeAddress, kUserAddressCount> user_addresses{};
  char user_password[9] = {};
  char user_comment[60] = {};
  char account_name[9] = {};
  uint16_t user_level = 0;
  uint16_t user_direction = 0;
  uint16_t mail_flags = 0;
  uint16_t user_flags = 0;
  std::array<uint8_t, 256> group_links{};
  uint32_t stats_since = 0;
  uint32_t stats_last = 0;
  uint32_t bytes_in = 0;
  uint32_t files_in = 0;
  uint32_t bytes_out = 0;
  uint32_t files_out = 0;
  uint32_t last_notify = 0;
  uint16_t create_group = 0;
  char tic_packer[4] = {};
  uint16_t robot_type = 0;
  char robot_name[20] = {};
};

// A linked system in memory: its stored fields, its links (in area-name order) and the key of its
// first address.
struct UserRecord : UserFields {
  std::vector<UserAreaEntry> links;
  uint32_t address_key = 0;

  const NodeAddress& address() const { return user_addresses[0]; }
  bool in_group(uint16_t group) const { return group < 2048 && (group_links[group / 8] >> (group % 8)) & 1; }
  void set_group(uint16_t group, bool on);
};

// The stored forms: exactly the record length, the part beyond the meaningful one zero.
using GroupBytes = std::array<unsigned char, kGroupRecordSize>;
using AreaBytes = std::array<unsigned char, kAreaRecordSize>;
using UserBytes = std::array<unsigned char, kUserRecordSize>;
using UserAreaHeaderBytes = std::array<unsigned char, kUserAreaHeaderSize>;
using UserAreaEntryBytes = std::array<unsigned char, kUserAreaEntrySize>;

void encode_group(const GroupRecord& g, GroupBytes& out);
void decode_group(const unsigned char* in, GroupRecord& g);  // reads kGroupRecordSize bytes
void encode_area(const AreaRecord& a, AreaBytes& out);
void decode_area(const unsigned char* in, AreaRecord& a);
// The user's stored fields only; links and key are left alone.
void encode_user(const UserRecord& u, UserBytes& out);
void decode_user(const unsigned char* in, UserRecord& u);
void encode_userarea_header(const UserRecord& u, UserAreaHeaderBytes& out);
// The address and link count of a block header.
void decode_userarea_header(const unsigned char* in, NodeAddress& address, uint16_t& link_count);
void encode_userarea_entry(const UserAreaEntry& e, UserAreaEntryBytes& out);
void decode_userarea_entry(const unsigned char* in, UserAreaEntry& e);

// True when the stored (meaningful) bytes of two users are equal.
bool same_stored_user(const UserRecord& a, const UserRecord& b);

}  // namespace core
