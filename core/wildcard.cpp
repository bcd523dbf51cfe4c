#include "core/wildcard.h"

#include <cstddef>

namespace core {

namespace {

struct SetScan {
  bool malformed = false;
  bool matches = false;  // c belongs to the set, inversion applied
  std::size_t next = 0;  // position after the closing "]"
};

// Reads the set that starts at pattern[open] == '[' and tells whether c belongs to it. A "-"
// right before the closing "]" (or first in the set) is a literal "-", as in a shell.
SetScan scan_set(std::string_view pattern, std::size_t open, unsigned char c) {
  SetScan scan;
  std::size_t i = open + 1;
  bool invert = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    invert = true;
    ++i;
  }
  if (i >= pattern.size() || pattern[i] == ']') {  // "[]", "[!]", "[" at the end: empty
    scan.malformed = true;
    return scan;
  }
  bool member = false;
  while (true) {
    if (i >= pattern.size()) {  // not closed
      scan.malformed = true;
      return scan;
    }
    if (pattern[i] == ']') break;
    if (pattern[i] == '\\' && ++i >= pattern.size()) {
      scan.malformed = true;
      return scan;
    }
    const unsigned char from = static_cast<unsigned char>(pattern[i++]);
    unsigned char to = from;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      ++i;
      if (pattern[i] == '\\' && ++i >= pattern.size()) {
        scan.malformed = true;
        return scan;
      }
      to = static_cast<unsigned char>(pattern[i++]);
    }
    const unsigned char low = from < to ? from : to;
    const unsigned char high = from < to ? to : from;
    if (low <= c && c <= high) member = true;
  }
  scan.matches = member != invert;
  scan.next = i + 1;
  return scan;
}

bool well_formed(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '\\') {
      if (i + 1 >= pattern.size()) return false;
      i += 2;
    } else if (pattern[i] == '[') {
      const SetScan scan = scan_set(pattern, i, 0);
      if (scan.malformed) return false;
      i = scan.next;
    } else {
      ++i;
    }
  }
  return true;
}

}  // namespace

int wildcard_match(std::string_view pattern, std::string_view text) {
  if (!well_formed(pattern)) return kWildcardMalformed;

  // Greedy matching with one point to return to: the last "*" seen. Going back to an earlier "*"
  // never helps, because the later one can absorb whatever the earlier one would take more.
  std::size_t p = 0, t = 0;
  bool star = false;
  std::size_t star_p = 0, star_t = 0;  // pattern after the "*", text position it now covers
  while (true) {
    int failure;
    if (p == pattern.size()) {
      if (t == text.size()) return kWildcardMatch;
      if (star && star_p == pattern.size()) return kWildcardMatch;  // a trailing "*" takes the rest
      failure = kWildcardPatternEnded;
    } else if (pattern[p] == '*') {
      star = true;
      star_p = ++p;
      star_t = t;
      continue;
    } else if (t == text.size()) {
      failure = kWildcardTextEnded;
    } else if (pattern[p] == '?') {
      ++p, ++t;
      continue;
    } else if (pattern[p] == '[') {
      const SetScan scan = scan_set(pattern, p, static_cast<unsigned char>(text[t]));
      if (scan.matches) {
        p = scan.next, ++t;
        continue;
      }
      failure = kWildcardSetMismatch;
    } else {
      const std::size_t literal = pattern[p] == '\\' ? p + 1 : p;
      if (pattern[literal] == text[t]) {
        p = literal + 1, ++t;
        continue;
      }
      failure = kWildcardLiteralMismatch;
    }
    if (!star) return failure;
    if (star_t == text.size()) return kWildcardTextEnded;
    p = star_p;
    t = ++star_t;
  }
}

}  // namespace core
