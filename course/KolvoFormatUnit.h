#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

// The export file's format, written once: its 14 columns in their order, and
// for each how its value stands in a course line; its line end. The header
// line, a course's columns (SpaltenBilden), a column's value as the line
// holds it (ExportWert) and the line itself (ZeileBauen) are made here from
// this table; the hints, the window's table and its column widths ask here.
//
// A course line is every column's value, each followed by ";", the last one
// too; the header line is the columns' names, each between double quotes,
// joined by ";". Values are never escaped. Every line ends with CR LF.

// How a column's value stands in a line.
enum class TQuoting : std::uint8_t {
  kBare,    // as it is
  kQuoted,  // between double quotes, also when it is empty
  // Between double quotes, but a value of nothing but blanks (the Kursart's
  // default of two) gives an empty field.
  kQuotedUnlessBlank,
};

// The columns that a course's texts fill, as TSpalten holds them; the other
// columns are empty or constant. Their order is the line's.
enum class TSpalteNr : std::uint8_t {
  Klasse,
  Kursart,
  WoStd,
  Fach,
  Lehrer,
  SchGes,
  SchWeibl,
  Fremde,
};

// One column of the export.
struct TSpaltenFormat {
  std::string_view Name;  // as the header line names it
  // The most characters that the column takes of its course's text; the
  // rest is cut. 0 for a column without a text of its own.
  std::size_t Laenge = 0;
  TQuoting Quoting = TQuoting::kBare;
  // Put on the left of a shorter value until it is Laenge long ('0' for
  // Kursart); 0 for none.
  char Fuellung = 0;
  std::string_view Anhang;  // what follows the value, as WoStd has it
  bool Gross = false;       // the letters a to z upper-cased (Fach, Lehrer)
  // The value of a constant column, or the longest of a column whose value
  // is one of a few (Fremde: "1" or "0").
  std::string_view Konstante;
  // The course's column it shows, for the columns that a course fills.
  bool VomKurs = false;
  TSpalteNr Nr = TSpalteNr::Klasse;
};

// Each column names what it has; GCC before 14 warns of every member left
// to its default in such an initializer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
inline constexpr std::array<TSpaltenFormat, 14> kSpalten = {{
    {.Name = "Klasse",
     .Laenge = 3,
     .Quoting = TQuoting::kQuoted,
     .VomKurs = true,
     .Nr = TSpalteNr::Klasse},
    {.Name = "TKM"},
    {.Name = "Jahrg"},
    {.Name = "Kursart",
     .Laenge = 2,
     .Quoting = TQuoting::kQuotedUnlessBlank,
     .Fuellung = '0',
     .VomKurs = true,
     .Nr = TSpalteNr::Kursart},
    {.Name = "WoStd", .Laenge = 2, .Anhang = ",00", .VomKurs = true, .Nr = TSpalteNr::WoStd},
    {.Name = "Fach",
     .Laenge = 2,
     .Quoting = TQuoting::kQuoted,
     .Gross = true,
     .VomKurs = true,
     .Nr = TSpalteNr::Fach},
    {.Name = "Lehrer",
     .Laenge = 4,
     .Quoting = TQuoting::kQuoted,
     .Gross = true,
     .VomKurs = true,
     .Nr = TSpalteNr::Lehrer},
    {.Name = "SchGes", .Laenge = 2, .VomKurs = true, .Nr = TSpalteNr::SchGes},
    {.Name = "SchWeibl", .Laenge = 2, .VomKurs = true, .Nr = TSpalteNr::SchWeibl},
    {.Name = "Usprache"},
    {.Name = "Fremde",
     .Quoting = TQuoting::kQuoted,
     .Konstante = "1",
     .VomKurs = true,
     .Nr = TSpalteNr::Fremde},
    {.Name = "Bildungsgang"},
    {.Name = "Produktname", .Quoting = TQuoting::kQuoted, .Konstante = "MacQuirma/WinQuirma"},
    {.Name = "Produktversion", .Quoting = TQuoting::kQuoted, .Konstante = "3/4-2015"},
}};
#pragma GCC diagnostic pop

// What ends every line of the export, the header line's too.
inline constexpr std::string_view kZeilenende = "\r\n";

namespace format_detail {

constexpr std::size_t CourseColumns() {
  std::size_t count = 0;
  for (const TSpaltenFormat& spalte : kSpalten) count += spalte.VomKurs ? 1 : 0;
  return count;
}

// Whether the course's columns stand in the table in TSpalteNr's order,
// each once: the n-th that a course fills is the one numbered n.
constexpr bool CourseColumnsInOrder() {
  std::size_t next = 0;
  for (const TSpaltenFormat& spalte : kSpalten) {
    if (spalte.VomKurs && static_cast<std::size_t>(spalte.Nr) != next++) return false;
  }
  return true;
}

}  // namespace format_detail

