// A small FidoNet network in a temporary work directory for runs of TOSS: the configuration, two
// groups, areas with different settings and linked systems, written by the shared network builder
// (support/net_builder.h), and helpers to put TICs into the inbound and read what the toss left
// behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/context.h"
#include "core/crc32.h"
#include "core/fields.h"
#include "core/record_files.h"
#include "platform/text.h"
#include "support/net_builder.h"
#include "support/test_dir.h"
#include "support/work_dir.h"
#include "tambrl/netmail/msg_header.h"
#include "tambrl/toss/dupe_db.h"

namespace toss_e2e {

using namespace testing_support;

inline core::NodeAddress addr(uint16_t zone, uint16_t net, uint16_t node) { return {zone, net, node, 0}; }

struct LinkSpec {
  const char* area;
  uint16_t flags;
};

// A linked system that gets its TICs packed with zip and whose new areas go into group 1.
inline core::UserRecord& add_user(NetBuilder& net, const char* name, core::NodeAddress a,
                                  const char* password, const char* account, uint16_t user_flags,
                                  uint16_t mail_flags, const std::vector<LinkSpec>& links) {
  core::UserRecord& u = net.user(name, a, password);
  core::set_field(u.account_name, account);
  u.user_flags = user_flags;
  u.mail_flags = mail_flags;
  core::set_field(u.tic_packer, "zip");
  u.create_group = 1;
  for (const LinkSpec& l : links) NetBuilder::link(u, l.area, l.flags);
  return u;
}

// An area whose list of files gets new descriptions at its end.
inline core::AreaRecord& add_area(NetBuilder& net, const char* name, uint16_t group, uint16_t flags,
                                  const std::string& dir = "") {
  core::AreaRecord& a = net.area(name, group, dir);
  a.area_flags = flags;
  a.file_list_mode = core::kListAtEnd;
  return a;
}

// Own address 2:2400/10. Linked systems:
//   2:2400/20 Anton Alpha  (SECRET) active, TICs, may create areas; sends and receives everywhere
//   2:2400/30 Berta Beta   (BPW)    active, TICs, crash mail; receives everywhere
//   2:2400/40 Caesar Gamma (CPW)    active, TICs packed into zip bundles; receives UTIL and PASS
//   2:2400/50 Dora Delta   (DPW)    inactive, no TICs; receives UTIL and PASS
// Areas: UTIL (all checks, dupes), PASS (passthru, "Keine Pause"), REPL (replace patterns), PACKED
// (group 2 repacks to zip), BROKEN (a directory that does not exist).
struct Network {
  TempDir work;
  std::string dos = work.dos();

  explicit Network(const std::function<void(core::SystemConfig&)>& adjust = nullptr) {
    NetBuilder net(dos);
    core::SystemConfig& c = net.config;
    c.main_address = addr(2, 2400, 10);
    c.log_level = core::kLogFull;
    c.options |= core::kKillMailsFromRobot;
    for (auto& row : c.packers) row = core::PackerEntry{};
    core::set_field(c.packers[0].extension, "zip");
    core::set_field(c.packers[0].unpack_command, "unzip -qq -o -j $ARCHIVE$");
    core::set_field(c.packers[0].pack_command, "zip -q -j $ARCHIVE$ $FILENAMES$");
    c.packers[0].type_char = 'Z';
    c.repack_mode = core::kRepackOtherType;
    core::set_field(c.repack_command,
                    std::string(TAMBRL_SOURCE_DIR) + "/docs/repack-zip.sh $ARCHIVE$ $DESTEXT$");
    if (adjust) adjust(c);

    core::GroupRecord& g1 = net.group(1, "Dateien");
    core::set_field(g1.default_path, dos + "areas\\");
    core::set_field(g1.default_description, "Neue Area von $USER$");
    g1.default_area_flags = core::kAreaDupecheck | core::kAreaCheckCrc;
    g1.default_file_list_mode = core::kListAtEnd;
    core::set_field(net.group(2, "Gepackt").group_extension, "zip");

    const uint16_t all_checks = core::kAreaDupecheck | core::kAreaCheckCrc | core::kAreaCheckSize | core::kAreaCheckDate;
    add_area(net, "UTIL", 1, all_checks);
    add_area(net, "PASS", 1, core::kAreaPassthru | core::kAreaNoPause | core::kAreaDupecheck);
    add_area(net, "REPL", 1, 0);
    add_area(net, "PACKED", 2, core::kAreaDupecheck);
    core::AreaRecord& broken = net.areas.emplace_back();  // its directory is never made
    core::set_field(broken.area_name, "BROKEN");
    core::set_field(broken.area_path, dos + "areas\\missing\\");
    broken.area_group = 1;
    broken.file_list_mode = core::kListAtEnd;

    const uint16_t sr = core::kLinkSends | core::kLinkReceives;
    const uint16_t r = core::kLinkReceives;
    add_user(net, "Anton Alpha", addr(2, 2400, 20), "SECRET", "alpha",
             core::kUserActive | core::kUserTics | core::kUserMayCreate, core::kMailNormal,
             {{"UTIL", sr}, {"PASS", sr}, {"REPL", sr}, {"PACKED", sr}, {"BROKEN", sr}});
    add_user(net, "Berta Beta", addr(2, 2400, 30), "BPW", "beta",
             core::kUserActive | core::kUserTics, core::kMailCrash,
             {{"UTIL", r}, {"PASS", r}, {"REPL", r}, {"PACKED", r}});
    add_user(net, "Caesar Gamma", addr(2, 2400, 40), "CPW", "", core::kUserActive | core::kUserTics,
             core::kMailNormal | core::kMailCompressTics, {{"UTIL", r}, {"PASS", r}});
    add_user(net, "Dora Delta", addr(2, 2400, 50), "DPW", "", 0, core::kMailHold,
             {{"UTIL", r}, {"PASS", r}});
    EXPECT_EQ(net.write(), 0);
  }

