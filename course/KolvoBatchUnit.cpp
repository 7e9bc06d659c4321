#include "KolvoBatchUnit.h"

#include <cstring>

namespace {

// A batch is handed over once it holds this many bytes: thousands of
// courses, so that the two threads meet seldom.
constexpr std::size_t kBatch = std::size_t{256} << 10;

// A course in a batch: Mehrfach as one byte, the eight texts' lengths, then
// the texts back to back.
constexpr std::size_t kKopf = 1 + std::tuple_size_v<TKursTexte> * sizeof(std::size_t);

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

void CourseBatches::Put(const TKursTexte& texte, bool mehrfach) {
  std::size_t groesse = kKopf;
  for (const auto text : texte) groesse += text.size();
  char* into = filling_.Room(groesse);
  *into = mehrfach ? 1 : 0;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const std::size_t laenge = texte[i].size();
    std::memcpy(into + 1 + i * sizeof laenge, &laenge, sizeof laenge);
  }
  into += kKopf;
  for (const auto text : texte) {
    if (text.empty()) continue;  // whose data() may be null
    std::memcpy(into, text.data(), text.size());
    into += text.size();
  }
  filling_.SetEnd(into);
  if (filling_.size() < kBatch) return;
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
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
  for (const char* p = batch.data(); p != batch.data() + batch.size();) {
    const bool mehrfach = *p != 0;
    TKursTexte texte;
    const char* text = p + kKopf;
    for (std::size_t i = 0; i < texte.size(); ++i) {
      std::size_t laenge;
      std::memcpy(&laenge, p + 1 + i * sizeof laenge, sizeof laenge);
      texte[i] = std::string_view(text, laenge);
      text += laenge;
    }
    write_(texte, mehrfach);
    p = text;
  }
}
