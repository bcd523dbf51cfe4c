/*
 * Builds a small set of configuration, groups, areas and users in memory and turns it into a
 * core::Context or into files, using the core's own save routines. The adding methods return the
 * new record so that a test can set further fields. Both write methods go through load_into, which
 * puts copies in order, and then save a context of their own. edit_lists goes the other way: it
 * reads lists from disk, lets the caller change them and saves them again.
 */
#include "support/net_builder.h"

#include <algorithm>

#include "core/config_file.h"
#include "core/fields.h"
#include "core/file_util.h"
#include "core/record_files.h"
#include "platform/text.h"

namespace testing_support {

// Directory names are appended to dos as they are, so work_dos must end with a backslash.
NetBuilder::NetBuilder(const std::string& work_dos) : dos(work_dos) {
  core::config_defaults(config, dos);
}

core::GroupRecord& NetBuilder::group(uint16_t number, const std::string& description) {
  core::GroupRecord& g = groups.emplace_back();
  g.group_number = number;
  core::set_field(g.group_description, description);
  return g;
}

// An empty dir gives a path from the name: "ABC" becomes dos + "areas\abc\". A given dir is also
// taken relative to dos. The directory is made from the text the field really holds, so the two
// agree.
core::AreaRecord& NetBuilder::area(const std::string& name, uint16_t group,
                                   const std::string& dir) {
  core::AreaRecord& a = areas.emplace_back();
  core::set_field(a.area_name, name);
  core::set_field(a.area_path, dos + (dir.empty() ? "areas\\" + text::to_lower(name) + "\\" : dir));
  a.area_group = group;
  core::make_path(core::field_text(a.area_path));
  return a;
}

core::UserRecord& NetBuilder::user(const std::string& name, const core::NodeAddress& address,
                                   const std::string& password) {
  core::UserRecord& u = users.emplace_back();
  core::set_field(u.user_name, name);
  u.user_addresses[0] = address;
  core::set_field(u.user_password, password);
  return u;
}

void NetBuilder::link(core::UserRecord& u, const std::string& area, uint16_t flags) {
  core::UserAreaEntry& e = u.links.emplace_back();
  core::set_field(e.area_name, area);
  e.link_flags = flags;
}

// Works on copies, so one builder can fill several contexts; only the reporter is shared. Link
// names are folded before each user's links are sorted by them.
void NetBuilder::load_into(core::Context& ctx) const {
  ctx.work_path = dos;
  ctx.reporter = reporter;
  ctx.config = config;
  ctx.config_ext = config_ext;
  ctx.groups.assign(groups.begin(), groups.end());
  ctx.areas.assign(areas.begin(), areas.end());
  ctx.users.assign(users.begin(), users.end());
  for (core::UserRecord& u : ctx.users) {
    for (core::UserAreaEntry& e : u.links) core::fold_upper(e.area_name);
    std::sort(u.links.begin(), u.links.end(), [](const auto& x, const auto& y) {
      return core::compare_nocase(core::field_text(x.area_name), core::field_text(y.area_name)) < 0;
    });
    core::normalise_user(u);
  }
  core::sort_groups(ctx);
  core::sort_areas(ctx);
  core::sort_users(ctx);
  for (bool& loaded : ctx.flags.loaded) loaded = true;
}

int NetBuilder::write_config() const {
  for (const char* d :
       {"netmail\\", "inbound\\", "outbound\\", "badfiles\\", "passthru\\", "accounts\\"}) {
    if (core::make_path(dos + d) != 0) return 1;
  }
  core::Context ctx;
  load_into(ctx);
  // load_into marks kinds as loaded but not as changed, so the configuration is marked here before
  // saving.
  ctx.flags.changed[core::kKindConfig] = true;
  return core::config_save(ctx);
}

int NetBuilder::write_lists() const {
  core::Context ctx;
  load_into(ctx);
  ctx.flags.loaded[core::kKindConfig] = false;  // the configuration stays as written
  return save_lists(ctx);
}

// Sorts again because the change made in edit_lists may have added or renamed records. The
// configuration's marks stay as the caller left them, which write_lists relies on.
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

int edit_lists(const std::string& work_dos, const std::function<void(core::Context&)>& change,
               core::Reporter* reporter) {
  core::Context ctx;
  ctx.work_path = work_dos;
  ctx.reporter = reporter;
  // The first list that cannot be read ends the call with 1, before change runs or anything is
  // saved.
  if (core::groups_read(ctx) != 0 || core::areas_read(ctx) != 0 || core::userareas_read(ctx) != 0)
    return 1;
  change(ctx);
  return save_lists(ctx);
}

}  // namespace testing_support
