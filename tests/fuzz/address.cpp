// Address parsing on any bytes: the first line is an address text (with a domain), the rest a
// pattern for address_matches. A parsed address writes as a text that parses to it again.
#include "core/address.h"

#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"

using fuzz_support::terminated;

namespace {

// Every address that the text form can tell apart parses back from it.
void check_round_trip(const core::NodeAddress& a) {
  const std::string text = core::format_address(a);
  core::NodeAddress back;
  core::parse_address(text, back);
  // A point of node 0 has no text form: such an address writes as its node alone.
  if (a.point != 0 && a.node == 0) return;
  FUZZ_CHECK(back == a);
  FUZZ_CHECK(core::format_address(back) == text);
  // The text form holds no wildcard: as a pattern it matches its own address.
  FUZZ_CHECK(core::address_matches(text, a) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::as_text(data, size);
  const std::size_t line_end = input.find('\n');
  const std::string_view text = input.substr(0, line_end);
  const std::string_view pattern =
      line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  // From an empty address and from one that the short forms are relative to.
  for (const core::NodeAddress start : {core::NodeAddress{}, core::NodeAddress{2, 240, 5853, 7}}) {
    core::NodeAddress a = start;
    core::parse_address(text, a);
    check_round_trip(a);
    core::DomainAddress d;
    d.address = start;
    core::parse_address_domain(text, d);
    FUZZ_CHECK(d.address == a);
    FUZZ_CHECK(terminated(d.domain_name));
    const std::string with_domain = core::format_address_domain(d);
    FUZZ_CHECK(with_domain.starts_with(core::format_address(a)));

    const int matched = core::address_matches(pattern, a);
    FUZZ_CHECK(matched == 0 || matched == 1);
    const int order = core::compare_addresses(a, start);
    const int reverse = core::compare_addresses(start, a);
    FUZZ_CHECK((order == 0) == (a == start));
    FUZZ_CHECK((order == 0) == (reverse == 0));
  }

  // The own address chosen for the parsed address is always one of the own ones.
  core::NodeAddress dest;
  core::parse_address(text, dest);
  std::array<core::NodeAddress, core::kOwnAddressCount> own{};
  own[0] = core::NodeAddress{2, 240, 5853, 0};
  own[3] = core::NodeAddress{21, 1, 100, 0};
  if (!pattern.empty()) core::parse_address(pattern.substr(0, 40), own[7]);
  std::array<core::DomainRange, core::kDomainRowCount> domains{};
  domains[0] = core::DomainRange{1, 6, "fidonet"};
  const core::AkaChoice choice = core::choose_aka(dest, own, domains);
  FUZZ_CHECK(choice.index >= -1 && choice.index < core::kOwnAddressCount);
  if (choice.index >= 0)
    FUZZ_CHECK(choice.address.address == own[static_cast<std::size_t>(choice.index)]);
  else
    FUZZ_CHECK(choice.address.address == own[0]);
  return 0;
}
