// The Linux extension of tambrl.cfg: a small block at the start of the 6000 bytes that follow the
// configuration record. Zero there always means "as before", so a file written without it keeps
// working and reads as all defaults.
//
//   offset  size  field
//        0     4  magic "TBLX" (absent: the whole block is unset)
//        4     2  version (1)
//        6    80  bso_outbound: DOS-form directory of the BinkleyTerm-style outbound ("" = attaches)
//       86     2  bso_zone: the zone whose outbound is that directory itself (0 = main zone)
//       88     2  tic_wait_hours: how long a TIC waits for its file (0 = refused at once)
//       90     2  lock_wait_seconds: how long a run waits for the work directory (0 = 600)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/config.h"

namespace core {

inline constexpr std::size_t kConfigTailSize = kConfigFileSize - kConfigRecordSize;  // 6000
inline constexpr std::size_t kConfigExtensionSize = 92;
inline constexpr uint16_t kConfigExtensionVersion = 1;
inline constexpr int kDefaultLockWaitSeconds = 600;

using ConfigTail = std::array<unsigned char, kConfigTailSize>;

struct ConfigExtension {
  char bso_outbound[80] = {};
  uint16_t bso_zone = 0;
  uint16_t tic_wait_hours = 0;
  uint16_t lock_wait_seconds = 0;
  // A block of a version this program does not know: read as defaults and written back as read.
  bool unknown_version = false;
  ConfigTail kept{};
};

// The block from the tail of the file (all defaults without the magic or with another version).
void decode_config_extension(const ConfigTail& tail, ConfigExtension& ext);
// The tail to write: all zero when every field is at its default, the kept bytes for an unknown
// version, else the block followed by zeros.
void encode_config_extension(const ConfigExtension& ext, ConfigTail& tail);

// 600 when the field is 0.
int effective_lock_wait_seconds(const ConfigExtension& ext);
// The zone of the outbound directory itself: the field, else the main address's zone.
int effective_bso_zone(const ConfigExtension& ext, const SystemConfig& config);

}  // namespace core
