#include "tambrl/toss/tic_checks.h"

#include "core/account_log.h"
#include "core/crc32.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/file_util.h"
#include "core/lists.h"
#include "core/names.h"
#include "core/record_files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tambrl/toss/file_list.h"
#include "tambrl/toss/forward.h"
#include "tambrl/toss/import.h"
#include "tambrl/toss/journal.h"
#include "tambrl/toss/tic_reader.h"

namespace toss {

std::string free_bad_path(const core::Context& ctx, std::string_view name) {
  std::string path = std::string(core::field_text(ctx.config.bad_files_path)) + std::string(name);
  if (!host::exists(path)) return path;
  for (int i = 1; i < 1000; ++i) {
    std::string candidate = text::sformat("%s.%03i", path.c_str(), i);
    if (!host::exists(candidate)) return candidate;
  }
  return path;  // all taken: the move reports the existing file
}

namespace {

int move_one(core::Context& ctx, const std::string& from, const std::string& name,
             const std::string& shown) {
  core::log_msg(ctx, core::kScreenOnly,
                "Verschiebe %s in Badfiles -   0%% verschoben...\b\b\b\b\b\b\b\b\b\b\b\b\b",
                shown.c_str());
  const std::string to = free_bad_path(ctx, name);
  bool taken = host::exists(to);
  if (taken) host::set_error_number(7);
  if (taken || core::move_file(from, to) != 0) {
    core::report_path_error(ctx, core::kCannotMove, shown);
    return 1;
  }
  return 0;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileName) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/' || c == ':' || c == ' ' || u < 0x20 || u == 0x7F) return false;
  }
  // A name the inbound scan takes for a TIC would hand another system's TIC on as a file.
  return text::to_lower(name).find(".tic") == std::string::npos;
}

std::string received_value(const TicRecord& record, std::string_view keyword) {
  const std::string_view text = record.text;
  const std::size_t end = tic_text_end(text);
  std::string value;
  for (std::size_t pos = 0; pos < end; pos = tic_next_line(text, pos)) {
    const std::string_view line = text.substr(pos, tic_line_end(text, pos) - pos);
    if (line.size() >= keyword.size() &&
        text::equal_nocase(line.substr(0, keyword.size()), keyword)) {
      value = copy_tic_value(line, std::string_view::npos);
    }
  }
  return value;
}

int move_to_bad(core::Context& ctx, TossState& state, const TicRecord& record, const char* reason,
                std::string_view file_dir, bool keep_tic) {
  ++state.counters.bad;
  int failed = 0;
  if (!keep_tic) {
    std::string tic(core::field_text(record.tic_name));
    std::string new_name = tic.substr(0, tic.find('.')) + "." + reason;
    failed |= move_one(ctx, record.inbound_dir + tic, new_name, tic);
  }
  if (std::string_view(reason) == "MIS") return failed;
  const std::string file(core::field_text(record.file));
  if (!is_plain_file_name(file)) return failed;  // such a value names no file of ours
  failed |= move_one(ctx, std::string(file_dir) + file, file, file);
  return failed;
}

int check_sender(core::Context& ctx, TossState& state, const TicRecord& record,
                 const core::UserRecord& sender) {
  const auto own = ctx.config.own_addresses();
  if (record.to.node != 0 && !core::address_in_list(record.to, own)) {
    core::report_error(ctx, "TIC %-12s ist für %s, nicht für uns!"_cp, record.tic_name,
                       core::format_address(record.to).c_str());
    move_to_bad(ctx, state, record, "N4U", record.inbound_dir, false);
    return 1;
  }
  if (!text::equal_nocase(core::field_text(record.password),
                          core::field_text(sender.user_password))) {
    // Neither password reaches the screen or the log.
    core::report_error(
        ctx, "TIC %-12s: Falsches Passwort im TIC! Habe \"%s\" erwartet, aber \"%s\" bekommen."_cp,
        record.tic_name, "", "");
    move_to_bad(ctx, state, record, "PWD", record.inbound_dir, false);
    return 1;
  }
  return 0;
}

