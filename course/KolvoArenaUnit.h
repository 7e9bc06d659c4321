#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Append-only storage for the texts and lines of many courses: a few large
// blocks instead of a heap block for every text. Bytes handed out stay where
// they are until the arena goes, so a text already handed out never moves or
// changes while others are added; nothing is freed one by one.
class TextArena {
 public:
  // `firstBlock` is the size of the first block; later blocks grow up to
  // kLargestBlock, doubling, so that a short list takes little and a long one
  // few blocks.
  explicit TextArena(std::size_t firstBlock = 4096);

  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  static constexpr std::size_t kLargestBlock = std::size_t{16} << 20;

  // `count` bytes of uninitialised storage, valid until the arena goes.
  char* Allocate(std::size_t count);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t nextBlock_;
  char* free_ = nullptr;  // the unused rest of the newest block
  std::size_t left_ = 0;
};
