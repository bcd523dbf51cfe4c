// Three systems on one machine exchange a file and an area request through the mailer of a Linux
// FTN setup: binkd carries the files that our flow files announce, crashmail packs and tosses the
// netmail. A (2:240/1) hatches a file into an area that B (2:240/2) and C (2:240/3) receive; after
// one binkd session each, TOSS places it on both. B then asks A's robot for another area by
// netmail, A's SCAN links B and the reply travels back to B.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tambrl/toss/dupe_db.h"
#include "toss_network.h"

namespace toss_e2e {
namespace {

constexpr const char* kBinkd = "/usr/sbin/binkd";
constexpr const char* kCrashmail = "/usr/bin/crashmail";
constexpr const char* kCrashwrite = "/usr/bin/crashwrite";

int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

bool listening(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// A binkd answering calls, stopped by its process id.
class BinkdServer {
 public:
  BinkdServer(const std::string& conf, int port) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(kBinkd, kBinkd, "-s", "-q", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !listening(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~BinkdServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  BinkdServer(const BinkdServer&) = delete;
  BinkdServer& operator=(const BinkdServer&) = delete;

 private:
  pid_t pid_ = -1;
};

struct Peer {
  std::string name;
  std::string address;
  int port;
};

// One system: a tambrl work directory whose inbound is binkd's, the outbound binkd reads, binkd's
// and crashmail's configurations.
struct Node {
  TempDir work;
  std::string dos = work.dos();
  std::string address;
  int port = free_port();

  Node(const std::string& addr_text, const std::vector<Peer>& peers) : address(addr_text) {
    core::NodeAddress own;
    core::parse_address(address, own);
    NetBuilder net(dos);
    net.config.main_address = own;
    net.config.log_level = core::kLogFull;
    core::set_field(net.config_ext.bso_outbound, dos + "out\\");
    EXPECT_EQ(net.write_config(), 0);
    for (const char* d : {"out", "tmp", "pkt", "cmtmp", "files/test", "files/more"})
      make_dirs(work / d);
    std::string peers_conf;
    std::string crash_nodes;
    for (const Peer& p : peers) {
      peers_conf +=
          "node " + p.address + "@fidonet 127.0.0.1:" + std::to_string(p.port) + " GEHEIM\n";
      crash_nodes += "NODE " + p.address + " \"\" \"\"\nROUTE \"" + p.address + "\" \"" +
                     p.address + "\" " + address + "\n";
    }
    write_file(work / "binkd.conf",
               "domain fidonet " + work.path() + "/out 2\naddress " + address +
                   "@fidonet\nsysname \"Test\"\nsysop \"Sysop\"\nlocation \"Test\"\n"
                   "nodeinfo 115200,TCP,BINKP\niport " +
                   std::to_string(port) + "\ninbound " + work.path() +
                   "/inbound\ninbound-nonsecure " + work.path() + "/inbound\ntemp-inbound " +
                   work.path() + "/tmp\nlog " + work.path() + "/binkd.log\nloglevel 4\n" +
                   "conlog 0\npid-file " + work.path() + "/binkd.pid\n" + peers_conf);
    write_file(work / "crashmail.prefs",
               "SYSOP \"Sysop\"\nLOGFILE \"" + work.path() +
                   "/crashmail.log\"\nLOGLEVEL 5\nDUPEFILE \"" + work.path() +
                   "/cmdupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\nINBOUND \"" + work.path() +
                   "/inbound\"\nOUTBOUND \"" + work.path() + "/out\"\nTEMPDIR \"" + work.path() +
                   "/cmtmp\"\nCREATEPKTDIR \"" + work.path() + "/cmtmp\"\nPACKETDIR \"" +
                   work.path() + "/out\"\nSTATSFILE \"" + work.path() + "/cmstats\"\nAKA " +
                   address + "\n" + crash_nodes + "NETMAIL \"NETMAIL\" " + address + " MSG \"" +
                   work.path() + "/netmail\"\n");
  }

  std::string conf() const { return work / "binkd.conf"; }
  RunResult tambrl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{TAMBRL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {{"TAMBRL", work.path()}}, work.path());
  }
  RunResult crashmail(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{kCrashmail, "SETTINGS", work / "crashmail.prefs"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }
  // Calls every system it has something for, and ends when all sessions are done.
  RunResult poll() const { return run({kBinkd, "-p", "-q", conf()}); }
  std::string log() const { return read_file(work / "tambrl.log"); }
};

// A linked system of the network and the areas it is linked to.
struct LinkTo {
  const char* name;
  const char* address;
  std::vector<LinkSpec> links;
};

void save_network(const Node& node, const std::vector<LinkTo>& links) {
  NetBuilder net(node.dos);
  net.group(1, "Dateien");
  const uint16_t checks =
      core::kAreaDupecheck | core::kAreaCheckCrc | core::kAreaCheckSize | core::kAreaCheckDate;
  add_area(net, "TESTFILES", 1, checks, "files\\test\\");
  add_area(net, "MOREFILES", 1, checks, "files\\more\\");
  for (const LinkTo& l : links) {
    core::NodeAddress a;
    core::parse_address(l.address, a);
    add_user(net, l.name, a, "GEHEIM", "", core::kUserActive | core::kUserTics | core::kUserMayLink,
             core::kMailNormal, l.links)
        .set_group(1, true);
  }
  ASSERT_EQ(net.write_lists(), 0);
}

bool has_dupe(const Node& node, const std::string& file) {
  const std::string raw = read_file(node.work / "dupefile.dat");
  return raw.find(file) != std::string::npos;
}

TEST(BinkdTwoNodes, FileAndAreaRequestTravelThroughBinkd) {
  if (!file_exists(kBinkd)) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
  if (!file_exists(kCrashmail) || !file_exists(kCrashwrite))
    GTEST_SKIP() << "crashmail is not installed";

  Node a("2:240/1", {});
  Node b("2:240/2", {{"A", "2:240/1", a.port}});
  Node c("2:240/3", {{"A", "2:240/1", a.port}});
  // A knows B and C with their ports (made after them).
  {
    Node* nodes[] = {&b, &c};
    std::string more;
    for (Node* n : nodes)
      more += "node " + n->address + "@fidonet 127.0.0.1:" + std::to_string(n->port) + " GEHEIM\n";
    write_file(a.conf(), read_file(a.conf()) + more);
    write_file(a.work / "crashmail.prefs",
               read_file(a.work / "crashmail.prefs") +
                   "NODE 2:240/2 \"\" \"\"\nROUTE \"2:240/2\" \"2:240/2\" 2:240/1\n");
  }
  const uint16_t r = core::kLinkReceives;
  const uint16_t s = core::kLinkSends;
  save_network(
      a, {{"Berta B", "2:240/2", {{"TESTFILES", r}}}, {"Carl C", "2:240/3", {{"TESTFILES", r}}}});
  save_network(b, {{"Anton A", "2:240/1", {{"TESTFILES", s}, {"MOREFILES", s}}}});
  save_network(c, {{"Anton A", "2:240/1", {{"TESTFILES", s}}}});

  // A hatches a file with a time of its own into TESTFILES.
  const std::string upload = a.work / "upload.zip";
  write_file(upload, std::string(20000, 'x') + "Neue Werkzeuge");
  set_mtime(upload, 1700000000);
  RunResult hatched = a.tambrl({"hatch", "TESTFILES", upload, "/d:\"Neue Werkzeuge\""});
  ASSERT_EQ(hatched.exit_code, 0) << hatched.out << a.log();
  ASSERT_TRUE(file_exists(a.work / "out/00f00002.flo")) << a.log();
  ASSERT_TRUE(file_exists(a.work / "out/00f00003.flo")) << a.log();

  // One session A -> B and A -> C.
  {
    BinkdServer server_b(b.conf(), b.port);
    BinkdServer server_c(c.conf(), c.port);
    RunResult polled = a.poll();
    ASSERT_EQ(polled.exit_code, 0) << polled.out << polled.err << read_file(a.work / "binkd.log");
  }
  // The file stays in A's area; the TICs were sent and deleted; the flow files are done.
  EXPECT_TRUE(file_exists(a.work / "files/test/upload.zip"));
  for (const std::string& name : std::vector<std::string>{"00f00002.flo", "00f00003.flo"}) {
    EXPECT_FALSE(file_exists(a.work / ("out/" + name))) << read_file(a.work / "binkd.log");
  }

  for (const Node* n : {&b, &c}) {
    RunResult tossed = n->tambrl({"toss"});
    EXPECT_EQ(tossed.exit_code, 0) << tossed.out << n->log();
    EXPECT_EQ(read_file(n->work / "files/test/upload.zip"),
              read_file(a.work / "files/test/upload.zip"))
        << n->log();
    EXPECT_EQ(get_mtime(n->work / "files/test/upload.zip"), 1700000000);
    EXPECT_TRUE(contains(read_file(n->work / "files/test/files.bbs"), "Neue Werkzeuge"))
        << n->log();
    EXPECT_TRUE(has_dupe(*n, "UPLOAD.ZIP") || has_dupe(*n, "upload.zip")) << n->log();
    EXPECT_TRUE(n->log().find("Bad     :       0") != std::string::npos) << n->log();
  }

  // B asks A's robot for MOREFILES: written by crashwrite, packed by crashmail, carried by binkd.
  write_file(b.work / "request.txt", "+MOREFILES\n");
  RunResult written =
      run({kCrashwrite, "DIR", b.work / "pkt", "FROMNAME", "Sysop", "FROMADDR", "2:240/2", "TONAME",
           "Tambrelux", "TOADDR", "2:240/1", "SUBJECT", "GEHEIM", "TEXT", b.work / "request.txt"});
  ASSERT_EQ(written.exit_code, 0) << written.out << written.err;
  RunResult packed = b.crashmail({"TOSSDIR", b.work / "pkt", "NOSECURITY"});
  ASSERT_EQ(packed.exit_code, 0) << packed.out;
  {
    BinkdServer server_a(a.conf(), a.port);
    RunResult polled = b.poll();
    ASSERT_EQ(polled.exit_code, 0) << polled.out << read_file(b.work / "binkd.log");
  }
  RunResult imported = a.crashmail({"TOSS", "NOSECURITY"});
  ASSERT_EQ(imported.exit_code, 0) << imported.out;
  RunResult scanned = a.tambrl({"scan"});
  ASSERT_EQ(scanned.exit_code, 0) << scanned.out << a.log();
  {
    core::Context ctx;
    ctx.work_path = a.dos;
    ASSERT_EQ(core::users_read(ctx) | core::userareas_read(ctx), 0);
    bool linked = false;
    for (const core::UserRecord& u : ctx.users) {
      for (const core::UserAreaEntry& e : u.links) {
        if (core::format_address(u.address()) == "2:240/2" &&
            core::field_text(e.area_name) == "MOREFILES")
          linked = true;
      }
    }
    EXPECT_TRUE(linked) << a.log();
  }
  RunResult exported = a.crashmail({"SCAN"});
  ASSERT_EQ(exported.exit_code, 0) << exported.out;
  {
    BinkdServer server_b(b.conf(), b.port);
    RunResult polled = a.poll();
    ASSERT_EQ(polled.exit_code, 0) << polled.out << read_file(a.work / "binkd.log");
  }
  RunResult arrived = b.crashmail({"TOSS", "NOSECURITY"});
  ASSERT_EQ(arrived.exit_code, 0) << arrived.out;
  bool reply = false;  // the robot answers the link by its name in our records
  for (const auto& e : std::filesystem::directory_iterator(b.work / "netmail")) {
    const std::string raw = read_file(e.path());
    if (contains(raw, "MOREFILES") && contains(raw, "Berta B")) reply = true;
  }
  EXPECT_TRUE(reply) << read_file(b.work / "crashmail.log") << read_file(a.work / "crashmail.log");
}

}  // namespace
}  // namespace toss_e2e
