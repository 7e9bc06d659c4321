#include "KolvoBatchUnit.h"

#include <cstring>
#include <system_error>

namespace {

// A batch is handed over once it holds this many bytes: thousands of
// courses, so that the two threads meet seldom.
constexpr std::size_t kBatch = std::size_t{256} << 10;

// A course in a batch: whether it is Mehrfach, as one byte, the eight
// texts' lengths (WriteLength), then the texts back to back.
constexpr std::size_t kTexts = std::tuple_size_v<TKursTexte>;

// Whether the texts lie back to back in memory, as the parser hands them over:
// then they are copied in one piece.
bool BackToBack(const TKursTexte& texts) {
  for (std::size_t i = 1; i < kTexts; ++i) {
    if (texts[i].data() != texts[i - 1].data() + texts[i - 1].size()) return false;
  }
  return true;
}

}  // namespace

CourseBatches::~CourseBatches() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }
  thread_.join();
}

void CourseBatches::Put(const TKursTexte& texts, bool repeated) {
  std::size_t size = 0;
  for (const auto text : texts) size += text.size();
  char* into = filling_.Room(1 + kTexts * kLengthBytesMax + size);
  *into++ = repeated ? 1 : 0;
  for (const auto text : texts) into += WriteLength(into, text.size());
  if (BackToBack(texts)) {
    if (size > 0) std::memcpy(into, texts.front().data(), size);
    into += size;
  } else {
    for (const auto text : texts) {
      if (text.empty()) continue;  // whose data() may be null
      std::memcpy(into, text.data(), text.size());
      into += text.size();
    }
  }
  filling_.SetEnd(into);
  if (filling_.size() < kBatch) return;
  if (!thread_.joinable() && !alone_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No second thread to be had (a limit on threads or on memory): the
      // caller's thread writes every batch itself.
      alone_ = true;
    }
  }
  if (alone_) {
    WriteBatch(filling_);
    filling_.Clear(4 * kBatch);
    return;
  }
  HandOver(false);
}

void CourseBatches::Close() {
  if (!thread_.joinable()) {
    WriteBatch(filling_);
    filling_.Clear(0);
    return;
  }
  HandOver(true);
  thread_.join();
  if (failure_) std::rethrow_exception(failure_);
}

void CourseBatches::HandOver(bool last) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !full_ || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  handed_.Swap(filling_);
  full_ = true;
  closed_ = last;
  changed_.notify_all();
  lock.unlock();
  // A batch that a huge course made large gives its memory back.
  filling_.Clear(4 * kBatch);
}

void CourseBatches::Run() {
  try {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_ || abandoned_; });
        if (abandoned_) return;
        working_.Swap(handed_);
        full_ = false;
        changed_.notify_all();
      }
      WriteBatch(working_);
      working_.Clear(4 * kBatch);
      const std::lock_guard lock(mutex_);
      if (closed_ && !full_) return;
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
    changed_.notify_all();
  }
}

void CourseBatches::WriteBatch(const GrowingBytes& batch) {
  const char* const end = batch.data() + batch.size();
  for (const char* p = batch.data(); p != end;) {
    const bool repeated = *p++ != 0;
    std::size_t lengths[kTexts];
    for (std::size_t& length : lengths) length = ReadLength(p);
    const TKursTexte texts = BuildTexts([&](std::size_t i) {
      const std::string_view text(p, lengths[i]);
      p += lengths[i];
      return text;
    });
    write_(texts, repeated);
  }
}
