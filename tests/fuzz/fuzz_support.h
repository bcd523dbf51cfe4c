// What the fuzz targets share: a check that stops the run on a broken invariant (libFuzzer then
// keeps the input as a crash), a reporter that swallows the program's messages, and a temporary
// directory for the targets that go through real files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/reporter.h"
#include "support/test_dir.h"

namespace fuzz_support {

// Stops the run with the failed condition: the fuzzer records the input that broke it.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

class QuietReporter : public core::Reporter {
 public:
  void message(int, std::string_view text) override { last.assign(text); }
  std::string last;
};

inline std::string_view as_text(const uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// One temporary directory for the whole run, removed when the fuzzer exits normally.
inline testing_support::TempDir& scratch() {
  static testing_support::TempDir dir;
  return dir;
}

// True when the text of a fixed field (N bytes) ends with a zero byte within the field.
template <std::size_t N>
bool terminated(const char (&field)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (field[i] == '\0') return true;
  }
  return false;
}

}  // namespace fuzz_support
