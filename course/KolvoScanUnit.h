#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Finds, in a text that a parser walks from front to back, the bytes that end
// a field (TAB, CR, LF, NUL) and those that end a record (CR, LF, NUL). The
// bytes are classified 64 at a time into two bit masks, one bit a byte (with
// SSE2 compares on every x86-64 processor, byte by byte on others; the choice
// is made when the program is built), and the next separator from a place is
// the lowest bit set above it. A short field then costs a few instructions,
// where a byte-by-byte scan guesses a branch wrong at nearly every field.
class SeparatorScan {
 public:
  using Byte = std::uint8_t;

  // `plain`: byte by byte even where the build has SSE2, for a test that
  // holds the two ways against each other.
  explicit SeparatorScan(std::string_view text, bool plain = false)
      : end_(reinterpret_cast<const Byte*>(text.data()) + text.size()), plain_(plain) {}

  // The first byte from `p` on that ends a field, or the text's end.
  const Byte* FieldEnd(const Byte* p) { return Find(p, &SeparatorScan::fieldEnds_); }
  // The first byte from `p` on that ends a record, or the text's end.
  const Byte* RecordEnd(const Byte* p) { return Find(p, &SeparatorScan::recordEnds_); }

  // The text's end.
  const Byte* End() const { return end_; }

  // Whether this build classifies with SSE2.
  static bool Vectorized();

 private:
  static constexpr std::ptrdiff_t kBlock = 64;

  const Byte* Find(const Byte* p, std::uint64_t SeparatorScan::*ends) {
    while (p < end_) {
      if (p < block_ || p - block_ >= kBlock) Classify(p);
      const std::uint64_t above = this->*ends >> (p - block_);
      if (above != 0) return p + std::countr_zero(above);
      p = block_ + kBlock;
    }
    return end_;
  }

  // Classifies the block that starts at `block`: its bytes up to the text's
  // end, the bits beyond that clear.
  void Classify(const Byte* block);

  const Byte* const end_;
  const bool plain_;
  const Byte* block_ = nullptr;  // the block the masks are of
  std::uint64_t fieldEnds_ = 0;
  std::uint64_t recordEnds_ = 0;
};
