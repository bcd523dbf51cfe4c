#include "tambrl/toss/compress_tics.h"

#include <map>
#include <vector>

#include "core/errors.h"
#include "core/file_util.h"
#include "core/lists.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tambrl/netmail/msg_header.h"
#include "tambrl/netmail/netmail_store.h"
#include "tambrl/toss/archiver.h"
#include "tambrl/toss/flow_files.h"

namespace toss {

namespace {

// The name of a bundle directory read as a hexadecimal address key.
bool hex_key(const std::string& name, uint32_t& key) {
  if (name.empty() || name.size() > 8 || name[0] == '.') return false;
  key = 0;
  for (char c : name) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    key = key * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

const core::PackerEntry* packer_of(const core::Context& ctx, const core::UserRecord& user) {
  for (const core::PackerEntry& p : ctx.config.packers) {
    if (p.extension[0] != '\0' && p.type_char != 0 &&
        text::equal_nocase(core::field_text(p.extension), core::field_text(user.tic_packer))) {
      return &p;
    }
  }
  return nullptr;
}

// The bundle to fill: the first of "<key>.<t>0c" .. "<key>.<t>fc" that is missing or still
// below the size limit ("<key>.<t>ic" for FileScan systems, which know only one name).
std::string bundle_name(const core::Context& ctx, const core::UserRecord& user, char type_char) {
  std::string outbound(core::field_text(ctx.config.outbound_path));
  char letter = text::lower_char(type_char);
  if (user.robot_type == core::kRobotFileScan) {
    return text::sformat("%s%08lx.%cic", outbound.c_str(),
                         static_cast<unsigned long>(user.address_key), letter);
  }
  std::string name;
  for (int n = 0; n < 16; ++n) {
    name = text::sformat("%s%08lx.%c%xc", outbound.c_str(),
                         static_cast<unsigned long>(user.address_key), letter, n);
    if (ctx.config.max_archive_kb == 0) break;
    host::FileInfo info;
    if (!host::stat_path(name, info)) break;
    if (info.size < static_cast<uint64_t>(ctx.config.max_archive_kb) * 1024) break;
  }
  return text::to_lower(name);
}

bool send_bundle(core::Context& ctx, const core::UserRecord& user, const std::string& bundle) {
  if (flow_files_used(ctx)) {
    // The mailer sends the bundle and deletes it after.
    return announce_files(ctx, user.address(), user.mail_flags, {"^" + host::host_form(bundle)});
  }
  if (host::host_form(bundle).size() > 71) {
    // A cut subject would name nothing: the bundle waits until the outbound's path is shorter.
    core::report_error(ctx,
                       "Kann %s (%s) kein Attach schicken: \"%s\" ist länger als %zu Zeichen!"_cp,
                       user.user_name, core::format_address(user.address()).c_str(),
                       host::host_form(bundle).c_str(), std::size_t{71});
    return false;
  }
  netmail::MessageAttributes a = netmail::user_message_attributes(ctx.config, user);
  core::AkaChoice origin =
      core::choose_aka(user.address(), ctx.config.own_addresses(), ctx.config.domains);
  std::string from = text::sformat("%s %s/%s", core::kVersionText, "286", "DOS");
  auto msg = netmail::netmail_create(
      ctx, core::field_text(ctx.config.netmail_path), from, core::field_text(user.user_name),
      host::host_form(bundle), origin.address, user.address(),
      static_cast<uint16_t>(a.attribute | netmail::kAttrFileAttached),
      static_cast<uint16_t>(a.kludge_flags | netmail::kFlagKfs), ctx.config.max_message_size);
  return msg && netmail::netmail_close(ctx, msg) != 0;
}

// Announces a new bundle and notes that in the journal; a bundle that could not be announced
// stays in the journal for the next run.
void announce_bundle(core::Context& ctx, Journal& journal, const core::UserRecord& user,
                     const std::string& bundle) {
  if (send_bundle(ctx, user, bundle)) {
    journal.bundle_announced(ctx, bundle);
  } else {
    ctx.run_failed = true;
  }
}

// Empties and removes a packed bundle directory.
void remove_bundle_directory(core::Context& ctx, const std::string& dir) {
  std::vector<host::DirEntry> entries;
  bool ok = host::list_directory(dir, entries, host::Listing::kNamesAndKinds);
  for (const host::DirEntry& e : entries) {
    if (!host::remove_file(dir + e.name)) ok = false;
  }
  if (!ok || !host::remove_directory(dir)) {
    core::ErrorInfo e = core::current_error();
    core::log_msg(ctx, 0, core::kCannotDelete, dir.c_str(), e.number, e.text);
  }
}

}  // namespace

std::string bundle_directory(const core::Context& ctx, const core::UserRecord& user) {
  return text::to_lower(
      text::sformat("%s%08lx\\", std::string(core::field_text(ctx.config.outbound_path)).c_str(),
                    static_cast<unsigned long>(user.address_key)));
}

int compress_tics(core::Context& ctx, Journal& journal) {
  // Bundles a killed or failed run packed but could not announce.
  const std::map<std::string, uint32_t> waiting = journal.unannounced();
  for (const auto& [bundle, key] : waiting) {
    auto user = core::find_user_by_key(ctx, key);
    if (user && host::exists(bundle)) announce_bundle(ctx, journal, *user, bundle);
  }
  std::string outbound(core::field_text(ctx.config.outbound_path));
  std::vector<host::DirEntry> entries;
  if (!host::list_directory(outbound, entries, host::Listing::kNamesAndKinds)) {
    core::report_path_error(ctx, core::kCannotOpen, outbound);
    return 1;
  }
  bool announced = false;
  for (const host::DirEntry& entry : entries) {
    uint32_t key = 0;
    if (!(entry.attributes & host::kAttrDirectory) || !hex_key(entry.name, key)) continue;
    auto user = core::find_user_by_key(ctx, key);
    if (!user) continue;
    const core::PackerEntry* packer = packer_of(ctx, *user);
    if (!packer) continue;
    if (!announced) {
      core::log_msg(ctx, 2, "Komprimiere TICs.");
      announced = true;
    }
    std::string dir = outbound + entry.name + "\\";
    std::vector<host::DirEntry> waiting;
    if (host::list_directory(dir, waiting, host::Listing::kNamesAndKinds) && waiting.empty()) {
      // Nothing to pack (its TICs were taken back): no bundle.
      host::remove_directory(dir);
      continue;
    }
    std::string bundle = bundle_name(ctx, *user, packer->type_char);
    // A new bundle is packed under its part name and takes its name when complete; the journal
    // knows it from before it is packed until it is announced. A bundle that exists already is
    // still waiting for the mailer and has its message: the packer adds to it (replacing it
    // whole, as zip does, when it has written the new one).
    const bool existed = host::exists(bundle);
    const std::string packed = existed ? bundle : core::part_name(bundle);
    if (!existed) {
      host::remove_file(packed);
      if (!journal.bundle_packing(ctx, bundle, key)) {
        ctx.run_failed = true;
        continue;
      }
    }
    int result =
        run_archiver(ctx, packed, dir, "", core::field_text(packer->extension), true, true);
    if (result == kArchiverNoPacker) {
      core::report_error(ctx, "Kann \"%s\" nicht bearbeiten! Unbekannter Packer.", bundle.c_str());
      continue;
    }
    if (result == kArchiverOk && !existed && !host::rename_path(packed, bundle))
      result = kArchiverFailed;
    if (result != kArchiverOk) {
      core::ErrorInfo e = core::current_error();
      core::report_error(ctx, "Kann \"%s\" nicht packen! Fehler Nr.%i: %s.", bundle.c_str(),
                         e.number, e.text);
      if (!existed) host::remove_file(packed);
      ctx.run_failed = true;
      continue;  // the TICs wait in their directory for the next run
    }
    if (!existed) announce_bundle(ctx, journal, *user, bundle);
    remove_bundle_directory(ctx, dir);
  }
  return 0;
}

int compress_tics(core::Context& ctx) {
  Journal journal;
  journal.open(ctx);
  const int result = compress_tics(ctx, journal);
  journal.close(ctx);
  return result;
}

}  // namespace toss
