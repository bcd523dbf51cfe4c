// The 190-byte header of a stored netmail message (the FTS-0001 *.MSG layout that keeps zones and
// points in its last words), its attribute bits, the kludge flags of the FLAGS line and the date
// text written into every header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace netmail {

inline constexpr std::size_t kMsgHeaderSize = 190;
inline constexpr std::size_t kAttributeOffset = 186;  // the attribute word in the stored header

// Attribute bits (FTS-0001 meanings).
enum MsgAttribute : uint16_t {
  kAttrPrivate = 0x0001,
  kAttrCrash = 0x0002,
  kAttrReceived = 0x0004,
  kAttrSent = 0x0008,
  kAttrFileAttached = 0x0010,
  kAttrInTransit = 0x0020,
  kAttrOrphan = 0x0040,
  kAttrKillSent = 0x0080,
  kAttrLocal = 0x0100,
  kAttrHoldForPickup = 0x0200,
  kAttrFileRequest = 0x0800,
  kAttrReturnReceiptRequest = 0x1000,
  kAttrIsReturnReceipt = 0x2000,
  kAttrAuditRequest = 0x4000,
  kAttrFileUpdateRequest = 0x8000,
};

// Kludge flags: the words of the FLAGS line.
enum KludgeFlag : uint16_t {
  kFlagDir = 0x0001,
  kFlagImm = 0x0002,
  kFlagKfs = 0x0004,
  kFlagTfs = 0x0008,
};

struct MsgHeader {
  char from_name[36] = {};
  char to_name[36] = {};
  char subject[72] = {};
  char date_time[20] = {};
  uint16_t times_read = 0;
  uint16_t dest_node = 0;
  uint16_t orig_node = 0;
  uint16_t cost = 0;
  uint16_t orig_net = 0;
  uint16_t dest_net = 0;
  uint16_t dest_zone = 0;
  uint16_t orig_zone = 0;
  uint16_t dest_point = 0;
  uint16_t orig_point = 0;
  uint16_t reply_to = 0;
  uint16_t attribute = 0;
  uint16_t next_reply = 0;
};

using MsgHeaderBytes = std::array<unsigned char, kMsgHeaderSize>;

// The stored form, field by field, little-endian. Text fields are copied whole (all their bytes),
// so decoding and encoding again gives the same 190 bytes.
void encode_header(const MsgHeader& header, MsgHeaderBytes& out);
void decode_header(const unsigned char* in, MsgHeader& header);  // reads kMsgHeaderSize bytes

// The date text of a header: "05 mar 97  14:03:22" (day, lower-case English month, two-digit
// year, two blanks, 24-hour time with seconds).
std::string msg_date_text(const std::tm& local);

}  // namespace netmail
