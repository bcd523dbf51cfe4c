#include "tambrl/netmail/msg_header.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using netmail::MsgHeader;
using netmail::MsgHeaderBytes;

// The FTS-0001 layout written out by hand: texts at 0, 36, 72, 144; the thirteen words from 164
// on, each with a value of its own so that two swapped words show.
MsgHeaderBytes fixture() {
  MsgHeaderBytes b{};
  auto text = [&](std::size_t at, const char* s) { std::memcpy(b.data() + at, s, std::strlen(s)); };
  auto word = [&](std::size_t at, uint16_t v) {
    b[at] = static_cast<unsigned char>(v & 0xFF);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  text(0, "Hans Meier");
  text(36, "Tambrelux");
  text(72, "GEHEIM -R");
  text(144, "05 mar 97  14:03:22");
  word(164, 0x0A01);  // times read
  word(166, 0x0B02);  // destination node
  word(168, 0x0C03);  // origin node
  word(170, 0x0D04);  // cost
  word(172, 0x0E05);  // origin net
  word(174, 0x0F06);  // destination net
  word(176, 0x1007);  // destination zone
  word(178, 0x1108);  // origin zone
  word(180, 0x1209);  // destination point
  word(182, 0x130A);  // origin point
  word(184, 0x140B);  // reply to
  word(186, 0x0181);  // attribute
  word(188, 0x150C);  // next reply
  return b;
}

TEST(MsgHeader, EncodesAndDecodesTheStoredLayout) {
  MsgHeader h;
  std::strcpy(h.from_name, "Hans Meier");
  std::strcpy(h.to_name, "Tambrelux");
  std::strcpy(h.subject, "GEHEIM -R");
  std::strcpy(h.date_time, "05 mar 97  14:03:22");
  h.times_read = 0x0A01;
  h.dest_node = 0x0B02;
  h.orig_node = 0x0C03;
  h.cost = 0x0D04;
  h.orig_net = 0x0E05;
  h.dest_net = 0x0F06;
  h.dest_zone = 0x1007;
  h.orig_zone = 0x1108;
  h.dest_point = 0x1209;
  h.orig_point = 0x130A;
  h.reply_to = 0x140B;
  h.attribute = 0x0181;
  h.next_reply = 0x150C;
  MsgHeaderBytes out;
  out.fill(0xEE);
  netmail::encode_header(h, out);
  EXPECT_EQ(out, fixture());

  MsgHeader back;
  netmail::decode_header(fixture().data(), back);
  MsgHeaderBytes again;
  netmail::encode_header(back, again);
  EXPECT_EQ(again, fixture());
  EXPECT_STREQ(back.subject, "GEHEIM -R");
  EXPECT_EQ(back.attribute, 0x0181);
  EXPECT_EQ(back.dest_zone, 0x1007);
  EXPECT_EQ(back.orig_point, 0x130A);
}

TEST(MsgHeader, ForeignBytesBehindTheTextsSurviveARoundTrip) {
  // Other programs leave garbage after the terminating NUL; rewriting a header must keep it.
  MsgHeaderBytes b = fixture();
  for (std::size_t i = 11; i < 36; ++i) b[i] = static_cast<unsigned char>(0x80 + i);
  b[143] = 'X';  // the subject's last byte, no NUL in the field
  MsgHeader h;
  netmail::decode_header(b.data(), h);
  MsgHeaderBytes out;
  netmail::encode_header(h, out);
  EXPECT_EQ(out, b);
}

TEST(MsgHeader, DateTextHasTwoDigitFieldsAndLowerCaseMonths) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* expected;
  } cases[] = {
      {1997, 3, 5, 14, 3, 22, "05 mar 97  14:03:22"},
      {2000, 1, 1, 0, 0, 0, "01 jan 00  00:00:00"},
      {2024, 12, 31, 23, 59, 59, "31 dec 24  23:59:59"},
      {2009, 5, 17, 9, 7, 5, "17 may 09  09:07:05"},
  };
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    std::string s = netmail::msg_date_text(tm);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(s.size(), 19u);
  }
}

}  // namespace
