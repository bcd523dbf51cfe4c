// The managers on the headless back end: the setup fixture with groups, areas and users made in
// memory (as if read), and a back end whose keys are not "waiting" ahead of time unless a test
// says so, so that the long steps that stop on a waiting key run to their end.
#pragma once

#include <string>

#include "core/address.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "setup_fixture.h"

namespace tbsetup_test {

class ManagerBackend : public RecordingBackend {
 public:
  bool poll(forms::InputEvent& ev, int timeout_ms) override {
    if (timeout_ms == 0 && !typeahead) return false;
    return RecordingBackend::poll(ev, timeout_ms);
  }
  bool typeahead = false;  // scripted keys count as already typed
};

class ManagerTest : public SetupTest {
 protected:
  ManagerTest() {
    ui.backend = &quiet;
    make_standard_dirs();
    dialog_setup();
    for (int k = core::kKindGroups; k < core::kKindCount; ++k) st.ctx.flags.loaded[k] = true;
    st.ctx.config.main_address = core::NodeAddress{2, 240, 5};
  }

  core::GroupRecord& group(uint16_t number, const char* description, uint16_t flags = 0) {
    core::GroupRecord g;
    g.group_number = number;
    core::set_field(g.group_description, description);
    g.group_flags = flags;
    st.ctx.groups.push_back(g);
    core::sort_groups(st.ctx);
    for (core::GroupRecord& x : st.ctx.groups)
      if (x.group_number == number) return x;
    return st.ctx.groups.back();
  }

  // An area with its directory (a subdirectory of the work directory, made on disk).
  core::AreaRecord& area(const char* name, uint16_t group_number, const std::string& sub, uint16_t flags = core::kAreaFree) {
    core::AreaRecord a;
    core::set_field(a.area_name, name);
    core::set_field(a.area_path, text::to_lower(st.ctx.work_path + sub + "\\"));
    a.area_group = group_number;
    a.area_flags = flags;
    testing_support::make_dirs(dir / sub);
    st.ctx.areas.push_back(a);
    core::sort_areas(st.ctx);
    return st.ctx.areas[static_cast<std::size_t>(core::find_area(st.ctx, name)->position)];
  }

  core::UserRecord& user(const char* name, core::NodeAddress address, const char* account = "") {
    core::UserRecord u;
    core::set_field(u.user_name, name);
    u.user_addresses[0] = address;
    core::set_field(u.user_password, "GEHEIM");
    core::set_field(u.robot_name, "Tambrl");
    core::set_field(u.account_name, account);
    core::set_field(u.tic_packer, "zip");
    u.user_direction = core::kDirectionSends | core::kDirectionReceives;
    u.address_key = core::address_key(address);
    st.ctx.users.push_back(u);
    core::sort_users(st.ctx);
    for (core::UserRecord& x : st.ctx.users)
      if (x.address() == address) return x;
    return st.ctx.users.back();
  }

  std::size_t user_position(core::NodeAddress address) const {
    for (std::size_t i = 0; i < st.ctx.users.size(); ++i)
      if (st.ctx.users[i].address() == address) return i;
    return st.ctx.users.size();
  }

  // The kinds as save_all writes them, read back with the codecs.
  template <typename Record, std::size_t Size, typename Decode>
  std::vector<Record> records(const std::string& file, Decode decode) const {
    std::string bytes = testing_support::read_file(dir / file);
    EXPECT_EQ(bytes.size() % Size, 0u) << file;
    std::vector<Record> out(bytes.size() / Size);
    for (std::size_t i = 0; i < out.size(); ++i)
      decode(reinterpret_cast<const unsigned char*>(bytes.data()) + i * Size, out[i]);
    return out;
  }
  std::vector<core::GroupRecord> stored_groups() const {
    return records<core::GroupRecord, core::kGroupRecordSize>("groups.tb", core::decode_group);
  }
  std::vector<core::AreaRecord> stored_areas() const {
    return records<core::AreaRecord, core::kAreaRecordSize>("areas.tb", core::decode_area);
  }
  std::vector<core::UserRecord> stored_users() const {
    return records<core::UserRecord, core::kUserRecordSize>("users.tb", core::decode_user);
  }

  void keys(std::initializer_list<forms::Key> ks) {
    for (forms::Key k : ks) quiet.push_key(k);
  }
  void type(const std::string& ascii) { quiet.push_text(ascii); }
  bool seen(const std::string& utf8) const {
    for (const std::string& s : quiet.waits)
      if (s.find(utf8) != std::string::npos) return true;
    return false;
  }
  std::string screen_with(const std::string& utf8) const {
    for (auto it = quiet.waits.rbegin(); it != quiet.waits.rend(); ++it)
      if (it->find(utf8) != std::string::npos) return *it;
    return std::string();
  }

  ManagerBackend quiet;
};

}  // namespace tbsetup_test
