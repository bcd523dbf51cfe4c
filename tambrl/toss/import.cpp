#include "tambrl/toss/import.h"

#include "core/date_format.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/file_util.h"
#include "core/lists.h"
#include "core/names.h"
#include "core/record_files.h"
#include "core/wildcard.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tambrl/frontend/log.h"
#include "tambrl/toss/archiver.h"
#include "tambrl/toss/file_list.h"
#include "tambrl/toss/forward.h"
#include "tambrl/toss/tic_checks.h"
#include "tambrl/toss/tic_reader.h"

namespace toss {

namespace {

// Every mode but FORWARD carries no TIC file of its own.
bool keeps_tic(TransferMode mode) { return mode != FORWARD; }

int refuse_dupe(core::Context& ctx, TossState& state, const TicRecord& record,
                std::string_view file_dir, bool bad_on_dupe, TransferMode mode) {
  ++state.counters.dupes;
  core::report_error(ctx, "TIC %-12s: %s ist ein Dupe!"_cp, record.tic_name, record.file);
  if (bad_on_dupe) move_to_bad(ctx, state, record, "DUP", file_dir, keeps_tic(mode));
  return kImportDupe;
}

// A file that could not be placed: in a toss TIC and file stay in the inbound for the next run
// (nothing was placed, listed or recorded); otherwise the file goes to the bad files.
int placement_failed(core::Context& ctx, TossState& state, const TicRecord& record,
                     std::string_view source_dir, TransferMode mode) {
  ctx.run_failed = true;
  if (mode != FORWARD) move_to_bad(ctx, state, record, "ERR", source_dir, keeps_tic(mode));
  return kImportFailed;
}

// The list file and the description file of a file area are never replaced.
bool is_protected_list(std::string_view name) {
  return name == "files.bbs" || name == "descript.ion";
}

bool is_hatch(TransferMode mode) { return mode == LOCALHATCH || mode == NEWFILEHATCH; }

// The journal's name of a hatched file: its path in the area.
std::string hatched_path(const core::Context& ctx, const core::AreaRecord& area,
                         std::string_view file) {
  return text::to_lower(area_file_directory(ctx, area) + std::string(file));
}

// Sends the placed file to every receiving linked system but those in served. A toss notes each
// forward made under the TIC's path. A hatch puts the file with its TIC text on record before
// its first forward (kept: it is on record already), notes each forward made under the file's
// path and takes the file off once every link has it: what could not be sent is sent by a later
// run, to the links that do not have it. True when every forward was made.
bool forward_to_links(core::Context& ctx, TossState& state, TicRecord& record,
                      core::AreaRecord& area, TransferMode mode,
                      const std::set<std::string>* served, bool kept) {
  const std::string identification = program_identification();
  const std::string_view area_name = core::field_text(area.area_name);
  const std::string key = mode == FORWARD  ? journal_tic_path(record)
                          : is_hatch(mode) ? hatched_path(ctx, area, core::field_text(record.file))
                                           : std::string();
  bool on_record = kept;
  bool all_sent = true;
  for (std::size_t i = 0; i < ctx.users.size(); ++i) {
    const core::UserRecord& u = ctx.users[i];
    if (!(u.user_flags & core::kUserActive) && !(area.area_flags & core::kAreaNoPause)) continue;
    if (core::address_in_list(record.from, u.user_addresses)) continue;
    bool receives = false;
    for (const core::UserAreaEntry& link : u.links) {
      if (text::equal_nocase(core::field_text(link.area_name), area_name)) {
        receives = (link.link_flags & core::kLinkReceives) != 0;
        break;
      }
    }
    if (!receives) continue;
    const std::string address = core::format_address(u.address());
    if (served && served->contains(address)) continue;  // sent before the run was killed
    if (is_hatch(mode) && !on_record) {
      on_record = true;
      state.journal.hatching(ctx, key, mode, area_name, record.text);
    }
    core::UserRecord recipient = u;
    if (forward_file(ctx, state, record, area, recipient, identification, mode) != 0) {
      all_sent = false;
    } else if (mode == FORWARD || is_hatch(mode)) {
      state.journal.served(ctx, key, address);
    }
  }
  if (all_sent && on_record && is_hatch(mode)) state.journal.done(ctx, key);
  return all_sent;
}

}  // namespace

void resend_hatched(core::Context& ctx, TossState& state) {
  const std::map<std::string, Journal::Hatched, std::less<>> kept = state.journal.hatched();
  for (const auto& [path, h] : kept) {
    const TransferMode mode = h.mode == NEWFILEHATCH ? NEWFILEHATCH : LOCALHATCH;
    const std::string file = path.substr(path.rfind('\\') + 1);
    auto found = core::find_area(ctx, h.area);
    if (!found && !ctx.flags.loaded[core::kKindAreas]) return;  // kept for a run that can read them
    if (!found) {
      core::report_error(ctx, "Hatch %s: Area \"%s\" gibt es nicht mehr, nicht weitergeleitet.",
                         file.c_str(), h.area.c_str());
      state.journal.done(ctx, path);
      continue;
    }
    core::AreaRecord area = found->area;
    host::FileInfo info;
    if (hatched_path(ctx, area, file) != path || !host::stat_path(path, info)) {
      core::report_error(ctx, "Hatch %s in \"%s\": Datei fehlt, nicht weitergeleitet.",
                         file.c_str(), h.area.c_str());
      state.journal.done(ctx, path);
      continue;
    }
    if (core::userareas_read(ctx) != 0) return;
    core::log_msg(ctx, 1, "Hatch %s in \"%s\": Weiterleitung wird nachgeholt.", file.c_str(),
                  h.area.c_str());
    TicRecord record;
    make_tic_record(record, core::field_text(area.area_name),
                    mode == NEWFILEHATCH ? "NEWFILEHATCH" : "LOCALHATCH", file, h.text);
    record.size = static_cast<int32_t>(info.size);
    record.date = static_cast<int32_t>(info.mtime);
    record.stats_counted = 1;  // the area's statistics counted the file when it was hatched
    if (!forward_to_links(ctx, state, record, area, mode, &h.served, true)) ctx.run_failed = true;
  }
}

int import_file(core::Context& ctx, TossState& state, TicRecord& record, core::AreaRecord& area,
                std::string_view source_dir, bool copy, bool in_place, bool bad_on_dupe,
                TransferMode mode) {
  if (mode != FORWARD && state.dupes.is_dupe(ctx, area, core::field_text(record.file))) {
    return refuse_dupe(ctx, state, record, source_dir, bad_on_dupe, mode);
  }
  std::string source = std::string(source_dir) + std::string(core::field_text(record.file));

  uint32_t stats_size = 0;
  if (mode == FORWARD) {
    if (record.size == 0) {
      host::FileInfo info;
      if (host::stat_path(source, info)) {
        record.size = static_cast<int32_t>(info.size);
        record.date = static_cast<int32_t>(info.mtime);
      }
    }
    stats_size = static_cast<uint32_t>(record.size);
    state.counters.bytes_in += stats_size;
  }

  if ((ctx.config.repack_mode & 7) != core::kRepackOff && !record.repacked) {
    auto group = core::group_by_number(ctx, area.area_group);
    std::string_view ext = group ? core::field_text(group->group_extension) : std::string_view();
    if (!ext.empty()) {
      std::string file(core::field_text(record.file));
      std::string new_name =
          text::to_lower(file.substr(0, file.find('.')) + "." + std::string(ext));
      if (state.dupes.is_dupe(ctx, area, new_name)) {
        return refuse_dupe(ctx, state, record, source_dir, bad_on_dupe, mode);
      }
      // The repack gives the file in the inbound another name while its TIC keeps naming the
      // old one: after a kill the next run finds the repacked file by the journal.
      if (mode == FORWARD && repack_wanted(ctx, ext, source) &&
          !state.journal.repacking(ctx, journal_tic_path(record), new_name)) {
        ctx.run_failed = true;
        return kImportFailed;  // TIC and file stay where they are
      }
      int result = repack_file(ctx, ext, source);
      if (result == kRepackDone) {
        core::set_field(record.file, new_name);
        source = std::string(source_dir) + new_name;
        record.crc = 0;
        record.date = 0;
        record.size = 0;
      } else if (result == core::kRepackRemove) {
        return kImportFailed;  // TIC and file stay where they are
      }
    }
  }

  if (area.area_flags & core::kAreaTouch) {
    int64_t now = host::now();
    record.date = static_cast<int32_t>(now);
    host::set_file_time(source, now);
  }

  const std::string dest_dir = area_file_directory(ctx, area);
  const std::string file(core::field_text(record.file));
  const std::string dest = dest_dir + file;
  if (!in_place) {
    // A file that is not on record before it leaves the inbound would, after a kill, be missing
    // there beside its TIC.
    if (mode == FORWARD && !state.journal.placing(ctx, journal_tic_path(record), file, dest_dir)) {
      ctx.run_failed = true;
      return kImportFailed;  // TIC and file stay where they are
    }
    // Copying or moving, the file takes its name in the area only when it is complete.
    if (copy) {
      core::log_msg(ctx, core::kScreenOnly,
                    "Kopiere \"%s\" in Dateiarea -   0%% kopiert...\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b",
                    file.c_str());
      if (core::copy_file(source, dest) != 0) {
        core::ErrorInfo err = core::current_error();
        core::report_error(ctx, core::kCannotCopy, source.c_str(), dest.c_str(), err.number,
                           err.text);
        return placement_failed(ctx, state, record, source_dir, mode);
      }
    } else {
      core::log_msg(
          ctx, core::kScreenOnly,
          "Verschiebe \"%s\" in Dateiarea -   0%% verschoben...\b\b\b\b\b\b\b\b\b\b\b\b\b",
          file.c_str());
      if (core::move_file(source, dest) != 0) {
        core::ErrorInfo err = core::current_error();
        console::out("\n");
        core::report_error(ctx, core::kCannotMove, source.c_str(), err.number, err.text);
        return placement_failed(ctx, state, record, source_dir, mode);
      }
    }
  }

  // Counted once the file is in place: a file that could not be placed went to the bad files.
  if (area.area_flags & core::kAreaPassthru) {
    ++state.counters.passthru;
  } else {
    ++state.counters.imported;
  }
  return finish_import(ctx, state, record, area, mode, stats_size, nullptr);
}

std::string journal_tic_path(const TicRecord& record) {
  return text::to_lower(record.inbound_dir + std::string(core::field_text(record.tic_name)));
}

int finish_import(core::Context& ctx, TossState& state, TicRecord& record, core::AreaRecord& area,
                  TransferMode mode, uint32_t stats_size, const std::set<std::string>* served) {
  const std::string dest_dir = area_file_directory(ctx, area);
  const std::string file(core::field_text(record.file));
  // The list and the duplicate record follow the placed file: a file that never arrived has
  // neither. Both may be made a second time after a kill: the entry of the name is replaced, a
  // recorded file is not recorded again.
  if (replace_and_list(ctx, record, area, mode) != 0) {
    ctx.run_failed = true;
    // Placed but not listed: the TIC stays, and the next run lists, records and forwards it.
    if (mode == FORWARD) return kImportFailed;
  }
  if (mode == NEWFILEHATCH || mode == RESCAN) read_list_description(ctx, record, area);

  const bool recorded = served != nullptr && state.dupes.is_dupe(ctx, area, file);
  if (!recorded && state.dupes.add(ctx, area, file, mode == FORWARD) != 0) {
    core::report_path_error(ctx, core::kCannotWrite, "dupfile.dat");
    if (mode == FORWARD) {
      // Placed and listed: the TIC stays, and the next run records and forwards the file.
      ctx.run_failed = true;
      return kImportFailed;
    }
    move_to_bad(ctx, state, record, "ERR", dest_dir, keeps_tic(mode));
    return kImportFailed;
  }

  if (mode == FORWARD && served == nullptr) {
    area.stats_last = static_cast<uint32_t>(host::now());
    area.bytes_in += stats_size;
    area.files_in += 1;
    core::update_area(ctx, area);
  }

  if (core::userareas_read(ctx) != 0) return kImportFailed;
  if (!forward_to_links(ctx, state, record, area, mode, served, false)) {
    // What could not be sent is sent by a later run: in a toss the TIC stays in the inbound and
    // the journal knows who has the file already; a hatched file is kept in the journal.
    ctx.run_failed = true;
    return kImportFailed;
  }
  return kImportOk;
}

int replace_and_list(core::Context& ctx, TicRecord& record, const core::AreaRecord& area,
                     TransferMode mode) {
  const std::string dir = area_file_directory(ctx, area);
  const std::string file(core::field_text(record.file));
  bool done = (area.file_list_mode & ~core::kListReplaceDescription) == core::kListNoEntry;
  bool list_was_missing = false;
  int listed = update_file_list(ctx, record, area, file, mode, done, true, &list_was_missing);
  // A list that was just created holds the new entry already: it is not placed a second time.
  if (list_was_missing) done = true;

  // The passthru directory is shared by all passthru areas: Replaces travels on in the TIC but
  // deletes nothing there.
  if ((area.area_flags & core::kAreaPassthru) || !find_tic_line(record.text, kKwReplaces, 0))
    return listed;
  core::log_msg(ctx, 1, "Suche Dateien zum Ersetzen.\t\t");
  core::DirList listing;
  if (!listing.open(dir)) {
    console::out("\n");
    core::report_path_error(ctx, core::kCannotOpen, dir);
    return listed;
  }
  const std::string_view extension = core::field_text(area.area_extension);
  std::size_t pos = 0;
  while (auto value = find_tic_line(record.text, kKwReplaces, pos)) {
    std::size_t end = tic_line_end(record.text, *value);
    pos = end;
    std::string_view rest = std::string_view(record.text).substr(*value, end - *value);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    std::string pattern = text::to_lower(rest.substr(0, std::min(rest.find(' '), std::size_t{13})));
    if (pattern.empty()) continue;
    if (pattern.find('.') == std::string::npos) pattern += '.';
    std::vector<std::string> replaced;
    int failed = replace_files(ctx, pattern, file, listing, dir, area, &replaced);
    if (failed == 0 && !extension.empty()) {
      std::string second = pattern.substr(0, pattern.find('.')) + "." + text::to_lower(extension);
      failed = replace_files(ctx, second, file, listing, dir, area, &replaced);
    }
    // A file that is gone keeps no entry in the list.
    for (const std::string& name : replaced) {
      bool placed = true;
      if (!text::equal_nocase(name, file))
        update_file_list(ctx, record, area, name, mode, placed, true);
    }
    if (failed != 0) {
      update_file_list(ctx, record, area, pattern, mode, done, true);
      break;
    }
  }
  if (!done) listed |= update_file_list(ctx, record, area, file, mode, done, false);
  return listed;
}

int replace_files(core::Context& ctx, std::string_view pattern, std::string_view new_file,
                  core::DirList& listing, std::string_view directory, const core::AreaRecord& area,
                  std::vector<std::string>* replaced) {
  if (ctx.config.options & core::kIgnoreReplace) return 0;
  const bool wildcards = core::has_wildcards(pattern);
  const std::string_view replace_area = core::field_text(area.replace_area);
  for (const core::DirEntry& e : listing.entries()) {
    if (e.attributes & host::kAttrDirectory) continue;
    if (is_protected_list(e.name)) continue;
    std::string compared = e.name;
    if (compared.find('.') == std::string::npos) compared += '.';
    if (core::wildcard_match(pattern, compared) != core::kWildcardMatch) continue;
    // The new file is in place already (it replaced a file of its name when it came).
    if (text::equal_nocase(e.name, new_file)) continue;

    const std::string path = std::string(directory) + e.name;
    if (replace_area.empty() || core::has_wildcards(replace_area)) {
      core::log_msg(ctx, 0, "Ersetze %s", e.name.c_str());
      if (!host::remove_file(path) && host::exists(path)) {
        core::report_path_error(ctx, core::kCannotDelete, path);
        return 1;
      }
    } else {
      std::string target;
      if (auto found = core::find_area(ctx, replace_area)) {
        std::string target_dir(core::field_text(found->area.area_path));
        core::log_msg(ctx, 0, "Verschiebe %s nach \"%s\"", e.name.c_str(), target_dir.c_str());
        target = target_dir + e.name;
      } else {
        core::report_error(ctx, "Replacearea \"%s\" nicht gefunden, verschiebe in Badfiles",
                           std::string(replace_area).c_str());
        if (!ctx.flags.loaded[core::kKindAreas]) return 1;
        target = free_bad_path(ctx, e.name);
      }
      if (core::move_file(path, target) != 0) {
        core::report_path_error(ctx, core::kCannotMove, path);
        return 1;
      }
    }
    if (replaced) replaced->push_back(e.name);
    if (!wildcards) break;
  }
  return 0;
}

bool take_areadesc(core::Context& ctx, const TicRecord& record, core::AreaRecord& area) {
  auto value = find_tic_line(record.text, kKwAreadesc, 0);
  if (!value) return false;
  std::size_t end = tic_line_end(record.text, *value);
  std::string description = core::trim(std::string_view(record.text).substr(*value, end - *value));
  if (description.size() > 59) description.resize(59);
  if (description.empty() ||
      text::equal_nocase(description, core::field_text(area.area_description))) {
    return false;
  }
  core::set_field(area.area_description, description);
  core::log_msg(ctx, 1, "Beschreibung für Area \"%s\" eingefügt: \"%s\"."_cp, area.area_name,
                description.c_str());
  return true;
}

int create_area_from_tic(core::Context& ctx, const TicRecord& record, core::AreaRecord& new_area,
                         core::UserRecord& sender) {
  const std::string tag(core::field_text(record.area));
  auto group = core::group_by_number(ctx, sender.create_group);
  if (!group) {
    if (ctx.flags.loaded[core::kKindGroups]) {
      core::report_error(ctx, "Kann Area \"%s\" nicht erzeugen%s", tag.c_str(),
                         ": Gruppe nicht gefunden");
    }
    return 1;
  }
  std::string description;
  if (auto found = forward_list_description(ctx, tag)) {
    description = *found;
    core::log_msg(ctx, 1, "Beschreibung für Area \"%s\" eingefügt: \"%s\"."_cp, tag.c_str(),
                  description.c_str());
  } else {
    description = std::string(core::field_text(group->default_description));
  }
  return create_area(ctx, sender.address(), tag, *group, new_area, sender, core::kStatusAutoAdded,
                     description, "Area von $USER$ am $DATE$ empfangen");
}

std::string new_area_directory(const core::Context& ctx, const core::GroupRecord& group,
                               std::string_view tag) {
  std::string base(core::field_text(group.default_path));
  if (base.empty()) base = std::string(core::field_text(ctx.config.passthru_path));
  if (base.size() > 68) base.resize(68);
  base = core::append_backslash(core::directory_part(base));
  // The tag becomes one directory name: "." is "_", and nothing in it can reach another directory.
  std::string name;
  for (char c : tag) {
    unsigned char u = static_cast<unsigned char>(c);
    bool usable = core::is_filename_char(u) && c != '.' && c != ':' && c != '\\';
    name += usable ? text::lower_char(c) : '_';
  }
  // An empty directory that no area names is what a run left that made the directory but could
  // not save the area (killed, or a full disk): it is the new area's.
  auto taken = [&ctx](const std::string& dir) {
    if (!host::exists(dir)) return false;
    for (const core::AreaRecord& a : ctx.areas) {
      if (text::equal_nocase(core::field_text(a.area_path), dir)) return true;
    }
    std::vector<host::DirEntry> entries;
    return !host::list_directory(dir, entries, host::Listing::kNamesAndKinds) || !entries.empty();
  };
  std::string candidate = text::to_lower(text::sformat("%s%.8s\\", base.c_str(), name.c_str()));
  for (int i = 0; taken(candidate) && i < 1000; ++i) {
    candidate = text::to_lower(text::sformat("%s%.8s.%03i\\", base.c_str(), name.c_str(), i));
  }
  return candidate;
}

std::string expand_description(std::string_view in, const core::NodeAddress& creator, int64_t now) {
  const std::string user = core::format_address(creator);
  const std::string date = core::format_date("%d.%m.%y  %H:%M:%S", host::local_time(now));
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    std::string_view rest = in.substr(i);
    const std::string* replacement = nullptr;
    if (rest.size() >= 6 && text::equal_nocase(rest.substr(0, 6), "$USER$")) replacement = &user;
    if (rest.size() >= 6 && text::equal_nocase(rest.substr(0, 6), "$DATE$")) replacement = &date;
    if (replacement) {
      if (out.size() + replacement->size() > 60) break;
      out += *replacement;
      i += 6;
    } else {
      out += in[i++];
    }
  }
  return out;
}

