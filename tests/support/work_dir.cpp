#include "support/work_dir.h"

#include <algorithm>

#include "core/config_ext.h"
#include "core/record_files.h"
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

void write_config_extension(const TempDir& dir,
                            const std::function<void(core::ConfigExtension&)>& adjust) {
  std::string raw = read_file(dir / "tambrl.cfg");
  raw.resize(core::kConfigFileSize, '\0');
  core::ConfigTail tail;
  std::copy_n(raw.begin() + core::kConfigRecordSize, tail.size(), tail.begin());
  core::ConfigExtension ext;
  core::decode_config_extension(tail, ext);
  adjust(ext);
  core::encode_config_extension(ext, tail);
  std::copy(tail.begin(), tail.end(), raw.begin() + core::kConfigRecordSize);
  write_file(dir / "tambrl.cfg", raw);
}

int save_lists(core::Context& ctx) {
  for (int k = core::kKindGroups; k < core::kKindCount; ++k) {
    ctx.flags.loaded[k] = true;
    ctx.flags.changed[k] = true;
  }
  core::sort_groups(ctx);
  core::sort_areas(ctx);
  core::sort_users(ctx);
  return core::save_all(ctx);
}

}  // namespace testing_support
