// The netmail message store: one FTS-0001 message per file "<number>.msg" in the netmail
// directory, shared with the mailer. Every writer goes through netmail_create, netmail_printf
// and netmail_close; the request scan reads through netmail_open and netmail_read_line.
//
// A message is written under a reservation name "<number>.tmp" that was created exclusively, and
// appears under its "<number>.msg" name (renamed, never replacing a file) only when netmail_close
// has written its last byte: a mailer never sees half a message, and two writers never share a
// number. The writer holds a lock on its reservation while it writes; the first listing of the
// directory in a run removes reservations nobody holds (left by a killed run).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/address.h"
#include "core/context.h"
#include "core/records.h"
#include "platform/fs.h"
#include "tambrl/netmail/kludges.h"
#include "tambrl/netmail/msg_header.h"

namespace netmail {

inline constexpr uint16_t kMinMessageSize = 5000;
inline constexpr int kLineSize = 500;  // the line buffer of readers of message text

// An outgoing message open for writing. Owned by whoever created it; netmail_printf may close
// it and put its continuation in its place.
struct NetmailMessage {
  host::File stream;      // open while the message is being written
  std::string directory;  // the netmail directory, ending with a backslash
  char from_name[36] = {};
  char to_name[36] = {};
  char subject[72] = {};
  core::DomainAddress origin;
  core::NodeAddress destination;
  uint16_t attribute = 0;
  uint16_t kludge_flags = 0;
  int32_t number = 0;  // the message's number: its file is "<directory><number>.msg"
  uint16_t part = 1;   // part counter, 1 for a fresh message
  uint16_t max_size = kMinMessageSize;
  bool published = false;  // closed and visible under its number
  bool unnamed = false;    // written without a name; `number` is only held by this run
};
using MessagePtr = std::unique_ptr<NetmailMessage>;

// "<directory><number>.msg"
std::string message_path(std::string_view directory, int32_t number);

// The number at the start of a message's file name as the C library's atol reads it into 32
// bits: an optional sign, then decimal digits (none: 0). The listings of SCAN and CLEAN are
// ordered and filtered by it.
int32_t name_number(std::string_view name);
// The order of message names by their numbers: negative, 0 or positive as for strcmp.
int compare_by_number(std::string_view a, std::string_view b);

// Message numbers we write: never 1 (other netmail tools keep 1.msg as their high-water mark and
// never send it), never above the largest number an 8.3 name holds.
inline constexpr int32_t kFirstNumber = 2;
inline constexpr int32_t kMaxNumber = 99999999;

// Highest number of the directory's "*.msg" names plus one, at least kFirstNumber (so 2 for an
// empty directory); names above kMaxNumber do not count. When that would pass kMaxNumber, the
// lowest free number from kFirstNumber on. 0 when the directory cannot be listed (reported). The
// directory is listed once per run; later calls check the remembered highest numbers against the
// disk instead.
int32_t netmail_next_number(core::Context& ctx, std::string_view directory);
// Forgets what netmail_next_number remembered (as at the start of a new run).
void netmail_forget_numbers();

// Creates the next-numbered message with its header and kludge lines and logs it. The maximum
// size is raised to 5000 when lower. Null on failure (reported).
MessagePtr netmail_create(core::Context& ctx, std::string_view directory,
                          std::string_view from_name, std::string_view to_name,
                          std::string_view subject, const core::DomainAddress& origin,
                          const core::NodeAddress& destination, uint16_t attribute,
                          uint16_t kludge_flags, uint16_t max_size);

// Appends formatted text. When the message has grown above its maximum size - 1000 bytes it is
// ended with a "folgt" line, closed, and msg is replaced by its continuation (next number, part
// counter carried on). Result: the character count of the text, negative on a write error, -1
// when a needed continuation could not be created (then msg stays the old message).
int netmail_printf(core::Context& ctx, MessagePtr& msg, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Appends bytes unformatted (and unmeasured): the first text of robot_netmail.
bool netmail_write(NetmailMessage& msg, std::string_view bytes);

// Ends the message with its NUL byte, makes it visible under its number and releases it (msg
// becomes null). Result: the number the message has in the directory, 0 when it could not be
// completed (reported; nothing is left behind). The number is the one the message was created
// with unless another program took that name meanwhile.
int32_t netmail_close(core::Context& ctx, MessagePtr& msg);

// What netmail_open reads from a stored message.
struct StoredMessage {
  char from_name[36] = {};
  char to_name[36] = {};
  char subject[72] = {};
  core::DomainAddress origin;  // domain only when the INTL line names one
  core::NodeAddress destination;
  uint16_t attribute = 0;
};

// Opens a stored message: names, subject and attribute from the header; addresses with the zone
// of the main address, net and node from the header, then the INTL, TOPT and FMPT lines found
// anywhere in the text. The returned stream stands at byte 190 (the text); it is not open on
// failure (reported).
host::File netmail_open(core::Context& ctx, std::string_view directory, int32_t number,
                        StoredMessage& message);

// Reads up to size - 1 bytes, ending after a CR or an LF (kept in the line; NUL bytes are kept
// too). False at end of file when nothing was read (line empty), or when size <= 0.
bool netmail_read_line(std::string& line, int size, host::File& stream);

// Removes "<directory><number>.msg"; 0 on success, non-zero when it was not removed (not
// reported, the error number is set).
int netmail_delete(std::string_view directory, int32_t number);

// Sets (set true) or clears the bits in the stored attribute word; nothing else of the file
// changes. 0 on success, 1 on failure (reported).
int netmail_set_attribute(core::Context& ctx, std::string_view directory, int32_t number,
                          uint16_t bits, bool set);

// "Tambrelux V0.76.ß 286/DOS": the from name of every message the robot writes.
std::string robot_sender_name();

struct MessageAttributes {
  uint16_t attribute = 0;
  uint16_t kludge_flags = 0;
};
// The attribute word and kludge flags of a message to a linked system: Private | Local, KillSent
// when the robot's mails are to be killed, Crash or HoldForPickup by the user's message mode,
// and DIR in the kludge flags for the mode DIRECT.
MessageAttributes user_message_attributes(const core::SystemConfig& config,
                                          const core::UserRecord& user);

// A message from the robot to a linked system in the netmail directory, from the own address
// chosen for the destination, with the formatted first text. With close_at_once the message is
// closed at once and the result (not null) only tells success and holds the final number;
// otherwise it is the open message. Null on failure (reported).
MessagePtr robot_netmail(core::Context& ctx, std::string_view to_name, std::string_view subject,
                         const core::NodeAddress& destination, uint16_t attribute,
                         uint16_t kludge_flags, bool close_at_once, const char* format, ...)
    __attribute__((format(printf, 8, 9)));

}  // namespace netmail
