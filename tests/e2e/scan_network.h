// A network for runs of SCAN: the configuration (own addresses with AKAs, netmail directory,
// kill switches), groups with their uplinks and forward lists, areas with directories and files,
// linked systems with their links, all written by the shared network builder; requests put
// into the netmail directory as stored messages; the real program run under a fixed time; and
// readers for what the run left behind (replies, users and links, areas, the logs).
//
// Build the network, call save(), write the requests, run scan(), read the results:
//
//   ScanNetwork net;
//   net.add_area("ALLFILES", 0);
//   core::UserRecord& hans = net.add_user("Hans Meier", "2:240/100");
//   hans.set_group(0, true);
//   net.save();
//   write_request(net.work, 1, "Hans Meier", "2:240/100", "Tambrelux", "2:240/5853", "GEHEIM",
//                 {"+ALLFILES"});
//   RunResult r = net.scan();
//   std::vector<StoredMessage> replies = net.replies();
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/config.h"
#include "core/context.h"
#include "core/fields.h"
#include "core/record_files.h"
#include "core/records.h"
#include "notify_network.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/net_builder.h"
#include "support/test_dir.h"
#include "support/work_dir.h"
#include "tambrl/netmail/msg_header.h"
#include "tambrl/netmail/netmail_store.h"
#include "toss_network.h"

namespace scan_test {

using namespace testing_support;
using notify_test::kNow;           // "2024-03-15 12:00:00", the now of every run
using notify_test::local_seconds;  // seconds of a date in the runs' time zone (UTC)
using toss_e2e::lines_of;          // a text cut into lines, CR LF or LF

inline core::NodeAddress addr(const char* text) {
  core::NodeAddress a;
  core::parse_address(text, a);
  return a;
}

inline bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The robot's from name: "Tambrelux V0.76.ß 286/DOS" in code page 437.
inline std::string robot_name() { return netmail::robot_sender_name(); }

// Own addresses of every network: the main address and two AKAs, one of them in another zone.
inline const char* const kMainAddress = "2:240/5853";
inline const char* const kAka1 = "2:240/5854";
inline const char* const kAka2 = "1:105/1";

// ---------------------------------------------------------------------------------------------
// Requests

// What a request looks like beyond its names, addresses, subject and body.
struct RequestExtras {
  uint16_t attribute = netmail::kAttrPrivate;
  bool intl = true;                  // write the INTL line (the zones travel in it)
  std::vector<std::string> kludges;  // further kludge lines, without 0x01 and CR
  std::string line_end = "\r";       // how each body line ends
  int64_t mtime = 0;                 // the file's modification time; 0: as written