// The columns that a course's texts fill.
inline constexpr std::size_t kSpaltenNr = format_detail::CourseColumns();
static_assert(format_detail::CourseColumnsInOrder(),
              "each course's column in the table once, in TSpalteNr's order");
static_assert(kSpaltenNr == static_cast<std::size_t>(TSpalteNr::Fremde) + 1,
              "a column in the table for every TSpalteNr");

namespace format_detail {

// The place of each course's column in kSpalten.
constexpr std::array<std::size_t, kSpaltenNr> Places() {
  std::array<std::size_t, kSpaltenNr> places{};
  for (std::size_t i = 0; i < kSpalten.size(); ++i) {
    if (kSpalten[i].VomKurs) places[static_cast<std::size_t>(kSpalten[i].Nr)] = i;
  }
  return places;
}

constexpr std::size_t HeaderLength() {
  std::size_t length = kSpalten.size() - 1;  // the separators
  for (const TSpaltenFormat& spalte : kSpalten) length += spalte.Name.size() + 2;
  return length;
}

constexpr std::array<char, HeaderLength()> Header() {
  std::array<char, HeaderLength()> header{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < kSpalten.size(); ++i) {
    if (i > 0) header[at++] = ';';
    header[at++] = '"';
    for (const char c : kSpalten[i].Name) header[at++] = c;
    header[at++] = '"';
  }
  return header;
}

// The bytes a column takes in a line at most and at least, its ";"
// included.
constexpr std::size_t Longest(const TSpaltenFormat& spalte) {
  const std::size_t quotes = spalte.Quoting == TQuoting::kBare ? 0 : 2;
  const std::size_t value = spalte.Laenge > 0 ? spalte.Laenge : spalte.Konstante.size();
  return quotes + value + spalte.Anhang.size() + 1;
}
constexpr std::size_t Shortest(const TSpaltenFormat& spalte) {
  const std::size_t quotes = spalte.Quoting == TQuoting::kQuoted ? 2 : 0;
  // A filled value is never shorter than its width, but for the blanks that
  // give an empty field.
  const std::size_t value = spalte.Fuellung != 0 && spalte.Quoting != TQuoting::kQuotedUnlessBlank
                                ? spalte.Laenge
                                : (spalte.Laenge > 0 ? 0 : spalte.Konstante.size());
  return quotes + value + spalte.Anhang.size() + 1;
}

constexpr std::size_t LineLength(std::size_t (*length)(const TSpaltenFormat&)) {
  std::size_t sum = 0;
  for (const TSpaltenFormat& spalte : kSpalten) sum += length(spalte);
  return sum;
}

inline constexpr auto kHeader = Header();

}  // namespace format_detail

// The place of a course's column among the export's 14.
inline constexpr std::array<std::size_t, kSpaltenNr> kSpaltenPlatz = format_detail::Places();

// The format of a course's column.
constexpr const TSpaltenFormat& Format(TSpalteNr spalte) {
  return kSpalten[kSpaltenPlatz[static_cast<std::size_t>(spalte)]];
}

// The export file's first line, without line end. Every export begins with
// it, which also tells a save's leftover from a user's file.
inline constexpr std::string_view Kopfzeile(format_detail::kHeader.data(),
                                            format_detail::kHeader.size());
static_assert(Kopfzeile.size() == 142);
static_assert(Kopfzeile.starts_with("\"Klasse\";\"TKM\";") &&
              Kopfzeile.ends_with(";\"Produktname\";\"Produktversion\""));

// The longest and the shortest course line there can be, line end not
// counted: every value at its full cut length and Kursart quoted, and every
// value that can be empty empty.
inline constexpr std::size_t kZeileMax = format_detail::LineLength(format_detail::Longest);
inline constexpr std::size_t kZeileMin = format_detail::LineLength(format_detail::Shortest);
static_assert(kZeileMax == 76 && kZeileMin == 57);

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
// follows it (WoStd's Anhang), upper-cased (Fach, Lehrer). The export's bytes.
std::string ExportWert(const TSpalten& spalten, TSpalteNr spalte);

// A course's column as the line shows it: the column, and its value as the
// line holds it (ExportWert).
struct TGezeigteSpalte {
  TSpalte Spalte;
  std::string Export;
};

// The columns of a course with these texts, each with its value as the line
// holds it, in one piece: what the hints name.
std::array<TGezeigteSpalte, kSpaltenNr> SpaltenZeigen(const TKursTexte& texte, bool mehrfach);

// The text between the first two occurrences of `marker`, or `vorgabe` when the
// marker occurs fewer than two times.
std::string_view Markiert(std::string_view text, std::string_view vorgabe, char marker);

// The first `n` characters of the text, or all of it when it is not longer.
std::string_view Kuerzen(std::string_view text, std::size_t n);

// Writes the text with the ASCII letters a to z upper-cased to `into`, which
// has room for it, and returns the end; umlauts, ß and every other byte keep
// their case. The line's Fach and Lehrer are written with it.
char* Gross(std::string_view text, char* into);
