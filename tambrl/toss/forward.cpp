#include "tambrl/toss/forward.h"

#include <utility>

#include "core/account_log.h"
#include "core/crc32.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/file_util.h"
#include "core/lists.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tambrl/netmail/netmail_store.h"
#include "tambrl/toss/compress_tics.h"
#include "tambrl/toss/file_list.h"
#include "tambrl/toss/flow_files.h"
#include "tambrl/toss/seenby.h"
#include "tambrl/toss/tic_writer.h"

namespace toss {

namespace {

// The characters of a message subject (the field holds one more for its terminating zero).
constexpr std::size_t kMaxAttachSubject = 71;

bool attach(core::Context& ctx, const core::AreaRecord& area, const core::UserRecord& recipient,
            std::string_view identification, const std::string& subject, uint16_t extra_kludges) {
  const netmail::MessageAttributes attrs = netmail::user_message_attributes(ctx.config, recipient);
  const core::DomainAddress origin =
      core::address_domain(area_own_address(ctx.config, area), ctx.config.domains);
  netmail::MessagePtr msg = netmail::netmail_create(
      ctx, core::field_text(ctx.config.netmail_path), identification,
      core::field_text(recipient.user_name), subject, origin, recipient.address(),
      static_cast<uint16_t>(attrs.attribute | netmail::kAttrFileAttached),
      static_cast<uint16_t>(attrs.kludge_flags | extra_kludges), ctx.config.max_message_size);
  return msg && netmail::netmail_close(ctx, msg) != 0;  // a failure was reported by the store
}

// Writes the TIC whole and gives it its name when complete. 0, or 1 (reported; nothing left
// behind).
int write_tic_whole(core::Context& ctx, TossState& state, const std::string& tic_path,
                    const TicRecord& record, const core::AreaRecord& area,
                    const core::UserRecord& recipient, TransferMode mode, bool in_bundle) {
  // A TIC for the outbound is written without a name: a killed run leaves nothing of it. One
  // for a bundle goes under a part name on record in the journal, which so learns the TIC
  // counters drawn: once packed, the TIC is no longer there to keep its name from being drawn
  // again while the bundle waits for the mailer.
  host::File f;
  if (!in_bundle && f.create_unnamed(tic_path)) {
    const std::string text = host::to_dos_text(
        make_tic_text(ctx, record, area, recipient, mode, state.seenbys.get(), host::now()));
    if (!f.write(text)) {
      core::report_path_error(ctx, core::kCannotWrite, tic_path);
      return 1;
    }
    if (!f.publish_unnamed(tic_path)) {
      // next_tic_path has chosen a free name; one that has appeared since is not overwritten.
      const bool taken = host::error_number() == 7;
      core::report_path_error(ctx, taken ? core::kCannotOpen : core::kCannotWrite, tic_path);
      return 1;
    }
    return 0;
  }
  const std::string part = core::part_name(tic_path);
  if (!state.journal.temporary(ctx, part)) return 1;
  if (write_tic(ctx, part, record, area, recipient, mode, state.seenbys.get()) != 0) {
    host::remove_file(part);
    return 1;
  }
  if (!host::rename_path(part, tic_path)) {
    core::report_path_error(ctx, core::kCannotMove, part);
    host::remove_file(part);
    return 1;
  }
  return 0;
}

}  // namespace

std::string program_identification() { return netmail::robot_sender_name(); }

std::string next_tic_path(core::Context& ctx, std::string_view directory) {
  std::string path;
  for (uint32_t tries = 0; tries <= 0xFFFFFFu; ++tries) {
    uint32_t n = ctx.config.tic_counter & 0xFFFFFFu;
    ctx.config.tic_counter = (n + 1) >= 0x1000000u ? 0 : n + 1;
    path = text::to_lower(text::sformat("%stb%06lx.tic", std::string(directory).c_str(),
                                        static_cast<unsigned long>(n)));
    if (!host::exists(path)) break;
  }
  ctx.flags.changed[core::kKindConfig] = true;
  return path;
}

int forward_file(core::Context& ctx, TossState& state, TicRecord& record, core::AreaRecord& area,
                 core::UserRecord& recipient, std::string_view identification, TransferMode mode) {
  const std::string file(core::field_text(record.file));
  if (mode == RESCAN) {
    core::log_msg(ctx, 1, "Sende  : %s", file.c_str());
  } else {
    core::log_msg(ctx, 1, "-> route an: %s (%s)\n", recipient.user_name,
                  core::format_address(recipient.address()).c_str());
  }
  const std::string file_path = area_file_directory(ctx, area) + file;
  if (record.size == 0 || record.date == 0) {
    host::FileInfo info;
    if (host::stat_path(file_path, info)) {
      record.size = static_cast<int32_t>(info.size);
      record.date = static_cast<int32_t>(info.mtime);
    } else {
      record.size = 0;
      record.date = 0;
    }
  }
  const uint32_t size = static_cast<uint32_t>(record.size);
  state.counters.bytes_out += size;
  ++state.counters.exported;
  recipient.stats_last = static_cast<uint32_t>(host::now());
  recipient.bytes_in += size;
  recipient.files_in += 1;
  core::update_user(ctx, recipient);
  if (record.stats_counted == 0) {
    record.stats_counted = 1;
    area.stats_last = recipient.stats_last;
    area.bytes_out += size;
    area.files_out += 1;
    core::update_area(ctx, area);
  }

  std::string tic_path;
  bool in_bundle = false;
  if (recipient.user_flags & core::kUserTics) {
    if (mode == RESCAN) read_list_description(ctx, record, area);
    if (record.crc == 0) {
      core::log_msg(ctx, 2, "Berechne CRC 32 für \"%s\".\r"_cp, file.c_str());
      record.crc = core::crc32_file(file_path, 0xFFFFFFFFu, 0);
      console::out("\t\t\t\t\t\t\t\r");
    }
    std::string directory(core::field_text(ctx.config.outbound_path));
    if (recipient.mail_flags & core::kMailCompressTics) {
      directory = bundle_directory(ctx, recipient);
      in_bundle = true;
      if (!host::is_directory(directory) && !host::make_directory(directory)) {
        core::report_path_error(ctx, core::kCannotCreate, directory);
        return 1;
      }
    }
    tic_path = next_tic_path(ctx, directory);
    if (mode != RESCAN)
      core::log_msg(ctx, 2, "   TIC: %s", tic_path.substr(tic_path.rfind('\\') + 1).c_str());
    if (write_tic_whole(ctx, state, tic_path, record, area, recipient, mode, in_bundle) != 0)
      return 1;
  }

  if (flow_files_used(ctx)) {
    // The mailer sends (and deletes) the TIC, then the file, which stays where it is.
    std::vector<std::string> lines;
    if (!tic_path.empty() && !in_bundle) lines.push_back("^" + host::host_form(tic_path));
    lines.push_back(host::host_form(file_path));
    if (!announce_files(ctx, recipient.address(), recipient.mail_flags, lines)) {
      // Neither in the flow file nor kept for it: made again later, like a failed attach.
      if (!tic_path.empty()) host::remove_file(tic_path);
      return 1;
    }
    if (account_transfer(ctx, record, area, recipient, mode, true) != 0) ctx.run_failed = true;
    return 0;
  }
  // The mailer opens the attached files: their subjects carry host paths. A path that does not
  // fit a subject would be cut and name nothing: neither the file nor its TIC goes to this link.
  std::string file_subject = host::host_form(file_path);
  const std::string tic_subject = tic_path.empty() || in_bundle ? "" : host::host_form(tic_path);
  for (const std::string* subject : {&std::as_const(file_subject), &tic_subject}) {
    if (subject->size() <= kMaxAttachSubject) continue;
    // Not made again later either: the path does not shorten by itself.
    core::report_error(ctx,
                       "Kann %s (%s) kein Attach schicken: \"%s\" ist länger als %zu Zeichen!"_cp,
                       recipient.user_name, core::format_address(recipient.address()).c_str(),
                       subject->c_str(), kMaxAttachSubject);
    if (!tic_path.empty()) host::remove_file(tic_path);
    ctx.run_failed = true;
    return 0;
  }
  bool attached = true;
  if (!tic_subject.empty()) {
    if ((ctx.config.options & core::kOneMailPerFile) &&
        file_subject.size() + tic_subject.size() < 71) {
      file_subject += " " + tic_subject;
    } else {
      attached = attach(ctx, area, recipient, identification, tic_subject, netmail::kFlagKfs);
    }
  }
  if (attached) attached = attach(ctx, area, recipient, identification, file_subject, 0);
  if (!attached) {
    // The forward is made again later; a TIC nobody sends (or a bundle would send without its
    // file) does not stay.
    if (!tic_path.empty()) host::remove_file(tic_path);
    return 1;
  }
  if (account_transfer(ctx, record, area, recipient, mode, true) != 0) ctx.run_failed = true;
  return 0;
}

int account_transfer(core::Context& ctx, const TicRecord& record, const core::AreaRecord& area,
                     const core::UserRecord& user, TransferMode mode, bool sent) {
  if (user.account_name[0] == '\0') return 0;
  const long size = static_cast<long>(record.size);
  if (sent) {
    return core::account_log(ctx, user, 0, "Sent", "%s, %li, %s, %s", record.file, size,
                             area.area_name, core::transfer_reason_word(mode));
  }
  return core::account_log(ctx, user, 0, "Received", "%s, %li, %s", record.file, size,
                           area.area_name);
}

}  // namespace toss
