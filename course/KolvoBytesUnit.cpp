#include "KolvoBytesUnit.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

GrowingBytes::~GrowingBytes() { std::free(data_); }

void GrowingBytes::Grow(std::size_t more) {
  const std::size_t capacity = std::max({size_ + more, 2 * capacity_, std::size_t{64}});
  void* grown = std::realloc(data_, capacity);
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
