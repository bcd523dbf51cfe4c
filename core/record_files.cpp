#include "core/record_files.h"

#include <algorithm>
#include <string>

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
  uint64_t free = host::free_memory();
  if (free != 0) {
    log_msg(ctx, 2, "Verbleibender Speicher: %lu bytes\n", static_cast<unsigned long>(free));
  }
}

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
  if (a.stats_since == 0) a.stats_since = a.stats_last;
}

// Reads one of the three plain record files into its list.
template <typename Record, std::size_t Size, typename Decode>
int read_records(Context& ctx, StoredKind kind, const char* file, const char* shown,
                 std::vector<Record>& list, Decode decode) {
  if (ctx.flags.loaded[kind]) return 0;
  std::string path = work_file(ctx, file);
  if (!host::exists(path)) {
    ctx.flags.loaded[kind] = true;
    return 0;
  }
  log_msg(ctx, 2, "Lese \"%s\"...\r", shown);
  host::FileInfo info;
  if (!host::stat_path(path, info)) {
    report_path_error(ctx, kCannotOpen, path);
    return 1;
  }
  std::size_t count = static_cast<std::size_t>(info.size / Size);
  if (count == 0) {
    ctx.flags.loaded[kind] = true;
    return 0;
  }
  host::File f;
  if (!f.open(path, "rb")) {
    report_path_error(ctx, kCannotOpen, path);
    return 1;
  }
  std::vector<Record> records(count);
  std::array<unsigned char, Size> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    if (!f.read(bytes.data(), Size)) {
      report_path_error(ctx, kCannotRead, path);
      return 1;
    }
    decode(bytes.data(), records[i]);
  }
  f.close();
  list = std::move(records);
  log_free_memory(ctx);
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
  if (!ctx.flags.loaded[kind] && host::exists(path)) return 0;
  log_msg(ctx, 2, "Sichere \"%s\".", shown);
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
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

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

void sort_groups(Context& ctx) {
  std::stable_sort(ctx.groups.begin(), ctx.groups.end(), [](const GroupRecord& a, const GroupRecord& b) {
    return compare_nocase(field_text(a.group_description), field_text(b.group_description)) < 0;
  });
}

void sort_areas(Context& ctx) {
  std::stable_sort(ctx.areas.begin(), ctx.areas.end(), [](const AreaRecord& a, const AreaRecord& b) {
    return compare_nocase(field_text(a.area_name), field_text(b.area_name)) < 0;
  });
}

void sort_users(Context& ctx) {
  std::stable_sort(ctx.users.begin(), ctx.users.end(),
                   [](const UserRecord& a, const UserRecord& b) {
                     return address_before(a.address(), b.address());
                   });
}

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
  if (blank != std::string_view::npos) name.remove_prefix(blank);
  set_field(u.account_name, make_dos_name(name, sizeof u.account_name));
}

int groups_read(Context& ctx) {
  if (ctx.flags.loaded[kKindGroups]) return 0;  // read and sorted already
  int r = read_records<GroupRecord, kGroupRecordSize>(
      ctx, kKindGroups, "groups.tb", "GROUPS.TB", ctx.groups,
      [](const unsigned char* in, GroupRecord& g) {
        decode_group(in, g);
        normalise(g);
      });
  if (r == 0) sort_groups(ctx);
  return r;
}

int areas_read(Context& ctx) {
  if (ctx.flags.loaded[kKindAreas]) return 0;  // read and sorted already
  int r = read_records<AreaRecord, kAreaRecordSize>(ctx, kKindAreas, "areas.tb", "AREAS.TB",
                                                    ctx.areas,
                                                    [](const unsigned char* in, AreaRecord& a) {
                                                      decode_area(in, a);
                                                      normalise(a);
                                                    });
  if (r == 0) sort_areas(ctx);
  return r;
}

int users_read(Context& ctx) {
  if (ctx.flags.loaded[kKindUsers]) return 0;  // read and sorted already
  int r = read_records<UserRecord, kUserRecordSize>(ctx, kKindUsers, "users.tb", "USERS.TB",
                                                    ctx.users,
                                                    [](const unsigned char* in, UserRecord& u) {
                                                      decode_user(in, u);
                                                      normalise_user(u);
                                                    });
  if (r == 0) sort_users(ctx);
  return r;
}

int userareas_read(Context& ctx) {
  if (ctx.flags.loaded[kKindUserAreas]) return 0;
  if (users_read(ctx) != 0) return 1;
  std::string path = work_file(ctx, "userarea.tb");
  if (!host::exists(path)) {
    ctx.flags.loaded[kKindUserAreas] = true;
    return 0;
  }
  log_msg(ctx, 2, "Lese \"%s\"...\r", "USERAREA.TB");
  host::File f;
  if (!f.open(path, "rb")) {
    report_path_error(ctx, kCannotOpen, path);
    return 1;
  }
  UserAreaHeaderBytes header;
  UserAreaEntryBytes entry_bytes;
  while (f.read_some(header.data(), header.size()) == header.size()) {
    NodeAddress address;
    uint16_t count = 0;
    decode_userarea_header(header.data(), address, count);
    UserRecord* owner = nullptr;
    for (UserRecord& u : ctx.users) {
      if (address_in_list(address, u.user_addresses)) {
        owner = &u;
        break;
      }
    }
    if (!owner || count == 0) {
      // A block of a system that is no longer linked: its entries are passed over.
      if (!f.seek(static_cast<int64_t>(count) * kUserAreaEntrySize, SEEK_CUR)) break;
      continue;
    }
    std::vector<UserAreaEntry> links(count);
    for (UserAreaEntry& e : links) {
      if (!f.read(entry_bytes.data(), entry_bytes.size())) {
        report_path_error(ctx, kCannotRead, path);
        return 1;
      }
      decode_userarea_entry(entry_bytes.data(), e);
      fold_upper(e.area_name);
    }
    owner->links = std::move(links);
  }
  f.close();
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

int save_all(Context& ctx) {
  if (config_save(ctx) != 0) return 1;
  if (groups_write(ctx) != 0) return 1;
  if (areas_write(ctx) != 0) return 1;
  if (users_write(ctx) != 0) return 1;
  if (userareas_write(ctx) != 0) return 1;
  return 0;
}

}  // namespace core
