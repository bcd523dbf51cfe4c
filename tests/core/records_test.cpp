// The stored forms of groups, areas, users and user-area links against hand-made bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "core/records.h"
#include "platform/text.h"

namespace {

// Lays out record images by hand at fixed offsets, decodes them and checks the members, then
// encodes the result and compares bytes. The poke and peek helpers spell out low-byte-first order
// themselves, so the expected layout depends on neither the codec nor the host. For groups, areas
// and users, the meaningful part must survive the round trip unchanged, while the tail after it
// must come back as zeros. The user-area blocks run the other way: they are encoded first, checked
// by offset and then decoded.
template <std::size_t N>
void poke16(std::array<unsigned char, N>& b, std::size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
template <std::size_t N>
void poke32(std::array<unsigned char, N>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
// Copies no terminator, so the zero after the text comes from the b{} initialisation of the image.
// There is no bounds check: at plus the text length must stay within N.
template <std::size_t N>
void poke_text(std::array<unsigned char, N>& b, std::size_t at, const char* s) {
  std::memcpy(b.data() + at, s, std::strlen(s));
}
template <std::size_t N>
uint16_t peek16(const std::array<unsigned char, N>& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
template <std::size_t N>
bool zero_from(const std::array<unsigned char, N>& b, std::size_t at) {
  for (std::size_t i = at; i < N; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST(RecordCodec, GroupFieldsAndReservedTail) {
  core::GroupBytes b{};
  poke16(b, 0, 2047);
  poke_text(b, 2, "Nodelisten");
  poke_text(b, 52, "zip");
  poke16(b, 56, 0x03);
  poke_text(b, 58, "Neue Area");
  poke16(b, 118, 5);
  poke_text(b, 120, "c:\\files\\");
  poke16(b, 200, 40);
  poke16(b, 202, 0x0806);
  poke16(b, 204, 0x8001);
  poke16(b, 206, 0xBEEF);  // a reserved word inside the meaningful part is kept
  poke_text(b, 208, "REPL");
  poke_text(b, 258, "lzh");
  // Four consecutive words, 262 to 269, form the one uplink_address {2, 240, 5, 1}.
  poke16(b, 262, 2);
  poke16(b, 264, 240);
  poke16(b, 266, 5);
  poke16(b, 268, 1);
  poke_text(b, 270, "forward.lst");
  poke_text(b, 303, "GEHEIM");
  poke16(b, 312, 0x43);
  std::memset(b.data() + 314, 0x77, b.size() - 314);  // another tool's data in the tail

  core::GroupRecord g;
  core::decode_group(b.data(), g);
  EXPECT_EQ(g.group_number, 2047);
  EXPECT_STREQ(g.group_description, "Nodelisten");
  EXPECT_EQ(g.group_flags, 3);
  EXPECT_EQ(g.default_level, 5);
  EXPECT_STREQ(g.default_path, "c:\\files\\");
  EXPECT_EQ(g.default_aka, 40);
  EXPECT_EQ(g.default_file_list_mode, 0x8001);
  EXPECT_EQ(g.uplink_address, (core::NodeAddress{2, 240, 5, 1}));
  EXPECT_STREQ(g.uplink_forward_list, "forward.lst");
  EXPECT_STREQ(g.uplink_password, "GEHEIM");
  EXPECT_EQ(g.uplink_flags, 0x43);

  core::GroupBytes out;
  // With 0xAA everywhere beforehand, a zero found later can only have been written by
  // encode_group.
  out.fill(0xAA);
  core::encode_group(g, out);
  // Also covers the fields without a check of their own, such as the words at 202 and 206 and the
  // texts at 52 and 258.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 314, b.begin()));
  EXPECT_TRUE(zero_from(out, 314));
}

TEST(RecordCodec, AreaFieldsAndReservedTail) {
  core::AreaBytes b{};
  poke_text(b, 0, "NODELIST");
  poke_text(b, 50, "Die Nodeliste");
  poke16(b, 110, 10);
  poke_text(b, 112, "c:\\files\\nodelist\\");
  poke16(b, 192, 2);
  poke16(b, 194, 7);
  poke16(b, 196, 0x0FFF);
  poke16(b, 198, 4);
  poke_text(b, 200, "OTHER");
  poke_text(b, 250, "zip");
  // Four different bytes, stored as 44 33 22 11, so a wrong byte order can't go unnoticed.
  poke32(b, 254, 0x11223344);
  poke32(b, 258, 1000);
  poke32(b, 262, 2000);
  poke32(b, 266, 3000);
  poke32(b, 270, 4);
  poke32(b, 274, 5000);
  poke32(b, 278, 6);
  poke16(b, 286, 0x0A);
  std::memset(b.data() + 288, 0x55, b.size() - 288);

  core::AreaRecord a;
  core::decode_area(b.data(), a);
  EXPECT_STREQ(a.area_name, "NODELIST");
  EXPECT_EQ(a.area_level, 10);
  EXPECT_EQ(a.area_group, 7);
  EXPECT_EQ(a.area_flags, 0x0FFF);
  EXPECT_STREQ(a.replace_area, "OTHER");
  EXPECT_EQ(a.last_hatch, 0x11223344u);
  EXPECT_EQ(a.files_out, 6u);
  EXPECT_EQ(a.area_status, 0x0A);

  core::AreaBytes out;
  out.fill(0xAA);
  core::encode_area(a, out);
  // Bytes 282 to 285 are never poked, so the encoder has to write zeros there over the 0xAA.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 288, b.begin()));
  EXPECT_TRUE(zero_from(out, 288));
}

TEST(RecordCodec, UserFieldsAndReservedTail) {
  core::UserBytes b{};
  poke_text(b, 0, "Hans Meier");
  // Six addresses of 8 bytes fill 36 to 83, right up to the password at 84. The fourth word of
  // each stays zero; for i = 5 the third word lies at 80 and holds 15, which gives {2, 240, 15,
  // 0}.
  for (int i = 0; i < 6; ++i) {
    poke16(b, 36 + 8 * i, 2);
    poke16(b, 38 + 8 * i, 240);
    poke16(b, 40 + 8 * i, static_cast<uint16_t>(10 + i));
  }
  poke_text(b, 84, "PASSWORT");
  poke_text(b, 93, "Kommentar");
  poke_text(b, 153, "hmeier");
  poke16(b, 162, 99);
  poke16(b, 164, 3);
  poke16(b, 166, 0x1F1);
  poke16(b, 168, 0xFFFF);
  // Group n is bit n % 8 of byte 170 + n / 8. Group 2047 is therefore bit 7 of byte 170 + 255 =
  // 425, the last byte of the map.
  b[170] = 0x81;   // groups 0 and 7
  b[425] = 0x80;   // group 2047
  poke32(b, 450, 123456789);
  poke16(b, 454, 12);
  poke_text(b, 456, "zip");
  poke16(b, 460, 2);
  poke_text(b, 462, "ALLFIX");
  std::memset(b.data() + 482, 0x33, b.size() - 482);

  core::UserRecord u;
  core::decode_user(b.data(), u);
  EXPECT_STREQ(u.user_name, "Hans Meier");
  EXPECT_EQ(u.user_addresses[5], (core::NodeAddress{2, 240, 15, 0}));
  EXPECT_EQ(u.user_flags, 0xFFFF);
  EXPECT_TRUE(u.in_group(0));
  EXPECT_TRUE(u.in_group(7));
  EXPECT_FALSE(u.in_group(1));
  EXPECT_TRUE(u.in_group(2047));
  EXPECT_EQ(u.last_notify, 123456789u);
  EXPECT_EQ(u.robot_type, core::kRobotAllfix);
  EXPECT_STREQ(u.robot_name, "ALLFIX");

  core::UserBytes out;
  out.fill(0xAA);
  core::encode_user(u, out);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 482, b.begin()));
  EXPECT_TRUE(zero_from(out, 482));

  // Byte 170 starts as 0x81. Clearing bit 7 leaves 0x01, and setting bit 3 adds 0x08, which makes
  // 0x09.
  u.set_group(7, false);
  u.set_group(3, true);
  core::encode_user(u, out);
  EXPECT_EQ(out[170], 0x09);
}

TEST(RecordCodec, UserAreaBlocks) {
  core::UserRecord u;
  core::set_field(u.user_name, "Hans Meier");
  u.user_addresses[0] = {2, 240, 5, 0};
  // The header stores the number of links, so three empty entries are enough to get 3 at offset
  // 44.
  u.links.resize(3);
  core::UserAreaHeaderBytes h;
  core::encode_userarea_header(u, h);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h.data()), 10), "Hans Meier");
  EXPECT_EQ(peek16(h, 36), 2);
  EXPECT_EQ(peek16(h, 40), 5);
  EXPECT_EQ(peek16(h, 44), 3);
  core::NodeAddress a;
  // Starts at 0 so that the 3 below must come from the decoder.
  uint16_t count = 0;
  core::decode_userarea_header(h.data(), a, count);
  EXPECT_EQ(a, (core::NodeAddress{2, 240, 5, 0}));
  EXPECT_EQ(count, 3);

  core::UserAreaEntry e;
  core::set_field(e.area_name, "NODELIST");
  e.link_flags = 0x05;
  core::UserAreaEntryBytes eb;
  core::encode_userarea_entry(e, eb);
  EXPECT_EQ(peek16(eb, 50), 5);
  core::UserAreaEntry back;
  core::decode_userarea_entry(eb.data(), back);
  EXPECT_STREQ(back.area_name, "NODELIST");
  EXPECT_EQ(back.link_flags, 5);
}

TEST(RecordCodec, RobotTypeNames) {
  // One mapping for reading and naming: 0 Tambrelux, 1 FileScan, 2 Allfix, anything else none.
  EXPECT_STREQ(core::robot_type_name(0), "Tambrelux");
  EXPECT_STREQ(core::robot_type_name(1), "FileScan");
  EXPECT_STREQ(core::robot_type_name(2), "Allfix");
  EXPECT_STREQ(core::robot_type_name(3), "none");
  EXPECT_STREQ(core::robot_type_name(77), "none");
}

}  // namespace
