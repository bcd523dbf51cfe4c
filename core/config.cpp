// The main configuration record: its stored form, the defaults of a new configuration and the
// helpers for its fixed text fields.
#include "core/config.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/codec.h"
#include "platform/text.h"

namespace core {

namespace {

// The stored layout, written once. Each visitor is called with the offset of a field in the
// record and the field itself; integers and single characters take as many bytes as their type,
// text fields their full width, reserved fields the given count of zero bytes.
template <typename Visitor, typename Config>
constexpr void walk_layout(Visitor& v, Config& c) {
  // Keep the calls in ascending offset order: LayoutCheck compares each offset with the end of the
  // field before it, so even a correct field listed out of turn fails the build.
  v.text(0, c.version_text);
  // The encoder writes zeros here and the decoder skips the bytes, so whatever a file held in them
  // is lost when the record is encoded again.
  v.reserved(20, 2);
  v.number(22, c.tic_counter);
  v.number(26, c.saved_time);
  v.text(30, c.sysop_name);
  v.reserved(66, 4);
  auto address = [&v](std::size_t at, auto& a) { codec::address_field(v, at, a); };
  address(70, c.main_address);
  // Eight bytes for each address: aka[0] is at 78 and aka[39] at 390, ending at 398 where the
  // domain rows begin.
  for (std::size_t i = 0; i < c.aka.size(); ++i) address(78 + 8 * i, c.aka[i]);
  for (std::size_t i = 0; i < c.domains.size(); ++i) {
    // A row is two 2-byte zones and a 64-byte name, 68 bytes. Fifteen rows take 1020 bytes and end
    // at 1418, the offset of netmail_path.
    const std::size_t at = 398 + 68 * i;
    v.number(at, c.domains[i].zone_from);
    v.number(at + 2, c.domains[i].zone_to);
    v.text(at + 4, c.domains[i].domain_name);
  }
  v.text(1418, c.netmail_path);
  v.text(1484, c.inbound_path);
  v.text(1550, c.secured_inbound_path);
  v.text(1616, c.outbound_path);
  v.text(1682, c.bad_files_path);
  v.text(1748, c.passthru_path);
  v.text(1814, c.accounts_path);
  v.text(1880, c.log_file);
  v.number(1960, c.log_level);
  v.text(1962, c.magic_list);
  v.text(2042, c.freq_list);
  v.text(2122, c.secured_freq_list);
  v.number(2202, c.options);
  v.reserved(2204, 4);
  // Stored raw because both characters are data and no zero ends them. As a text, a zero in the
  // first place would wipe the second.
  v.raw(2208, c.counter_brackets);
  v.number(2210, c.counter_length);
  v.number(2211, c.counter_filler);
  v.text(2212, c.missing_description);
  v.number(2252, c.repack_mode);
  v.text(2254, c.repack_command);
  v.text(2454, c.repack_extension);
  for (std::size_t i = 0; i < c.repack_errors.size(); ++i) {
    // A row is a 30-byte message and two 2-byte numbers, 34 bytes in all, so the 20 rows fill 2458
    // to 3137.
    const std::size_t at = 2458 + kRepackErrorEntrySize * i;
    auto& row = c.repack_errors[i];
    v.text(at, row.error_message);
    v.number(at + 30, row.error_level);
    v.number(at + 32, row.error_action);
  }
  for (std::size_t i = 0; i < c.packers.size(); ++i) {
    // A row takes 4 + 80 + 80 + 1 + 1 = 166 bytes, so the 20 rows fill 3138 to 6457.
    const std::size_t at = 3138 + kPackerEntrySize * i;
    auto& row = c.packers[i];
    v.text(at, row.extension);
    v.text(at + 4, row.unpack_command);
    v.text(at + 84, row.pack_command);
    v.number(at + 164, row.type_char);
    v.number(at + 165, row.list_char);
  }
  // This single byte puts the numbers after it at odd offsets. The codecs move numbers byte by
  // byte, so alignment does not matter, but the struct cannot be copied over the record as a
  // block.
  v.number(6458, c.continuation_mark);
  v.number(6459, c.max_message_size);
  v.number(6461, c.max_dupe_records);
  v.number(6463, c.max_archive_kb);
  v.text(6465, c.area_log);
  v.number(6545, c.stats_since);
  v.number(6549, c.stats_last);
  v.number(6553, c.total_imported);
  v.number(6555, c.total_exported);
  v.number(6557, c.total_passthru);
  v.number(6559, c.total_bytes_in);
  v.number(6563, c.total_bytes_out);
  // The record ends at 6567 + 4 = 6571, which must equal kConfigRecordSize.
  v.reserved(6567, 4);
}

// Runs the layout over a default record at compile time. check.ok catches a gap or overlap between
// fields, while check.next catches a wrong total, which a change to the last field alone would
// cause. Widening a text by one byte, for example, makes the next offset differ from the running
// end.
constexpr bool layout_is_contiguous() {
  SystemConfig config;
  codec::LayoutCheck check;
  walk_layout(check, config);
  return check.ok && check.next == kConfigRecordSize;
}
static_assert(layout_is_contiguous(), "configuration layout has a gap, an overlap or a wrong size");
// The row offsets are multiplied from the size constants, so these must follow the widths of the
// members.
static_assert(sizeof(PackerEntry::extension) + sizeof(PackerEntry::unpack_command) +
                      sizeof(PackerEntry::pack_command) + 2 ==
                  kPackerEntrySize,
              "packer row width");
static_assert(sizeof(RepackErrorEntry::error_message) + 4 == kRepackErrorEntrySize,
              "repack error row width");
static_assert(3138 + kPackerRows * kPackerEntrySize == 6458, "packer rows end at 6458");
static_assert(2458 + kRepackErrorRows * kRepackErrorEntrySize == 3138,
              "repack error rows end at 3138");
static_assert(kConfigFileSize == kConfigRecordSize + 6000);
// The first 30 bytes are the version text, two reserved bytes, tic_counter and saved_time;
// sysop_name starts right after them. A field moved across that border changes what a short update
// covers.
static_assert(kConfigShortUpdateSize == 30);

struct PackerDefault {
  const char* extension;
  char type_char;
  char list_char;
  const char* unpack_command;
  const char* pack_command;
};

// type_char does not identify a row by itself: LHA and LZH share 'L', and LZS and SDN have none.
// ZOO has no pack command.
constexpr PackerDefault kDefaultPackers[] = {
    {"ARC", 'A', 0, "PKXARC -xr $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "PKARC a $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"ARJ", 'J', '!', "ARJ e -& -y+ -jg+ $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "ARJ m -& -c -e0 -y -i -jm $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"DWC", 'D', 0, "DWC ew $ARCHIVE$ $TEMPPATH$", "DWC a $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"HYP", 'H', 0, "HYPER -e -p $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "HYPER -a -r -p $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"LHA", 'L', '@', "LHA e /a+ $ARCHIVE$ $TEMPPATH$", "LHA a $ARCHIVE$ $TEMPPATH$"},
    {"LZH", 'L', '@', "LHA e /a+ $ARCHIVE$ $TEMPPATH$", "LHA a $ARCHIVE$ $TEMPPATH$"},
    {"LZS", 0, 0, "LARC e /o /e$TEMPPATH$ $ARCHIVE$ $FILENAMES$",
     "LARC a /r /e$TEMPPATH$ $ARCHIVE$$FILENAMES$"},
    {"PAK", 'P', '@', "PAK e /wa $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "PAK a /wa /st $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"RAR", 'R', '@', "RAR e -col -o+ $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "RAR m -col -m5 $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"SDN", 0, '!', "ARJ e -& -y+ -jg+ $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "ARJ m -& -c -e0 -y -i -jm $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"SQZ", 'S', '@', "SQZ e -o1 -p0 $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "SQZ a -s -p0 $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"UC2", 'U', '@', "UC e -f $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "UC a -f -tst $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"ZIP", 'Z', '@', "PKUNZIP -do $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
     "PKZIP -aoex $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
    {"ZOO", 'O', 0, "COMMAND /C ZOO ep $ARCHIVE$ $FILENAMES$ >$TEMPPATH$$FILENAMES$", ""},
};
// config_defaults copies the table by index without a bounds check, so it must not outgrow the
// record's rows. Its 14 entries leave 6 of the 20 rows unused.
static_assert(std::size(kDefaultPackers) <= kPackerRows);

struct RepackErrorDefault {
  uint16_t level;
  RepackAction action;
  const char* message;
};

// Messages go into 30-byte fields, so keep them to 29 characters if a closing zero is to fit.
constexpr RepackErrorDefault kDefaultRepackErrors[] = {
    {1, kRepackCancel, "File not found"},
    {2, kRepackMark, "No matching archive type"},
    {3, kRepackMark, "Target type already exists"},
    {4, kRepackCancel, "Not enough disk space"},
    {5, kRepackCancel, "User skipped repackaging"},
    {6, kRepackRemove, "UNPACK error"},
    {7, kRepackCancel, "PACK error"},
    {8, kRepackMark, "Target cannot support dirs"},
    {9, kRepackRemove, "Wrong file count"},
    {10, kRepackRemove, "Wrong total size"},
    {11, kRepackCancel, "Internal archive REARJ error"},
    {12, kRepackCancel, "Rename archive error"},
    {13, kRepackRemove, "\"/v\" command error (virus?)"},
};
static_assert(std::size(kDefaultRepackErrors) <= kRepackErrorRows);

// A single zone is given as an equal pair, such as 144 to 144. Zone 0 must not be used, since a
// row with a 0 at either end counts as empty. Where ranges overlap, the lookups take the first
// matching row.
void set_domain(DomainRange& row, uint16_t from, uint16_t to, std::string_view name) {
  row.zone_from = from;
  row.zone_to = to;
  set_field(row.domain_name, name);
}

}  // namespace

// Returns a copy with the main address at 0 and aka[i] at i + 1. Unused AKAs stay in place,
// because choose_aka returns positions in this list and closing the gaps would shift them.
std::array<NodeAddress, kOwnAddressCount> SystemConfig::own_addresses() const {
  std::array<NodeAddress, kOwnAddressCount> own{};
  own[0] = main_address;
  std::copy(aka.begin(), aka.end(), own.begin() + 1);
  return own;
}
// The copy above starts at the second element and checks no bounds, so the count must be one more
// than the number of AKAs.
static_assert(kOwnAddressCount == 1 + std::tuple_size_v<decltype(SystemConfig::aka)>);

// The layout has no gaps, so each of the record's 6571 bytes is written and out needs no clearing
// first.
void encode_config(const SystemConfig& config, ConfigBytes& out) {
  codec::Encoder encoder(out.data());
  walk_layout(encoder, config);
}

// Nothing is validated here. Texts are copied at full width, so a field filled to its last byte
// comes back without a closing zero.
void decode_config(const ConfigBytes& in, SystemConfig& config) {
  codec::Decoder decoder(in.data());
  walk_layout(decoder, config);
}

void config_defaults(SystemConfig& config, std::string_view work_path) {
  // Discards whatever the caller had in the record. Fields and rows not set below, such as
  // secured_inbound_path, keep their initial values.
  config = SystemConfig{};
  // Plain concatenation, so work_path must already end in a separator: "C:\TB\" gives
  // "C:\TB\netmail\", while "C:\TB" would give "C:\TBnetmail\".
  auto in_work = [work_path](std::string_view name) {
    std::string path(work_path);
    path += name;
    return path;
  };

  set_field(config.version_text, kVersionText);
  set_field(config.sysop_name, "System Operator");
  set_domain(config.domains[0], 1, 6, "Fidonet");
  set_domain(config.domains[1], 144, 144, "Gamesnet");
  set_domain(config.domains[2], 246, 246, "PB-Net");

  set_field(config.netmail_path, in_work("netmail\\"));
  set_field(config.inbound_path, in_work("inbound\\"));
  set_field(config.outbound_path, in_work("outbound\\"));
  set_field(config.bad_files_path, in_work("badfiles\\"));
  set_field(config.passthru_path, in_work("passthru\\"));
  set_field(config.accounts_path, in_work("accounts\\"));
  set_field(config.log_file, in_work("tambrl.log"));
  set_field(config.area_log, in_work("areas.log"));
  config.log_level = kLogFull;

  config.counter_brackets[0] = '[';
  config.counter_brackets[1] = ']';
  config.counter_length = 2;
  config.counter_filler = '0';
  set_field(config.missing_description, "Description stored elsewhere");

  config.repack_mode = kRepackOff;
  set_field(config.repack_command, "rearj $ARCHIVE$ /t$DESTEXT$ /u /d /v /s");
  set_field(config.repack_extension, "arj");
  for (std::size_t i = 0; i < std::size(kDefaultRepackErrors); ++i) {
    const RepackErrorDefault& d = kDefaultRepackErrors[i];
    RepackErrorEntry& row = config.repack_errors[i];
    set_field(row.error_message, d.message);
    row.error_level = d.level;
    row.error_action = d.action;
  }
  for (std::size_t i = 0; i < std::size(kDefaultPackers); ++i) {
    const PackerDefault& d = kDefaultPackers[i];
    PackerEntry& row = config.packers[i];
    set_field(row.extension, d.extension);
    set_field(row.unpack_command, d.unpack_command);
    set_field(row.pack_command, d.pack_command);
    row.type_char = d.type_char;
    row.list_char = d.list_char;
  }

  config.continuation_mark = '+';
  // Stored in two bytes, so a larger default has to stay within 16 bits.
  config.max_message_size = 12000;
}

}  // namespace core
