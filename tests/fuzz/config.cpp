// The configuration on any bytes: the 6571-byte record, the Linux extension block after it, and
// tambrl.cfg read, saved and read again.
#include "core/config.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/config_ext.h"
#include "core/config_file.h"
#include "core/context.h"
#include "fuzz/fuzz_support.h"

using fuzz_support::terminated;

namespace {

template <std::size_t Size>
std::array<unsigned char, Size> padded(std::string_view input) {
  std::array<unsigned char, Size> bytes{};
  if (!input.empty()) std::memcpy(bytes.data(), input.data(), std::min(Size, input.size()));
  return bytes;
}

// The bytes of the record that no field holds: an all-0xFF record encodes to zero there.
const core::ConfigBytes& unused_bytes() {
  static const core::ConfigBytes mask = [] {
    core::ConfigBytes ones;
    ones.fill(0xFF);
    core::SystemConfig c;
    core::decode_config(ones, c);
    core::ConfigBytes out;
    core::encode_config(c, out);
    return out;
  }();
  return mask;
}

core::ConfigBytes encoded(const core::SystemConfig& c) {
  core::ConfigBytes out;
  core::encode_config(c, out);
  return out;
}

bool same_extension(const core::ConfigExtension& a, const core::ConfigExtension& b) {
  return std::strncmp(a.bso_outbound, b.bso_outbound, sizeof a.bso_outbound) == 0 &&
         a.bso_zone == b.bso_zone && a.tic_wait_hours == b.tic_wait_hours &&
         a.lock_wait_seconds == b.lock_wait_seconds && a.unknown_version == b.unknown_version;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::as_text(data, size);

  // The record: every byte a field holds comes back (a text's bytes after its terminating zero
  // become zero), the others are written as zero; a record so written is written again unchanged.
  const auto record = padded<core::kConfigRecordSize>(input);
  core::SystemConfig config;
  core::decode_config(record, config);
  const core::ConfigBytes out = encoded(config);
  const core::ConfigBytes& used = unused_bytes();
  for (std::size_t i = 0; i < out.size(); ++i) {
    FUZZ_CHECK(used[i] ? (out[i] == record[i] || out[i] == 0) : out[i] == 0);
  }
  core::SystemConfig stored;
  core::decode_config(out, stored);
  FUZZ_CHECK(encoded(stored) == out);

  // The extension: encoding what was decoded is stable, and decoding that gives the same values.
  const auto tail = padded<core::kConfigTailSize>(input.size() > core::kConfigRecordSize
                                                      ? input.substr(core::kConfigRecordSize)
                                                      : std::string_view());
  core::ConfigExtension ext;
  core::decode_config_extension(tail, ext);
  FUZZ_CHECK(terminated(ext.bso_outbound));
  core::ConfigTail once, twice;
  core::encode_config_extension(ext, once);
  core::ConfigExtension ext2;
  core::decode_config_extension(once, ext2);
  FUZZ_CHECK(same_extension(ext, ext2));
  core::encode_config_extension(ext2, twice);
  FUZZ_CHECK(once == twice);
  if (ext.unknown_version) FUZZ_CHECK(once == tail);
  FUZZ_CHECK(core::effective_lock_wait_seconds(ext) > 0);

  // tambrl.cfg as it lies in the work directory.
  auto& dir = fuzz_support::scratch();
  testing_support::write_file(dir / "tambrl.cfg", std::string(input));
  fuzz_support::QuietReporter reporter;
  core::Context ctx;
  ctx.reporter = &reporter;
  ctx.work_path = dir.dos();
  const int read = core::config_read(ctx);
  FUZZ_CHECK((read == 0) == (size >= core::kConfigRecordSize));
  if (read != 0) return 0;
  FUZZ_CHECK(terminated(ctx.config_ext.bso_outbound));
  ctx.flags.changed[core::kKindConfig] = true;
  FUZZ_CHECK(core::config_save(ctx) == 0);
  core::Context again;
  again.reporter = &reporter;
  again.work_path = dir.dos();
  FUZZ_CHECK(core::config_read(again) == 0);
  // What a read made of the values (directories in DOS form, lower case) stays as it is.
  FUZZ_CHECK(encoded(ctx.config) == encoded(again.config));
  FUZZ_CHECK(same_extension(ctx.config_ext, again.config_ext));
  return 0;
}