  std::string path(const std::string& rel) const { return work / rel; }

  // Puts a file and its TIC into the inbound. extra lines are added to the TIC as they stand.
  struct Tic {
    std::string tic_name;
    std::string area;
    std::string file;
    std::string content;
    std::string from = "2:2400/20";
    std::string password = "SECRET";
    std::string extra;
    int64_t mtime = 790000000;
    bool write_file = true;
    std::string size_override;
    std::string crc_override;
  };
  std::string tic_text(const Tic& t) const {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", core::crc32_of(t.content));
    std::string s = "Area " + t.area + "\r\nOrigin " + t.from + "\r\nFrom " + t.from + "\r\nFile " + t.file +
                    "\r\nSize " + (t.size_override.empty() ? std::to_string(t.content.size()) : t.size_override) +
                    "\r\nDate " + std::to_string(t.mtime) + "\r\nCrc " + (t.crc_override.empty() ? crc : t.crc_override) +
                    "\r\nDesc Beschreibung von " + t.file + "\r\n" + t.extra + "Path " + t.from +
                    " 790000000 Thu Jan 13 12:26:40 1995\r\nSeenby " + t.from + "\r\nPw " + t.password + "\r\n";
    return s;
  }
  void put(const Tic& t, const std::string& dir = "inbound") const {
    write_file(work / (dir + "/" + t.tic_name), tic_text(t));
    if (t.write_file) {
      write_file(work / (dir + "/" + t.file), t.content);
      set_mtime(work / (dir + "/" + t.file), t.mtime);
    }
  }

  RunResult toss() const { return run({TAMBRL_BIN, "toss"}, {{"TAMBRL", work.path()}}); }

  std::vector<std::string> names_in(const std::string& rel) const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(work / rel)) return out;
    for (const auto& e : std::filesystem::directory_iterator(work / rel)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  core::SystemConfig config() const {
    std::string raw = read_file(work / "tambrl.cfg");
    core::ConfigBytes bytes;
    std::copy_n(raw.begin(), bytes.size(), bytes.begin());
    core::SystemConfig c;
    core::decode_config(bytes, c);
    return c;
  }
};

// A TIC from Anton for UTIL with its file "<name>.zip".
inline Network::Tic util_tic(const std::string& name) {
  Network::Tic t;
  t.tic_name = name + ".tic";
  t.area = "UTIL";
  t.file = name + ".zip";
  t.content = "content of " + name;
  return t;
}

// A stored netmail message: names, subject, attribute and text.
struct Msg {
  std::string from, to, subject, text;
  uint16_t attribute = 0;
};
inline std::vector<Msg> read_messages(const Network& net) {
  std::vector<Msg> out;
  for (const std::string& name : net.names_in("netmail")) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") continue;
    std::string raw = read_file(net.work / ("netmail/" + name));
    auto field = [&](std::size_t off, std::size_t len) {
      std::string s = raw.substr(off, len);
      return s.substr(0, s.find('\0'));
    };
    Msg m{field(0, 36), field(36, 36), field(72, 72), raw.substr(190), 0};
    m.attribute = static_cast<uint16_t>(static_cast<unsigned char>(raw[186]) | static_cast<unsigned char>(raw[187]) << 8);
    out.push_back(m);
  }
  return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    pos = end + 1;
  }
  return out;
}

inline bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// "name/group/flags" of every record of the duplicate database, in the database's order.
inline std::vector<std::string> dupes(const Network& net) {
  std::vector<std::string> out;
  if (!file_exists(net.path("dupefile.dat"))) return out;
  const std::string raw = read_file(net.path("dupefile.dat"));
  for (std::size_t off = toss::kDupeSlotSize; off + toss::kDupeSlotSize <= raw.size(); off += toss::kDupeSlotSize) {
    toss::DupeRecord d = toss::decode_dupe(reinterpret_cast<const unsigned char*>(raw.data() + off));
    out.push_back(std::string(d.file_name) + "/" + std::to_string(d.group) + "/" + std::to_string(d.flags));
  }
  return out;
}

}  // namespace toss_e2e
