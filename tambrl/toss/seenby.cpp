/*
 * Collects the addresses an outgoing TIC has to name and turns them into text. write_seenbys first
 * expands the incoming words into full addresses, then adds our own and the receiving systems, and
 * only then sorts, drops repeats and hands the list to format_seenby_lines. The expansion must
 * precede the sort, since an incoming word takes its missing parts from the word before it. The
 * shared buffer is cleared at the start of each merge, so nothing carries over from one TIC to the
 * next.
 */
#include "tambrl/toss/seenby.h"

#include <algorithm>
#include <tuple>

#include "core/errors.h"
#include "core/record_files.h"
#include "platform/text.h"
#include "tambrl/toss/tic_reader.h"

namespace toss {

namespace {

// Only this many characters of a word reach the address parser; the rest of a longer word is
// skipped with it, not read as a further word.
constexpr std::size_t kMaxSeenbyWord = 40;
constexpr std::size_t kMaxSeenbyColumns = 78;

// Sorting by zone, then net, then node brings systems with common parts together, which is what
// lets short_form leave those parts out.
bool less_address(const core::NodeAddress& a, const core::NodeAddress& b) {
  return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
}

bool is_empty(const core::NodeAddress& a) { return a == core::NodeAddress{}; }

// Our own addresses whose zone lies in the first domain row that holds the zone of the area's
// own address; none when no row holds it.
std::vector<core::NodeAddress> own_addresses_of_domain(const core::SystemConfig& config,
                                                       const core::AreaRecord& area) {
  std::vector<core::NodeAddress> out;
  const uint16_t zone = area_own_address(config, area).zone;
  for (const core::DomainRange& row : config.domains) {
    // A row with either bound 0 counts as unused.
    if (row.zone_from == 0 || row.zone_to == 0) continue;
    if (zone < row.zone_from || zone > row.zone_to) continue;
    for (const core::NodeAddress& own : config.own_addresses()) {
      // The whole range of the row counts, not just the area's zone: with a row from 1 to 6 and an
      // area address in zone 2, an own address in zone 5 is taken and one in zone 7 is not.
      if (own.zone >= row.zone_from && own.zone <= row.zone_to) out.push_back(own);
    }
    // The first matching row decides, even if a later one overlaps it.
    break;
  }
  return out;
}

// The first addresses of the linked systems that receive the area, except the system the TIC
// came from and the recipient itself. Unused (zone 0) address slots never match the sender, so
// a TIC without sender (a hatch) still lists every receiving system.
std::vector<core::NodeAddress> receiving_systems(const core::Context& ctx, const TicRecord& record,
                                                 const core::AreaRecord& area,
                                                 const core::UserRecord& recipient) {
  std::vector<core::NodeAddress> out;
  const std::string_view area_name = core::field_text(area.area_name);
  for (const core::UserRecord& user : ctx.users) {
    // Looks at the links held in each user record, so both callers run linked_systems_loaded
    // before they come here.
    bool receives =
        std::any_of(user.links.begin(), user.links.end(), [&](const core::UserAreaEntry& link) {
          return (link.link_flags & core::kLinkReceives) &&
                 text::equal_nocase(core::field_text(link.area_name), area_name);
        });
    if (!receives) continue;
    // The sender is compared with all addresses of the user, so a system that sent under a
    // secondary address is left out too.
    if (core::address_in_list(record.from, user.user_addresses)) continue;
    if (user.address() == recipient.address()) continue;
    out.push_back(user.address());
  }
  return out;
}

bool linked_systems_loaded(core::Context& ctx) { return core::userareas_read(ctx) == 0; }

// Parses the words of the incoming SeenBy lines, each relative to the one before, the first
// relative to zone and net of the sender. false when the capacity is exceeded.
bool parse_incoming(const TicRecord& record, std::vector<core::NodeAddress>& entries) {
  // Lives across words and lines. With a sender in 2:240, the words "100/5 7" give 2:100/5 and
  // then 2:100/7.
  core::NodeAddress current;
  current.zone = record.from.zone;
  current.net = record.from.net;
  const std::string_view text = record.text;
  std::size_t pos = 0;
  while (auto value = find_tic_line(text, kKwSeenBy, pos)) {
    const std::size_t end = tic_line_end(text, *value);
    std::string_view rest = text.substr(*value, end - *value);
    while (!rest.empty()) {
      std::size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      // The last word has no blank after it; the search then yields npos, and min cuts it to what
      // is left.
      std::size_t length = std::min(rest.find_first_of(" \t"), rest.size());
      core::parse_address(rest.substr(0, std::min(length, kMaxSeenbyWord)), current);
      rest.remove_prefix(length);
      // Tested before the append: address 2500 still fits, the next one ends the parse and leaves
      // a partial list that the caller clears.
      if (entries.size() >= kSeenbyCapacity) return false;
      entries.push_back(current);
    }
    pos = end;
  }
  return true;
}

std::string point_part(const core::NodeAddress& a) {
  return (a.node != 0 && a.point != 0) ? text::sformat(".%u", static_cast<unsigned>(a.point)) : "";
}

std::string short_form(const core::NodeAddress& a, const core::NodeAddress& previous) {
  if (a.zone != previous.zone) return core::format_address(a);
  if (a.net != previous.net) {
    return text::sformat("%u/%u", static_cast<unsigned>(a.net), static_cast<unsigned>(a.node)) +
           point_part(a);
  }
  if (a.node != previous.node)
    return text::sformat("%u", static_cast<unsigned>(a.node)) + point_part(a);
  return text::sformat(".%u", static_cast<unsigned>(a.point));
}

}  // namespace

// Relies on the list of own addresses having at least one element.
core::NodeAddress area_own_address(const core::SystemConfig& config, const core::AreaRecord& area) {
  const auto own = config.own_addresses();
  return area.area_aka < own.size() ? own[area.area_aka] : own[0];
}

std::string format_seenby_lines(const std::vector<core::NodeAddress>& sorted) {
  std::string out;
  std::string line;
  const core::NodeAddress* previous = nullptr;
  for (const core::NodeAddress& a : sorted) {
    // Skipped without becoming previous, so the next word is still shortened against an address
    // that was written.
    if (is_empty(a)) continue;
    if (!previous) {
      line = "SeenBy " + core::format_address(a);
    } else {
      std::string word = short_form(a, *previous);
      // The 1 is the blank before the word: a line of 74 columns still takes a word of 3
      // characters (78), but not one of 4 (79).
      if (line.size() + 1 + word.size() > kMaxSeenbyColumns) {
        out += line + "\n";
        line = "SeenBy " + core::format_address(a);
      } else {
        line += ' ' + word;
      }
    }
    previous = &a;
  }
  // The line being filled is still pending here; previous is null when no address was written.
  if (previous) out += line + "\n";
  return out;
}

// Needs neither buffer nor parsing, so the capacity does not limit it; repeated addresses stay in.
void write_seenbys_plain(core::Context& ctx, std::string& out, const TicRecord& record,
                         const core::AreaRecord& area, const core::UserRecord& recipient) {
  const std::string_view text = record.text;
  const std::size_t end = tic_text_end(text);
  for (std::size_t pos = 0; pos < end; pos = tic_next_line(text, pos)) {
    std::string_view line = text.substr(pos, tic_line_end(text, pos) - pos);
    if (tic_line_belongs(line, kKwSeenBy)) out.append(line).append("\n");
  }
  std::vector<core::NodeAddress> added = own_addresses_of_domain(ctx.config, area);
  // When loading fails, the linked systems are left out but our own addresses are still written.
  if (linked_systems_loaded(ctx)) {
    std::vector<core::NodeAddress> linked = receiving_systems(ctx, record, area, recipient);
    added.insert(added.end(), linked.begin(), linked.end());
  }
  for (const core::NodeAddress& a : added) out += "SeenBy " + core::format_address(a) + "\n";
}

void write_seenbys(core::Context& ctx, std::string& out, const TicRecord& record,
                   const core::AreaRecord& area, const core::UserRecord& recipient,
                   SeenbyBuffer* buffer) {
  if (!buffer || !linked_systems_loaded(ctx)) {
    write_seenbys_plain(ctx, out, record, area, recipient);
    return;
  }
  std::vector<core::NodeAddress>& entries = buffer->entries;
  entries.clear();
  bool fits = parse_incoming(record, entries);
  if (fits) {
    std::vector<core::NodeAddress> added = own_addresses_of_domain(ctx.config, area);
    std::vector<core::NodeAddress> linked = receiving_systems(ctx, record, area, recipient);
    added.insert(added.end(), linked.begin(), linked.end());
    // Repeats count as well, because they are dropped only later: 2490 incoming and 11 added
    // addresses do not fit.
    fits = entries.size() + added.size() <= kSeenbyCapacity;
    if (fits) entries.insert(entries.end(), added.begin(), added.end());
  }
  if (!fits) {
    entries.clear();
    core::report_error(ctx, "TIC %-12s: Zu viele SeenBy's!", record.tic_name);
    // Nothing has been appended to out yet, so the fallback does not double any line.
    write_seenbys_plain(ctx, out, record, area, recipient);
    return;
  }
  // std::unique removes only neighbouring repeats, so the sort has to come first.
  std::sort(entries.begin(), entries.end(), less_address);
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  out += format_seenby_lines(entries);
}

}  // namespace toss
