// The record codecs and the record files on any bytes. The input is users.tb, userarea.tb,
// areas.tb and groups.tb one after the other, separated by kSeparator (a missing part is a
// missing file). Every record decodes and encodes to the bytes it came from; the files read,
// written and read again give the same lists.
#include "core/records.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/fields.h"
#include "core/record_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/fs.h"

namespace {

constexpr std::string_view kSeparator = "#TBFUZZ#";
constexpr const char* kFiles[] = {"users.tb", "userarea.tb", "areas.tb", "groups.tb"};

// The record made of the first Size bytes of the input (zero-padded).
template <std::size_t Size>
std::array<unsigned char, Size> record_bytes(std::string_view input) {
  std::array<unsigned char, Size> bytes{};
  if (!input.empty()) std::memcpy(bytes.data(), input.data(), std::min(Size, input.size()));
  return bytes;
}

// Decoding and encoding gives the meaningful bytes back (a text's bytes after its terminating
// zero become zero) and zeros after them; a record so written is written again unchanged.
template <std::size_t Size, std::size_t Meaningful, typename Record, typename Decode,
          typename Encode>
void check_round_trip(std::string_view input, Decode decode, Encode encode) {
  const auto in = record_bytes<Size>(input);
  Record record;
  decode(in.data(), record);
  std::array<unsigned char, Size> out;
  out.fill(0xAA);
  encode(record, out);
  for (std::size_t i = 0; i < Meaningful; ++i) FUZZ_CHECK(out[i] == in[i] || out[i] == 0);
  FUZZ_CHECK(
      std::all_of(out.begin() + Meaningful, out.end(), [](unsigned char c) { return c == 0; }));
  Record again;
  decode(out.data(), again);
  std::array<unsigned char, Size> twice;
  twice.fill(0x55);
  encode(again, twice);
  FUZZ_CHECK(twice == out);
}

struct Lists {
  std::string groups, areas, users, links;
};

// The lists of a context in their stored form.
Lists stored(const core::Context& ctx) {
  Lists l;
  for (const auto& g : ctx.groups) {
    core::GroupBytes b;
    core::encode_group(g, b);
    l.groups.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  for (const auto& a : ctx.areas) {
    core::AreaBytes b;
    core::encode_area(a, b);
    l.areas.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  for (const auto& u : ctx.users) {
    core::UserBytes b;
    core::encode_user(u, b);
    l.users.append(reinterpret_cast<const char*>(b.data()), b.size());
    for (const auto& e : u.links) {
      core::UserAreaEntryBytes eb;
      core::encode_userarea_entry(e, eb);
      l.links.append(reinterpret_cast<const char*>(eb.data()), eb.size());
    }
  }
  return l;
}

bool read_all(core::Context& ctx) {
  return core::groups_read(ctx) == 0 && core::areas_read(ctx) == 0 && core::users_read(ctx) == 0 &&
         core::userareas_read(ctx) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::as_text(data, size);

  check_round_trip<core::kGroupRecordSize, core::kGroupMeaningful, core::GroupRecord>(
      input, core::decode_group, core::encode_group);
  check_round_trip<core::kAreaRecordSize, core::kAreaMeaningful, core::AreaRecord>(
      input, core::decode_area, core::encode_area);
  check_round_trip<core::kUserRecordSize, core::kUserMeaningful, core::UserRecord>(
      input, core::decode_user, core::encode_user);
  check_round_trip<core::kUserAreaEntrySize, core::kUserAreaEntrySize, core::UserAreaEntry>(
      input, core::decode_userarea_entry, core::encode_userarea_entry);

  // The files.
  std::vector<std::string_view> parts;
  for (std::string_view rest = input;;) {
    const std::size_t at = rest.find(kSeparator);
    parts.push_back(rest.substr(0, at));
    if (at == std::string_view::npos || parts.size() == std::size(kFiles)) break;
    rest.remove_prefix(at + kSeparator.size());
  }
  auto& dir = fuzz_support::scratch();
  for (std::size_t i = 0; i < std::size(kFiles); ++i) {
    std::remove((dir / kFiles[i]).c_str());
    if (i < parts.size()) testing_support::write_file(dir / kFiles[i], std::string(parts[i]));
  }

  fuzz_support::QuietReporter reporter;
  core::Context ctx;
  ctx.reporter = &reporter;
  ctx.work_path = dir.dos();
  if (!read_all(ctx)) return 0;
  for (const auto& u : ctx.users) FUZZ_CHECK(u.links.size() <= core::kMaxListEntries);
  const Lists first = stored(ctx);

  // Written back and read again: the same lists.
  for (bool& changed : ctx.flags.changed) changed = true;
  ctx.flags.changed[core::kKindConfig] = false;
  FUZZ_CHECK(core::save_all(ctx) == 0);
  core::Context again;
  again.reporter = &reporter;
  again.work_path = dir.dos();
  FUZZ_CHECK(read_all(again));
  const Lists second = stored(again);
  FUZZ_CHECK(first.groups == second.groups);
  FUZZ_CHECK(first.areas == second.areas);
  FUZZ_CHECK(first.users == second.users);
  FUZZ_CHECK(first.links == second.links);
  return 0;
}
