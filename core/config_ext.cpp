/*
 * Converts the Linux extension block between the file's tail bytes and ConfigExtension. One list
 * of offsets, walk_extension, drives decoding, encoding and a compile-time layout check, so the
 * three cannot drift apart. A block of unknown version passes through decoding and encoding byte
 * for byte, while its fields read as defaults.
 */
#include "core/config_ext.h"

#include <algorithm>
#include <cstring>

#include "core/codec.h"

namespace core {

namespace {

constexpr unsigned char kMagic[4] = {'T', 'B', 'L', 'X'};

template <typename Visitor, typename Ext>
constexpr void walk_extension(Visitor& v, Ext& e) {
  v.text(6, e.bso_outbound);
  v.number(86, e.bso_zone);
  v.number(88, e.tic_wait_hours);
  v.number(90, e.lock_wait_seconds);
}

// From offset 6, the 80-byte path leads to 86, then three 2-byte numbers lead to 88, 90 and 92,
// the block size.
constexpr bool extension_is_contiguous() {
  ConfigExtension ext;
  codec::LayoutCheck check;
  check.next = 6;  // after magic and version
  walk_extension(check, ext);
  return check.ok && check.next == kConfigExtensionSize;
}
static_assert(extension_is_contiguous(), "extension layout has a gap, an overlap or a wrong size");

// A new field must be tested here too, or a block in which only that field is set would be saved
// as all zeros.
bool is_default(const ConfigExtension& e) {
  return e.bso_outbound[0] == '\0' && e.bso_zone == 0 && e.tic_wait_hours == 0 && e.lock_wait_seconds == 0;
}

}  // namespace

void decode_config_extension(const ConfigTail& tail, ConfigExtension& ext) {
  ext = ConfigExtension{};
  if (std::memcmp(tail.data(), kMagic, sizeof kMagic) != 0) return;
  uint16_t version = 0;
  codec::Decoder d(tail.data());
  d.number(4, version);
  if (version != kConfigExtensionVersion) {
    ext.unknown_version = true;
    ext.kept = tail;
    return;
  }
  walk_extension(d, ext);
  // A stored path may fill all 80 bytes; this keeps at most 79 characters and a terminator.
  ext.bso_outbound[sizeof ext.bso_outbound - 1] = '\0';
}

void encode_config_extension(const ConfigExtension& ext, ConfigTail& tail) {
  if (ext.unknown_version) {
    tail = ext.kept;
    return;
  }
  tail.fill(0);
  if (is_default(ext)) return;
  std::memcpy(tail.data(), kMagic, sizeof kMagic);
  codec::Encoder e(tail.data());
  e.number(4, kConfigExtensionVersion);
  walk_extension(e, ext);
  // Nothing of an older, longer value may stay behind the path's terminating zero.
  const std::size_t len = strnlen(ext.bso_outbound, sizeof ext.bso_outbound - 1);
  // A path of 10 characters clears bytes 16 to 85.
  std::fill(tail.begin() + 6 + len, tail.begin() + 86, 0);
}

int effective_lock_wait_seconds(const ConfigExtension& ext) {
  return ext.lock_wait_seconds == 0 ? kDefaultLockWaitSeconds : ext.lock_wait_seconds;
}

int effective_bso_zone(const ConfigExtension& ext, const SystemConfig& config) {
  return ext.bso_zone != 0 ? ext.bso_zone : config.main_address.zone;
}

}  // namespace core
