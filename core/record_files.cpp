/*
 * Brings groups, areas, users and the users' links from their files into the lists of the context
 * on first demand and writes changed lists back whole. The three plain kinds pass through
 * read_records, are normalised record by record and then sorted; links come in one block per user
 * and are hung on the users, which therefore have to be read first. Three values per kind steer
 * this: loaded stops a second read and guards an unread file, changed asks for a write, and
 * damaged holds a faulty file's bytes until a copy is kept. Writers share write_kind, and save_all
 * runs them in a fixed order.
 */
#include "core/record_files.h"

#include <algorithm>
#include <string>

#include "core/address.h"
#include "core/config_file.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "core/names.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace core {

namespace {

std::string work_file(const Context& ctx, const char* name) {
  std::string path = name;
  make_absolute(ctx, path);
  return path;
}

void log_free_memory(Context& ctx) {
  // A result of 0 is taken as "not known" and logs nothing; the cast makes the argument match %lu.
  uint64_t free = host::free_memory();
  if (free != 0) {
    log_msg(ctx, 2, "Verbleibender Speicher: %lu bytes\n", static_cast<unsigned long>(free));
  }
}

// Folded while reading, so the list has one spelling whatever the file holds. Reading does not set
// the changed flag, so the folded text reaches the file when the groups are next written.
void normalise(GroupRecord& g) {
  fold_lower(g.group_extension);
  fold_lower(g.default_path);
  fold_lower(g.default_extension);
}

void normalise(AreaRecord& a) {
  fold_upper(a.area_name);
  fold_upper(a.replace_area);
  fold_lower(a.area_path);
  fold_lower(a.area_extension);
  // A record without a start takes its last time as the start; when both are 0 it stays 0.
  if (a.stats_since == 0) a.stats_since = a.stats_last;
}

// A record file that exists but cannot be read: reported, and the run counts as failed (it stops
// where it needs the list; a list that was never read is never written back).
int unreadable(Context& ctx, const char* format, const std::string& path) {
  report_path_error(ctx, format, path);
  ctx.run_failed = true;
  return 1;
}

// The whole file, or false after unreadable().
bool read_whole(Context& ctx, const std::string& path, std::string& bytes) {
  host::File f;
  // unreadable returns 1, so the comparison yields false: reporting and failing happen in one
  // expression.
  if (!f.open(path, "rb")) return unreadable(ctx, kCannotOpen, path) == 0;
  uint64_t size = 0;
  if (!f.size(size)) return unreadable(ctx, kCannotRead, path) == 0;
  bytes.resize(static_cast<std::size_t>(size));
  // An empty file skips the read and succeeds with no bytes, which the readers then treat as a
  // kind without records.
  if (size > 0 && !f.read(bytes.data(), bytes.size()))
    return unreadable(ctx, kCannotRead, path) == 0;
  return true;
}

// The file is damaged: what was ignored is said on the screen and in the log, and the bytes as
// read are kept until the file is first rewritten (then they become <name>.bad).
void note_damage(Context& ctx, StoredKind kind, const std::string& path, const std::string& bytes,
                 const std::string& what) {
  report_error(ctx, kDamagedRecordFile, path.c_str(), what.c_str());
  // A non-empty string here is itself the mark that a copy is still owed. The whole file is
  // stored, including the records that could be read.
  ctx.damaged[kind] = bytes;
}

// Reads one of the three plain record files into its list. A cut last record or trailing bytes
// are ignored (damage, noted).
template <typename Record, std::size_t Size, typename Decode>
int read_records(Context& ctx, StoredKind kind, const char* file, const char* shown,
                 std::vector<Record>& list, Decode decode) {
  if (ctx.flags.loaded[kind]) return 0;
  std::string path = work_file(ctx, file);
  // A missing file counts as read. A failed read returns before the flag is set, so the next call
  // tries again and write_kind leaves the file alone.
  if (!host::exists(path)) {
    ctx.flags.loaded[kind] = true;
    return 0;
  }
  log_msg(ctx, 2, "Lese \"%s\"...\r", shown);
  std::string bytes;
  if (!read_whole(ctx, path, bytes)) return 1;
  // The division drops a cut last record: with records of 100 bytes, a file of 250 bytes gives 2
  // records and a rest of 50 that is reported. It also guarantees decode Size readable bytes for
  // each record.
  const std::size_t count = bytes.size() / Size;
  if (const std::size_t rest = bytes.size() % Size; rest != 0) {
    note_damage(ctx, kind, path, bytes,
                text::sformat("%lu Bytes am Ende (kein ganzer Datensatz)",
                              static_cast<unsigned long>(rest)));
  }
  std::vector<Record> records(count);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < count; ++i) decode(in + i * Size, records[i]);
  // The list is replaced in one step after all records are decoded, so a failed read cannot leave
  // it half filled.
  list = std::move(records);
  if (count > 0) log_free_memory(ctx);
  ctx.flags.loaded[kind] = true;
  return 0;
}