int check_file(core::Context& ctx, TossState& state, TicRecord& record,
               const core::UserRecord& sender, const core::AreaRecord& area) {
  const std::string file(core::field_text(record.file));
  const std::string from = core::format_address(record.from);
  if (!is_plain_file_name(file)) {
    // The value as it came, also where the record holds only its first characters.
    const std::string whole = received_value(record, "FILE ");
    core::report_error(ctx, "TIC %-12s: Ungültiger Dateiname \"%s\"!"_cp, record.tic_name,
                       whole.empty() ? file.c_str() : whole.c_str());
    move_to_bad(ctx, state, record, "MIS", record.inbound_dir, false);
    return 1;
  }
  const std::string path = record.inbound_dir + file;
  host::FileInfo info;
  if (!host::stat_entry(path, info)) {
    // A TIC may come before its file (a session still running): it waits, untouched, for the
    // waiting time counted from its own arrival.
    host::FileInfo tic_info;
    const int64_t wait = int64_t{ctx.config_ext.tic_wait_hours} * 3600;
    if (wait > 0 && host::stat_entry(record.inbound_dir + std::string(core::field_text(record.tic_name)), tic_info) &&
        host::now() - tic_info.mtime < wait) {
      core::log_msg(ctx, 1, "TIC %-12s wartet auf %s.", record.tic_name, file.c_str());
      return 1;
    }
    core::report_error(ctx, "TIC %-12s: Datei %s fehlt!"_cp, record.tic_name, file.c_str());
    move_to_bad(ctx, state, record, "MIS", record.inbound_dir, false);
    return 1;
  }
  if (!info.regular) {
    // A link (to whatever it points), a FIFO, a device or a directory is never placed or sent.
    core::report_error(ctx, "TIC %-12s: Datei %s ist kein normales File!"_cp, record.tic_name,
                       file.c_str());
    move_to_bad(ctx, state, record, "MIS", record.inbound_dir, false);
    return 1;
  }
  if (info.size > kMaxFileSize) {
    // Sizes are 32 bits in TICs, the duplicate database and the statistics.
    core::report_error(ctx, "TIC %-12s: Datei %s ist zu groß (4 GByte oder mehr)!"_cp,
                       record.tic_name, file.c_str());
    move_to_bad(ctx, state, record, "SIZ", record.inbound_dir, false);
    return 1;
  }
  if (record.size != 0 && (area.area_flags & core::kAreaCheckSize) &&
      static_cast<uint64_t>(static_cast<uint32_t>(record.size)) != info.size) {
    core::report_error(ctx, "TIC %-12s: Datei %s hat falsche Größe!"_cp, record.tic_name,
                       file.c_str());
    move_to_bad(ctx, state, record, "SIZ", record.inbound_dir, false);
    return 1;
  }
  if (record.date != 0 && (area.area_flags & core::kAreaCheckDate) &&
      record.date / 10 != static_cast<int32_t>(info.mtime) / 10) {
    core::report_error(ctx, "TIC %-12s: Datei %s hat falsches Datum!"_cp, record.tic_name,
                       file.c_str());
    move_to_bad(ctx, state, record, "DAT", record.inbound_dir, false);
    return 1;
  }
  record.size = static_cast<int32_t>(info.size);
  record.date = static_cast<int32_t>(info.mtime);

  const std::string_view area_name = core::field_text(area.area_name);
  auto link = core::find_user_link(sender, area_name);
  if (!link) {
    if (!ctx.flags.loaded[core::kKindUserAreas]) return 1;
    core::report_error(ctx, "TIC %-12s: %s ist nicht aktiv für Area \"%s\"!"_cp, record.tic_name,
                       from.c_str(), area.area_name);
    move_to_bad(ctx, state, record, "NOA", record.inbound_dir, false);
    return 1;
  }
  if (!(link->link.link_flags & core::kLinkSends)) {
    auto group = core::group_by_number(ctx, area.area_group);
    if (!group || !(group->group_flags & core::kGroupEveryoneMaySend)) {
      if (!ctx.flags.loaded[core::kKindGroups]) return 1;
      core::report_error(ctx, "TIC %-12s: %s darf in \"%s\" nicht senden!"_cp, record.tic_name,
                         from.c_str(), area.area_name);
      move_to_bad(ctx, state, record, "NOA", record.inbound_dir, false);
      return 1;
    }
  }
  if (state.dupes.is_dupe(ctx, area, file)) {
    ++state.counters.dupes;
    core::report_error(ctx, "TIC %-12s: %s ist ein Dupe!"_cp, record.tic_name, file.c_str());
    move_to_bad(ctx, state, record, "DUP", record.inbound_dir, false);
    return 1;
  }
  // A repacked file is not the one whose CRC the TIC gives.
  if ((area.area_flags & core::kAreaCheckCrc) && !record.repacked) {
    if (record.crc == 0) {
      core::report_error(ctx, "TIC %-12s: TIC enthält keine CRC Summe!"_cp, record.tic_name);
    } else {
      core::log_msg(ctx, 2, "Berechne CRC 32 für \"%s\".\r"_cp, file.c_str());
      if (core::crc32_file(path, 0xFFFFFFFFu, 0) != record.crc) {
        core::report_error(ctx, "TIC %-12s: Datei hat falschen CRC!"_cp, record.tic_name);
        move_to_bad(ctx, state, record, "CRC", record.inbound_dir, false);
        return 1;
      }
    }
  }
  return 0;
}