  // Chained setters: RequestExtras().with_mtime(t).with_line_end("\r\n").
  RequestExtras& with_attribute(uint16_t a) {
    attribute = a;
    return *this;
  }
  RequestExtras& without_intl() {
    intl = false;
    return *this;
  }
  RequestExtras& with_kludges(std::vector<std::string> k) {
    kludges = std::move(k);
    return *this;
  }
  RequestExtras& with_line_end(std::string e) {
    line_end = std::move(e);
    return *this;
  }
  RequestExtras& with_mtime(int64_t t) {
    mtime = t;
    return *this;
  }
};

// Writes the stored message "<number>.msg" into the netmail directory of the work directory:
// the 190-byte header made by the message store's header code, an INTL line (TOPT and FMPT for
// points) and a MSGID, the body lines each ended with extras.line_end, and the final NUL.
// Names, subject and lines are code page 437 bytes as they stand.
inline void write_request(const TempDir& work, int32_t number, const std::string& from_name,
                          const char* from_address, const std::string& to_name,
                          const char* to_address, const std::string& subject,
                          const std::vector<std::string>& body_lines,
                          const RequestExtras& extras = {}) {
  const core::NodeAddress from = addr(from_address);
  const core::NodeAddress to = addr(to_address);
  netmail::MsgHeader header;
  core::set_field(header.from_name, from_name);
  core::set_field(header.to_name, to_name);
  core::set_field(header.subject, subject);
  core::set_field(header.date_time,
                  netmail::msg_date_text(host::local_time(local_seconds(2024, 3, 15, 11))));
  header.orig_zone = from.zone;
  header.orig_net = from.net;
  header.orig_node = from.node;
  header.orig_point = from.point;
  header.dest_zone = to.zone;
  header.dest_net = to.net;
  header.dest_node = to.node;
  header.dest_point = to.point;
  header.attribute = extras.attribute;
  netmail::MsgHeaderBytes bytes;
  netmail::encode_header(header, bytes);

  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (extras.intl) {
    text += text::sformat("\x01INTL %u:%u/%u %u:%u/%u\r", to.zone, to.net, to.node, from.zone,
                          from.net, from.node);
  }
  if (to.point) text += text::sformat("\x01TOPT %u\r", to.point);
  if (from.point)
    text += text::sformat(
        "\x01"
        "FMPT %u\r",
        from.point);
  text +=
      text::sformat("\x01MSGID: %s %08x\r", from_address, 0x1234u + static_cast<unsigned>(number));
  for (const std::string& k : extras.kludges) text += "\x01" + k + "\r";
  for (const std::string& line : body_lines) text += line + extras.line_end;
  text += '\0';
  const std::string path = work / ("netmail/" + std::to_string(number) + ".msg");
  write_file(path, text);
  if (extras.mtime != 0) set_mtime(path, extras.mtime);
}

// ---------------------------------------------------------------------------------------------
// Stored messages

struct StoredMessage {
  int32_t number = 0;
  std::string from, to, subject;
  core::NodeAddress origin,
      destination;  // net and node from the header, zone and point from it too
  uint16_t attribute = 0;
  std::string kludges;  // the kludge lines, each with its 0x01 and CR
  std::string text;     // the body without kludge lines and without the final NUL
  bool ends_with_nul = false;
};

// The stored message "<number>.msg" of the directory; nullopt when there is none.
inline std::optional<StoredMessage> read_message(const std::string& host_dir, int32_t number) {
  const std::string path = host_dir + "/" + std::to_string(number) + ".msg";
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  const std::string bytes = read_file(path);
  if (bytes.size() < netmail::kMsgHeaderSize) return std::nullopt;
  netmail::MsgHeader h;
  netmail::decode_header(reinterpret_cast<const unsigned char*>(bytes.data()), h);
  StoredMessage m;
  m.number = number;
  m.from = std::string(core::field_text(h.from_name));
  m.to = std::string(core::field_text(h.to_name));
  m.subject = std::string(core::field_text(h.subject));
  m.origin = {h.orig_zone, h.orig_net, h.orig_node, h.orig_point};
  m.destination = {h.dest_zone, h.dest_net, h.dest_node, h.dest_point};
  m.attribute = h.attribute;
  std::string body = bytes.substr(netmail::kMsgHeaderSize);
  m.ends_with_nul = !body.empty() && body.back() == '\0';
  if (m.ends_with_nul) body.pop_back();
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t end = body.find('\r', pos);
    end = end == std::string::npos ? body.size() : end + 1;
    (body[pos] == '\x01' ? m.kludges : m.text) += body.substr(pos, end - pos);
    pos = end;
  }
  return m;
}

