/*
 * Keeps a text log for each user that has an account name, under the configured accounts path.
 * account_log builds its whole output in one string: the existing links if the file is new, then
 * the prefix, then the caller's formatted text. That string is converted to DOS text and appended
 * with a single write. A failure to open, write or close is reported through the context and
 * returned as 1.
 */
#include "core/account_log.h"

#include <cstdarg>
#include <string>

#include "core/errors.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace core {

const char* transfer_reason_word(int mode) {
  static const char* const kWords[] = {"FORWARD", "LOCALHATCH", "NEWFILEHATCH", "RESCAN"};
  return mode >= 0 && mode < 4 ? kWords[mode] : "???";
}

int account_log(Context& ctx, const UserRecord& user, int address_index, const char* word,
                const char* format, ...) {
  if (user.account_name[0] == '\0') return 0;
  std::string path = text::sformat("%s%s.acc", std::string(field_text(ctx.config.accounts_path)).c_str(),
                                   std::string(field_text(user.account_name)).c_str());
  // Must be asked before the open, because mode "ab" creates the file and the links would then
  // never be listed.
  bool existed = host::exists(path);
  host::File f;
  if (!f.open(path, "ab")) {
    report_path_error(ctx, kCannotWrite, path);
    return 1;
  }
  long now = static_cast<long>(host::now());
  std::string name(field_text(user.user_name));
  // An index out of range falls back to the user's first address.
  if (address_index < 0 || address_index >= kUserAddressCount) address_index = 0;
  std::string address = format_address(user.user_addresses[address_index]);
  std::string lines;
  if (!existed) {
    for (const UserAreaEntry& link : user.links) {
      lines += text::sformat("AlreadyLinked %li, %s@%s, %s\n", now, name.c_str(), address.c_str(),
                             std::string(field_text(link.area_name)).c_str());
    }
  }
  lines += text::sformat("%s %li, %s@%s, ", word, now, name.c_str(), address.c_str());
  va_list ap;
  va_start(ap, format);
  lines += text::vsformat(format, ap);
  va_end(ap);
  lines += '\n';
  // An account file is a DOS text file.
  if (!f.write(host::to_dos_text(lines)) || !f.close()) {
    report_path_error(ctx, kCannotWrite, path);
    return 1;
  }
  return 0;
}

}  // namespace core
