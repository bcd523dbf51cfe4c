// Kludge lines of the messages we write, and the address kludges of the messages we read.
#include "tambrl/netmail/kludges.h"

#include <random>

#include "platform/clock.h"
#include "platform/text.h"
#include "tambrl/netmail/msg_header.h"

namespace netmail {

namespace {

// The number at the start of text as atoi reads it (leading blanks, digits), cut to 16 bits.
uint16_t read_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  return value;
}

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

std::string_view up_to_blank(std::string_view s) { return s.substr(0, s.find(' ')); }

// True when the line is a kludge line with the four-letter keyword (compared without case).
bool is_kludge(std::string_view line, std::string_view keyword) {
  if (line.size() < 1 + keyword.size() || line[0] != '\001') return false;
  return text::equal_nocase(line.substr(1, keyword.size()), keyword);
}

}  // namespace

uint32_t msgid_serial() {
  // Seeded once per run; the time keeps serials of separate runs apart, the generator those of
  // one second.
  static std::mt19937 generator([] {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(host::now())};
    return std::mt19937(seed);
  }());
  return static_cast<uint32_t>(host::now()) + static_cast<uint32_t>(generator());
}

std::string build_kludges(const core::DomainAddress& origin, const core::NodeAddress& destination,
                          uint16_t kludge_flags) {
  return build_kludges(origin, destination, kludge_flags, msgid_serial());
}

std::string build_kludges(const core::DomainAddress& origin, const core::NodeAddress& destination,
                          uint16_t kludge_flags, uint32_t serial) {
  const core::NodeAddress& from = origin.address;
  std::string out = text::sformat("\001INTL %u:%u/%u %u:%u/%u\r", unsigned{destination.zone},
                                  unsigned{destination.net}, unsigned{destination.node},
                                  unsigned{from.zone}, unsigned{from.net}, unsigned{from.node});
  if (destination.point != 0) out += text::sformat("\001TOPT %u\r", unsigned{destination.point});
  if (from.point != 0) out += text::sformat("\001FMPT %u\r", unsigned{from.point});
  out += text::sformat("\001MSGID: %s %08lx\r", core::format_address_domain(origin).c_str(),
                       static_cast<unsigned long>(serial));
  out += text::sformat("\001PID: Tambrelux-286/%s V0.76.ß\r"_cp, "DOS");
  if (kludge_flags != 0) {
    // The words in this order, not in bit order.
    static const struct {
      uint16_t bit;
      const char* word;
    } kWords[] = {{kFlagImm, "IMM "}, {kFlagDir, "DIR "}, {kFlagKfs, "KFS "}, {kFlagTfs, "TFS "}};
    std::string line = "\001FLAGS ";
    for (const auto& w : kWords) {
      if (kludge_flags & w.bit) line += w.word;
    }
    line.back() = '\r';  // the last blank (or the one after FLAGS when no known bit is set)
    out += line;
  }
  return out;
}

void AddressKludges::apply(std::string_view line) {
  if (is_kludge(line, "INTL")) {
    std::string_view rest = skip_blanks(line.substr(5));
    core::parse_address(up_to_blank(rest), destination_);
    std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return;
    rest = skip_blanks(rest.substr(blank));
    core::parse_address_domain(up_to_blank(rest), origin_);
  } else if (is_kludge(line, "TOPT")) {
    uint16_t point = read_number(line.substr(5));
    if (point != 0) destination_point_ = point;
  } else if (is_kludge(line, "FMPT")) {
    uint16_t point = read_number(line.substr(5));
    if (point != 0) origin_point_ = point;
  }
}

void AddressKludges::finish() {
  if (destination_point_ != 0) destination_.point = destination_point_;
  if (origin_point_ != 0) origin_.address.point = origin_point_;
}

}  // namespace netmail
