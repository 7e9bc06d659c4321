#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// One course of the import file: the eight texts of its first record, whether
// the records right after it repeated its key, and its export line.
//
// Texts are byte strings of any length and content. A school's file holds a
// course for every hundred bytes or so, so the eight texts share one string
// instead of eight: that keeps a course list of a large file at a small
// multiple of the file's size.
class TKurs {
 public:
  bool Mehrfach() const { return mehrfach_; }
  std::string_view Stunden() const { return Text(kStunden); }
  std::string_view KursZusatz() const { return Text(kKursZusatz); }
  std::string_view Lehrer() const { return Text(kLehrer); }
  std::string_view LehrerZusatz() const { return Text(kLehrerZusatz); }
  std::string_view Fach() const { return Text(kFach); }
  std::string_view FachZusatz() const { return Text(kFachZusatz); }
  std::string_view Klasse() const { return Text(kKlasse); }
  std::string_view KlasseZusatz() const { return Text(kKlasseZusatz); }
  // The export line without its line end; empty until Wandeln() has run.
  const std::string& Zeile() const { return zeile_; }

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

  // Builds Zeile afresh from the other fields, which it leaves as they are:
  // converting again gives the same line. Every content gives a line of 14
  // fields; values are cut, never escaped.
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
    kFeldAnzahl
  };

  std::string_view Text(Feld feld) const;
  void SetText(Feld feld, std::string_view text);

  std::string texte_;                            // the eight texts, one after another
  std::array<std::size_t, kFeldAnzahl> ende_{};  // where each of them ends in texte_
  std::string zeile_;
  bool mehrfach_ = false;
};

// The courses in the order of their first records, which is the order of the
// export lines. A deque never moves its courses, so a course stays where it is
// while later ones are appended, and a long list grows without copying.
using TKursListe = std::deque<TKurs>;

// The text between the first two occurrences of `marker`, or `vorgabe` when the
// marker occurs fewer than two times.
std::string_view Markiert(std::string_view text, std::string_view vorgabe, char marker);

// The first `n` characters of the text, or all of it when it is not longer.
std::string_view Kuerzen(std::string_view text, std::size_t n);

// The text with the ASCII letters a to z upper-cased; umlauts, ß and every
// other byte keep their case.
std::string Gross(std::string_view text);

// The export file's first line, without line end: the 14 column names.
inline constexpr std::string_view Kopfzeile =
    "\"Klasse\";\"TKM\";\"Jahrg\";\"Kursart\";\"WoStd\";\"Fach\";\"Lehrer\";\"SchGes\";"
    "\"SchWeibl\";\"Usprache\";\"Fremde\";\"Bildungsgang\";\"Produktname\";\"Produktversion\"";
