#include "core/wildcard.h"

#include <gtest/gtest.h>

namespace core {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  int expected;
};

void Check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(wildcard_match(c->pattern, c->text), c->expected)
        << "pattern \"" << c->pattern << "\" text \"" << c->text << "\"";
  }
}

TEST(WildcardMatch, ResultNames) {
  EXPECT_EQ(kWildcardMatch, 1);
  EXPECT_EQ(kWildcardPatternEnded, 2);
  EXPECT_EQ(kWildcardTextEnded, 3);
  EXPECT_EQ(kWildcardSetMismatch, 4);
  EXPECT_EQ(kWildcardLiteralMismatch, 5);
  EXPECT_EQ(kWildcardMalformed, 6);
}

TEST(WildcardMatch, LiteralsAndQuestionMarks) {
  const Case cases[] = {
      {"", "", 1},
      {"FILE.ZIP", "FILE.ZIP", 1},
      {"FILE.ZIP", "FILE.zip", 5},  // case is significant
      {"FILE", "FILE.ZIP", 2},      // the pattern ended first
      {"FILE.ZIP", "FILE", 3},      // the text ended first
      {"", "x", 2},
      {"x", "", 3},
      {"F?LE", "FILE", 1},
      {"F?LE", "FLE", 5},
      {"????", "abc", 3},
      {"??", "abc", 2},
      {"a?c", "xbc", 5},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(WildcardMatch, Stars) {
  const Case cases[] = {
      {"*", "", 1},
      {"*", "anything", 1},
      {"*.ZIP", "FILE.ZIP", 1},
      {"*.ZIP", "FILE.zip", 3},  // a failing "*" has tried every position: the text ran out
      {"*.ZIP", ".ZIP", 1},
      {"*.ZIP", "A.ZIP.ZIP", 1},
      {"*.ZIP", "A.ZIPX", 3},
      {"FILE*", "FILE", 1},
      {"FILE**", "FILE", 1},  // several "*" together still match the empty run
      {"F*E*P", "FILE.ZIP", 1},
      {"*?", "", 3},
      {"*?", "a", 1},
      {"?*?", "ab", 1},
      {"*??*", "a", 3},
      {"**?*?*", "ab", 1},
      {"a*b", "xb", 5},  // a difference before the "*" decides as without it
      {"a*b*c", "aXbYc", 1},
      {"a*b*c", "aXbYcZ", 3},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 3},
      {"2:*", "2:240/5", 1},
      {"2:*", "21:240/5", 5},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(WildcardMatch, Sets) {
  const Case cases[] = {
      {"[abc]", "b", 1},
      {"[abc]", "d", 4},
      {"[abc]", "", 3},
      {"[abc]", "ab", 2},
      {"[a-c]x", "bx", 1},
      {"[c-a]x", "bx", 1},  // a range may be given in either order
      {"[c-a]x", "dx", 4},
      {"[a-cx-z]", "y", 1},
      {"[!abc]", "d", 1},
      {"[!abc]", "a", 4},
      {"[^a-c]", "b", 4},
      {"[^a-c]", "B", 1},  // case is significant in sets too
      {"[a-]", "-", 1},    // "-" before "]" is literal
      {"[-a]", "-", 1},
      {"[a-]", "b", 4},
      {"[\\]]", "]", 1},  // backslash inside a set: the next character is literal
      {"[\\!a]", "!", 1},
      {"[a\\-z]", "-", 1},
      {"[a\\-z]", "m", 4},
      {"[a-\\]]", "]", 1},
      {"[!!]", "!", 4},
      {"[\x80-\xA5]", "\x94", 1},  // code page 437 bytes compare as unsigned
      {"[\x80-\xA5]", "z", 4},
      {"*[0-9].ZIP", "FILE1.ZIP", 1},
      {"*[0-9].ZIP", "FILEX.ZIP", 3},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(WildcardMatch, Escapes) {
  const Case cases[] = {
      {"\\*", "*", 1},     {"\\*", "a", 5},   {"a\\?c", "a?c", 1}, {"a\\?c", "abc", 5},
      {"\\[a]", "[a]", 1}, {"\\\\", "\\", 1}, {"*\\*", "abc*", 1},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(WildcardMatch, MalformedPatterns) {
  const Case cases[] = {
      {"[]", "a", 6},  // empty set
      {"[]", "", 6},
      {"[!]", "a", 6},
      {"[^]a", "a", 6},
      {"[]a]", "]", 6},  // "]" right after "[" closes an empty set
      {"[abc", "a", 6},  // not closed
      {"[", "", 6},
      {"[a-", "a", 6},
      {"[\\]", "]", 6},     // the escaped "]" leaves the set open
      {"abc\\", "abc", 6},  // backslash at the end
      {"[a\\", "a", 6},
      {"x[", "y", 6},  // malformed whatever the text: even before the bad part is reached
      {"*[ab", "zzz", 6},
  };
  Check(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace core
