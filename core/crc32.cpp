#include "core/crc32.h"

#include <libdeflate.h>

#include <array>
#include <system_error>
#include <thread>

#include "platform/error.h"
#include "platform/fs.h"

namespace core {

// libdeflate computes the same CRC with carry-less multiplication; its running value is the
// complement of ours, so the start value goes in complemented and the result comes out final.
uint32_t crc32_update(const void* data, std::size_t length, uint32_t start) {
  return libdeflate_crc32(~start, data, length);
}

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // x^32 + ... in reflected order: bit 31 is x^0

// a times b modulo the polynomial, both in reflected order.
uint32_t multiply(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;  // b times x
  }
  return product;
}

// x to the power of 8 * bytes, modulo the polynomial: carrying a CRC over that many zero bytes.
uint32_t zero_bytes_factor(uint64_t bytes) {
  // powers[k] = x^(2^k); squaring takes one to the next.
  static const auto powers = [] {
    std::array<uint32_t, 64> p{};
    p[0] = 1u << 30;  // x^1
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = multiply(p[k - 1], p[k - 1]);
    return p;
  }();
  uint32_t factor = 1u << 31;  // x^0
  uint64_t bits = bytes;
  for (std::size_t k = 3; bits != 0 && k < powers.size(); ++k, bits >>= 1) {  // 8 = 2^3
    if (bits & 1) factor = multiply(powers[k], factor);
  }
  return factor;
}

// Files from this size on are CRCed in two halves at once, one by a second thread: reading a
// file from the system cache costs about as much as the CRC, and both halve.
constexpr uint64_t kTwoHalves = 1u << 20;

}  // namespace

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  return multiply(zero_bytes_factor(length_b), crc_a) ^ crc_b;
}

uint32_t crc32_file(std::string_view path, uint32_t start, uint32_t leave_out) {
  host::File f;
  if (!f.open_regular(path)) return 0;  // a plain file only: no link, no FIFO to wait for
  uint64_t size = 0;
  if (!f.size(size)) return 0;
  const uint64_t length = size > leave_out ? size - leave_out : 0;
  uint32_t crc = ~start;
  auto run_over = [](uint32_t& value) {
    return [&value](const unsigned char* data, std::size_t n) { value = libdeflate_crc32(value, data, n); };
  };
  if (length >= kTwoHalves) {
    const uint64_t first = length / 2;
    uint32_t second_crc = 0;
    bool second_ok = false;
    int second_error = 0;
    std::thread helper;
    try {
      helper = std::thread([&] {
        second_ok = host::read_range(f, first, length - first, run_over(second_crc));
        if (!second_ok) second_error = host::error_number();  // the error number is per thread
      });
    } catch (const std::system_error&) {
      // No second thread to be had: the whole file here, below.
    }
    if (helper.joinable()) {
      const bool first_ok = host::read_range(f, 0, first, run_over(crc));
      helper.join();
      if (!first_ok) return 0;
      if (!second_ok) {
        host::set_error_number(second_error);
        return 0;
      }
      return crc32_combine(crc, second_crc, length - first);
    }
  }
  if (!host::read_through(f, length, run_over(crc))) return 0;
  return crc;
}

}  // namespace core
