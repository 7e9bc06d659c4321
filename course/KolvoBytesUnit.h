#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A table that translates every byte, and the one that keeps every byte as
// it is.
using ByteTable = std::array<std::uint8_t, 256>;
inline constexpr ByteTable kSameBytes = [] {
  ByteTable table{};
  for (int byte = 0; byte < 256; ++byte) table[byte] = static_cast<std::uint8_t>(byte);
  return table;
}();

// Appends `character`, a Unicode code point, to `utf8` in UTF-8.
void AppendUtf8(std::string& utf8, char32_t character);

// A growing run of bytes for the parser's key and texts. It grows with
// realloc, which moves a large block by remapping its pages instead of
// copying them, so a record of a gigabyte costs a gigabyte, not the old block
// and the new one side by side.
class GrowingBytes {
 public:
  GrowingBytes() = default;
  ~GrowingBytes();
  GrowingBytes(const GrowingBytes&) = delete;
  GrowingBytes& operator=(const GrowingBytes&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Makes room for `more` bytes after the end and returns where they go;
  // std::bad_alloc when there is no memory for them.
  char* Room(std::size_t more) {
    if (capacity_ - size_ < more) Grow(more);
    return data_ + size_;
  }
  // The bytes now end at `end`, within the room made.
  void SetEnd(const char* end) { size_ = static_cast<std::size_t>(end - data_); }
  // Keeps the first `size` bytes.
  void Shorten(std::size_t size) { size_ = size; }
  // Gives back what a block that grew beyond `keep` bytes holds beyond
  // twice its size.
  void Fit(std::size_t keep);
  // Empties the run; a block that grew beyond `keep` bytes is given back.
  void Clear(std::size_t keep);
  // Trades blocks with `other`.
  void Swap(GrowingBytes& other) noexcept;

 private:
  void Grow(std::size_t more);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
