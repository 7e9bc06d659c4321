/*
 * Encodes code points as UTF-8, escapes control characters for display, and manages the
 * malloc-style block behind GrowingBytes. Growing or fitting may move that block, so pointers into
 * it hold only until then.
 */
#include "KolvoBytesUnit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

// U+00E4 takes the two-byte branch: 0xC0 | 3 gives 0xC3, then 0x80 | 0x24 gives 0xA4.
void AppendUtf8(std::string& utf8, char32_t character) {
  if (character < 0x80) {
    utf8 += static_cast<char>(character);
    return;
  }
  if (character < 0x800) {
    utf8 += static_cast<char>(0xC0 | character >> 6);
  } else if (character < 0x10000) {
    utf8 += static_cast<char>(0xE0 | character >> 12);
    utf8 += static_cast<char>(0x80 | (character >> 6 & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | character >> 18);
    utf8 += static_cast<char>(0x80 | (character >> 12 & 0x3F));
    utf8 += static_cast<char>(0x80 | (character >> 6 & 0x3F));
  }
  utf8 += static_cast<char>(0x80 | (character & 0x3F));
}

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 on would be negative and get escaped without this
    // cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

GrowingBytes::~GrowingBytes() { std::free(data_); }

void GrowingBytes::Grow(std::size_t more) {
  // Doubling keeps repeated small additions cheap: size 100, capacity 128 and 50 more give 256,
  // not 150.
  const std::size_t capacity = std::max({size_ + more, 2 * capacity_, std::size_t{64}});
  void* grown = std::realloc(data_, capacity);
  // A failed realloc leaves the old block valid, and the members still describe it.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void GrowingBytes::Clear(std::size_t keep) {
  size_ = 0;
  if (capacity_ <= keep) return;
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

void GrowingBytes::Fit(std::size_t keep) {
  if (capacity_ <= keep || capacity_ / 2 <= size_) return;
  // The floor of 64 keeps an empty run from asking realloc for 0 bytes. If shrinking fails, the
  // larger block simply stays.
  const std::size_t capacity = std::max(size_, std::size_t{64});
  if (void* shrunk = std::realloc(data_, capacity)) {
    data_ = static_cast<char*>(shrunk);
    capacity_ = capacity;
  }
}

void GrowingBytes::Swap(GrowingBytes& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}
