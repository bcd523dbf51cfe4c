// The main configuration record (tambrl.cfg): one record of 6571 bytes shared by both programs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/address.h"
#include "core/fields.h"
#include "platform/text.h"

namespace core {

// The version text written into every saved configuration.
inline const char* const kVersionText = "Tambrelux V0.76.ß"_cp;

inline constexpr std::size_t kConfigRecordSize = 6571;
inline constexpr std::size_t kConfigFileSize = 12571;  // record + 6000 zero bytes
inline constexpr std::size_t kConfigShortUpdateSize = 30;
inline constexpr int kPackerRows = 20;
inline constexpr int kRepackErrorRows = 20;
inline constexpr std::size_t kPackerEntrySize = 166;
inline constexpr std::size_t kRepackErrorEntrySize = 34;

struct PackerEntry {
  char extension[4] = {};  // empty: row unused; lower case in tambrl
  char unpack_command[80] = {};
  char pack_command[80] = {};
  char type_char = 0;  // upper-case letter for bundle names; 0 = none
  char list_char = 0;  // marks a list file on the command line; 0 = no list file
};

enum RepackAction : uint16_t { kRepackMark = 0, kRepackRemove = 1, kRepackCancel = 2 };

struct RepackErrorEntry {
  char error_message[30] = {};
  uint16_t error_level = 0;  // 0: row unused
  uint16_t error_action = 0;  // RepackAction
};

// Bits of SystemConfig::options.
enum ConfigOption : uint16_t {
  kKillMailsFromRobot = 0x01,
  kKillMailsToRobot = 0x02,
  kOneMailPerFile = 0x08,
  kWrapScrollBoxes = 0x10,
  kIgnoreReplace = 0x20,
  kOnlyMissingDescription = 0x40,
  kAlwaysUseAreadesc = 0x80,
};

// Values of the low three bits of SystemConfig::repack_mode.
enum RepackMode : uint16_t { kRepackOff = 1, kRepackOtherType = 2, kRepackEveryFile = 4 };

enum LogLevel : uint16_t { kLogNormal = 0, kLogFull = 1, kLogDebug = 2 };

struct SystemConfig {
  char version_text[20] = {};
  uint32_t tic_counter = 0;
  uint32_t saved_time = 0;
  char sysop_name[36] = {};
  NodeAddress main_address;
  std::array<NodeAddress, 40> aka{};
  std::array<DomainRange, kDomainRowCount> domains{};
  char netmail_path[66] = {};
  char inbound_path[66] = {};
  char secured_inbound_path[66] = {};
  char outbound_path[66] = {};
  char bad_files_path[66] = {};
  char passthru_path[66] = {};
  char accounts_path[66] = {};
  char log_file[80] = {};
  uint16_t log_level = 0;
  char magic_list[80] = {};
  char freq_list[80] = {};
  char secured_freq_list[80] = {};
  uint16_t options = 0;
  char counter_brackets[2] = {};
  uint8_t counter_length = 0;
  char counter_filler = 0;
  char missing_description[40] = {};
  uint16_t repack_mode = 0;
  char repack_command[200] = {};
  char repack_extension[4] = {};
  std::array<RepackErrorEntry, kRepackErrorRows> repack_errors{};
  std::array<PackerEntry, kPackerRows> packers{};
  char continuation_mark = 0;
  uint16_t max_message_size = 0;
  uint16_t max_dupe_records = 0;
  uint16_t max_archive_kb = 0;
  char area_log[80] = {};
  uint32_t stats_since = 0;
  uint32_t stats_last = 0;
  uint16_t total_imported = 0;
  uint16_t total_exported = 0;
  uint16_t total_passthru = 0;
  uint32_t total_bytes_in = 0;
  uint32_t total_bytes_out = 0;

  // The 41 own addresses in a row: main address, then AKA 1 to AKA 40.
  std::array<NodeAddress, kOwnAddressCount> own_addresses() const;
};

using ConfigBytes = std::array<unsigned char, kConfigRecordSize>;

// The record's stored form, field by field, little-endian; reserved fields are written as 0.
void encode_config(const SystemConfig& config, ConfigBytes& out);
void decode_config(const ConfigBytes& in, SystemConfig& config);

// Fills the record with the defaults the setup program uses for a new configuration; paths are
// made from the work path (DOS form, ending with a backslash).
void config_defaults(SystemConfig& config, std::string_view work_path);

}  // namespace core
