#include "core/address.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "core/crc32.h"
#include "core/wildcard.h"
#include "platform/text.h"

namespace core {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of text as atol reads it (leading white space, an optional sign,
// digits), cut to 16 bits: the low 16 bits of the decimal number, so 65536 gives 0 and -1 gives
// 65535, however long the digits run. No digits give 0.
uint16_t read_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint16_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  return negative ? static_cast<uint16_t>(0u - value) : value;
}

std::string_view domain_of(const char (&name)[kDomainNameSize]) {
  return std::string_view(name, strnlen(name, kDomainNameSize));
}

void set_domain(char (&name)[kDomainNameSize], std::string_view text) {
  std::memset(name, 0, kDomainNameSize);
  std::memcpy(name, text.data(), std::min(text.size(), kDomainNameSize - 1));
}

bool row_holds(const DomainRange& row, uint16_t zone) {
  if (row.zone_from == 0 || row.zone_to == 0) return false;  // empty row
  return row.zone_from <= zone && zone <= row.zone_to;
}

}  // namespace

void parse_address(std::string_view text, NodeAddress& address) {
  if (text.empty()) {
    address = NodeAddress{};
    return;
  }
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  if (colon != std::string_view::npos) address.zone = read_number(text);
  if (slash != std::string_view::npos) {
    // The net is the run of digits right before the first "/"; without such digits ("/5") the
    // net keeps its value, so short forms stay relative to the address passed in.
    std::size_t start = slash;
    while (start > 0 && is_digit(text[start - 1])) --start;
    if (start < slash) address.net = read_number(text.substr(start, slash - start));
    address.node = read_number(text.substr(slash + 1));
  }
  if (colon == std::string_view::npos && slash == std::string_view::npos) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size() || text[i] != '.') address.node = read_number(text.substr(i));
  }
  const std::size_t dot = text.find('.');
  address.point = dot == std::string_view::npos ? 0 : read_number(text.substr(dot + 1));
}

void parse_address_domain(std::string_view text, DomainAddress& address) {
  parse_address(text, address.address);
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) set_domain(address.domain_name, text.substr(at + 1));
}

std::string format_address(const NodeAddress& a) {
  if (a.zone == 0 && a.net == 0 && a.node == 0 && a.point == 0) return std::string();
  std::string out;
  if (a.zone != 0) out += text::sformat("%u:", static_cast<unsigned>(a.zone));
  if (a.zone != 0 || a.net != 0) out += text::sformat("%u/", static_cast<unsigned>(a.net));
  out += text::sformat("%u", static_cast<unsigned>(a.node));
  if (a.point != 0 && a.node != 0) out += text::sformat(".%u", static_cast<unsigned>(a.point));
  return out;
}

std::string format_address_domain(const DomainAddress& address) {
  std::string out = format_address(address.address);
  const std::string_view domain = domain_of(address.domain_name);
  if (!domain.empty()) {
    out += '@';
    out += domain;
  }
  return out;
}

int address_matches(std::string_view pattern, const NodeAddress& address) {
  return wildcard_match(pattern, format_address(address)) == kWildcardMatch ? 1 : 0;
}

int compare_addresses(const NodeAddress& a, const NodeAddress& b) {
  const uint16_t left[] = {a.zone, a.net, a.node, a.point};
  const uint16_t right[] = {b.zone, b.net, b.node, b.point};
  for (int i = 0; i < 4; ++i) {
    if (left[i] != right[i]) return static_cast<int16_t>(static_cast<uint16_t>(left[i] - right[i]));
  }
  return 0;
}

bool address_before(const NodeAddress& a, const NodeAddress& b) {
  return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
}

int address_in_list(const NodeAddress& address, std::span<const NodeAddress> list) {
  for (const NodeAddress& entry : list) {
    if (entry.zone != 0 && entry == address) return 1;
  }
  return 0;
}

uint32_t address_key(const NodeAddress& a) {
  return crc32_of(text::sformat("%u:%u/%u.%u", static_cast<unsigned>(a.zone),
                                static_cast<unsigned>(a.net), static_cast<unsigned>(a.node),
                                static_cast<unsigned>(a.point)));
}

DomainAddress address_domain(const NodeAddress& address, std::span<const DomainRange> domains) {
  DomainAddress out;
  out.address = address;
  for (const DomainRange& row : domains) {
    if (row_holds(row, address.zone)) {
      set_domain(out.domain_name, domain_of(row.domain_name));
      break;
    }
  }
  return out;
}

AkaChoice choose_aka(const NodeAddress& dest, std::span<const NodeAddress> own,
                     std::span<const DomainRange> domains) {
  AkaChoice choice;
  // 1. The first domain row that holds the zone decides: an own address in its range, if any.
  for (const DomainRange& row : domains) {
    if (!row_holds(row, dest.zone)) continue;
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (row_holds(row, own[i].zone)) {
        choice.address.address = own[i];
        set_domain(choice.address.domain_name, domain_of(row.domain_name));
        choice.index = static_cast<int>(i);
        return choice;
      }
    }
    break;
  }
  // 2. An own address of exactly the same zone, without domain. Unused entries (zone 0) are
  // never chosen, not even for a destination of zone 0.
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (own[i].zone != 0 && own[i].zone == dest.zone) {
      choice.address.address = own[i];
      choice.index = static_cast<int>(i);
      return choice;
    }
  }
  // 3. The main address by default.
  if (!own.empty()) choice.address = address_domain(own[0], domains);
  choice.index = -1;
  return choice;
}

}  // namespace core
