// The stored form of the main configuration record, its defaults and the fixed-field helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "core/config.h"
#include "platform/text.h"

namespace {

using core::ConfigBytes;
using core::SystemConfig;

// Stores the value low byte first, so 2490 (0x09BA) becomes BA 09. Writing single bytes makes the
// result independent of the host's byte order and lets the offset be odd.
void poke16(ConfigBytes& b, std::size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
// Low byte first as in poke16: 0x01020304 is stored as 04 03 02 01.
void poke32(ConfigBytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
// Copies only the characters, with no terminator and no check against the field's width. The zero
// after a shorter text comes from the record having been cleared beforehand, and the caller has to
// keep the text inside its field.
void poke_text(ConfigBytes& b, std::size_t at, std::string_view s) {
  std::memcpy(b.data() + at, s.data(), s.size());
}
uint16_t peek16(const ConfigBytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
// The top byte is widened to uint32_t before its shift, because an unsigned char promotes to int
// and a value such as 0xDE moved up by 24 would land in the sign bit.
uint32_t peek32(const ConfigBytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
// The bytes of a text field: the text followed by zeros up to its width.
std::string field_bytes(std::string_view text, std::size_t width) {
  // The explicit length in the resize works both ways: a shorter text is padded with zeros, a
  // longer one would be cut at the width without a terminator.
  std::string s(text);
  s.resize(width, '\0');
  return s;
}
// Takes the full width, zeros included, so a comparison with field_bytes also covers the padding
// behind the text and not just its visible part.
std::string bytes_at(const ConfigBytes& b, std::size_t at, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, width);
}

// A stretch of the record that no field owns, as offset and length in bytes.
struct Reserved {
  std::size_t at, size;
};
// The gaps between neighbouring fields. For example, the version text fills 0 to 19 and the TIC
// counter starts at 22, which leaves bytes 20 and 21; the last gap follows total_bytes_out, which
// ends at 6566.
constexpr Reserved kReserved[] = {{20, 2}, {66, 4}, {2204, 4}, {6567, 4}};

// Places raw bytes by hand and reads them through the decoder alone. A round trip would still pass
// if decoder and encoder shared the same wrong offset; literal offsets catch that.
TEST(ConfigCodec, DecodesFieldsFromTheirOffsets) {
  // The braces clear the record. poke_text relies on this for its terminators, and the checks of
  // untouched fields, such as aka[0], expect the zeros.
  ConfigBytes b{};
  poke_text(b, 0, "Tambrelux V0.76.ß"_cp);
  poke32(b, 22, 0x00123456);
  // The top bit is set, so a decoder that went through a signed type could not pass unnoticed.
  poke32(b, 26, 0x89ABCDEF);
  poke_text(b, 30, "Hans Muster");
  poke16(b, 70, 2), poke16(b, 72, 2490), poke16(b, 74, 5001), poke16(b, 76, 7);
  // An address takes 8 bytes: zone, net, node and point, 2 each. Entry 39 starts at 78 + 312 = 390
  // and its point lies at 396; the table ends at 398, where the domain rows begin.
  poke16(b, 78 + 8 * 39, 39), poke16(b, 78 + 8 * 39 + 6, 0xFFFF);  // AKA 40
  // A domain row is 68 bytes: two zone numbers, then a name of 64. Row 14 starts at 398 + 952 =
  // 1350 and ends at 1418, exactly where the netmail path begins. Testing the last row proves the
  // stride as well as the start.
  poke16(b, 398 + 68 * 14, 500), poke16(b, 400 + 68 * 14, 501);    // last domain row
  poke_text(b, 402 + 68 * 14, "Lastnet");
  poke_text(b, 1418, "C:\\NET\\");
  poke_text(b, 1880, "C:\\TB\\TAMBRL.LOG");
  poke16(b, 1960, 2);
  poke_text(b, 2122, "C:\\SFREQ.LST");
  poke16(b, 2202, 0x00C9);
  b[2208] = '<', b[2209] = '>', b[2210] = 3, b[2211] = ' ';
  poke_text(b, 2212, "Keine Beschreibung");
  // Not one of the named modes; two different bytes show that the value is taken over as it is and
  // in the right byte order.
  poke16(b, 2252, 0x0102);
  poke_text(b, 2454, "ZIP");
  poke_text(b, 2458, "File not found"), poke16(b, 2488, 1), poke16(b, 2490, 2);
  // An error row is 34 bytes: 30 of message, then level and action. Row 19 starts at 2458 + 646 =
  // 3104 and ends at 3138, the start of the packers.
  poke16(b, 2458 + 34 * 19 + 30, 255), poke16(b, 2458 + 34 * 19 + 32, 1);  // last error row
  // A packer row is 166 bytes: extension 4, unpack command 80, pack command 80, then the type and
  // list characters at +164 and +165.
  poke_text(b, 3138, "ZIP"), poke_text(b, 3142, "unzip"), poke_text(b, 3222, "zip");
  b[3302] = 'Z', b[3303] = '@';
  poke_text(b, 3138 + 166 * 19, "7Z"), b[3138 + 166 * 19 + 165] = '!';  // last packer row
  b[6458] = 0xFE;
  // The single byte at 6458 pushes the following 16-bit numbers to odd offsets, so the stored form
  // has no alignment padding and cannot be read as a plainly laid out struct.
  poke16(b, 6459, 0xBEEF), poke16(b, 6461, 500), poke16(b, 6463, 2048);
  poke_text(b, 6465, "C:\\AREAS.LOG");
  poke32(b, 6545, 1000), poke32(b, 6549, 2000);
  poke16(b, 6553, 11), poke16(b, 6555, 22), poke16(b, 6557, 33);
  poke32(b, 6559, 0xFFFFFFFF), poke32(b, 6563, 0x01020304);

  SystemConfig c;
  core::decode_config(b, c);
  EXPECT_EQ(core::field_text(c.version_text), "Tambrelux V0.76.ß"_cp);
  EXPECT_EQ(c.tic_counter, 0x00123456u);
  EXPECT_EQ(c.saved_time, 0x89ABCDEFu);
  EXPECT_EQ(core::field_text(c.sysop_name), "Hans Muster");
  EXPECT_EQ(c.main_address, (core::NodeAddress{2, 2490, 5001, 7}));
  EXPECT_EQ(c.aka[39], (core::NodeAddress{39, 0, 0, 0xFFFF}));
  EXPECT_EQ(c.aka[0], core::NodeAddress{});
  EXPECT_EQ(c.domains[14].zone_from, 500);
  EXPECT_EQ(c.domains[14].zone_to, 501);
  EXPECT_EQ(core::field_text(c.domains[14].domain_name), "Lastnet");
  EXPECT_EQ(core::field_text(c.netmail_path), "C:\\NET\\");
  EXPECT_EQ(core::field_text(c.log_file), "C:\\TB\\TAMBRL.LOG");
  EXPECT_EQ(c.log_level, core::kLogDebug);
  EXPECT_EQ(core::field_text(c.secured_freq_list), "C:\\SFREQ.LST");
  EXPECT_EQ(c.options, 0x00C9);
  EXPECT_EQ(c.counter_brackets[0], '<');
  EXPECT_EQ(c.counter_brackets[1], '>');
  EXPECT_EQ(c.counter_length, 3);
  EXPECT_EQ(c.counter_filler, ' ');
  EXPECT_EQ(core::field_text(c.missing_description), "Keine Beschreibung");
  EXPECT_EQ(c.repack_mode, 0x0102);
  EXPECT_EQ(core::field_text(c.repack_extension), "ZIP");
  EXPECT_EQ(core::field_text(c.repack_errors[0].error_message), "File not found");
  EXPECT_EQ(c.repack_errors[0].error_level, 1);
  EXPECT_EQ(c.repack_errors[0].error_action, core::kRepackCancel);
  EXPECT_EQ(c.repack_errors[19].error_level, 255);
  EXPECT_EQ(c.repack_errors[19].error_action, core::kRepackRemove);
  EXPECT_EQ(core::field_text(c.packers[0].extension), "ZIP");
  EXPECT_EQ(core::field_text(c.packers[0].unpack_command), "unzip");
  EXPECT_EQ(core::field_text(c.packers[0].pack_command), "zip");
  EXPECT_EQ(c.packers[0].type_char, 'Z');
  EXPECT_EQ(c.packers[0].list_char, '@');
  EXPECT_EQ(core::field_text(c.packers[19].extension), "7Z");
  EXPECT_EQ(c.packers[19].type_char, 0);
  EXPECT_EQ(c.packers[19].list_char, '!');
  // The mark is a char, which may be signed; without the cast 0xFE could compare as -2.
  EXPECT_EQ(static_cast<unsigned char>(c.continuation_mark), 0xFE);
  EXPECT_EQ(c.max_message_size, 0xBEEF);
  EXPECT_EQ(c.max_dupe_records, 500);
  EXPECT_EQ(c.max_archive_kb, 2048);
  EXPECT_EQ(core::field_text(c.area_log), "C:\\AREAS.LOG");
  EXPECT_EQ(c.stats_since, 1000u);
  EXPECT_EQ(c.stats_last, 2000u);
  EXPECT_EQ(c.total_imported, 11);
  EXPECT_EQ(c.total_exported, 22);
  EXPECT_EQ(c.total_passthru, 33);
  EXPECT_EQ(c.total_bytes_in, 0xFFFFFFFFu);
  EXPECT_EQ(c.total_bytes_out, 0x01020304u);
}

// The opposite direction: fields are set by name and the encoder's bytes are checked at literal
// offsets, independently of the decoder.
TEST(ConfigCodec, EncodesFieldsAtTheirOffsets) {
  SystemConfig c;
  core::set_field(c.version_text, "V");
  c.tic_counter = 0xFFFFFF;
  c.main_address = {1, 100, 200, 3};
  c.aka[0] = {21, 22, 23, 24};
  c.domains[0] = {1, 6, {}};
  core::set_field(c.domains[0].domain_name, "Fidonet");
  core::set_field(c.accounts_path, "c:\\acc\\");
  c.log_level = core::kLogFull;
  c.options = core::kOneMailPerFile | core::kAlwaysUseAreadesc;
  c.counter_brackets[0] = '(';
  c.counter_brackets[1] = ')';
  c.counter_length = 0xFE;
  c.counter_filler = '*';
  c.repack_mode = core::kRepackEveryFile;
  c.repack_errors[1].error_level = 0x1234;
  c.repack_errors[1].error_action = core::kRepackMark;
  core::set_field(c.packers[1].extension, "arj");
  c.packers[1].type_char = 'J';
  c.packers[1].list_char = '!';
  c.continuation_mark = '+';
  c.max_message_size = 12000;
  // The bytes 5A and A5 differ from the 0xAA fill. Values set in this test must not contain the
  // byte 0xAA, or the closing loop would report them as not written.
  c.max_dupe_records = 0xA55A;
  c.total_bytes_out = 0xDEADBEEF;

  ConfigBytes b;
  b.fill(0xAA);  // every byte must be written, reserved ones as 0
  core::encode_config(c, b);
  EXPECT_EQ(bytes_at(b, 0, 20), field_bytes("V", 20));
  EXPECT_EQ(peek32(b, 22), 0xFFFFFFu);
  EXPECT_EQ(peek16(b, 70), 1);
  EXPECT_EQ(peek16(b, 72), 100);
  EXPECT_EQ(peek16(b, 74), 200);
  EXPECT_EQ(peek16(b, 76), 3);
  EXPECT_EQ(peek16(b, 78), 21);
  EXPECT_EQ(peek16(b, 84), 24);
  EXPECT_EQ(peek16(b, 398), 1);
  EXPECT_EQ(peek16(b, 400), 6);
  EXPECT_EQ(bytes_at(b, 402, 64), field_bytes("Fidonet", 64));
  EXPECT_EQ(bytes_at(b, 1814, 66), field_bytes("c:\\acc\\", 66));
  EXPECT_EQ(peek16(b, 1960), 1);
  // The two option flags combined: 0x80 and 0x08 share one 16-bit word.
  EXPECT_EQ(peek16(b, 2202), 0x88);
  EXPECT_EQ(b[2208], '(');
  EXPECT_EQ(b[2209], ')');
  EXPECT_EQ(b[2210], 0xFE);
  EXPECT_EQ(b[2211], '*');
  EXPECT_EQ(peek16(b, 2252), 4);
  EXPECT_EQ(peek16(b, 2458 + 34 + 30), 0x1234);
  // A zero action still has to be stored: over the 0xAA fill, a skipped write would read back as
  // 0xAAAA.
  EXPECT_EQ(peek16(b, 2458 + 34 + 32), 0);
  EXPECT_EQ(bytes_at(b, 3138 + 166, 4), field_bytes("arj", 4));
  EXPECT_EQ(b[3138 + 166 + 164], 'J');
  EXPECT_EQ(b[3138 + 166 + 165], '!');
  EXPECT_EQ(b[6458], '+');
  EXPECT_EQ(b[6459], 0xE0);  // 12000 = 0x2EE0 at an odd offset
  EXPECT_EQ(b[6460], 0x2E);
  EXPECT_EQ(b[6461], 0x5A);
  EXPECT_EQ(b[6462], 0xA5);
  EXPECT_EQ(peek32(b, 6563), 0xDEADBEEFu);
  for (const Reserved& r : kReserved) {
    EXPECT_EQ(bytes_at(b, r.at, r.size), std::string(r.size, '\0')) << "reserved at " << r.at;
  }
  for (std::size_t i = 0; i < b.size(); ++i)
    ASSERT_NE(b[i], 0xAA) << "byte " << i << " not written";
}

// Any stored record comes back byte for byte, except the reserved fields which become 0: every
// field is decoded from and encoded to the same place.
TEST(ConfigCodec, RoundTripKeepsEveryByteButTheReservedOnes) {
  // The fixed seed makes mt19937 deliver the same sequence on each run, so a failing byte can be
  // reproduced.
  std::mt19937 random(1994);
  ConfigBytes in;
  // No zero byte: a text without its terminator is written whole (what follows a terminator is
  // written as zeros, tested with the shortened texts).
  for (auto& byte : in) byte = static_cast<unsigned char>(1 + random() % 255);
  SystemConfig c;
  core::decode_config(in, c);
  ConfigBytes out;
  core::encode_config(c, out);

  // The expected record is the input with just the reserved gaps cleared; any other difference
  // means a field was lost, shifted or cut.
  ConfigBytes expected = in;
  for (const Reserved& r : kReserved) std::memset(expected.data() + r.at, 0, r.size);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "byte " << i;

  // A second pass starts from a record whose gaps are already zero, so this time the output must
  // match its input completely.
  SystemConfig again;
  core::decode_config(out, again);
  ConfigBytes out2;
  core::encode_config(again, out2);
  EXPECT_EQ(out2, out);
}

TEST(ConfigDefaults, StoredAtTheirOffsets) {
  SystemConfig c;
  c.tic_counter = 77;  // whatever was there before is cleared
  core::set_field(c.packers[19].extension, "XYZ");
  c.options = 0xFF;
  // The directory is passed with its trailing backslash; the expected paths below are this text
  // with the name directly behind it.
  core::config_defaults(c, "C:\\TAMBRL\\");
  ConfigBytes b;
  core::encode_config(c, b);

  EXPECT_EQ(bytes_at(b, 0, 20), field_bytes("Tambrelux V0.76.ß"_cp, 20));
  // The sixteen characters before the ß are plain ASCII, so it sits at index 16. Checking the raw
  // code here does not depend on the _cp conversion used in the line above.
  EXPECT_EQ(static_cast<unsigned char>(b[16]), 0xE1);
  EXPECT_EQ(peek32(b, 22), 0u);
  EXPECT_EQ(bytes_at(b, 30, 36), field_bytes("System Operator", 36));
  EXPECT_EQ(bytes_at(b, 70, 8), std::string(8, '\0'));
  EXPECT_EQ(peek16(b, 2202), 0);

  struct Domain {
    uint16_t from, to;
    const char* name;
  };
  const Domain domains[] = {{1, 6, "Fidonet"}, {144, 144, "Gamesnet"}, {246, 246, "PB-Net"}};
  for (std::size_t i = 0; i < std::size(domains); ++i) {
    const std::size_t at = 398 + 68 * i;
    EXPECT_EQ(peek16(b, at), domains[i].from);
    EXPECT_EQ(peek16(b, at + 2), domains[i].to);
    EXPECT_EQ(bytes_at(b, at + 4, 64), field_bytes(domains[i].name, 64));
  }
  // Three rows are filled, so the other 12 of the 15 must be blank: 816 bytes from 602 up to 1418.
  EXPECT_EQ(bytes_at(b, 398 + 68 * 3, 68 * 12), std::string(68 * 12, '\0'));

  struct Path {
    std::size_t at, width;
    const char* text;
  };
  // Directory fields are 66 bytes wide and file fields 80. The rows with an empty text check that
  // these paths stay blank instead of receiving the base directory.
  const Path paths[] = {
      {1418, 66, "C:\\TAMBRL\\netmail\\"},
      {1484, 66, "C:\\TAMBRL\\inbound\\"},
      {1550, 66, ""},
      {1616, 66, "C:\\TAMBRL\\outbound\\"},
      {1682, 66, "C:\\TAMBRL\\badfiles\\"},
      {1748, 66, "C:\\TAMBRL\\passthru\\"},
      {1814, 66, "C:\\TAMBRL\\accounts\\"},
      {1880, 80, "C:\\TAMBRL\\tambrl.log"},
      {1962, 80, ""},
      {2042, 80, ""},
      {2122, 80, ""},
      {6465, 80, "C:\\TAMBRL\\areas.log"},
  };
  for (const Path& p : paths) {
    EXPECT_EQ(bytes_at(b, p.at, p.width), field_bytes(p.text, p.width)) << "at " << p.at;
  }

  EXPECT_EQ(peek16(b, 1960), 1);
  // The literal is split because a hex escape swallows all hex digits that follow: "\x020" would
  // be one character. The four bytes are the two brackets, the length 2 and the filler '0'.
  EXPECT_EQ(bytes_at(b, 2208, 4), std::string("[]\x02"
                                              "0",
                                              4));
  EXPECT_EQ(bytes_at(b, 2212, 40), field_bytes("Description stored elsewhere", 40));
  EXPECT_EQ(peek16(b, 2252), 1);
  EXPECT_EQ(bytes_at(b, 2254, 200), field_bytes("rearj $ARCHIVE$ /t$DESTEXT$ /u /d /v /s", 200));
  EXPECT_EQ(bytes_at(b, 2454, 4), field_bytes("arj", 4));

  struct ErrorRow {
    int row;
    uint16_t level, action;
    const char* message;
  };
  // Samples of the table: in the filled rows listed the level is the row number plus one, and rows
  // 13 and 19 are the first and last blank ones.
  const ErrorRow errors[] = {
      {0, 1, 2, "File not found"},
      {1, 2, 0, "No matching archive type"},
      {5, 6, 1, "UNPACK error"},
      {10, 11, 2, "Internal archive REARJ error"},
      {12, 13, 1, "\"/v\" command error (virus?)"},
      {13, 0, 0, ""},
      {19, 0, 0, ""},
  };
  for (const ErrorRow& e : errors) {
    const std::size_t at = 2458 + 34 * e.row;
    EXPECT_EQ(bytes_at(b, at, 30), field_bytes(e.message, 30)) << "row " << e.row;
    EXPECT_EQ(peek16(b, at + 30), e.level) << "row " << e.row;
    EXPECT_EQ(peek16(b, at + 32), e.action) << "row " << e.row;
  }

  struct PackerRow {
    int row;
    const char* extension;
    char type, list;
    const char* unpack;
    const char* pack;
  };
  // A 0 as type or list character means the stored byte is zero. Row 13 has an unpack command but
  // an empty pack command, and rows 14 and 19 bound the blank part of the table.
  const PackerRow packers[] = {
      {0, "ARC", 'A', 0, "PKXARC -xr $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
       "PKARC a $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
      {1, "ARJ", 'J', '!', "ARJ e -& -y+ -jg+ $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
       "ARJ m -& -c -e0 -y -i -jm $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
      {5, "LZH", 'L', '@', "LHA e /a+ $ARCHIVE$ $TEMPPATH$", "LHA a $ARCHIVE$ $TEMPPATH$"},
      {6, "LZS", 0, 0, "LARC e /o /e$TEMPPATH$ $ARCHIVE$ $FILENAMES$",
       "LARC a /r /e$TEMPPATH$ $ARCHIVE$$FILENAMES$"},
      {9, "SDN", 0, '!', "ARJ e -& -y+ -jg+ $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
       "ARJ m -& -c -e0 -y -i -jm $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
      {12, "ZIP", 'Z', '@', "PKUNZIP -do $ARCHIVE$ $TEMPPATH$ $FILENAMES$",
       "PKZIP -aoex $ARCHIVE$ $TEMPPATH$$FILENAMES$"},
      {13, "ZOO", 'O', 0, "COMMAND /C ZOO ep $ARCHIVE$ $FILENAMES$ >$TEMPPATH$$FILENAMES$", ""},
      {14, "", 0, 0, "", ""},
      {19, "", 0, 0, "", ""},
  };
  for (const PackerRow& p : packers) {
    const std::size_t at = 3138 + 166 * p.row;
    EXPECT_EQ(bytes_at(b, at, 4), field_bytes(p.extension, 4)) << "row " << p.row;
    EXPECT_EQ(bytes_at(b, at + 4, 80), field_bytes(p.unpack, 80)) << "row " << p.row;
    EXPECT_EQ(bytes_at(b, at + 84, 80), field_bytes(p.pack, 80)) << "row " << p.row;
    EXPECT_EQ(b[at + 164], static_cast<unsigned char>(p.type)) << "row " << p.row;
    EXPECT_EQ(b[at + 165], static_cast<unsigned char>(p.list)) << "row " << p.row;
  }
  // The extensions of all 14 rows, in their order.
  std::string extensions;
  // Reads three bytes of each extension, leaving out the fourth, which is the terminator, and adds
  // a blank as separator.
  for (int row = 0; row < 20; ++row) extensions += bytes_at(b, 3138 + 166 * row, 3) + " ";
  std::string expected_extensions = "ARC ARJ DWC HYP LHA LZH LZS PAK RAR SDN SQZ UC2 ZIP ZOO ";
  // A blank row gives three zero bytes and the separator. The length 4 is required: built from the
  // bare literal, the string would end at the first zero and be empty.
  for (int row = 14; row < 20; ++row) expected_extensions += std::string("\0\0\0 ", 4);
  EXPECT_EQ(extensions, expected_extensions);

  EXPECT_EQ(b[6458], '+');
  EXPECT_EQ(peek16(b, 6459), 12000);
  EXPECT_EQ(bytes_at(b, 6461, 4), std::string(4, '\0'));
  // The 26 bytes are two times of 4, three counters of 2, two byte totals of 4 and the reserved 4
  // at the end.
  EXPECT_EQ(bytes_at(b, 6545, 26), std::string(26, '\0'));
}

// The main address takes index 0 and each AKA moves up by one, so aka[39] is found at 40. The
// order matters to choose_aka, which falls back to the first entry as the main address.
TEST(ConfigDefaults, OwnAddressesStartWithTheMainAddress) {
  SystemConfig c;
  c.main_address = {2, 2490, 5001, 0};
  c.aka[0] = {2, 2490, 5001, 1};
  c.aka[39] = {21, 1, 2, 3};
  const auto own = c.own_addresses();
  EXPECT_EQ(own[0], c.main_address);
  EXPECT_EQ(own[1], c.aka[0]);
  EXPECT_EQ(own[40], c.aka[39]);
  EXPECT_EQ(own[2], core::NodeAddress{});
}

// A field of 6 bytes holds at most five characters, since the last byte is kept for the
// terminator: "abcdefgh" is stored as "abcde" and a zero.
TEST(ConfigField, SetFieldTruncatesAndZeroFills) {
  struct Case {
    std::string_view text;
    std::string stored;  // the 6 bytes of the field afterwards
  };
  const Case cases[] = {
      {"", std::string(6, '\0')},
      {"ab", std::string("ab\0\0\0\0", 6)},
      {"abcde", std::string("abcde\0", 6)},
      {"abcdefgh", std::string("abcde\0", 6)},
  };
  for (const Case& k : cases) {
    char field[6];
    // Filled with 'x' first, so any byte that set_field leaves alone shows up in the comparison of
    // all 6 bytes.
    std::memset(field, 'x', sizeof field);
    core::set_field(field, k.text);
    EXPECT_EQ(std::string(field, sizeof field), k.stored) << k.text;
    EXPECT_EQ(core::field_text(field), k.text.substr(0, 5));
  }
}

// A text that fills its field has no terminator, so the width must end the read; a zero inside
// ends it earlier, and the 'c' and 'd' behind it are ignored.
TEST(ConfigField, FieldTextStopsAtZeroOrWidth) {
  const char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(core::field_text(full), "abcd");
  const char inner[4] = {'a', '\0', 'c', 'd'};
  EXPECT_EQ(core::field_text(inner), "a");
  // An explicit width of 0 gives an empty text even though the first byte is a character.
  EXPECT_EQ(core::field_text(inner, 0), "");
}

}  // namespace
