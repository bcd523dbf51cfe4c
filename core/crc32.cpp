#include "core/crc32.h"

#include <libdeflate.h>

#include <memory>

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
  uint64_t remaining = size > leave_out ? size - leave_out : 0;
  constexpr std::size_t kBlock = 1 << 20;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBlock]);
  if (!buffer) {
    host::set_error_number(5);
    return 0;
  }
  uint32_t crc = ~start;
  while (remaining > 0) {
    std::size_t want = remaining < kBlock ? static_cast<std::size_t>(remaining) : kBlock;
    if (!f.read(buffer.get(), want)) return 0;
    crc = libdeflate_crc32(crc, buffer.get(), want);
    remaining -= want;
  }
  return crc;
}

}  // namespace core