int create_area(core::Context& ctx, const core::NodeAddress& creator_address, std::string_view name,
                const core::GroupRecord& group, core::AreaRecord& new_area,
                core::UserRecord& creator, uint16_t status, std::string_view description,
                std::string_view description_template) {
  const int64_t now = host::now();
  core::AreaRecord a;
  if (name.size() >= sizeof a.area_name) {  // a cut name would be another area's
    core::report_error(ctx, "Kann Area \"%s\" nicht erzeugen%s", std::string(name).c_str(),
                       ": Name zu lang");
    return 1;
  }
  core::set_field(a.area_name, name);
  core::set_field(a.area_description,
                  expand_description(description.empty() ? description_template : description,
                                     creator_address, now));
  a.stats_since = static_cast<uint32_t>(now);
  a.area_level = group.default_level;
  a.area_aka = group.default_aka;
  a.area_flags = group.default_area_flags;
  a.file_list_mode = group.default_file_list_mode;
  core::set_field(a.replace_area, core::field_text(group.default_replace_area));
  core::set_field(a.area_extension, core::field_text(group.default_extension));
  a.area_group = group.group_number;
  a.area_status = status;
  const std::string dir = new_area_directory(ctx, group, name);
  core::set_field(a.area_path, dir);
  if (core::make_path(dir) != 0) {
    core::report_path_error(ctx, core::kCannotCreate, dir);
    return 1;
  }
  const std::string tag(name);
  const bool areas_changed = ctx.flags.changed[core::kKindAreas];
  const bool added = core::add_area(ctx, a) == 0;
  // A link of the creator to the name may be there already: saved by a run that could not save
  // the area itself (killed, or a full disk).
  if (!added ||
      core::link_area(ctx, creator, tag, core::kLinkSends | core::kLinkReceives, true) != 0) {
    // An area that could not be made whole is not kept.
    if (added) {
      if (auto made = core::find_area(ctx, tag))
        ctx.areas.erase(ctx.areas.begin() + static_cast<std::ptrdiff_t>(made->position));
      ctx.flags.changed[core::kKindAreas] = areas_changed;
    }
    core::report_error(ctx, "Kann Area \"%s\" nicht erzeugen%s", tag.c_str(), ".");
    return 1;
  }
  new_area = a;
  const std::string address = core::format_address(creator_address);
  core::log_msg(ctx, 0, "Area \"%s\" für %s erzeugt"_cp, tag.c_str(), address.c_str());
  frontend::area_log_line(ctx, "CREATED   %-19s %s", address.c_str(), tag.c_str());
  return 0;
}

