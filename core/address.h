// Node addresses of the network, domains, the choice of the own address towards another system
// and the key that names per-system directories.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace core {

struct NodeAddress {
  uint16_t zone = 0;  // 0 marks an empty address
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  bool operator==(const NodeAddress&) const = default;
};

inline constexpr std::size_t kDomainNameSize = 64;

struct DomainAddress {
  NodeAddress address;
  char domain_name[kDomainNameSize] = {};  // empty: no domain known
};

struct DomainRange {
  uint16_t zone_from = 0;  // a row with zone_from or zone_to 0 is empty
  uint16_t zone_to = 0;
  char domain_name[kDomainNameSize] = {};
};

inline constexpr int kOwnAddressCount = 41;  // main address and AKA 1 to AKA 40
inline constexpr int kDomainRowCount = 15;

// Reads the text form zone:net/node.point or a shorter form into address; the parts the text
// leaves out keep the value address had (the empty text clears all four).
void parse_address(std::string_view text, NodeAddress& address);
// parse_address, then the text after the first "@" (if any) becomes the domain name.
void parse_address_domain(std::string_view text, DomainAddress& address);

// Text forms: "1:100/200", "1:100/200.7", "100/200" for zone 0, "" for 0:0/0.0.
std::string format_address(const NodeAddress& address);
std::string format_address_domain(const DomainAddress& address);

// 1 when the text form of the address matches the shell-style pattern, else 0.
int address_matches(std::string_view pattern, const NodeAddress& address);
// Orders by zone, net, node, point: the difference of the first unequal part as a signed 16-bit
// value, 0 when all are equal.
int compare_addresses(const NodeAddress& a, const NodeAddress& b);
// The order of the users list: by zone, net, node, point as unsigned numbers. The same order as
// compare_addresses wherever its 16-bit difference does not wrap; unlike that one it stays a
// true order for parts 32768 or more apart, so sorting never depends on the order read.
bool address_before(const NodeAddress& a, const NodeAddress& b);
// 1 when an entry of the list with zone other than 0 equals the address, else 0.
int address_in_list(const NodeAddress& address, std::span<const NodeAddress> list);
// Standard CRC-32 of "%u:%u/%u.%u" (point always written).
uint32_t address_key(const NodeAddress& address);

// The address with the name of the first non-empty domain row whose zone range holds its zone.
DomainAddress address_domain(const NodeAddress& address,
                             std::span<const DomainRange> domains);

struct AkaChoice {
  DomainAddress address;
  int index = -1;  // 0..40, or -1 when the main address was taken by default
};
// The own address to present to the system at dest. own holds the 41 own addresses (index 0 is
// the main address).
AkaChoice choose_aka(const NodeAddress& dest, std::span<const NodeAddress> own,
                     std::span<const DomainRange> domains);

}  // namespace core
