// Makes a work directory for TOSS with the project's own record code: the configuration, groups,
// areas, linked systems and their links, and TICs with their files in the inbound.
//
//   toss_netmaker example <dir>                      the example network of run-example.sh
//   toss_netmaker bench <dir> <tics> <areas> <bytes> a toss of <tics> TICs over <areas> areas
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/crc32.h"
#include "core/fields.h"
#include "core/file_util.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/net_builder.h"
#include "tambrl/toss/archiver.h"
#include "tambrl/toss/dupe_db.h"

namespace {

core::NodeAddress addr(uint16_t zone, uint16_t net, uint16_t node) { return {zone, net, node, 0}; }

// The example's defaults: own address 2:2400/10, the full log, the packer zip, the directory
// areas\ for new areas.
testing_support::NetBuilder network(const std::string& host_dir) {
  // Paths below are built as net.dos + "areas\\", so the directory gets its closing backslash
  // here.
  testing_support::NetBuilder net(
      text::to_lower(core::append_backslash(host::import_path(host_dir))));
  core::SystemConfig& c = net.config;
  c.main_address = addr(2, 2400, 10);
  core::set_field(c.sysop_name, "Example Sysop");
  c.log_level = core::kLogFull;
  // Empties every packer row first, so that row 0, filled below, is the only one in use.
  for (auto& row : c.packers) row = core::PackerEntry{};
  // The same name that user() stores in tic_packer; the two have to agree.
  core::set_field(c.packers[0].extension, "zip");
  core::set_field(c.packers[0].unpack_command, "unzip -qq -o -j $ARCHIVE$");
  core::set_field(c.packers[0].pack_command, "zip -q -j $ARCHIVE$ $FILENAMES$");
  c.packers[0].type_char = 'Z';
  core::make_path(net.dos + "areas\\");
  return net;
}

// Adds a group whose defaults describe areas created later. The $USER$ and $DATE$ in the
// description are stored as they stand, not replaced here.
void group(testing_support::NetBuilder& net, uint16_t number, const char* description,
           uint16_t flags) {
  core::GroupRecord& g = net.group(number, description);
  core::set_field(g.default_path, net.dos + "areas\\");
  core::set_field(g.default_description, "Neu von $USER$ am $DATE$");
  g.default_area_flags = flags;
  g.default_file_list_mode = core::kListSorted;
}

void area(testing_support::NetBuilder& net, const std::string& name, uint16_t group, uint16_t flags,
          const std::string& description) {
  core::AreaRecord& a = net.area(name, group);
  core::set_field(a.area_description, description);
  a.area_flags = flags;
  a.file_list_mode = core::kListSorted;
}

// Adds a linked system that belongs to groups 1 and 2 and creates areas in group 1. The returned
// reference lets the caller change fields and add links; both callers finish with it before they
// add the next user.
core::UserRecord& user(testing_support::NetBuilder& net, const char* name, core::NodeAddress a,
                       const char* password, const char* account, uint16_t user_flags,
                       uint16_t mail_flags) {
  core::UserRecord& u = net.user(name, a, password);
  core::set_field(u.account_name, account);
  u.user_flags = user_flags;
  u.mail_flags = mail_flags;
  core::set_field(u.tic_packer, "zip");
  u.create_group = 1;
  // in_group reads these two as bits 1 and 2 of group_links[0], that is 0x06.
  u.set_group(1, true);
  u.set_group(2, true);
  return u;
}

// A file and its TIC in the directory (DOS form).
bool tic(const std::string& dir, const std::string& tic_name, const std::string& area, const std::string& file,
         const std::string& content, const std::string& from, const std::string& password,
         const std::string& description, const std::string& extra = "") {
  // Size and Crc are computed from the content, so they agree with the file. extra goes in
  // unchanged before the Path line, so it must be empty or consist of whole lines ending in CR LF.
  std::string text = text::sformat(
      "Area %s\r\nOrigin %s\r\nFrom %s\r\nTo Example Sysop, 2:2400/10\r\nFile %s\r\nSize %zu\r\nCrc %08X\r\n"
      "Desc %s\r\n%sPath %s 790000000 Thu Jan 13 12:26:40 1995\r\nSeenby %s\r\nPw %s\r\n",
      area.c_str(), from.c_str(), from.c_str(), file.c_str(), content.size(), core::crc32_of(content),
      description.c_str(), extra.c_str(), from.c_str(), from.c_str(), password.c_str());
  // The file is written before its TIC, and a failure there skips the TIC, so no TIC is left
  // naming a file that could not be written.
  return host::write_file_atomic(dir + file, content) && host::write_file_atomic(dir + tic_name, text);
}

// Builds a small network around one hub that sends, a point and a node that only receive, and five
// TICs that each show a different case. Returns 1 at the first checked step that fails, leaving
// what was written so far.
int make_example(const std::string& host_dir) {
  testing_support::NetBuilder net = network(host_dir);
  // 0x02 | 0x04 | 0x08 gives 0x0E: duplicate, CRC and size checks.
  const uint16_t checks = core::kAreaDupecheck | core::kAreaCheckCrc | core::kAreaCheckSize;
  group(net, 1, "Programme", checks);
  group(net, 2, "Nodelisten", checks);
  area(net, "UTILS", 1, checks, "Hilfsprogramme");
  area(net, "GAMES", 1, checks, "Spiele");
  area(net, "NODELIST", 2, checks | core::kAreaPassthru | core::kAreaNoPause,
       "Nodelisten (passthru)");
  const uint16_t sr = core::kLinkSends | core::kLinkReceives, r = core::kLinkReceives;
  core::UserRecord& hub =
      user(net, "Hans Hub", addr(2, 2400, 1), "HUBPW", "hub",
           core::kUserActive | core::kUserTics | core::kUserMayCreate, core::kMailNormal);
  for (const char* a : {"UTILS", "GAMES", "NODELIST"})
    testing_support::NetBuilder::link(hub, a, sr);
  // addr() yields point 0, so the address 2:2400/10.1 is put in afterwards, along with the flags
  // passed as 0 here.
  core::UserRecord& point = user(net, "Paula Point", addr(2, 2400, 10), "POINTPW", "paula", 0, 0);
  point.user_addresses[0] = core::NodeAddress{2, 2400, 10, 1};
  point.user_flags = core::kUserActive | core::kUserTics;
  point.mail_flags = core::kMailHold;
  for (const char* a : {"UTILS", "NODELIST"}) testing_support::NetBuilder::link(point, a, r);
  core::UserRecord& node =
      user(net, "Norbert Node", addr(2, 2400, 20), "NODEPW", "norbert",
           core::kUserActive | core::kUserTics, core::kMailCrash | core::kMailCompressTics);
  for (const char* a : {"UTILS", "GAMES", "NODELIST"})
    testing_support::NetBuilder::link(node, a, r);
  if (net.write() != 0) return 1;
  core::Context ctx;
  // The context is needed twice below: for the duplicate database with its areas, and for running
  // the packer.
  net.load_into(ctx);

  // games1.zip arrived here before: its second coming is a duplicate.
  toss::DupeDatabase dupes;
  if (dupes.open(ctx) != 0) return 1;
  for (const core::AreaRecord& a : ctx.areas) {
    if (core::field_text(a.area_name) == "GAMES") dupes.add(ctx, a, "games1.zip", true);
  }
  dupes.close();

  const std::string in = net.dos + "inbound\\";
  // The hub's password is HUBPW, so the third TIC carries a wrong one. The fourth names an area
  // that is not defined above, from a hub that has kUserMayCreate. The && chain stops at the first
  // TIC that cannot be written.
  bool ok = tic(in, "utils1.tic", "UTILS", "utils1.zip", std::string(3000, 'u'), "2:2400/1",
                "HUBPW", "Ein nützliches Werkzeug"_cp) &&
            tic(in, "games1.tic", "GAMES", "games1.zip", std::string(2000, 'g'), "2:2400/1",
                "HUBPW", "Ein Spiel, das schon da war") &&
            tic(in, "wrongpw.tic", "UTILS", "evil.zip", std::string(100, 'e'), "2:2400/1",
                "GUESSED", "Falsches Passwort") &&
            tic(in, "newarea.tic", "NEW.AREA.TAG", "fresh.zip", std::string(500, 'f'), "2:2400/1",
                "HUBPW", "Neue Area", "Areadesc Eine neue Area vom Hub\r\n");
  if (!ok) return 1;
  // The nodelist TIC arrives inside a zip bundle from the hub; its file lies beside it.
  const std::string pack = net.dos + "pack\\";
  // A directory of its own keeps the loose nodelist TIC out of the inbound, where only the bundle
  // should appear.
  core::make_path(pack);
  if (!tic(pack, "nodelist.tic", "NODELIST", "nodelist.z42", std::string(8000, 'n'), "2:2400/1",
           "HUBPW", "Nodeliste Tag 42")) {
    return 1;
  }
  // tic() wrote both files into pack; the nodelist moves to the inbound unpacked.
  host::rename_path(pack + "nodelist.z42", in + "nodelist.z42");
  // zip is a host program, so the archive is named in host form. The TIC is named without a
  // directory, which is why pack is passed along.
  if (toss::run_program(ctx, "zip -q -j " + host::host_form(in + "0000abcd.z0c") + " nodelist.tic",
                        pack) != 0) {
    return 1;
  }
  // zip leaves its source in place, so the TIC is still in pack and has to go before the directory
  // is removed.
  core::clear_directory(pack, true);
  host::remove_directory(pack);
  return 0;
}

// Builds one sender and three receivers that are all linked to every area, so each TIC has three
// systems to go to. areas must be at least 1 when there are TICs, because the area is chosen by a
// remainder.
int make_bench(const std::string& host_dir, long tics, long areas, long bytes) {
  testing_support::NetBuilder net = network(host_dir);
  net.config.log_level = core::kLogNormal;
  const uint16_t checks = core::kAreaDupecheck | core::kAreaCheckCrc | core::kAreaCheckSize;
  group(net, 1, "Bench", checks);
  const uint16_t sr = core::kLinkSends | core::kLinkReceives, r = core::kLinkReceives;
  core::UserRecord& sender =
      user(net, "Sender", addr(2, 2400, 1), "PW", "", core::kUserActive | core::kUserTics, 1);
  std::vector<std::string> names;
  // Four digits with leading zeros make name order equal number order for up to 10000 areas,
  // AREA0000 to AREA9999.
  for (long i = 0; i < areas; ++i) names.push_back(text::sformat("AREA%04ld", i));
  for (const std::string& n : names) testing_support::NetBuilder::link(sender, n, sr);
  // The receivers get the addresses 2:2400/20 to 2:2400/22.
  for (int k = 0; k < 3; ++k) {
    core::UserRecord& u = user(net, "Empfaenger", addr(2, 2400, static_cast<uint16_t>(20 + k)),
                               "PW", "", core::kUserActive | core::kUserTics, core::kMailNormal);
    for (const std::string& n : names) testing_support::NetBuilder::link(u, n, r);
  }
  for (const std::string& n : names) area(net, n, 1, checks, "Bench");
  if (net.write() != 0) return 1;
  const std::string in = net.dos + "inbound\\";
  std::string content(static_cast<std::size_t>(bytes), 'x');
  for (long i = 0; i < tics; ++i) {
    // Seven hex digits plus the leading letter give an eight-character base name, as DOS names
    // allow: i = 255 gives b00000ff.tic and f00000ff.bin.
    std::string id = text::sformat("%07lx", static_cast<unsigned long>(i));
    const std::string stamp = text::sformat("%015ld", i);  // every file differs
    // Overwrites the start in place, so the length stays as asked: 20 bytes and i = 7 give
    // 000000000000007xxxxx. A content shorter than the stamp takes only as much of it as fits.
    content.replace(0, std::min(stamp.size(), content.size()), stamp.substr(0, content.size()));
    // The TICs go round the areas in turn: five over two areas use 0, 1, 0, 1, 0.
    if (!tic(in, "b" + id + ".tic", names[static_cast<std::size_t>(i % areas)], "f" + id + ".bin",
             content, "2:2400/1", "PW", "Bench file " + id)) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "example") return make_example(args[1]);
  if (args.size() == 5 && args[0] == "bench") {
    // atol turns text that is not a number into 0; with 0 TICs only the network is written.
    return make_bench(args[1], std::atol(args[2].c_str()), std::atol(args[3].c_str()), std::atol(args[4].c_str()));
  }
  // Wrong arguments end with 2, which sets them apart from the 1 of a failed build.
  std::fprintf(stderr, "usage: toss_netmaker example <dir> | bench <dir> <tics> <areas> <bytes>\n");
  return 2;
}
