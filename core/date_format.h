// The date formatter of the logs and messages: strftime-like, with German day and month names in
// code page 437.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace core {

// Copies format into buffer and replaces its conversions (%a %A %b %h %B %c %d %D %e %H %I %j %m
// %M %n %p %r %S %t %T %U %w %W %x %X %y %Y %Z %%) by the parts of time. A conversion letter not
// among them gives nothing; a "%" at the very end gives "%". Returns the length written, or 0
// when the result with its terminating zero does not fit into size bytes (the buffer's content
// is then undefined).
std::size_t format_date(char* buffer, std::size_t size, const char* format, const std::tm& time);

// The same into a buffer of 256 bytes; the empty text when the result does not fit.
std::string format_date(const char* format, const std::tm& time);

}  // namespace core
