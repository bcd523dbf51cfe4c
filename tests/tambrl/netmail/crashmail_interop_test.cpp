// Messages written by our store, read by a real tosser: crashmail (Debian package "crashmail")
// scans our netmail directory, routes the messages and the attached file into its outbound, and a
// second crashmail tosses the packets back into a *.msg directory that we read again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/fields.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "tambrl/netmail/netmail_store.h"

using namespace testing_support;

namespace {

constexpr const char* kCrashmail = "/usr/bin/crashmail";

core::NodeAddress addr(const char* text) {
  core::NodeAddress a;
  core::parse_address(text, a);
  return a;
}

core::DomainAddress daddr(const char* text) {
  core::DomainAddress a;
  core::parse_address_domain(text, a);
  return a;
}

// A crashmail configuration for one system with its own directories under base/prefix*.
std::string crashmail_prefs(const std::string& base, const std::string& prefix, const char* aka,
                            const char* other, const std::string& netmail_dir, const char* extra) {
  const char* b = base.c_str();
  const char* p = prefix.c_str();
  return text::sformat(
      "SYSOP \"Sysop\"\n"
      "LOGFILE \"%s/%s.log\"\nLOGLEVEL 6\n"
      "DUPEFILE \"%s/%s.dupes\" 200\nDUPEMODE IGNORE\n"
      "DEFAULTZONE 2\n"
      "INBOUND \"%s/%s_in\"\nOUTBOUND \"%s/%s_out\"\nTEMPDIR \"%s/tmp\"\n"
      "CREATEPKTDIR \"%s/%s_pkt\"\nPACKETDIR \"%s/%s_out\"\nSTATSFILE \"%s/%s.stats\"\n"
      "AKA %s\nNODE %s \"\" \"\"\n"
      "%s"
      "NETMAIL \"NETMAIL\" %s MSG \"%s\"\n",
      b, p, b, p, b, p, b, p, b, b, p, b, p, b, p, aka, other, extra, aka, netmail_dir.c_str());
}

struct Sent {
  const char* from;
  const char* to;
  std::string subject;
  const char* origin;
  const char* destination;
  uint16_t attribute;
  uint16_t flags;
  const char* body;
};

TEST(CrashmailInterop, ScansRoutesAndTossesOurMessages) {
  if (!std::filesystem::exists(kCrashmail)) GTEST_SKIP() << "crashmail is not installed";
  TempDir t;
  for (const char* d : {"netmail", "a_in", "a_out", "a_pkt", "b_in", "b_out", "b_pkt", "b_netmail",
                        "tmp", "files"}) {
    make_dirs(t / d);
  }
  write_file(t / "files/report.zip", "PK attached file");

  CaptureReporter messages;
  core::Context ctx;
  ctx.reporter = &messages;
  ctx.config.main_address = addr("2:240/5853");
  netmail::netmail_forget_numbers();
  const std::string dir = t.dos() + "netmail\\";

  using namespace netmail;
  const std::string attach_path = host::host_form(t.dos() + "files\\report.zip");
  const Sent sent[] = {
      // crashmail keeps 1.msg as its high-water mark and never exports it; our numbering
      // starts at 2, so this row only stands for that number and is not written.
      {"Platz Halter", "Niemand", "eins", "2:240/5853", "1:105/42", kAttrPrivate | kAttrLocal, 0,
       "-\r\n"},
      {"Hans Meier", "Fritz Muster", "Hallo Fritz", "2:240/5853", "1:105/42",
       kAttrPrivate | kAttrLocal, 0, "Hallo Fritz!\r\n"},
      {"Punkt Zwei", "Punkt Sieben", "Von Punkt zu Punkt", "2:240/5853.2", "1:105/42.7",
       kAttrPrivate | kAttrCrash | kAttrLocal, 0, "Punkt an Punkt\r\n"},
      {"Tambrelux", "Fritz Muster", attach_path, "2:240/5853", "1:105/42",
       kAttrPrivate | kAttrFileAttached | kAttrLocal, kFlagKfs, ""},
      {"Hans Meier", "Fritz Muster", "Mit Flags", "2:240/5853", "1:105/42",
       kAttrPrivate | kAttrLocal, kFlagImm | kFlagDir, "Eilig\r\n"},
  };
  for (const auto& s : sent) {
    if (&s == &sent[0]) continue;
    auto m = netmail_create(ctx, dir, s.from, s.to, s.subject, daddr(s.origin), addr(s.destination),
                            s.attribute, s.flags, 0);
    ASSERT_NE(m, nullptr);
    if (*s.body) netmail_printf(ctx, m, "%s", s.body);
    ASSERT_GT(netmail_close(ctx, m), 0);
  }

  // System A scans our directory and routes everything to 1:105/42.
  write_file(
      t / "a.prefs",
      crashmail_prefs(t.path(), "a", "2:240/5853", "1:105/42", t / "netmail",
                      "FILEATTACH \"*:*/*.*\"\nROUTE \"*:*/*.*\" \"1:105/42.0\" 2:240/5853\n"));
  RunResult scan = run({kCrashmail, "SETTINGS", t / "a.prefs", "SCAN"});
  ASSERT_EQ(scan.exit_code, 0) << scan.out << scan.err;
  const std::string log = read_file(t / "a.log");
  // Names from the header, zones from INTL, the destination point from TOPT.
  EXPECT_NE(log.find("Exporting message #2 from \"Hans Meier\" to \"Fritz Muster\" at 1:105/42\n"),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find("Exporting message #3 from \"Punkt Zwei\" to \"Punkt Sieben\" at 1:105/42.7\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("Cannot send Crash to a point"), std::string::npos) << log;  // Crash was seen
  EXPECT_NE(log.find("Exporting message #4 from \"Tambrelux\" to \"Fritz Muster\" at 1:105/42\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Routing file report.zip to 1:105/42.0"), std::string::npos) << log;
  EXPECT_NE(log.find("Exporting message #5 from \"Hans Meier\""), std::string::npos) << log;
  EXPECT_NE(log.find("4 messages exported"), std::string::npos) << log;

  // The attached file was found under the subject's path and put into the outbound.
  const std::string flow = read_file(t / "a_out.001/0069002a.dlo");
  ASSERT_FALSE(flow.empty()) << log;
  std::string listed = flow.substr(flow.find_first_not_of("^#~"));
  listed = listed.substr(0, listed.find_first_of("\r\n"));
  EXPECT_EQ(read_file(listed), "PK attached file") << flow;

  // Exported messages are marked Sent; their other attribute bits stay as we wrote them.
  for (int n = 2; n <= 5; ++n) {
    std::string bytes = read_file(t / ("netmail/" + std::to_string(n) + ".msg"));
    ASSERT_GT(bytes.size(), kMsgHeaderSize);
    uint16_t attribute = static_cast<uint16_t>(static_cast<unsigned char>(bytes[186]) |
                                               static_cast<unsigned char>(bytes[187]) << 8);
    EXPECT_EQ(attribute, sent[n - 1].attribute | kAttrSent) << n;
  }

  // System B tosses the packets into its own *.msg directory.
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(t / "a_out.001")) {
    if (e.path().extension().string().ends_with("ut")) {
      std::filesystem::copy_file(e.path(), t / text::sformat("b_in/%08x.pkt", count++));
    }
  }
  ASSERT_GT(count, 0);
  write_file(t / "b.prefs", crashmail_prefs(t.path(), "b", "1:105/42", "2:240/5853",
                                            t / "b_netmail", "NOROUTE\n"));
  RunResult toss = run({kCrashmail, "SETTINGS", t / "b.prefs", "TOSS"});
  ASSERT_EQ(toss.exit_code, 0) << toss.out << toss.err;

  // Read what crashmail wrote with our own reader, keyed by subject.
  core::Context bctx;
  bctx.reporter = &messages;
  bctx.config.main_address = addr("1:105/42");
  std::map<std::string, std::pair<StoredMessage, std::string>> tossed;
  for (const auto& e : std::filesystem::directory_iterator(t / "b_netmail")) {
    int32_t number = std::atoi(e.path().filename().c_str());
    if (number <= 1) continue;
    StoredMessage info;
    host::File f = netmail_open(bctx, t.dos() + "b_netmail\\", number, info);
    ASSERT_TRUE(f.is_open());
    std::string text, line;
    while (netmail_read_line(line, kLineSize, f)) text += line;
    tossed[info.subject] = {info, text};
  }
  // The file-attach message has no text; crashmail drops empty netmail when tossing it.
  ASSERT_EQ(tossed.size(), 3u) << toss.out << read_file(t / "b.log");
  for (int n : {1, 2, 4}) {
    const Sent& s = sent[n];
    auto it = tossed.find(s.subject);
    ASSERT_NE(it, tossed.end()) << s.subject;
    const auto& [info, text] = it->second;
    EXPECT_STREQ(info.from_name, s.from);
    EXPECT_STREQ(info.to_name, s.to);
    EXPECT_EQ(core::format_address_domain(info.origin), s.origin) << s.subject;
    EXPECT_EQ(core::format_address(info.destination), s.destination) << s.subject;
    // Private and Crash travel in the packet; Local is a bit of the sending system only.
    EXPECT_EQ(info.attribute & (kAttrPrivate | kAttrCrash),
              s.attribute & (kAttrPrivate | kAttrCrash))
        << s.subject;
    EXPECT_NE(text.find(std::string("\r") + s.body), std::string::npos) << s.subject;
    EXPECT_NE(text.find("\001PID: Tambrelux-286/DOS V0.76.\xe1\r"), std::string::npos);
  }
  EXPECT_NE(tossed["Mit Flags"].second.find("\001FLAGS IMM DIR\r"), std::string::npos);
  for (const auto& [level, line] : messages.lines) {
    EXPECT_TRUE(line.starts_with("Poste Netmail Message Nr.")) << line;  // nothing went wrong
  }
}

}  // namespace
