// The wildcard matcher on any bytes: the pattern up to the first line feed, the text after it.
// Its answer is compared with a plain matcher that tries every split (small inputs only).
#include "core/wildcard.h"

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

// One element of a pattern: a literal byte, "?", "*", or a set of byte ranges.
struct Token {
  enum Kind { kLiteral, kOne, kStar, kSet } kind = kLiteral;
  unsigned char literal = 0;
  std::vector<std::pair<unsigned char, unsigned char>> ranges;
  bool invert = false;
};

// The tokens of a pattern; false when it is malformed (an empty or open set, a backslash at
// the end).
bool tokenize(std::string_view p, std::vector<Token>& out) {
  for (std::size_t i = 0; i < p.size();) {
    Token t;
    const char c = p[i];
    if (c == '\\') {
      if (i + 1 >= p.size()) return false;
      t.literal = static_cast<unsigned char>(p[i + 1]);
      i += 2;
    } else if (c == '*') {
      t.kind = Token::kStar, ++i;
    } else if (c == '?') {
      t.kind = Token::kOne, ++i;
    } else if (c == '[') {
      t.kind = Token::kSet;
      ++i;
      if (i < p.size() && (p[i] == '!' || p[i] == '^')) t.invert = true, ++i;
      if (i >= p.size() || p[i] == ']') return false;
      while (true) {
        if (i >= p.size()) return false;
        if (p[i] == ']') break;
        if (p[i] == '\\' && ++i >= p.size()) return false;
        const auto from = static_cast<unsigned char>(p[i++]);
        auto to = from;
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
          ++i;
          if (p[i] == '\\' && ++i >= p.size()) return false;
          to = static_cast<unsigned char>(p[i++]);
        }
        t.ranges.emplace_back(std::min(from, to), std::max(from, to));
      }
      ++i;
    } else {
      t.literal = static_cast<unsigned char>(c), ++i;
    }
    out.push_back(std::move(t));
  }
  return true;
}

bool takes(const Token& t, unsigned char c) {
  if (t.kind == Token::kOne) return true;
  if (t.kind == Token::kLiteral) return t.literal == c;
  bool member = false;
  for (const auto& [low, high] : t.ranges) member = member || (low <= c && c <= high);
  return member != t.invert;
}

// matches[i][j]: tokens from i on match the text from j on.
bool reference_match(const std::vector<Token>& tokens, std::string_view text) {
  const std::size_t n = tokens.size(), m = text.size();
  std::vector<std::vector<char>> matches(n + 1, std::vector<char>(m + 1, 0));
  matches[n][m] = 1;
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      if (tokens[i].kind == Token::kStar) {
        matches[i][j] = matches[i + 1][j] || (j < m && matches[i][j + 1]);
      } else {
        matches[i][j] =
            j < m && takes(tokens[i], static_cast<unsigned char>(text[j])) && matches[i + 1][j + 1];
      }
    }
  }
  return matches[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::as_text(data, size);
  const std::size_t split = input.find('\n');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const int result = core::wildcard_match(pattern, text);
  FUZZ_CHECK(result >= core::kWildcardMatch && result <= core::kWildcardMalformed);
  std::vector<Token> tokens;
  const bool well_formed = tokenize(pattern, tokens);
  FUZZ_CHECK((result == core::kWildcardMalformed) == !well_formed);
  if (well_formed && pattern.size() <= 512 && text.size() <= 512) {
    FUZZ_CHECK((result == core::kWildcardMatch) == reference_match(tokens, text));
  }

  // Every character of the text made literal: the pattern matches exactly that text.
  std::string escaped;
  for (char c : text) escaped += {'\\', c};
  FUZZ_CHECK(core::wildcard_match(escaped, text) == core::kWildcardMatch);
  FUZZ_CHECK(core::wildcard_match("*", text) == core::kWildcardMatch);
  if (result == core::kWildcardMatch) {
    FUZZ_CHECK(core::wildcard_match(std::string(pattern) + "*", text) == core::kWildcardMatch);
    FUZZ_CHECK(core::wildcard_match("*" + std::string(pattern), text) == core::kWildcardMatch);
  }
  return 0;
}
