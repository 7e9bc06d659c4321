#pragma once

#include <bit>
#include <cassert>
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
      : text_(reinterpret_cast<const Byte*>(text.data())), size_(text.size()), plain_(plain) {}

  // The first byte from `p` on that ends a field, or the text's end. `p`
  // points into the text, or to its end.
  const Byte* FieldEnd(const Byte* p) {
    return text_ + Find(Offset(p), &SeparatorScan::fieldEnds_);
  }
  // The first byte from `p` on that ends a record, or the text's end.
  const Byte* RecordEnd(const Byte* p) {
    return text_ + Find(Offset(p), &SeparatorScan::recordEnds_);
  }

  // The text's end.
  const Byte* End() const { return text_ + size_; }

  // Whether this build classifies with SSE2.
  static bool Vectorized();

 private:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kNoBlock = SIZE_MAX;

  // Places are offsets into the text, so that no pointer is ever formed
  // outside it, not even to a block that reaches past its end.
  std::size_t Offset(const Byte* p) const {
    const auto offset = static_cast<std::size_t>(p - text_);
    assert(offset <= size_);
    return offset;
  }

  std::size_t Find(std::size_t at, std::uint64_t SeparatorScan::*ends) {
    while (at < size_) {
      if (at < block_ || at - block_ >= kBlock) Classify(at);
      const std::uint64_t above = this->*ends >> (at - block_);
      if (above != 0) return at + static_cast<std::size_t>(std::countr_zero(above));
      at = block_ + kBlock;
    }
    return size_;
  }

  // Classifies the block that starts at `start`: its bytes up to the text's
  // end, the bits beyond that clear.
  void Classify(std::size_t start);

  const Byte* const text_;
  const std::size_t size_;
  const bool plain_;
  std::size_t block_ = kNoBlock;  // where the block the masks are of starts
  std::uint64_t fieldEnds_ = 0;
  std::uint64_t recordEnds_ = 0;
};
