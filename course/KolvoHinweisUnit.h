#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KolvoKursUnit.h"

// The column's name, as the header line spells it.
std::string_view SpaltenName(TSpalteNr spalte);

// A place where a course's export line differs from what its import held:
// the column, and German words that say what the line holds instead and why.
// The format's rule, not a fault of the program: a hint never changes the
// line. Kinds:
// - a value cut, the import held more characters than the column takes;
// - a WoStd, SchGes or SchWeibl that is not a whole number of at most two
//   digits (SchGes and SchWeibl may be left out);
// - a Fach or Lehrer that is empty, and a WoStd left out;
// - a Klasse that a course of repeated records shortens by its last
//   character;
// - a value that holds a double quote or a ";", which the line holds
//   unescaped, as the format writes every value, so that a reader of
//   semicolon-separated files may split it into other columns than the 14.
// The values that the words quote show as Printable() shows them: a control
// character of the import escaped (\x1B), so that a hint stays one line and
// steers no terminal.
struct THinweis {
  TSpalteNr Spalte;
  std::string Text;  // UTF-8
};

// The hints of a course with these texts, one at most for each column, in the
// line's order; none for a course that the export takes as it is.
std::vector<THinweis> Hinweise(const TKursTexte& texte, bool mehrfach);

// A hint with the place it belongs to, as one line of UTF-8 without its end,
// for a list of all hints that a person hands on: the import's line of the
// course's first record, the course's key (shown as the values are), the
// hint ("Hinweis: Zeile 6, Kurs „5“: Lehrer „Schäfer“ wird zu „SCHä“: Die
// Spalte nimmt 4 Zeichen.").
std::string HinweisMitOrt(std::int64_t zeile, std::string_view schluessel, const THinweis& hinweis);

// The columns that Hinweise() gives a hint for, as bits (1 << column): for a
// table of many courses that marks and counts them without the words.
static_assert(kSpaltenNr <= 8, "one bit a column in a byte");
std::uint8_t HinweisSpalten(const TKursTexte& texte, bool mehrfach);
