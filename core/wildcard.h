// Shell-style pattern matching of names and addresses: "?" one character, "*" any run,
// "[...]" a set ("!" or "^" first inverts it, "a-z" a range in either order), a backslash makes
// the next character literal. Case is significant; callers fold both sides where it is not.
#pragma once

#include <string_view>

namespace core {

// The results of wildcard_match; only kWildcardMatch means that the text matches.
enum WildcardResult : int {
  kWildcardMatch = 1,            // the text matches
  kWildcardPatternEnded = 2,     // the pattern ended before the text
  kWildcardTextEnded = 3,        // the text ended before the pattern
  kWildcardSetMismatch = 4,      // a set did not match
  kWildcardLiteralMismatch = 5,  // a literal character did not match
  kWildcardMalformed = 6,        // a set that is empty or not closed, a backslash at the end
};

// Matches text against pattern and returns a WildcardResult; a malformed pattern gives 6 whatever
// the text.
// A failure after a "*" is 3: the "*" has tried every position until the text ran out.
int wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace core
