// Shared setup of the TIC tests: a context with own addresses, domains and linked systems held in
// memory, and a fixed time zone for the English date texts.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/fields.h"
#include "support/capture.h"

namespace tic_test {

inline core::NodeAddress addr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  return core::NodeAddress{zone, net, node, point};
}

// Central European time with its daylight saving rule: "CET" in winter, "CEST" in summer.
class ZoneGuard {
 public:
  ZoneGuard() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  ~ZoneGuard() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

inline core::UserRecord user(const char* name, core::NodeAddress address, const char* password,
                             std::vector<std::pair<const char*, uint16_t>> links) {
  core::UserRecord u;
  core::set_field(u.user_name, name);
  u.user_addresses[0] = address;
  core::set_field(u.user_password, password);
  for (const auto& [area, flags] : links) {
    core::UserAreaEntry e;
    core::set_field(e.area_name, area);
    e.link_flags = flags;
    u.links.push_back(e);
  }
  return u;
}

// Own addresses: main 2:2400/10, AKA 1 21:1/100, AKA 2 1:100/5. Domains: zones 1-6 "fidonet",
// 21 "fsxnet". The users are in memory as if read from their files.
struct TicContext {
  testing_support::CaptureReporter capture;
  core::Context ctx;

  TicContext() {
    ctx.reporter = &capture;
    ctx.config.main_address = addr(2, 2400, 10);
    ctx.config.aka[0] = addr(21, 1, 100);
    ctx.config.aka[1] = addr(1, 100, 5);
    ctx.config.domains[0] = core::DomainRange{1, 6, {}};
    core::set_field(ctx.config.domains[0].domain_name, "fidonet");
    ctx.config.domains[1] = core::DomainRange{21, 21, {}};
    core::set_field(ctx.config.domains[1].domain_name, "fsxnet");
    ctx.flags.loaded[core::kKindUsers] = true;
    ctx.flags.loaded[core::kKindUserAreas] = true;
  }

  core::AreaRecord area(const char* name, uint16_t aka = 0, const char* description = "") const {
    core::AreaRecord a;
    core::set_field(a.area_name, name);
    core::set_field(a.area_description, description);
    a.area_aka = aka;
    return a;
  }
};

// The lines of a text, split at LF (a CR before it stays with the line).
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

}  // namespace tic_test
