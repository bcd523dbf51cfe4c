#include "tambrl/netmail/kludges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <vector>

#include "tambrl/netmail/msg_header.h"

namespace {

core::DomainAddress domain_address(const char* text) {
  core::DomainAddress a;
  core::parse_address_domain(text, a);
  return a;
}

core::NodeAddress node_address(const char* text) {
  core::NodeAddress a;
  core::parse_address(text, a);
  return a;
}

const std::string kPid = "\001PID: Tambrelux-286/DOS V0.76.\xe1\r";

TEST(BuildKludges, LinesPerAddressAndFlagCombination) {
  struct Case {
    const char* origin;
    const char* destination;
    uint16_t flags;
    std::string expected;
  } cases[] = {
      {"2:240/5853", "2:240/100", 0,
       "\001INTL 2:240/100 2:240/5853\r\001MSGID: 2:240/5853 0000beef\r" + kPid},
      // Points travel in TOPT and FMPT only, TOPT first.
      {"2:240/5853.2", "2:240/100", 0,
       "\001INTL 2:240/100 2:240/5853\r\001"
       "FMPT 2\r\001MSGID: 2:240/5853.2 0000beef\r" +
           kPid},
      {"2:240/5853", "1:105/42.7", 0,
       "\001INTL 1:105/42 2:240/5853\r\001TOPT 7\r\001MSGID: 2:240/5853 0000beef\r" + kPid},
      {"2:240/5853.2@fidonet", "1:105/42.7", 0,
       "\001INTL 1:105/42 2:240/5853\r\001TOPT 7\r\001"
       "FMPT 2\r"
       "\001MSGID: 2:240/5853.2@fidonet 0000beef\r" +
           kPid},
      // The FLAGS words come in the order IMM, DIR, KFS, TFS whatever the bit values.
      {"2:240/5853", "2:240/100", 0x0001,
       "\001INTL 2:240/100 2:240/5853\r\001MSGID: 2:240/5853 0000beef\r" + kPid +
           "\001FLAGS DIR\r"},
      {"2:240/5853", "2:240/100", 0x0005,
       "\001INTL 2:240/100 2:240/5853\r\001MSGID: 2:240/5853 0000beef\r" + kPid +
           "\001FLAGS DIR KFS\r"},
      {"2:240/5853", "2:240/100", 0x000F,
       "\001INTL 2:240/100 2:240/5853\r\001MSGID: 2:240/5853 0000beef\r" + kPid +
           "\001FLAGS IMM DIR KFS TFS\r"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(netmail::build_kludges(domain_address(c.origin), node_address(c.destination), c.flags,
                                     0xBEEF),
              c.expected)
        << c.origin << " -> " << c.destination << " flags " << c.flags;
  }
}

TEST(BuildKludges, MsgidSerialIsEightLowerCaseHexDigitsAndChanges) {
  std::regex msgid("\001MSGID: 2:240/5853 [0-9a-f]{8}\r");
  std::set<std::string> serials;
  for (int i = 0; i < 20; ++i) {
    std::string k =
        netmail::build_kludges(domain_address("2:240/5853"), node_address("2:240/1"), 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(k, m, msgid)) << k;
    serials.insert(m.str());
  }
  // Messages written within one second still get serials of their own.
  EXPECT_GT(serials.size(), 15u);
}

struct Read {
  core::DomainAddress origin;
  core::NodeAddress destination;
};

// Runs the lines (each given as stored, with its CR) through the reader the way netmail_open
// does: the last character of each line is dropped.
Read read_kludges(const std::vector<std::string>& lines) {
  Read r;
  r.origin.address = node_address("2:240/5853");
  r.destination = node_address("2:240/100");
  netmail::AddressKludges k(r.origin, r.destination);
  for (std::string line : lines) {
    if (!line.empty()) line.pop_back();
    k.apply(line);
  }
  k.finish();
  return r;
}

TEST(AddressKludges, IntlToptFmptGiveTheAddressesInAnyOrder) {
  struct Case {
    std::vector<std::string> lines;
    const char* origin;
    const char* destination;
  } cases[] = {
      // Without kludges the header's values stand.
      {{"Hallo\r"}, "2:240/5853", "2:240/100"},
      {{"\001INTL 1:105/42 2:240/5853\r", "\001TOPT 7\r", "\001FMPT 2\r"},
       "2:240/5853.2",
       "1:105/42.7"},
      // A point line before the INTL line still counts (INTL parsing sets the point to 0).
      {{"\001FMPT 3\r", "\001TOPT 4\r", "\001INTL 1:105/42 2:240/5853\r"},
       "2:240/5853.3",
       "1:105/42.4"},
      // Keywords without regard to case; a point 0 changes nothing; LF ends work like CR.
      {{"\001intl 3:1/2 4:5/6\n", "\001topt 0\n", "\001Fmpt 9\n"}, "4:5/6.9", "3:1/2"},
      // The origin of the INTL line may name a domain; blanks between the fields are skipped.
      {{"\001INTL   1:105/42   2:240/5853@fidonet\r"}, "2:240/5853@fidonet", "1:105/42"},
      // A line that only looks like a kludge (no 0x01 at its start) is text.
      {{"INTL 9:9/9 9:9/9\r", " \001TOPT 5\r"}, "2:240/5853", "2:240/100"},
  };
  for (const auto& c : cases) {
    Read r = read_kludges(c.lines);
    EXPECT_EQ(core::format_address_domain(r.origin), c.origin) << c.lines[0];
    EXPECT_EQ(core::format_address(r.destination), c.destination) << c.lines[0];
  }
}

TEST(AddressKludges, ReadsBackWhatWeWrite) {
  core::DomainAddress origin = domain_address("2:240/5853.2");
  core::NodeAddress destination = node_address("1:105/42.7");
  std::string text = netmail::build_kludges(origin, destination, 0x000F, 1);
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\r', pos);
    lines.push_back(text.substr(pos, end + 1 - pos));
    pos = end + 1;
  }
  Read r = read_kludges(lines);
  EXPECT_EQ(core::format_address_domain(r.origin), "2:240/5853.2");
  EXPECT_EQ(core::format_address(r.destination), "1:105/42.7");
}

}  // namespace
