#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A table that translates every byte, and the one that keeps every byte as
// it is.
using ByteTable = std::array<std::uint8_t, 256>;
inline constexpr ByteTable kSameBytes = [] {
  ByteTable table{};
  for (int byte = 0; byte < 256; ++byte) table[byte] = static_cast<std::uint8_t>(byte);
  return table;
}();

// The lengths in front of texts stored back to back: seven bits a byte, low
// bits first, the high bit set on every byte but a length's last. A length
// below 128, as nearly every text's, takes one byte.
inline constexpr std::size_t kLengthBytesMax = 10;  // any 64-bit length

// Writes `length` to `into`, which has room for kLengthBytesMax bytes, and
// returns how many bytes it took.
inline std::size_t WriteLength(char* into, std::size_t length) {
  std::size_t n = 0;
  while (length >= 0x80) {
    into[n++] = static_cast<char>(length | 0x80);
    length >>= 7;
  }
  into[n++] = static_cast<char>(length);
  return n;
}

// Reads a length that WriteLength wrote at `from` and moves `from` past it.
inline std::size_t ReadLength(const char*& from) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(*from++);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return length;
  }
}

// Copies `text` to `into` and returns the end. Texts and pieces of a line are
// mostly a few bytes long, too short to be worth a library call: up to 16
// bytes go as two overlapping fixed-size moves.
inline char* CopyShort(char* into, std::string_view text) {
  const char* from = text.data();
  const std::size_t n = text.size();
  if (n >= 8 && n <= 16) {
    std::memcpy(into, from, 8);
    std::memcpy(into + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(into, from, 4);
    std::memcpy(into + n - 4, from + n - 4, 4);
  } else if (n > 0 && n < 4) {
    into[0] = from[0];
    into[n / 2] = from[n / 2];
    into[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(into, from, n);
  }
  return into + n;
}

// Appends `character`, a Unicode code point, to `utf8` in UTF-8.
void AppendUtf8(std::string& utf8, char32_t character);

// Text as one line that a terminal or a window shows as it is: a newline, a
// carriage return and a tab escaped as \n, \r and \t, every other control
// character (below 0x20, and DEL) as \x1B, so that no byte of a file's name
// or of an import's value breaks the line or steers a terminal. Every other
// byte stays, UTF-8 as any other.
std::string Printable(std::string_view text);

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
  // Bytes that may follow the end without a new Room().
  std::size_t room() const { return capacity_ - size_; }

  // Makes room for `more` bytes after the end and returns where they go;
  // std::bad_alloc when there is no memory for them.
  char* Room(std::size_t more) {
    if (capacity_ - size_ < more) Grow(more);
    return data_ + size_;
  }
  // The bytes now end at `end`, within the room made.
  void SetEnd(const char* end) {
    assert(end >= data_ && end <= data_ + capacity_);
    size_ = static_cast<std::size_t>(end - data_);
  }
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