namespace {

// A new area and the sender's link to it are on disk before its first file lands: after a kill
// the next run finds the area the file lies in. False when they could not be saved (reported;
// they stay marked changed for the save at the end).
bool save_new_area(core::Context& ctx) {
  bool ok = true;
  // The link first: an area saved without it would refuse its creator's files after a failure.
  for (core::StoredKind kind : {core::kKindUsers, core::kKindUserAreas, core::kKindAreas}) {
    const bool changed = ctx.flags.changed[kind];
    int failed = 0;
    if (kind == core::kKindAreas) failed = core::areas_write(ctx);
    if (kind == core::kKindUsers) failed = core::users_write(ctx);
    if (kind == core::kKindUserAreas) failed = core::userareas_write(ctx);
    if (failed != 0) {
      ctx.flags.changed[kind] = changed;
      ok = false;
    }
  }
  return ok;
}

// A run killed after repacking the TIC's file left the TIC naming the old file, which the repack
// program removed: the journal names the new one. The TIC goes on with the repacked file (whose
// size, date and CRC its lines do not give), when the old file is gone and the new one is in the
// inbound or on record as placed.
void take_repacked(core::Context& ctx, TossState& state, TicRecord& record) {
  const std::string tic_path = journal_tic_path(record);
  const std::string* repacked = state.journal.repacked(tic_path);
  if (!repacked) return;
  const std::string old_file(core::field_text(record.file));
  if (text::equal_nocase(old_file, *repacked) || host::exists(record.inbound_dir + old_file))
    return;  // not repacked yet: it is repacked now
  const Journal::Placed* placed = state.journal.placed(tic_path);
  const bool placed_repacked = placed && text::equal_nocase(placed->file, *repacked);
  if (!placed_repacked && (placed || !host::exists(record.inbound_dir + *repacked))) return;
  core::log_msg(ctx, 1, "TIC %-12s: %s ist schon nach %s umgepackt.", record.tic_name,
                old_file.c_str(), repacked->c_str());
  core::set_field(record.file, *repacked);
  record.crc = 0;
  record.size = 0;
  record.date = 0;
  record.repacked = true;
}

// The journal holds the TIC's file as placed, and the file is in the area and no longer in the
// inbound: a killed run (or one that could not write every forward) left the TIC behind. The
// rest of its work is done now. True when the TIC was taken care of this way.
bool resume_placed(core::Context& ctx, TossState& state, TicRecord& record,
                   core::AreaRecord& area) {
  const std::string tic_path = journal_tic_path(record);
  const Journal::Placed* placed = state.journal.placed(tic_path);
  if (!placed || !text::equal_nocase(placed->file, core::field_text(record.file))) return false;
  const std::string file(core::field_text(record.file));
  host::FileInfo info;
  if (host::exists(record.inbound_dir + file) ||
      !host::stat_path(area_file_directory(ctx, area) + file, info)) {
    return false;
  }
  core::log_msg(ctx, 1, "TIC %-12s: %s liegt schon in der Area, weiterleiten."_cp, record.tic_name,
                file.c_str());
  record.size = static_cast<int32_t>(info.size);
  record.date = static_cast<int32_t>(info.mtime);
  const std::set<std::string> served = placed->served;
  if (finish_import(ctx, state, record, area, FORWARD, 0, &served) == kImportOk) {
    const std::string tic = record.inbound_dir + std::string(core::field_text(record.tic_name));
    if (!host::remove_file(tic)) {
      core::report_path_error(ctx, core::kCannotDelete, tic);
      ctx.run_failed = true;
    } else {
      state.journal.done(ctx, tic_path);
    }
  }
  return true;
}

}  // namespace