std::optional<std::string> forward_list_description(core::Context& ctx, std::string_view tag) {
  if (core::groups_read(ctx) != 0) return std::nullopt;
  const std::vector<core::GroupRecord> groups = ctx.groups;
  for (const core::GroupRecord& g : groups) {
    if (!(g.uplink_flags & core::kUplinkActive)) continue;
    if (!core::find_user(ctx, g.uplink_address)) {
      if (!ctx.flags.loaded[core::kKindUsers]) return std::nullopt;
      core::report_error(ctx, "Konfigurationsfehler: Uplink %s existiert nicht.",
                         core::format_address(g.uplink_address).c_str());
      continue;
    }
    std::string path(core::field_text(g.uplink_forward_list));
    core::make_absolute(ctx, path);
    std::string content;
    if (!host::read_text_file(path, content)) {
      core::report_path_error(ctx, core::kCannotOpen, path);
      continue;
    }
    std::size_t pos = 0;
    while (pos < content.size()) {
      std::size_t end = content.find('\n', pos);
      if (end == std::string::npos) end = content.size();
      std::string line =
          core::trim(std::string_view(content).substr(pos, std::min<std::size_t>(end - pos, 255)));
      pos = end + 1;
      if (line.empty() || line[0] == '%' || line[0] == '-') continue;
      std::size_t blank = line.find_first_of(" \t");
      if (!text::equal_nocase(line.substr(0, blank), tag) || blank == std::string::npos) continue;
      std::string description = core::trim(line.substr(blank));
      if (description.empty()) continue;
      if (description.size() > 59) description.resize(59);
      return description;
    }
  }
  return std::nullopt;
}

}  // namespace toss
