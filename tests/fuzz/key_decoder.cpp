// The terminal key decoder on any bytes, decoded the way a back end reads them: each step takes
// at least one byte and never more than there are, a sequence that is complete decodes the same
// whatever follows it, and with no more bytes to come nothing is left waiting.
#include "forms/term/key_decoder.h"

#include <string>

#include "fuzz/fuzz_support.h"

using forms::DecodeResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz_support::as_text(data, size);
  for (const bool at_end : {false, true}) {
    std::string_view rest = input;
    while (!rest.empty()) {
      const DecodeResult r = forms::decode_input(rest, at_end);
      if (r.status == DecodeResult::Status::kNeedMore) {
        FUZZ_CHECK(!at_end);
        // The back end gives up waiting: then the bytes decode as what they are.
        const DecodeResult late = forms::decode_input(rest, true);
        FUZZ_CHECK(late.status != DecodeResult::Status::kNeedMore);
        FUZZ_CHECK(late.length >= 1 && late.length <= rest.size());
        rest.remove_prefix(late.length);
        continue;
      }
      FUZZ_CHECK(r.length >= 1 && r.length <= rest.size());
      if (r.status == DecodeResult::Status::kEvent) {
        FUZZ_CHECK(r.event.is_key() || r.event.is_mouse());
        // The sequence alone, with nothing after it, is the same event.
        const DecodeResult alone = forms::decode_input(rest.substr(0, r.length), true);
        FUZZ_CHECK(alone.status == DecodeResult::Status::kEvent);
        FUZZ_CHECK(alone.length == r.length && alone.event == r.event);
      }
      rest.remove_prefix(r.length);
    }
  }
  return 0;
}