// Writes a whole file built by `build` when the kind has changed.
template <typename Build>
int write_kind(Context& ctx, StoredKind kind, const char* file, const char* shown, Build build,
               const char* written_format, std::size_t written) {
  if (!ctx.flags.changed[kind]) return 0;
  ctx.flags.changed[kind] = false;
  std::string path = work_file(ctx, file);
  // Unread but present means that memory lacks what the file holds, and writing would lose it.
  // Unread and absent goes on, since there is nothing to lose.
  if (!ctx.flags.loaded[kind] && host::exists(path)) return 0;
  log_msg(ctx, 2, "Sichere \"%s\".", shown);
  // This has to come before the write: once the file is replaced, the ignored bytes exist nowhere
  // else on disk. If the copy fails, the damaged file stays as it is.
  if (!keep_damaged_copy(ctx, path, ctx.damaged[kind])) return 1;
  std::string bytes;
  build(bytes);
  if (!host::write_file_atomic(path, bytes)) {
    report_path_error(ctx, kCannotWrite, path);
    return 1;
  }
  log_msg(ctx, 0, written_format, static_cast<unsigned>(written));
  return 0;
}

template <typename Array>
void append(std::string& out, const Array& bytes) {
  // The length is passed because encoded records may contain zero bytes, where a plain C string
  // would end.
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

const char* const kDamagedRecordFile = "\"%s\" ist beschädigt: ignoriere %s!"_cp;
const char* const kKeptDamaged = "Das beschädigte \"%s\" bleibt als \"%s\" erhalten."_cp;

bool keep_damaged_copy(Context& ctx, const std::string& path, std::string& as_read) {
  if (as_read.empty()) return true;
  const std::string bad = path + ".bad";
  if (!host::write_file_atomic(bad, as_read)) {
    report_path_error(ctx, kCannotWrite, bad);
    return false;
  }
  report_error(ctx, kKeptDamaged, path.c_str(), bad.c_str());
  // Emptied after the copy succeeded, so a second save in the same run does not write the .bad
  // file again; after a failure the bytes are still held.
  as_read.clear();
  return true;
}

// Returns -1, 0 or 1. The first differing byte after folding decides; otherwise the shorter text
// comes first, so "FILE" sorts before "files". The bytes are compared unsigned, which puts code
// page characters above 127 after the ASCII ones.
int compare_nocase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(text::lower_char(a[i]));
    unsigned char y = static_cast<unsigned char>(text::lower_char(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The sort is stable: groups with equal descriptions keep their order.
void sort_groups(Context& ctx) {
  std::stable_sort(
      ctx.groups.begin(), ctx.groups.end(), [](const GroupRecord& a, const GroupRecord& b) {
        return compare_nocase(field_text(a.group_description), field_text(b.group_description)) < 0;
      });
}

void sort_areas(Context& ctx) {
  std::stable_sort(ctx.areas.begin(), ctx.areas.end(),
                   [](const AreaRecord& a, const AreaRecord& b) {
                     return compare_nocase(field_text(a.area_name), field_text(b.area_name)) < 0;
                   });
}

void sort_users(Context& ctx) {
  std::stable_sort(ctx.users.begin(), ctx.users.end(),
                   [](const UserRecord& a, const UserRecord& b) {
                     return address_before(a.address(), b.address());
                   });
}

// The address key is not among the stored fields, so it has to be computed after each decode, once
// the addresses are in place.
void normalise_user(UserRecord& u) {
  fold_upper(u.user_password);
  fold_lower(u.account_name);
  if (u.stats_since == 0) u.stats_since = u.stats_last;
  u.address_key = address_key(u.address());
  if (u.tic_packer[0] == '\0') set_field(u.tic_packer, "arj");
  if (u.robot_name[0] == '\0') set_field(u.robot_name, "TAMBRL");
}

void fill_account_name(UserRecord& u) {
  if (u.account_name[0] != '\0') return;
  std::string_view name = field_text(u.user_name);
  std::size_t blank = name.rfind(' ');
  // The blank itself stays in front and make_dos_name drops it as a character that is not allowed:
  // in "Hans Meier" it is found at 4, " Meier" remains and "meier" results. A name without a blank
  // is used whole.
  if (blank != std::string_view::npos) name.remove_prefix(blank);
  set_field(u.account_name, make_dos_name(name, sizeof u.account_name));
}

int groups_read(Context& ctx) {
  if (ctx.flags.loaded[kKindGroups]) return 0;  // read and sorted already
  int r = read_records<GroupRecord, kGroupRecordSize>(ctx, kKindGroups, "groups.tb", "GROUPS.TB",
                                                      ctx.groups,
                                                      [](const unsigned char* in, GroupRecord& g) {
                                                        decode_group(in, g);
                                                        normalise(g);
                                                      });
  // Sorting follows normalising, and the early return above keeps later calls from sorting again.
  if (r == 0) sort_groups(ctx);
  return r;
}

int areas_read(Context& ctx) {
  if (ctx.flags.loaded[kKindAreas]) return 0;  // read and sorted already
  int r =
      read_records<AreaRecord, kAreaRecordSize>(ctx, kKindAreas, "areas.tb", "AREAS.TB", ctx.areas,
                                                [](const unsigned char* in, AreaRecord& a) {
                                                  decode_area(in, a);
                                                  normalise(a);
                                                });
  if (r == 0) sort_areas(ctx);
  return r;
}

int users_read(Context& ctx) {
  if (ctx.flags.loaded[kKindUsers]) return 0;  // read and sorted already
  int r =
      read_records<UserRecord, kUserRecordSize>(ctx, kKindUsers, "users.tb", "USERS.TB", ctx.users,
                                                [](const unsigned char* in, UserRecord& u) {
                                                  decode_user(in, u);
                                                  normalise_user(u);
                                                });
  if (r == 0) sort_users(ctx);
  return r;
}

// Walks the file block by block: a header with an address and a count, then that many entries. The
// count is the sole guide to where the next header starts.
int userareas_read(Context& ctx) {
  if (ctx.flags.loaded[kKindUserAreas]) return 0;
  if (users_read(ctx) != 0) return 1;
  std::string path = work_file(ctx, "userarea.tb");
  if (!host::exists(path)) {
    ctx.flags.loaded[kKindUserAreas] = true;
    return 0;
  }
  log_msg(ctx, 2, "Lese \"%s\"...\r", "USERAREA.TB");
  std::string bytes;
  if (!read_whole(ctx, path, bytes)) return 1;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  // pos never passes the end, because a count is cut down to the entries that are there; the
  // unsigned subtraction therefore cannot wrap.
  while (bytes.size() - pos >= kUserAreaHeaderSize) {
    NodeAddress address;
    uint16_t count = 0;
    decode_userarea_header(in + pos, address, count);
    pos += kUserAreaHeaderSize;
    // A block that claims more links than the file holds keeps those that are there; the cut
    // entry after them is part of that damage.
    const std::size_t there = (bytes.size() - pos) / kUserAreaEntrySize;
    bool cut = false;
    // A header that claims 10 links with 7 whole entries after it reports "3 von 10" and keeps 7.
    // The narrowing cast is exact, as the new count is below the old one.
    if (count > there) {
      std::string who = format_address(address);
      note_damage(
          ctx, kKindUserAreas, path, bytes,
          text::sformat("%u von %u Links von %s (Datei zu kurz)",
                        count - static_cast<unsigned>(there), unsigned{count}, who.c_str()));
      count = static_cast<uint16_t>(there);
      cut = true;
    }
    UserRecord* owner = nullptr;
    // The first match in sorted order wins, and any address of the user will do, not just the
    // first.
    for (UserRecord& u : ctx.users) {
      if (address_in_list(address, u.user_addresses)) {
        owner = &u;
        break;
      }
    }
    if (owner && count > 0) {
      // A block of a system that is no longer linked is passed over.
      std::vector<UserAreaEntry> links(count);
      for (std::size_t i = 0; i < count; ++i) {
        decode_userarea_entry(in + pos + i * kUserAreaEntrySize, links[i]);
        fold_upper(links[i].area_name);
      }
      // A block replaces what the user has so far, so of two blocks with links for one user the
      // later one stays; a block without links changes nothing.
      owner->links = std::move(links);
    }
    // After a cut block the position jumps to the end, so the partial entry is not reported a
    // second time as trailing bytes.
    pos = cut ? bytes.size() : pos + static_cast<std::size_t>(count) * kUserAreaEntrySize;
  }
  if (pos < bytes.size()) {
    note_damage(ctx, kKindUserAreas, path, bytes,
                text::sformat("%lu Bytes am Ende (kein ganzer Datensatz)",
                              static_cast<unsigned long>(bytes.size() - pos)));
  }
  log_free_memory(ctx);
  ctx.flags.loaded[kKindUserAreas] = true;
  return 0;
}

int groups_write(Context& ctx) {
  return write_kind(
      ctx, kKindGroups, "groups.tb", "GROUPS.TB",
      [&ctx](std::string& out) {
        GroupBytes b;
        for (const GroupRecord& g : ctx.groups) {
          encode_group(g, b);
          append(out, b);
        }
      },
      "Written: %u groups", ctx.groups.size());
}

int areas_write(Context& ctx) {
  return write_kind(
      ctx, kKindAreas, "areas.tb", "AREAS.TB",
      [&ctx](std::string& out) {
        AreaBytes b;
        for (const AreaRecord& a : ctx.areas) {
          encode_area(a, b);
          append(out, b);
        }
      },
      "Written: %u areas", ctx.areas.size());
}

int users_write(Context& ctx) {
  return write_kind(
      ctx, kKindUsers, "users.tb", "USERS.TB",
      [&ctx](std::string& out) {
        UserBytes b;
        for (const UserRecord& u : ctx.users) {
          encode_user(u, b);
          append(out, b);
        }
      },
      "Written: %u users", ctx.users.size());
}

// A user without links still gets a header with count 0, and the number logged is that of users,
// not links. The entries must follow their header at once and match its count, or reading loses
// its place.
int userareas_write(Context& ctx) {
  return write_kind(
      ctx, kKindUserAreas, "userarea.tb", "USERAREA.TB",
      [&ctx](std::string& out) {
        UserAreaHeaderBytes h;
        UserAreaEntryBytes e;
        for (const UserRecord& u : ctx.users) {
          encode_userarea_header(u, h);
          append(out, h);
          for (const UserAreaEntry& link : u.links) {
            encode_userarea_entry(link, e);
            append(out, e);
          }
        }
      },
      "Written: %u user's userareas", ctx.users.size());
}

// Each file is replaced on its own: if the areas fail, a groups file already written stays new,
// while users and user-areas are not attempted and keep their changed flags.
int save_all(Context& ctx) {
  if (config_save(ctx) != 0) return 1;
  if (groups_write(ctx) != 0) return 1;
  if (areas_write(ctx) != 0) return 1;
  if (users_write(ctx) != 0) return 1;
  if (userareas_write(ctx) != 0) return 1;
  return 0;
}

}  // namespace core
