// CRC-32 of ISO 3309 / IEEE 802.3 (reflected polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace core {

// Runs the CRC over the block from the start value and returns the complement of the final
// value: crc32_update(p, n, 0xFFFFFFFF) is the standard CRC-32 of the block.
uint32_t crc32_update(const void* data, std::size_t length, uint32_t start);
inline uint32_t crc32_of(std::string_view s) { return crc32_update(s.data(), s.size(), 0xFFFFFFFFu); }

// The standard CRC-32 of A followed by B, from that of A (crc_a), that of B (crc_b) and B's
// length: the CRC of A is carried over B's length in zero bits and added to B's.
uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

// CRC as above of the file's first (size - leave_out) bytes. 0 when the file cannot be opened,
// measured or read.
uint32_t crc32_file(std::string_view path, uint32_t start, uint32_t leave_out);

}  // namespace core
