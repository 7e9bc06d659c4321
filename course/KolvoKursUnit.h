#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "KolvoArenaUnit.h"
#include "KolvoFormatUnit.h"

// One course of the import file: the eight texts of its first record, its key,
// whether the records right after it repeated its key, and its export line.
// The key plays no part in the line; the window shows it beside the line's
// values, so that a person finds the course in the timetable program.
//
// Texts are byte strings of any length and content. A school's file holds a
// course for every hundred bytes or so, so a course is a small fixed record
// and its texts and line live in the arena of its list (TKursListe), which
// makes and owns every course. A text or line got from a course stays valid
// while other fields are set; setting a text again leaves the old one in the
// arena until the arena goes.
class TKurs {
 public:
  // A course whose texts and line live in `arena`, which outlives it.
  explicit TKurs(TextArena& arena) : arena_(arena) {}
  TKurs(const TKurs&) = delete;
  TKurs& operator=(const TKurs&) = delete;

  bool Mehrfach() const { return mehrfach_; }
  std::string_view Stunden() const { return Text(kStunden); }
  std::string_view KursZusatz() const { return Text(kKursZusatz); }
  std::string_view Lehrer() const { return Text(kLehrer); }
  std::string_view LehrerZusatz() const { return Text(kLehrerZusatz); }
  std::string_view Fach() const { return Text(kFach); }
  std::string_view FachZusatz() const { return Text(kFachZusatz); }
  std::string_view Klasse() const { return Text(kKlasse); }
  std::string_view KlasseZusatz() const { return Text(kKlasseZusatz); }
  // Field 1 of its records; empty until SetKurs().
  std::string_view Schluessel() const;
  // The line of its first record in the import, counted from 1; 0 until
  // SetImportZeile().
  std::int64_t ImportZeile() const {
    return static_cast<std::int64_t>(std::uint64_t{importZeileHigh_} << 32 | importZeileLow_);
  }
  // All eight texts at once.
  TKursTexte Texte() const;
  // The export line without its line end; empty until Wandeln() has run.
  std::string_view Zeile() const { return std::string_view(zeile_, zeilenLaenge_); }

  // Each setter stores a copy of the value, unchecked.
  void SetMehrfach(bool mehrfach) { mehrfach_ = mehrfach; }
  void SetStunden(std::string_view text) { SetText(kStunden, text); }
  void SetKursZusatz(std::string_view text) { SetText(kKursZusatz, text); }
  void SetLehrer(std::string_view text) { SetText(kLehrer, text); }
  void SetLehrerZusatz(std::string_view text) { SetText(kLehrerZusatz, text); }
  void SetFach(std::string_view text) { SetText(kFach, text); }
  void SetFachZusatz(std::string_view text) { SetText(kFachZusatz, text); }
  void SetKlasse(std::string_view text) { SetText(kKlasse, text); }
  void SetKlasseZusatz(std::string_view text) { SetText(kKlasseZusatz, text); }
  // All eight texts at once: one copy, not eight. The key stays.
  void SetTexte(const TKursTexte& texte) { SetKurs(Schluessel(), texte); }
  // The key and the eight texts, as the reader stores a course.
  void SetKurs(std::string_view schluessel, const TKursTexte& texte);
  // Up to 2^48 - 1, far beyond the lines of any file.
  void SetImportZeile(std::int64_t zeile) {
    assert(zeile >= 0 && zeile < (std::int64_t{1} << 48));
    importZeileHigh_ = static_cast<std::uint16_t>(zeile >> 32);
    importZeileLow_ = static_cast<std::uint32_t>(zeile);
  }

  // Builds Zeile afresh from the other fields, which it leaves as they are:
  // converting again gives the same line, in the same place. Every content
  // gives a complete line of the 14 columns; values are cut, never escaped, so
  // a ";" inside a value shows as one more separator in the line.
  void Wandeln();

 private:
  enum Feld {
    kStunden,
    kKursZusatz,
    kLehrer,
    kLehrerZusatz,
    kFach,
    kFachZusatz,
    kKlasse,
    kKlasseZusatz,
  };

  std::string_view Text(Feld feld) const { return Texte()[feld]; }
  void SetText(Feld feld, std::string_view text);

  // The nine lengths of the key and the eight texts (seven bits a byte, low
  // bits first, the high bit set on every byte but a length's last), then
  // the key and the texts back to back; null while all are empty.
  const char* texte_ = nullptr;
  const char* zeile_ = nullptr;
  TextArena& arena_;
  std::uint8_t zeilenLaenge_ = 0;
  bool mehrfach_ = false;
  // The import line in the room that the fields above leave before the
  // record's end: a course stays four pointers' size.
  std::uint16_t importZeileHigh_ = 0;
  std::uint32_t importZeileLow_ = 0;
};
