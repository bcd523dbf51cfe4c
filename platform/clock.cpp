/*
 * Wraps the system's time calls: calendar time to and from local broken-down form, zone names, and
 * a separate monotonic clock for durations.
 */
#include "platform/clock.h"

#include <time.h>

#include <cstdlib>

namespace host {

int64_t now() { return static_cast<int64_t>(::time(nullptr)); }

std::tm local_time(int64_t seconds) {
  std::tm tm{};
  time_t t = static_cast<time_t>(seconds);
  ::localtime_r(&t, &tm);
  return tm;
}

int64_t make_time(std::tm broken_down) {
  // A negative value makes mktime decide about daylight time itself; its other adjustments stay in
  // this by-value copy.
  broken_down.tm_isdst = -1;
  time_t t = ::mktime(&broken_down);
  return static_cast<int64_t>(t);
}

std::string zone_name(bool daylight) {
  // tzset() looks at /etc/localtime each time; it is needed only when TZ has changed.
  static bool set = false;
  static std::string last_tz;
  static bool had_tz = false;
  const char* tz = std::getenv("TZ");
  // An unset TZ and an empty one are told apart by had_tz, since last_tz is empty for both.
  if (!set || had_tz != (tz != nullptr) || (tz && last_tz != tz)) {
    ::tzset();
    set = true;
    had_tz = tz != nullptr;
    last_tz = tz ? tz : "";
  }
  const char* name = ::tzname[daylight ? 1 : 0];
  return name ? name : "";
}

double monotonic_seconds() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace host
