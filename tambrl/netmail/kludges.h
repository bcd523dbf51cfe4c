// The kludge lines at the start of every message we write (INTL, TOPT, FMPT, MSGID, PID, FLAGS)
// and the reading of the address kludges out of a stored message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/address.h"

namespace netmail {

// The kludge text of a new message with a fresh MSGID serial (the current time plus a value of
// the run's seeded random-number generator).
std::string build_kludges(const core::DomainAddress& origin, const core::NodeAddress& destination,
                          uint16_t kludge_flags);
// The same with the MSGID serial given.
std::string build_kludges(const core::DomainAddress& origin, const core::NodeAddress& destination,
                          uint16_t kludge_flags, uint32_t serial);

// The serial of the next MSGID: the current time in seconds plus a random 32-bit value.
uint32_t msgid_serial();

// The addresses a stored message's kludges give. Start from the header's values; each line of
// the text (its last character, the CR or LF, already removed) goes through apply, then finish
// puts the TOPT/FMPT points in place (after INTL, whatever the order of the lines).
class AddressKludges {
 public:
  AddressKludges(core::DomainAddress& origin, core::NodeAddress& destination)
      : origin_(origin), destination_(destination) {}
  void apply(std::string_view line);
  void finish();

 private:
  core::DomainAddress& origin_;
  core::NodeAddress& destination_;
  uint16_t origin_point_ = 0;
  uint16_t destination_point_ = 0;
};

}  // namespace netmail
