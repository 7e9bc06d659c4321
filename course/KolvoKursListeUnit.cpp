/*
 * Appends courses that share one arena, made for the first.
 */
#include "KolvoKursListeUnit.h"

TKursListe::TKursListe(std::size_t anzahl) {
  for (std::size_t i = 0; i < anzahl; ++i) emplace_back();
}

TKurs& TKursListe::emplace_back() { return kurse_.emplace_back(Arena()); }

TextArena& TKursListe::Arena() {
  // Also null after the list was moved from, so refilling works.
  if (arena_ == nullptr) arena_ = std::make_unique<TextArena>();
  return *arena_;
}
