/*
 * Moves the configuration between tambrl.cfg and the Context, with the loaded and changed flags
 * deciding how much work each call does. Reading decodes the record and the extension block, then
 * brings paths to lower-case DOS form and fills in two defaults, so later code sees one form only.
 * Saving encodes the record once and writes either the whole file or just its first bytes.
 * Checking works on the fields in memory, so config_read has to come first.
 */
#include "core/config_file.h"

#include <cstring>
#include <string>

#include "core/config_ext.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"

namespace core {

namespace {

std::string config_path(const Context& ctx) {
  std::string name = "tambrl.cfg";
  make_absolute(ctx, name);
  return name;
}

// Paths in the file may have been written by hand in Linux form; inside they have the DOS form.
template <std::size_t N>
void import_field(char (&field)[N]) {
  // The bound on i matters because a field filled to its last byte has no terminating zero.
  for (std::size_t i = 0; i < N && field[i]; ++i) {
    if (field[i] == '/') field[i] = '\\';
  }
}

}  // namespace

int config_read(Context& ctx) {
  // A second call must not read again, as that would overwrite changes made in memory since the
  // first.
  if (ctx.flags.loaded[kKindConfig]) return 0;
  std::string path = config_path(ctx);
  if (!host::exists(path)) {
    // The kind counts as loaded although nothing was read: ctx.config keeps what it held, and the
    // defaults set at the end of this function are not applied.
    ctx.flags.loaded[kKindConfig] = true;
    return 0;
  }
  log_msg(ctx, 2, "Lese \"%s\"...\r", "TAMBRL.CFG");
  host::File f;
  if (!f.open(path, "rb")) {
    report_path_error(ctx, kCannotOpen, path);
    return 1;
  }
  ConfigBytes bytes;
  if (!f.read(bytes.data(), bytes.size())) {
    report_path_error(ctx, kCannotRead, path);
    return 1;
  }
  // The extension block after the record; a shorter file simply has none.
  ConfigTail tail{};
  std::size_t got = 0;
  // One read may deliver less than asked for, so reading goes on until the tail is full or nothing
  // more comes. Bytes not reached stay zero: a file of 6571 bytes leaves no magic, and the
  // extension decodes as unset.
  while (got < tail.size()) {
    const std::size_t n = f.read_some(tail.data() + got, tail.size() - got);
    if (n == 0) break;
    got += n;
  }
  f.close();
  SystemConfig& c = ctx.config;
  decode_config(bytes, c);
  decode_config_extension(tail, ctx.config_ext);
  if (ctx.config_ext.unknown_version) {
    log_msg(ctx, 1, "%s: unbekannte Version der Linux-Erweiterung, es gelten die Standardwerte.", "TAMBRL.CFG");
  }
  // For an unknown version this changes only the empty default path; the kept bytes stay as read,
  // so saving can return them unaltered.
  import_field(ctx.config_ext.bso_outbound);
  fold_lower(ctx.config_ext.bso_outbound);
  {
    char* dir = ctx.config_ext.bso_outbound;
    const std::size_t len = strnlen(dir, sizeof ctx.config_ext.bso_outbound);
    // The backslash is added only up to a length of 78: it then lands at index 78, and index 79
    // remains the terminator. A path of 79 characters stays without one.
    if (len > 0 && dir[len - 1] != '\\' && len + 1 < sizeof ctx.config_ext.bso_outbound) dir[len] = '\\';
  }
  // The list holds plain pointers, which have lost the array size import_field deduces, so the 66
  // below must match the declared size of these seven fields.
  for (char* field : {c.netmail_path, c.inbound_path, c.secured_inbound_path, c.outbound_path,
                      c.bad_files_path, c.passthru_path, c.accounts_path}) {
    for (std::size_t i = 0; i < 66 && field[i]; ++i) {
      if (field[i] == '/') field[i] = '\\';
      field[i] = text::lower_char(field[i]);
    }
  }
  import_field(c.log_file);
  import_field(c.magic_list);
  import_field(c.freq_list);
  import_field(c.secured_freq_list);
  import_field(c.area_log);
  fold_lower(c.log_file);
  fold_lower(c.magic_list);
  fold_lower(c.freq_list);
  fold_lower(c.secured_freq_list);
  fold_lower(c.repack_extension);
  for (PackerEntry& p : c.packers) fold_lower(p.extension);
  if (c.continuation_mark == 0) c.continuation_mark = '+';
  if (c.max_message_size == 0) c.max_message_size = 12000;
  ctx.flags.loaded[kKindConfig] = true;
  return 0;
}

int config_check(Context& ctx) {
  std::string path = config_path(ctx);
  if (!host::exists(path)) {
    report_path_error(ctx, kObjectError, path);
    return 1;
  }
  const SystemConfig& c = ctx.config;
  const struct {
    const char* label;
    std::string_view value;
  } checks[] = {
      {"Netmail", field_text(c.netmail_path)},
      {"Inbound", field_text(c.inbound_path)},
      {"Secured Inbound", field_text(c.secured_inbound_path)},
      {"Outbound", field_text(c.outbound_path)},
      {"Bad Dateien", field_text(c.bad_files_path)},
      {"Passthru Hold", field_text(c.passthru_path)},
      {"Accounts", field_text(c.accounts_path)},
      {"Logfile", field_text(c.log_file)},
      {"Areas action log", field_text(c.area_log)},
      {"Magic List", field_text(c.magic_list)},
      {"Freq List", field_text(c.freq_list)},
      {"Secured Freq List", field_text(c.secured_freq_list)},
  };
  int result = 0;
  for (const auto& check : checks) {
    if (check_directory(check.value) != 0) {
      // Fetched right after the failed check, before later calls can replace the error.
      ErrorInfo e = current_error();
      std::string value(check.value);
      report_error(ctx, kPathError, check.label, value.c_str(), e.number, e.text);
      result = 1;
    }
  }
  return result;
}

int config_save(Context& ctx) {
  std::string path = config_path(ctx);
  // A new file has no first bytes to update, so both flags are set to force the whole write, even
  // when config_read never ran.
  bool is_new = !host::exists(path);
  if (is_new) {
    ctx.flags.loaded[kKindConfig] = true;
    ctx.flags.changed[kKindConfig] = true;
  }
  // Without this, a record that was never read would overwrite the version, counter and time in an
  // existing file.
  if (!ctx.flags.loaded[kKindConfig]) return 0;
  SystemConfig& c = ctx.config;
  set_field(c.version_text, kVersionText);
  // Version and time are set before encoding because both kinds of write take them from the
  // encoded bytes.
  c.saved_time = static_cast<uint32_t>(host::now());
  ConfigBytes bytes;
  encode_config(c, bytes);
  int result = 0;
  if (ctx.flags.changed[kKindConfig]) {
    ctx.flags.changed[kKindConfig] = false;
    log_msg(ctx, 2, "Sichere \"%s\".", "TAMBRL.CFG");
    ConfigTail tail;
    encode_config_extension(ctx.config_ext, tail);
    // 6571 record bytes and 6000 tail bytes make the 12571 of the whole file.
    std::string whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    whole.append(reinterpret_cast<const char*>(tail.data()), tail.size());
    if (!host::write_file_atomic(path, whole)) {
      report_path_error(ctx, kCannotWrite, path);
      result = 1;
    }
    return result;
  }
  log_msg(ctx, 2, "Aktualisiere \"%s\".", "tambrl.cfg");
  host::File f;
  // Opened for update, not truncated: everything after the first 30 bytes, the extension included,
  // stays as it is on disk.
  if (!f.open(path, "rb+")) {
    report_path_error(ctx, kCannotOpen, path);
    return 1;
  }
  if (!f.write(bytes.data(), kConfigShortUpdateSize) || !f.close()) {
    report_path_error(ctx, kCannotWrite, path);
    result = 1;
  }
  return result;
}

}  // namespace core
