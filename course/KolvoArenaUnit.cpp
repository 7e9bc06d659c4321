#include "KolvoArenaUnit.h"

#include <algorithm>

TextArena::TextArena(std::size_t firstBlock) : nextBlock_(std::max<std::size_t>(firstBlock, 64)) {}

char* TextArena::Allocate(std::size_t count) {
  if (count > left_) {
    // A request larger than a block gets a block of its own, and the rest of
    // the current block stays in use for what comes after it.
    if (count > nextBlock_ / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(count));
      return blocks_.back().get();
    }
    // Storage that is never written is never touched, so a large block costs
    // only the memory actually used.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(nextBlock_));
    free_ = blocks_.back().get();
    left_ = nextBlock_;
    nextBlock_ = std::min(nextBlock_ * 2, std::max(kLargestBlock, nextBlock_));
  }
  char* bytes = free_;
  free_ += count;
  left_ -= count;
  return bytes;
}
