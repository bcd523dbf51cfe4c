// The robot's request parser on any bytes: the first line is the subject after the password, the
// rest the body, read and split the way the request scan does it.
#include <climits>
#include <cstring>
#include <string>

#include "core/context.h"
#include "core/names.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"
#include "tambrl/robot/area_request.h"
#include "tambrl/robot/robot_commands.h"
#include "tambrl/robot/scan.h"

namespace {

bool has_blank(std::string_view s) { return s.find(' ') != std::string_view::npos; }

void check_subject(std::string_view subject) {
  const std::vector<std::string> pieces = robot::subject_pieces(subject);
  std::string joined, expected;
  for (const std::string& piece : pieces) {
    FUZZ_CHECK(!piece.empty() && piece.find('-') == std::string::npos);
    joined += piece;
    (void)robot::subject_option_command(piece);
  }
  // Nothing but the dashes is lost.
  for (char c : subject) {
    if (c != '-') expected += c;
  }
  FUZZ_CHECK(joined == expected);
}

void check_line(core::Context& ctx, std::string text) {
  if (text[0] == '%') {
    const std::string before = text;
    const robot::RobotCommand command = robot::parse_robot_command(text);
    // What is left is one word: the argument, the invalid command word, or nothing.
    FUZZ_CHECK(!has_blank(text));
    FUZZ_CHECK(before.find(text) != std::string::npos);
    if (command == robot::RobotCommand::kInvalid) FUZZ_CHECK(before.starts_with(text));
    return;
  }
  const std::string before = text;
  const char op = robot::split_request_op(text);
  FUZZ_CHECK(op == '+' || op == '-' || op == '=');
  FUZZ_CHECK(text.size() + 1 >= before.size() && before.ends_with(text));
  robot::Request request;  // no reply open: answers go nowhere
  for (bool rescan : {false, true}) {
    const robot::AreaOptions options = robot::parse_area_options(ctx, request, text, rescan);
    FUZZ_CHECK(options.pattern.find_first_of(" \t,") == std::string::npos);
    FUZZ_CHECK(options.day_limit >= 0 && options.count_limit >= 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::as_text(data, size);
  fuzz_support::QuietReporter reporter;
  core::Context ctx;
  ctx.reporter = &reporter;

  const std::size_t first_end = input.find_first_of("\r\n");
  check_subject(input.substr(0, first_end));
  if (first_end == std::string_view::npos) return 0;

  // The body in lines as the scan reads them: at most 499 bytes, ended by CR or LF, cut at a
  // NUL, kludges skipped, a tear line ends it.
  std::string_view body = input.substr(first_end + 1);
  while (!body.empty()) {
    std::size_t length = std::min<std::size_t>(body.find_first_of("\r\n"), 498) + 1;
    length = std::min(length, body.size());
    std::string raw(body.substr(0, length));
    body.remove_prefix(length);
    const std::string_view line(raw.data(), strnlen(raw.data(), raw.size()));
    if (!line.empty() && line[0] == '\x01') continue;
    if (line.starts_with("---")) break;
    std::string text = core::trim(line);
    if (text.empty()) continue;
    FUZZ_CHECK(text.front() != ' ' && text.back() != ' ');
    check_line(ctx, text);
  }
  return 0;
}
