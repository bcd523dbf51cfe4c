#include "core/crc32.h"

#include <libdeflate.h>

#include "platform/error.h"
#include "platform/fs.h"

namespace core {

// libdeflate computes the same CRC with carry-less multiplication; its running value is the
// complement of ours, so the start value goes in complemented and the result comes out final.
uint32_t crc32_update(const void* data, std::size_t length, uint32_t start) {
  return libdeflate_crc32(~start, data, length);
}

uint32_t crc32_file(std::string_view path, uint32_t start, uint32_t leave_out) {
  host::File f;
  if (!f.open(path, "rb")) return 0;
  uint64_t size = 0;
  if (!f.size(size)) return 0;
  const uint64_t length = size > leave_out ? size - leave_out : 0;
  uint32_t crc = ~start;
  if (!host::read_through(f, length, [&](const unsigned char* data, std::size_t n) {
        crc = libdeflate_crc32(crc, data, n);
      })) {
    return 0;
  }
  return crc;
}

}  // namespace core