// Every "<digits>.msg" file of the directory in the order of the numbers; other names and
// directories are passed over.
inline std::vector<StoredMessage> read_messages(const std::string& host_dir) {
  std::vector<int32_t> numbers;
  for (const auto& e : std::filesystem::directory_iterator(host_dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.size() < 5 || !name.ends_with(".msg")) continue;
    const std::string digits = name.substr(0, name.size() - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    numbers.push_back(std::stoi(digits));
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<StoredMessage> out;
  for (int32_t n : numbers) {
    if (auto m = read_message(host_dir, n)) out.push_back(*m);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The network

struct ScanNetwork {
  TempDir work;
  std::string dos = work.dos();
  CaptureReporter reporter;
  // Filled by the test before save().
  NetBuilder builder{dos};

  // The configuration: main address 2:240/5853, AKA 1 2:240/5854, AKA 2 1:105/1, log level
  // "VOLL", the packers zip and 7z, both kill switches off; adjust changes it before it is written.
  explicit ScanNetwork(const std::function<void(core::SystemConfig&)>& adjust = nullptr) {
    builder.reporter = &reporter;
    write_config(adjust);
  }

  // Writes tambrl.cfg again (the standard configuration, changed by adjust).
  void write_config(const std::function<void(core::SystemConfig&)>& adjust = nullptr) {
    core::SystemConfig& c = builder.config = NetBuilder(dos).config;
    c.main_address = addr(kMainAddress);
    c.aka[0] = addr(kAka1);
    c.aka[1] = addr(kAka2);
    c.log_level = core::kLogFull;
    c.options &= static_cast<uint16_t>(~(core::kKillMailsFromRobot | core::kKillMailsToRobot));
    c.packers = {};
    core::set_field(c.packers[0].extension, "zip");
    core::set_field(c.packers[0].unpack_command, "unzip -qq -o -j $ARCHIVE$");
    core::set_field(c.packers[0].pack_command, "zip -q -j $ARCHIVE$ $FILENAMES$");
    c.packers[0].type_char = 'Z';
    core::set_field(c.packers[1].extension, "7z");
    if (adjust) adjust(c);
    ASSERT_EQ(builder.write_config(), 0) << reporter.all();
  }

  core::GroupRecord& add_group(uint16_t number, const char* description) {
    core::GroupRecord& g = builder.group(number, description);
    core::set_field(g.default_path, dos + "areas\\");
    core::set_field(g.default_description, "Neue Area von $USER$");
    g.default_file_list_mode = core::kListAtEnd;
    return g;
  }

  // The group's uplink: its address, the forward list (a name in the work directory), the
  // password of its requests and the uplink flags (kUplinkActive and friends).
  static void set_uplink(core::GroupRecord& g, const char* address, const char* forward_list,
                         const char* password, uint16_t flags) {
    g.uplink_address = addr(address);
    core::set_field(g.uplink_forward_list, forward_list);
    core::set_field(g.uplink_password, password);
    g.uplink_flags = flags;
  }

  // An area in the directory areas/<lower-case name>/ of the work directory (made at once).
  core::AreaRecord& add_area(const char* name, uint16_t group, const char* description = "",
                             uint16_t level = 0, uint16_t flags = 0) {
    core::AreaRecord& a = builder.area(name, group);
    core::set_field(a.area_description, description);
    a.area_level = level;
    a.area_flags = flags;
    a.file_list_mode = core::kListAtEnd;
    a.stats_since = local_seconds(2024, 3, 1);
    return a;
  }

  // A file in an area's directory (made by add_area) with its modification time.
  void put_area_file(const char* area, const std::string& file, const std::string& content,
                     int64_t mtime) const {
    const std::string path = work / ("areas/" + text::to_lower(area) + "/" + file);
    write_file(path, content);
    set_mtime(path, mtime);
  }

  // A linked system: level 100, sends and receives, active with TICs, may link and unlink, the
  // packer zip, no groups and no command rights; the caller changes the rest.
  core::UserRecord& add_user(const char* name, const char* address,
                             const char* password = "GEHEIM") {
    core::UserRecord& u = builder.user(name, addr(address), password);
    u.user_level = 100;
    u.user_direction = core::kDirectionSends | core::kDirectionReceives;
    u.user_flags = core::kUserActive | core::kUserTics | core::kUserMayLink | core::kUserMayUnlink;
    u.mail_flags = core::kMailNormal;
    core::set_field(u.tic_packer, "zip");
    u.stats_since = local_seconds(2024, 1, 1);
    return u;
  }

  static void link(core::UserRecord& u, const char* area,
                   uint16_t flags = core::kLinkSends | core::kLinkReceives) {
    NetBuilder::link(u, area, flags);
  }

  // A text file in the work directory (a forward list, help.txt), lines ended with CR LF.
  void write_text(const std::string& name, const std::vector<std::string>& lines) const {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    write_file(work / name, s);
  }

  // Writes groups.tb, areas.tb, users.tb and userarea.tb (sorted as the program keeps them, the
  // links' names in upper case). May be called again after changes.
  void save() { ASSERT_EQ(builder.write_lists(), 0) << reporter.all(); }

  // ---- running

  // tambrl scan with the parameters under faketime at when, in the time zone UTC.
  RunResult scan(const std::vector<std::string>& params = {},
                 const std::string& when = kNow) const {
    return run_tambrl("scan", params, when);
  }
  // Any command line of tambrl under faketime.
  RunResult run_tambrl(const std::string& command, const std::vector<std::string>& params,
                       const std::string& when = kNow) const {
    std::vector<std::string> argv = {"/usr/bin/faketime", when, TAMBRL_BIN, command};
    argv.insert(argv.end(), params.begin(), params.end());
    // NO_FAKE_STAT: libfaketime would shift the times that stat() gives but not those of
    // fstatat(), so that a file's time would depend on how it was asked for.
    return run(argv, {{"TAMBRL", work.path()}, {"TZ", "UTC0"}, {"NO_FAKE_STAT", "1"}});
  }

  // ---- reading what the run left behind

  std::string netmail_dir() const { return work / "netmail"; }
  std::vector<StoredMessage> messages() const { return read_messages(netmail_dir()); }
  // The messages written by the robot (replies, reports, answers to strangers), by number.
  std::vector<StoredMessage> replies() const {
    std::vector<StoredMessage> out;
    for (StoredMessage& m : messages()) {
      if (m.from == robot_name()) out.push_back(std::move(m));
    }
    return out;
  }
  std::optional<StoredMessage> message(int32_t number) const {
    return read_message(netmail_dir(), number);
  }
  bool has_message(int32_t number) const {
    return file_exists(work / ("netmail/" + std::to_string(number) + ".msg"));
  }

  // The record files as the program left them (users with their links).
  struct Stored {
    std::vector<core::GroupRecord> groups;
    std::vector<core::AreaRecord> areas;
    std::vector<core::UserRecord> users;
  };
  Stored stored() const {
    core::Context c;
    CaptureReporter r;
    c.work_path = dos;
    c.reporter = &r;
    EXPECT_EQ(core::groups_read(c), 0) << r.all();
    EXPECT_EQ(core::areas_read(c), 0) << r.all();
    EXPECT_EQ(core::userareas_read(c), 0) << r.all();
    return {c.groups, c.areas, c.users};
  }
  std::optional<core::UserRecord> stored_user(const char* address) const {
    for (const core::UserRecord& u : stored().users) {
      if (u.address() == addr(address)) return u;
    }
    return std::nullopt;
  }
  // The area names a stored user is linked to, in the stored order.
  static std::vector<std::string> link_names(const core::UserRecord& u) {
    std::vector<std::string> out;
    for (const core::UserAreaEntry& e : u.links) out.emplace_back(core::field_text(e.area_name));
    return out;
  }

  // The log file, and its lines without the time prefix ("12:00:00 ") and without the opening
  // and closing lines.
  std::string log() const {
    const std::string path = work / "tambrl.log";
    return file_exists(path) ? read_file(path) : std::string();
  }
  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    for (const std::string& line : lines_of(log())) {
      if (line.empty() || line.starts_with("---")) continue;
      out.push_back(line.size() > 9 && line[2] == ':' && line[5] == ':' ? line.substr(9) : line);
    }
    return out;
  }
  // The areas action log.
  std::string area_log() const {
    const std::string path = work / "areas.log";
    return file_exists(path) ? read_file(path) : std::string();
  }

  std::string path(const std::string& rel) const { return work / rel; }
};

// The lines of a stored text (CR LF, CR or LF ends); a last line without its end is kept.
inline std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The reply to a request: its subject and the frame around the answers.
inline const char* const kReplySubject = "Antwort auf Deinen Aenderungsrequest auf meinem System";
inline std::string reply_rule() { return std::string(6, ' ') + std::string(61, '-'); }
inline std::string reply_heading() {
  return reply_rule() +
         "\r\n         Dies ist das Ergebnis eines Aenderungsrequests auf meinem System\r\n" +
         reply_rule() + "\r\n\r\n";
}

// The answer lines of a reply (without their CR LF), between its heading and its closing rule;
// the frame itself is checked.
inline std::vector<std::string> reply_lines(const StoredMessage& reply) {
  const std::string heading = reply_heading();
  const std::string closing = "\r\n" + reply_rule() + "\r\n";
  EXPECT_EQ(reply.subject, kReplySubject);
  EXPECT_TRUE(reply.text.starts_with(heading)) << reply.text;
  EXPECT_TRUE(reply.text.ends_with(closing)) << reply.text;
  if (!reply.text.starts_with(heading) || !reply.text.ends_with(closing) ||
      reply.text.size() < heading.size() + closing.size()) {
    return {};
  }
  return text_lines(
      reply.text.substr(heading.size(), reply.text.size() - heading.size() - closing.size()));
}

// The messages of the robot to one address, in the order of their numbers.
inline std::vector<StoredMessage> messages_to(const std::vector<StoredMessage>& all,
                                              const char* address) {
  const core::NodeAddress a = addr(address);
  std::vector<StoredMessage> out;
  for (const StoredMessage& m : all) {
    if (m.destination.net == a.net && m.destination.node == a.node &&
        m.destination.zone == a.zone) {
      out.push_back(m);
    }
  }
  return out;
}

}  // namespace scan_test
