// A reporter that keeps the messages instead of printing them, for tests of the core.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/context.h"

namespace testing_support {

class CaptureReporter : public core::Reporter {
 public:
  void message(int level, std::string_view text) override { lines.emplace_back(level, std::string(text)); }
  std::string all() const {
    std::string s;
    for (const auto& [level, text] : lines) s += text + "\n";
    return s;
  }
  std::vector<std::pair<int, std::string>> lines;
};

}  // namespace testing_support
