// Time: seconds since 1970 as time() gives them, broken down in local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace host {

int64_t now();
std::tm local_time(int64_t seconds);
// Seconds since 1970 of a broken-down local time (tm_isdst taken from the rules); -1 when the
// time cannot be represented.
int64_t make_time(std::tm broken_down);
// The name of the local time zone, for standard or daylight time ("CET", "CEST").
std::string zone_name(bool daylight);

// A steady clock in seconds for measuring durations.
double monotonic_seconds();

}  // namespace host
