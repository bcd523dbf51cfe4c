// The building blocks of the record codecs: each stored record has one layout function that
// names every field with its offset; these visitors encode it, decode it, or check at compile
// time that the layout has no gap or overlap. Integers are little-endian whatever the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace core::codec {

// Checks that the fields follow each other without gap or overlap; `next` ends as the size.
struct LayoutCheck {
  std::size_t next = 0;
  bool ok = true;
  constexpr void take(std::size_t at, std::size_t size) {
    if (at != next) ok = false;
    next = at + size;
  }
  template <std::size_t N>
  constexpr void text(std::size_t at, const char (&)[N]) {
    take(at, N);
  }
  template <std::size_t N>
  constexpr void raw(std::size_t at, const char (&)[N]) {
    take(at, N);
  }
  template <typename T>
  constexpr void number(std::size_t at, const T&) {
    take(at, sizeof(T));
  }
  constexpr void reserved(std::size_t at, std::size_t size) { take(at, size); }
};

class Encoder {
 public:
  explicit Encoder(unsigned char* out) : out_(out) {}
  // A text ends at its first zero byte; what follows it in memory is never written, the rest of
  // the field is zero. A text that fills the whole width (no zero) is written as it stands.
  template <std::size_t N>
  void text(std::size_t at, const char (&field)[N]) {
    const void* end = std::memchr(field, 0, N);
    const std::size_t used =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N;
    std::memcpy(out_ + at, field, used);
    std::memset(out_ + at + used, 0, N - used);
  }
  // Characters that are not a text (a pair of brackets, bytes kept as read): written as they are.
  template <std::size_t N>
  void raw(std::size_t at, const char (&field)[N]) {
    std::memcpy(out_ + at, field, N);
  }
  template <typename T>
  void number(std::size_t at, T value) {
    static_assert(std::is_integral_v<T>);
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      out_[at + i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFF);
    }
  }
  void reserved(std::size_t at, std::size_t size) { std::memset(out_ + at, 0, size); }

 private:
  unsigned char* out_;
};

class Decoder {
 public:
  explicit Decoder(const unsigned char* in) : in_(in) {}
  template <std::size_t N>
  void text(std::size_t at, char (&field)[N]) {
    std::memcpy(field, in_ + at, N);
  }
  template <std::size_t N>
  void raw(std::size_t at, char (&field)[N]) {
    std::memcpy(field, in_ + at, N);
  }
  template <typename T>
  void number(std::size_t at, T& value) {
    static_assert(std::is_integral_v<T>);
    static_assert(sizeof(T) <= sizeof(uint32_t));
    uint32_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= uint32_t{in_[at + i]} << (8 * i);
    value = static_cast<T>(bits);
  }
  void reserved(std::size_t, std::size_t) {}

 private:
  const unsigned char* in_;
};

// A NodeAddress as four 16-bit numbers.
template <typename Visitor, typename Address>
constexpr void address_field(Visitor& v, std::size_t at, Address& a) {
  v.number(at, a.zone);
  v.number(at + 2, a.net);
  v.number(at + 4, a.node);
  v.number(at + 6, a.point);
}

}  // namespace core::codec