void toss_tics(core::Context& ctx, TossState& state, TicTable& table, unsigned count) {
  if (open_toss(ctx, state, FORWARD) != 0) {
    // Without the duplicate database nothing is tossed: every TIC waits for the next run.
    ctx.run_failed = true;
    close_toss(ctx, state, FORWARD);
    return;
  }
  for (unsigned slot = 0; slot < count; ++slot) {
    TicRecord record;
    if (table.get_ticdata(slot, record) != 0) {
      core::ErrorInfo err = core::current_error();
      core::report_error(ctx, core::kObjectError, "TIC", err.number, err.text);
      continue;
    }
    if (record.tic_name[0] == '\0') continue;
    console::out("\n");
    const std::string from = core::format_address(record.from);
    core::log_msg(ctx, 1, "Area  : %-25s TIC : %s", record.area, record.tic_name);
    core::log_msg(ctx, 1, "Sender: %-25s Datei: %s", from.c_str(), record.file);

    // The sender's copy carries its links. Lists that cannot be read (reported, the run has
    // failed) leave this TIC and the rest for the next run.
    if (core::userareas_read(ctx) != 0) break;
    std::optional<core::UserRecord> sender = core::find_user(ctx, record.from);
    if (!sender) {
      if (!ctx.flags.loaded[core::kKindUsers]) break;
      core::report_error(ctx, "TIC %-12s: %s gibt es hier nicht!"_cp, record.tic_name,
                         from.c_str());
      move_to_bad(ctx, state, record, "NOU", record.inbound_dir, false);
      continue;
    }
    if (check_sender(ctx, state, record, *sender) != 0) continue;

    const std::string_view tag = core::field_text(record.area);
    if (tag.empty() || core::has_wildcards(tag) || tag.find('/') != std::string_view::npos ||
        tag.size() > kMaxAreaTag) {
      // A tag longer than an area's name is never cut: the cut one would name another area.
      const std::string whole =
          tag.size() > kMaxAreaTag ? received_value(record, "AREA ") : std::string(tag);
      core::report_error(ctx, "TIC %-12s: Wir haben keine Area \"%s\"!"_cp, record.tic_name,
                         whole.c_str());
      move_to_bad(ctx, state, record, "UNK", record.inbound_dir, false);
      continue;
    }
    bool is_new = false;
    core::AreaRecord area;
    if (auto found = core::find_area(ctx, tag)) {
      area = found->area;
    } else {
      if (!ctx.flags.loaded[core::kKindAreas]) break;
      if (core::groups_read(ctx) != 0) break;
      if (!(sender->user_flags & core::kUserMayCreate)) {
        core::report_error(ctx, "TIC %-12s: %s darf keine Areas erzeugen!"_cp, record.tic_name,
                           from.c_str());
        move_to_bad(ctx, state, record, "NOC", record.inbound_dir, false);
        continue;
      }
      if (create_area_from_tic(ctx, record, area, *sender) != 0) {
        move_to_bad(ctx, state, record, "NOC", record.inbound_dir, false);
        continue;
      }
      if (!save_new_area(ctx)) {
        ctx.run_failed = true;
        continue;  // TIC and file wait in the inbound
      }
      is_new = true;
    }
    if (!is_new) take_repacked(ctx, state, record);
    if (!is_new && resume_placed(ctx, state, record, area)) continue;
    if (check_file(ctx, state, record, *sender, area) != 0) continue;

    account_transfer(ctx, record, area, *sender, FORWARD, false);
    sender->stats_last = static_cast<uint32_t>(host::now());
    sender->bytes_out += static_cast<uint32_t>(record.size);
    sender->files_out += 1;
    core::update_user(ctx, *sender);

    const uint16_t options = ctx.config.options;
    if (is_new ||
        ((sender->user_flags & core::kUserUseAreadesc) &&
         ((options & core::kAlwaysUseAreadesc) ||
          ((options & core::kOnlyMissingDescription) && area.area_description[0] == '\0')))) {
      take_areadesc(ctx, record, area);
    }
    if (import_file(ctx, state, record, area, record.inbound_dir, false, false, true, FORWARD) != 0)
      continue;
    // The TIC goes last: until it is gone, the journal tells the next run how far it got.
    const std::string tic_path =
        record.inbound_dir + std::string(core::field_text(record.tic_name));
    if (!host::remove_file(tic_path)) {
      core::report_path_error(ctx, core::kCannotDelete, tic_path);
      ctx.run_failed = true;
    } else {
      state.journal.done(ctx, journal_tic_path(record));
    }
  }
  close_toss(ctx, state, FORWARD);
}

}  // namespace toss
