// A stored netmail message on any bytes: its 190-byte header, the address kludges found anywhere
// in its text and the text read back line by line, as the request scan reads a message.
#include <cstring>
#include <string>

#include "core/context.h"
#include "core/fields.h"
#include "fuzz/fuzz_support.h"
#include "tambrl/netmail/kludges.h"
#include "tambrl/netmail/msg_header.h"
#include "tambrl/netmail/netmail_store.h"

using fuzz_support::terminated;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz_support::as_text(data, size));

  // The header: decoding and encoding again gives the same 190 bytes.
  if (size >= netmail::kMsgHeaderSize) {
    netmail::MsgHeader header;
    netmail::decode_header(data, header);
    netmail::MsgHeaderBytes again{};
    netmail::encode_header(header, again);
    FUZZ_CHECK(std::memcmp(again.data(), data, again.size()) == 0);
  }

  // The kludge reader on every line, as lines of any content may come.
  {
    core::DomainAddress origin;
    core::NodeAddress destination;
    netmail::AddressKludges kludges(origin, destination);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      std::size_t end = bytes.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = bytes.size();
      kludges.apply(std::string_view(bytes).substr(pos, end - pos));
      pos = end + 1;
    }
    kludges.finish();
    FUZZ_CHECK(terminated(origin.domain_name));
  }

  // The same bytes as a message file in the netmail directory.
  fuzz_support::QuietReporter reporter;
  core::Context ctx;
  ctx.reporter = &reporter;
  ctx.config.main_address = core::NodeAddress{2, 240, 5853, 0};
  static const std::string directory = fuzz_support::scratch().dos();
  testing_support::write_file(fuzz_support::scratch() / "7.msg", bytes);
  netmail::StoredMessage message;
  host::File stream = netmail::netmail_open(ctx, directory, 7, message);
  FUZZ_CHECK(stream.is_open() == (size >= netmail::kMsgHeaderSize));
  if (!stream.is_open()) return 0;
  FUZZ_CHECK(terminated(message.from_name) && terminated(message.to_name) &&
             terminated(message.subject) && terminated(message.origin.domain_name));
  netmail::MsgHeader header;
  netmail::decode_header(data, header);
  // The names and the subject as the header holds them, cut to leave room for the zero byte.
  FUZZ_CHECK(core::field_text(message.from_name) ==
             core::field_text(header.from_name).substr(0, 35));
  FUZZ_CHECK(core::field_text(message.subject) == core::field_text(header.subject).substr(0, 71));
  FUZZ_CHECK(message.attribute == header.attribute);

  // The text comes back whole, in lines that end at their first CR or LF and fit the buffer.
  std::string text, line;
  while (netmail::netmail_read_line(line, netmail::kLineSize, stream)) {
    FUZZ_CHECK(!line.empty() && line.size() <= static_cast<std::size_t>(netmail::kLineSize - 1));
    const std::size_t end = line.find_first_of("\r\n");
    FUZZ_CHECK(end == std::string::npos || end == line.size() - 1);
    text += line;
  }
  FUZZ_CHECK(text == bytes.substr(netmail::kMsgHeaderSize));
  return 0;
}
