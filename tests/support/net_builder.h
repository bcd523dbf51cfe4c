// A network described in memory and written into a work directory with the project's own record
// code: the configuration, the groups, the areas, the linked systems and their links. The
// end-to-end tests and the example maker (toss_netmaker) build their networks with it.
//
//   NetBuilder net(work_dos);                 // the configuration's defaults for the directory
//   net.config.log_level = core::kLogFull;
//   net.group(1, "Dateien");
//   net.area("UTIL", 1);                      // in areas\util\ of the work directory
//   core::UserRecord& anton = net.user("Anton Alpha", address, "SECRET");
//   NetBuilder::link(anton, "UTIL", core::kLinkSends | core::kLinkReceives);
//   net.write();                              // tambrl.cfg, the directories and the lists
//
// Everything else of a record is set by the caller on the reference it gets back.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "core/config.h"
#include "core/config_ext.h"
#include "core/context.h"
#include "core/records.h"

namespace testing_support {

struct NetBuilder {
  std::string dos;  // the work directory, DOS form with its trailing backslash
  core::SystemConfig config;
  core::ConfigExtension config_ext;
  // Deques, so that the references the adders give back stay valid.
  std::deque<core::GroupRecord> groups;
  std::deque<core::AreaRecord> areas;
  std::deque<core::UserRecord> users;
  core::Reporter* reporter = nullptr;  // where the record code reports; null: the screen

  explicit NetBuilder(const std::string& work_dos);

  core::GroupRecord& group(uint16_t number, const std::string& description);
  // An area with its files in dir, a directory of the work directory in DOS form (files\x\);
  // empty: areas\<name in lower case>\. The directory is made at once.
  core::AreaRecord& area(const std::string& name, uint16_t group, const std::string& dir = "");
  core::UserRecord& user(const std::string& name, const core::NodeAddress& address,
                         const std::string& password);
  static void link(core::UserRecord& u, const std::string& area, uint16_t flags);

  // Puts the network into a fresh context as the program holds it after reading it: the
  // configuration and the lists marked loaded, the links in upper case and sorted by name, the
  // users normalised, the lists sorted.
  void load_into(core::Context& ctx) const;
  // tambrl.cfg, and the directories netmail, inbound, outbound, badfiles, passthru and accounts
  // of the work directory. 0 on success.
  int write_config() const;
  // groups.tb, areas.tb, users.tb and userarea.tb. 0 on success.
  int write_lists() const;
  int write() const { return write_config() != 0 || write_lists() != 0; }
};

// Writes the group, area, user and link lists of the context: marks them loaded and changed,
// sorts them as the program keeps them and saves them. 0 on success.
int save_lists(core::Context& ctx);

// Reads the lists of the work directory, lets change alter them and writes them again.
// 0 on success.
int edit_lists(const std::string& work_dos, const std::function<void(core::Context&)>& change,
               core::Reporter* reporter = nullptr);

}  // namespace testing_support
