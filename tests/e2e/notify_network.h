// A small network for runs of NOTIFY: its record files written by the shared network builder,
// the netmail messages the run leaves behind read back, and the real program run under a fixed
// time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/fields.h"
#include "core/record_files.h"
#include "support/capture.h"
#include "support/net_builder.h"
#include "support/test_dir.h"
#include "support/work_dir.h"

namespace notify_test {

using namespace testing_support;

// The runs use the time zone UTC, so that local dates and the whole days counted from 1970 agree.
inline uint32_t local_seconds(int year, int month, int day, int hour = 12) {
  // Days from 1970-01-01 to the date (proleptic Gregorian calendar).
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = era * 146097L + doe - 719468L;
  return static_cast<uint32_t>(days * 86400 + hour * 3600);
}

inline const char* const kNow = "2024-03-15 12:00:00";  // the "now" of the runs

struct Message {
  int number = 0;
  std::string to;
  std::string subject;
  std::string text;  // the body without kludge lines and without the final NUL
  uint16_t dest_zone = 0, dest_net = 0, dest_node = 0;
};

// The messages of the netmail directory in the order of their numbers.
inline std::vector<Message> messages(const TempDir& work) {
  std::vector<Message> out;
  for (const auto& e : std::filesystem::directory_iterator(work / "netmail")) {
    const std::string name = e.path().filename().string();
    if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
    const std::string bytes = read_file(e.path().string());
    if (bytes.size() < 190) continue;
    Message m;
    m.number = std::stoi(name);
    m.to = bytes.substr(36, 36).c_str();
    m.subject = bytes.substr(72, 72).c_str();
    auto word = [&](std::size_t at) {
      return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                   static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    m.dest_node = word(166);
    m.dest_net = word(174);
    m.dest_zone = word(176);
    std::string body = bytes.substr(190);
    EXPECT_EQ(body.back(), '\0') << name;
    if (!body.empty() && body.back() == '\0') body.pop_back();
    std::size_t pos = 0;
    while (pos < body.size()) {  // drop the kludge lines
      std::size_t end = body.find('\r', pos);
      end = end == std::string::npos ? body.size() : end + 1;
      if (body[pos] != '\x01') m.text += body.substr(pos, end - pos);
      pos = end;
    }
    out.push_back(m);
  }
  std::sort(out.begin(), out.end(),
            [](const Message& a, const Message& b) { return a.number < b.number; });
  return out;
}

// The network:
//   groups 0 "Allgemeines", 1 "Nodelisten", 5 "Programme", 7 "Intern";
//   areas ALLFILES (0), NODELIST (1), PASCAL (5), SECRET (7), TOPLEVEL (5, level 200), UTILS (5);
//   Hans Meier 2:240/100 (groups 0, 1, 4 (no such group), 5; Notifys; linked to ALLFILES, PASCAL
//   and SECRET), Hans Mueller 2:240/200 (no Notifys), Otto Normal 1:105/42 (group 1, linked to
//   ALLFILES, an uplink with Allfix and statistics).
struct Network {
  TempDir work;
  CaptureReporter reporter;

  explicit Network(const std::function<void(NetBuilder&)>& adjust = nullptr) {
    NetBuilder net(work.dos());
    net.reporter = &reporter;
    core::parse_address("2:240/5853", net.config.main_address);
    core::parse_address("1:105/1", net.config.aka[0]);
    net.config.log_level = core::kLogFull;
    net.config.packers = {};
    core::set_field(net.config.packers[0].extension, "zip");
    core::set_field(net.config.packers[1].extension, "7z");
    for (auto [number, description] :
         {std::pair{0, "Allgemeines"}, {1, "Nodelisten"}, {5, "Programme"}, {7, "Intern"}})
      net.group(static_cast<uint16_t>(number), description);
    // Created today, unless said otherwise.
    auto area = [&](const char* name, const char* description,
                    uint16_t group) -> core::AreaRecord& {
      core::AreaRecord& a = net.area(name, group);
      core::set_field(a.area_description, description);
      a.stats_since = local_seconds(2024, 3, 15, 8);
      return a;
    };
    core::AreaRecord& allfiles = area("ALLFILES", "Alles was sonst nirgends hinpasst", 0);
    allfiles.stats_since = local_seconds(2024, 3, 6, 8);  // nine days ago
    allfiles.bytes_in = 10 * 1024 * 1024;
    allfiles.files_in = 50;
    allfiles.stats_last = local_seconds(2024, 3, 14, 20);
    allfiles.bytes_out = 1024 * 1024;
    allfiles.files_out = 7;
    area("NODELIST", "Die Nodeliste der Zone 2, jeden Freitag neu, komplett und als Diff", 1);
    core::AreaRecord& pascal = area("PASCAL", "Pascal Quelltexte", 5);
    pascal.bytes_in = 5 * 1024 * 1024;  // created today with files already: still 0 KB/T
    pascal.files_in = 3;
    area("SECRET", "Nur fuer das Team", 7);
    area("TOPLEVEL", "Nur fuer hohe Level", 5).area_level = 200;
    area("UTILS", "Werkzeuge", 5);
    // Level 100, sends and receives, active with TICs.
    auto user = [&](const char* name, const char* address) -> core::UserRecord& {
      core::NodeAddress a;
      core::parse_address(address, a);
      core::UserRecord& u = net.user(name, a, "GEHEIM");
      u.user_level = 100;
      u.user_direction = core::kDirectionSends | core::kDirectionReceives;
      u.user_flags = core::kUserActive | core::kUserTics;
      return u;
    };
    core::UserRecord& meier = user("Hans Meier", "2:240/100");
    for (uint16_t g : {0, 1, 4, 5}) meier.set_group(g, true);
    meier.user_flags |= core::kUserNotifys;
    for (const char* a : {"ALLFILES", "PASCAL", "SECRET"}) NetBuilder::link(meier, a, 3);
    user("Hans Mueller", "2:240/200").set_group(0, true);
    core::UserRecord& otto = user("Otto Normal", "1:105/42");
    otto.set_group(1, true);
    otto.user_flags |= core::kUserFreeAccess | core::kUserIsUplink | core::kUserCmdRescan;
    otto.mail_flags = core::kMailCompressTics;
    otto.robot_type = core::kRobotAllfix;
    core::set_field(otto.robot_name, "FileFix");
    otto.stats_since = local_seconds(2024, 1, 15, 12);
    otto.stats_last = local_seconds(2024, 3, 13, 10);
    otto.bytes_in = 61 * 100 * 1024;
    otto.files_in = 122;
    otto.bytes_out = 2048;
    otto.files_out = 1;
    NetBuilder::link(otto, "ALLFILES", 3);  // not in Otto's groups: listed only because of the link
    if (adjust) adjust(net);
    EXPECT_EQ(net.write(), 0) << reporter.all();
  }

  RunResult notify(const std::vector<std::string>& params, const std::string& when = kNow) {
    // -f: the clock stands still at `when`; otherwise it would start at a random fraction of its
    // second and the times the run stores could be a second later on a slow machine.
    std::vector<std::string> argv = {"/usr/bin/faketime", "-f", when, TAMBRL_BIN, "notify"};
    argv.insert(argv.end(), params.begin(), params.end());
    return run(argv, {{"TAMBRL", work.path()}, {"TZ", "UTC0"}});
  }

  // The users as the program left them.
  std::vector<core::UserRecord> stored_users() const {
    core::Context c;
    c.work_path = work.dos();
    CaptureReporter r;
    c.reporter = &r;
    EXPECT_EQ(core::userareas_read(c), 0) << r.all();
    return c.users;
  }

  std::string log() const { return read_file(work / "tambrl.log"); }
};

inline bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

}  // namespace notify_test
