#include "core/address.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace core {
namespace {

NodeAddress A(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  return NodeAddress{zone, net, node, point};
}

std::string show(const NodeAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

DomainRange Row(uint16_t from, uint16_t to, const char* name) {
  DomainRange row;
  row.zone_from = from;
  row.zone_to = to;
  std::strncpy(row.domain_name, name, kDomainNameSize - 1);
  return row;
}

// The default rows of the configuration plus an empty row in front, which every lookup skips.
std::vector<DomainRange> DefaultRows() {
  return {Row(0, 9, "Empty"), Row(1, 6, "Fidonet"), Row(144, 144, "Gamesnet"),
          Row(246, 246, "PB-Net")};
}

struct ParseCase {
  NodeAddress preset;
  const char* text;
  NodeAddress expected;
};

TEST(AddressParse, FullAndShortForms) {
  const NodeAddress any = A(9, 9, 9, 9);
  const NodeAddress base = A(1, 100, 0, 0);
  const ParseCase cases[] = {
      {A(0, 0, 0), "1:100/200.7", A(1, 100, 200, 7)},
      {any, "1:100/200.7", A(1, 100, 200, 7)},
      {A(1, 100, 200, 7), "1:100/200", A(1, 100, 200, 0)},  // the point is always set
      {any, "", A(0, 0, 0, 0)},                             // the empty text clears
      {any, "2:240/5", A(2, 240, 5, 0)},
      {any, "  2:240/5", A(2, 240, 5, 0)},  // blanks before the zone
      {base, "200", A(1, 100, 200, 0)},     // short forms relative to the preset
      {base, "/5", A(1, 100, 5, 0)},
      {base, ".3", A(1, 100, 0, 3)},
      {base, "  .3", A(1, 100, 0, 3)},
      {base, "200.4", A(1, 100, 200, 4)},
      {base, "300/7", A(1, 300, 7, 0)},
      {base, "300/7.1", A(1, 300, 7, 1)},
      {A(1, 100, 200, 5), "3:", A(3, 100, 200, 0)},  // zone only
      {any, "x300/7", A(9, 300, 7, 0)},              // the net is the digit run before "/"
      {any, "1:100/200@fidonet", A(1, 100, 200, 0)},
      {any, "1:100/200.1@othernet", A(1, 100, 200, 1)},
      {any, "65535:65535/65535.65535", A(65535, 65535, 65535, 65535)},
      {any, "65537:65536/70000.1", A(1, 0, 4464, 1)},  // numbers cut to their low 16 bits
  };
  for (const ParseCase& c : cases) {
    NodeAddress a = c.preset;
    parse_address(c.text, a);
    EXPECT_EQ(show(a), show(c.expected)) << "text \"" << c.text << "\" preset " << show(c.preset);
  }
}

TEST(AddressParse, Domains) {
  struct Case {
    const char* preset_domain;
    const char* text;
    NodeAddress expected;
    const char* domain;
  };
  const Case cases[] = {
      {"", "1:100/200@fidonet", A(1, 100, 200, 0), "fidonet"},
      {"", "1:100/200.1@othernet", A(1, 100, 200, 1), "othernet"},
      {"kept", "1:100/200", A(1, 100, 200, 0), "kept"},  // without "@" the domain stays
      {"kept", "1:100/200@", A(1, 100, 200, 0), ""},     // "@" with nothing after it clears
      {"", "2:5/6@a@b", A(2, 5, 6, 0), "a@b"},           // everything after the first "@"
  };
  for (const Case& c : cases) {
    DomainAddress d;
    std::strcpy(d.domain_name, c.preset_domain);
    parse_address_domain(c.text, d);
    EXPECT_EQ(show(d.address), show(c.expected)) << c.text;
    EXPECT_STREQ(d.domain_name, c.domain) << c.text;
  }
}

TEST(AddressParse, LongDomainIsCutTo63Characters) {
  DomainAddress d;
  parse_address_domain("1:2/3@" + std::string(100, 'd'), d);
  EXPECT_EQ(std::string(d.domain_name), std::string(63, 'd'));
}

TEST(AddressFormat, TextForms) {
  struct Case {
    NodeAddress address;
    const char* text;
  };
  const Case cases[] = {
      {A(0, 0, 0, 0), ""},
      {A(1, 100, 200, 0), "1:100/200"},
      {A(1, 100, 200, 7), "1:100/200.7"},
      {A(0, 100, 200, 0), "100/200"},
      {A(0, 0, 200, 0), "200"},
      {A(1, 0, 0, 0), "1:0/0"},
      {A(1, 100, 0, 3), "1:100/0"},  // a point whose node is 0 loses its point
      {A(0, 0, 0, 3), "0"},
      {A(65535, 65535, 65535, 65535), "65535:65535/65535.65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_address(c.address), c.text) << show(c.address);
}

TEST(AddressFormat, WithDomain) {
  DomainAddress d;
  d.address = A(2, 240, 5, 1);
  EXPECT_EQ(format_address_domain(d), "2:240/5.1");
  std::strcpy(d.domain_name, "fidonet");
  EXPECT_EQ(format_address_domain(d), "2:240/5.1@fidonet");
}

TEST(AddressFormat, ParseOfFormatGivesTheAddressBack) {
  for (const NodeAddress& a : {A(1, 100, 200, 7), A(2, 0, 1, 0), A(0, 5, 6, 0)}) {
    NodeAddress back;
    parse_address(format_address(a), back);
    EXPECT_EQ(back, a) << show(a);
  }
}

TEST(AddressMatches, PatternsAgainstTheTextForm) {
  struct Case {
    const char* pattern;
    NodeAddress address;
    int expected;
  };
  const Case cases[] = {
      {"2:*", A(2, 240, 5, 0), 1},     {"2:*", A(21, 240, 5, 0), 0},
      {"2:240/*", A(2, 240, 5, 1), 1}, {"2:240/5", A(2, 240, 5, 1), 0},
      {"*.1", A(2, 240, 5, 1), 1},     {"[12]:*", A(1, 1, 1, 0), 1},
      {"*", A(0, 0, 0, 0), 1},         {"?*", A(0, 0, 0, 0), 0},
      {"2:*@*", A(2, 240, 5, 0), 0},  // formatted without domain
  };
  for (const Case& c : cases) {
    EXPECT_EQ(address_matches(c.pattern, c.address), c.expected)
        << c.pattern << " " << show(c.address);
  }
}

TEST(AddressCompare, OrderAndSigned16BitDifference) {
  struct Case {
    NodeAddress a, b;
    int expected;
  };
  const Case cases[] = {
      {A(1, 2, 3, 4), A(1, 2, 3, 4), 0},          {A(1, 2, 3, 4), A(2, 0, 0, 0), -1},  // zone first
      {A(2, 1, 0, 0), A(1, 9, 9, 9), 1},          {A(1, 5, 3, 4), A(1, 2, 9, 9), 3},   // then net
      {A(1, 2, 3, 4), A(1, 2, 10, 0), -7},                                             // then node
      {A(1, 2, 3, 4), A(1, 2, 3, 1), 3},                                               // then point
      {A(0, 0, 0, 0), A(40000, 0, 0, 0), 25536},  // 0 - 40000 taken as a signed 16-bit value
      {A(40000, 0, 0, 0), A(0, 0, 0, 0), -25536}, {A(1, 65535, 0, 0), A(1, 0, 0, 0), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_addresses(c.a, c.b), c.expected) << show(c.a) << " vs " << show(c.b);
  }
}

TEST(AddressInList, ZoneZeroEntriesNeverMatch) {
  const NodeAddress list[] = {A(0, 0, 0, 0), A(2, 240, 5, 0), A(0, 100, 1, 0)};
  EXPECT_EQ(address_in_list(A(2, 240, 5, 0), list), 1);
  EXPECT_EQ(address_in_list(A(2, 240, 5, 1), list), 0);  // all four parts count
  EXPECT_EQ(address_in_list(A(0, 0, 0, 0), list), 0);
  EXPECT_EQ(address_in_list(A(0, 100, 1, 0), list), 0);
  EXPECT_EQ(address_in_list(A(2, 240, 5, 0), std::span<const NodeAddress>()), 0);
}

TEST(AddressKey, StandardCrc32OfTheFullTextForm) {
  auto zlib_crc = [](const std::string& s) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  };
  EXPECT_EQ(address_key(A(2, 240, 5, 0)), zlib_crc("2:240/5.0"));  // point written also when 0
  EXPECT_EQ(address_key(A(1, 100, 200, 7)), zlib_crc("1:100/200.7"));
  EXPECT_EQ(address_key(A(0, 0, 0, 0)), zlib_crc("0:0/0.0"));
  EXPECT_NE(address_key(A(1, 100, 200, 7)), address_key(A(1, 100, 200, 0)));
}

TEST(AddressDomain, FirstNonEmptyRowHoldingTheZone) {
  const std::vector<DomainRange> rows = DefaultRows();
  struct Case {
    uint16_t zone;
    const char* domain;
  };
  const Case cases[] = {{1, "Fidonet"},  {6, "Fidonet"}, {7, ""}, {144, "Gamesnet"},
                        {246, "PB-Net"}, {0, ""},        {9, ""}};
  for (const Case& c : cases) {
    const DomainAddress d = address_domain(A(c.zone, 1, 2, 3), rows);
    EXPECT_EQ(d.address, A(c.zone, 1, 2, 3));
    EXPECT_STREQ(d.domain_name, c.domain) << "zone " << c.zone;
  }
  const std::vector<DomainRange> overlapping = {Row(1, 0, "Empty"), Row(2, 3, "First"),
                                                Row(1, 6, "Second")};
  EXPECT_STREQ(address_domain(A(2, 1, 1), overlapping).domain_name, "First");
  EXPECT_STREQ(address_domain(A(1, 1, 1), overlapping).domain_name, "Second");
}

TEST(AddressChooseAka, ThreeRulesAndFallThrough) {
  const std::vector<DomainRange> rows = DefaultRows();
  std::vector<NodeAddress> own(kOwnAddressCount);
  own[0] = A(2, 240, 5, 0);  // main address, Fidonet
  own[3] = A(144, 1, 1, 0);  // Gamesnet
  own[4] = A(3, 10, 20, 0);  // also Fidonet, later than the main address
  own[7] = A(50, 1, 2, 0);   // a zone without domain row
  own[8] = A(246, 1, 1, 0);  // PB-Net

  struct Case {
    NodeAddress dest;
    NodeAddress address;
    const char* domain;
    int index;
  };
  const Case cases[] = {
      // Rule 1: the first own address in the range of the row that holds the zone.
      {A(3, 1, 1), A(2, 240, 5, 0), "Fidonet", 0},
      {A(1, 1, 1), A(2, 240, 5, 0), "Fidonet", 0},
      {A(144, 7, 7), A(144, 1, 1, 0), "Gamesnet", 3},
      {A(246, 7, 7), A(246, 1, 1, 0), "PB-Net", 8},
      // Rule 2: no row holds zone 50; the exact zone match has no domain.
      {A(50, 9, 9), A(50, 1, 2, 0), "", 7},
      // Rule 3: neither; the main address with its domain, index -1.
      {A(99, 1, 1), A(2, 240, 5, 0), "Fidonet", -1},
      {A(0, 0, 0), A(2, 240, 5, 0), "Fidonet", -1},  // unused (zone 0) entries are never chosen
  };
  for (const Case& c : cases) {
    const AkaChoice choice = choose_aka(c.dest, own, rows);
    EXPECT_EQ(choice.address.address, c.address) << show(c.dest);
    EXPECT_STREQ(choice.address.domain_name, c.domain) << show(c.dest);
    EXPECT_EQ(choice.index, c.index) << show(c.dest);
  }
}

TEST(AddressChooseAka, RowWithoutOwnAddressFallsThrough) {
  // Zone 144 lies in the Gamesnet row, which holds none of the own addresses: the search stops
  // at that row (the later row "Wide" with an own address of zone 150 is not looked at), no own
  // address has zone 144 exactly, so the main address is taken with its own domain and -1.
  const std::vector<DomainRange> rows = {Row(144, 144, "Gamesnet"), Row(100, 200, "Wide"),
                                         Row(1, 6, "Fidonet")};
  std::vector<NodeAddress> own(kOwnAddressCount);
  own[0] = A(2, 240, 5, 0);
  own[2] = A(150, 1, 1, 0);
  const AkaChoice c = choose_aka(A(144, 1, 1), own, rows);
  EXPECT_EQ(c.address.address, A(2, 240, 5, 0));
  EXPECT_STREQ(c.address.domain_name, "Fidonet");
  EXPECT_EQ(c.index, -1);

  // Without any rows only the exact zone counts.
  EXPECT_EQ(choose_aka(A(150, 7, 7), own, {}).index, 2);
  EXPECT_STREQ(choose_aka(A(150, 7, 7), own, {}).address.domain_name, "");
  EXPECT_EQ(choose_aka(A(151, 7, 7), own, {}).index, -1);
}

TEST(AddressChooseAka, NoOwnAddresses) {
  const AkaChoice c = choose_aka(A(2, 1, 1), {}, DefaultRows());
  EXPECT_EQ(c.address.address, A(0, 0, 0, 0));
  EXPECT_EQ(c.index, -1);
}

}  // namespace
}  // namespace core
