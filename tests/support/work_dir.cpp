#include "support/work_dir.h"

#include "platform/text.h"

namespace testing_support {

void write_work_config(const TempDir& dir, const std::function<void(core::SystemConfig&)>& adjust) {
  core::SystemConfig c;
  core::config_defaults(c, dir.dos());
  if (adjust) adjust(c);
  core::ConfigBytes bytes;
  core::encode_config(c, bytes);
  write_file(dir / "tambrl.cfg", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) +
                                     std::string(core::kConfigFileSize - core::kConfigRecordSize, '\0'));
  for (const char* sub : {"netmail", "inbound", "outbound", "badfiles", "passthru", "accounts"}) {
    make_dirs(dir / sub);
  }
}

}  // namespace testing_support
