/*
 * Builds a tambrl.cfg from the defaults, or reads an existing one, lets a callback change it and
 * writes it back. The file is the encoded configuration record followed by a tail that holds the
 * extension block; a fresh file has only zeros there. edit_config starts from what the file holds,
 * so write_work_config comes first when the defaults are wanted.
 */
#include "support/work_dir.h"

#include <algorithm>

#include "core/config_ext.h"
#include "platform/text.h"

namespace testing_support {

void write_work_config(const TempDir& dir, const std::function<void(core::SystemConfig&)>& adjust) {
  core::SystemConfig c;
  core::config_defaults(c, dir.dos());
  if (adjust) adjust(c);
  core::ConfigBytes bytes;
  core::encode_config(c, bytes);
  write_file(dir / "tambrl.cfg",
             std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) +
                 std::string(core::kConfigFileSize - core::kConfigRecordSize, '\0'));
  for (const char* sub : {"netmail", "inbound", "outbound", "badfiles", "passthru", "accounts"}) {
    make_dirs(dir / sub);
  }
}

void edit_config(const TempDir& dir,
                 const std::function<void(core::SystemConfig&, core::ConfigExtension&)>& edit) {
  std::string raw = read_file(dir / "tambrl.cfg");
  // A missing or short file is filled up with zeros, so the copies below have a full-sized buffer
  // to read from.
  raw.resize(core::kConfigFileSize, '\0');
  core::ConfigBytes bytes;
  std::copy_n(raw.begin(), bytes.size(), bytes.begin());
  core::ConfigTail tail;
  std::copy_n(raw.begin() + core::kConfigRecordSize, tail.size(), tail.begin());
  core::SystemConfig c;
  core::ConfigExtension ext;
  core::decode_config(bytes, c);
  core::decode_config_extension(tail, ext);
  edit(c, ext);
  core::encode_config(c, bytes);
  core::encode_config_extension(ext, tail);
  write_file(dir / "tambrl.cfg",
             std::string(bytes.begin(), bytes.end()) + std::string(tail.begin(), tail.end()));
}

}  // namespace testing_support
