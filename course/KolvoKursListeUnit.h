#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "KolvoArenaUnit.h"
#include "KolvoKursUnit.h"

// The courses in the order of their first records, which is the order of the
// export lines. The list owns one arena for the texts and lines of all its
// courses, so a course costs a small fixed record and the bytes it holds. A
// course stays where it is while later ones are appended, and a long list
// grows without copying.
class TKursListe {
 public:
  using iterator = std::deque<TKurs>::iterator;
  using const_iterator = std::deque<TKurs>::const_iterator;

  TKursListe() = default;
  // `anzahl` courses, every text empty.
  explicit TKursListe(std::size_t anzahl);
  // Moving hands the courses over with their arena; the list moved from is
  // empty and can be filled again.
  TKursListe(TKursListe&&) noexcept = default;
  TKursListe& operator=(TKursListe&&) noexcept = default;
  TKursListe(const TKursListe&) = delete;
  TKursListe& operator=(const TKursListe&) = delete;

  std::size_t size() const { return kurse_.size(); }
  bool empty() const { return kurse_.empty(); }
  TKurs& operator[](std::size_t i) { return kurse_[i]; }
  const TKurs& operator[](std::size_t i) const { return kurse_[i]; }
  TKurs& back() { return kurse_.back(); }
  const TKurs& back() const { return kurse_.back(); }
  iterator begin() { return kurse_.begin(); }
  iterator end() { return kurse_.end(); }
  const_iterator begin() const { return kurse_.begin(); }
  const_iterator end() const { return kurse_.end(); }

  // Appends a new course, every text empty, and returns it.
  TKurs& emplace_back();

 private:
  TextArena& Arena();

  // Declared before the courses, so that the courses go first.
  std::unique_ptr<TextArena> arena_;
  std::deque<TKurs> kurse_;
};
