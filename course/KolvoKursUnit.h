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

// The eight texts of a course, in the order of import fields 3 to 10:
// Stunden, KursZusatz, Lehrer, LehrerZusatz, Fach, FachZusatz, Klasse,
// KlasseZusatz.
using TKursTexte = std::array<std::string_view, 8>;

// The texts that `text(0)` to `text(7)` give, called in that order and made
// in place: an array filled after it was made would first be cleared, and
// clearing it costs more than filling it, on every course.
template <typename Text, std::size_t... I>
TKursTexte BuildTexts(Text& text, std::index_sequence<I...>) {
  return TKursTexte{text(I)...};  // left to right, as a braced list is evaluated
}
template <typename Text>
TKursTexte BuildTexts(Text text) {
  return BuildTexts(text, std::make_index_sequence<std::tuple_size_v<TKursTexte>>{});
}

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

// One column of the export line that a course's texts fill: the text it is
// taken from (the marked text, or the text itself, before any cut) and the
// value the line holds (cut, and for a repeated course's Klasse without its
// last character), before quoting, filling and upper-casing. Both are views
// into the course's texts, or into constant text for a default.
struct TSpalte {
  std::string_view Quelle;
  std::string_view Wert;
};

// The columns of a course's export line that its texts fill
// (KolvoFormatUnit.h), in the line's order. Fremde's value is "1" or "0".
struct TSpalten {
  std::array<TSpalte, kSpaltenNr> Werte;

  TSpalte& operator[](TSpalteNr spalte) { return Werte[static_cast<std::size_t>(spalte)]; }
  const TSpalte& operator[](TSpalteNr spalte) const {
    return Werte[static_cast<std::size_t>(spalte)];
  }
};

// The columns that a course with these texts gives; ZeileBauen writes them.
TSpalten SpaltenBilden(const TKursTexte& texte, bool mehrfach);

// Writes the export line of a course with these texts into `zeile` and
// returns its length, from kZeileMin to kZeileMax; TKurs::Wandeln builds its
// line with it.
std::size_t ZeileBauen(const TKursTexte& texte, bool mehrfach, char (&zeile)[kZeileMax]);

// The value of a column as the line holds it, without its quotes: filled
// (Kursart, and empty where it is nothing but blanks), followed by what
// follows it (WoStd's ",00"), upper-cased (Fach, Lehrer). The export's bytes.
std::string ExportWert(const TSpalten& spalten, TSpalteNr spalte);

// The text between the first two occurrences of `marker`, or `vorgabe` when the
// marker occurs fewer than two times.
std::string_view Markiert(std::string_view text, std::string_view vorgabe, char marker);

// The first `n` characters of the text, or all of it when it is not longer.
std::string_view Kuerzen(std::string_view text, std::size_t n);

// Writes the text with the ASCII letters a to z upper-cased to `into`, which
// has room for it, and returns the end; umlauts, ß and every other byte keep
// their case. The line's Fach and Lehrer are written with it.
char* Gross(std::string_view text, char* into);
