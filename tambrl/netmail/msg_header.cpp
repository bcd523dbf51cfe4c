// The stored message header, field by field.
#include "tambrl/netmail/msg_header.h"

#include "core/codec.h"
#include "platform/text.h"

namespace netmail {

namespace {

template <typename Visitor, typename Header>
constexpr void header_layout(Visitor& v, Header& h) {
  // A header read from another program's message is written back with every byte it had, so its
  // texts are copied whole; the headers made here start all zero.
  v.raw(0, h.from_name);
  v.raw(36, h.to_name);
  v.raw(72, h.subject);
  v.raw(144, h.date_time);
  v.number(164, h.times_read);
  v.number(166, h.dest_node);
  v.number(168, h.orig_node);
  v.number(170, h.cost);
  v.number(172, h.orig_net);
  v.number(174, h.dest_net);
  v.number(176, h.dest_zone);
  v.number(178, h.orig_zone);
  v.number(180, h.dest_point);
  v.number(182, h.orig_point);
  v.number(184, h.reply_to);
  v.number(kAttributeOffset, h.attribute);
  v.number(188, h.next_reply);
}

constexpr std::size_t checked_size() {
  MsgHeader h{};
  core::codec::LayoutCheck check;
  header_layout(check, h);
  return check.ok ? check.next : 0;
}
static_assert(checked_size() == kMsgHeaderSize);

}  // namespace

void encode_header(const MsgHeader& header, MsgHeaderBytes& out) {
  core::codec::Encoder e(out.data());
  header_layout(e, header);
}

void decode_header(const unsigned char* in, MsgHeader& header) {
  core::codec::Decoder d(in);
  header_layout(d, header);
}

std::string msg_date_text(const std::tm& local) {
  static const char* const kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  int month = local.tm_mon;
  if (month < 0 || month > 11) month = 0;
  return text::sformat("%02d %3s %02d  %02d:%02d:%02d", local.tm_mday, kMonths[month],
                       local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace netmail
