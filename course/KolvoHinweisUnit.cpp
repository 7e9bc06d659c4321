#include "KolvoHinweisUnit.h"

#include <array>

#include "KolvoDecoderUnit.h"

namespace {

// Why a column differs from what the import held.
enum class Grund {
  kKeiner,
  kGekuerzt,          // the import held more than the column takes
  kKeineZahl,         // not a whole number of at most two digits
  kFehlt,             // empty where a value belongs
  kMehrfach,          // a repeated course's class loses its last character
  kGekuerztMehrfach,  // both kGekuerzt and kMehrfach
};

bool ZweiZiffern(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Grund GrundVon(const TSpalten& spalten, TSpalteNr spalte, bool mehrfach) {
  if (spalte == TSpalteNr::Fremde) return Grund::kKeiner;
  const TSpalte& s = spalten[spalte];
  const bool gekuerzt = s.Quelle.size() > Format(spalte).Laenge;
  switch (spalte) {
    case TSpalteNr::Klasse: {
      const bool verkuerzt = mehrfach && !s.Quelle.empty();
      if (gekuerzt && verkuerzt) return Grund::kGekuerztMehrfach;
      if (verkuerzt) return Grund::kMehrfach;
      break;
    }
    case TSpalteNr::WoStd:
      if (s.Quelle.empty()) return Grund::kFehlt;
      if (!ZweiZiffern(s.Quelle)) return Grund::kKeineZahl;
      break;
    case TSpalteNr::SchGes:
    case TSpalteNr::SchWeibl:
      if (!s.Quelle.empty() && !ZweiZiffern(s.Quelle)) return Grund::kKeineZahl;
      break;
    case TSpalteNr::Fach:
    case TSpalteNr::Lehrer:
      if (s.Wert.empty()) return Grund::kFehlt;
      break;
    case TSpalteNr::Kursart:
    case TSpalteNr::Fremde:
      break;
  }
  return gekuerzt ? Grund::kGekuerzt : Grund::kKeiner;
}

// The bytes of the export's format that a value holds unescaped: a reader of
// semicolon-separated files may split the line elsewhere than into its 14
// columns at a double quote, or at a ";" that it takes for a separator.
struct Trennzeichen {
  bool quote = false;
  bool semicolon = false;
  bool Any() const { return quote || semicolon; }
};

Trennzeichen TrennzeichenIn(std::string_view wert) {
  return {wert.find('"') != std::string_view::npos, wert.find(';') != std::string_view::npos};
}

std::string InAnfuehrung(std::string_view export_) {
  return "\u201E" + Windows1252ToUtf8(export_) + "\u201C";
}

// The words for `grund`, after the value and what it becomes; empty for none.
std::string GrundText(TSpalteNr spalte, Grund grund) {
  const std::string laenge = std::to_string(Format(spalte).Laenge);
  switch (grund) {
    case Grund::kKeiner:
    case Grund::kFehlt:
      break;
    case Grund::kGekuerzt:
      return "Die Spalte nimmt " + laenge + " Zeichen.";
    case Grund::kKeineZahl:
      return "Keine ganze Zahl mit höchstens zwei Ziffern.";
    case Grund::kMehrfach:
      return "Ein Kurs aus mehreren Zeilen verliert das letzte Zeichen der Klasse.";
    case Grund::kGekuerztMehrfach:
      return "Die Spalte nimmt " + laenge +
             " Zeichen, und ein Kurs aus mehreren Zeilen verliert das letzte.";
  }
  return std::string();
}

std::string TrennzeichenText(Trennzeichen zeichen) {
  const char* const welche = zeichen.quote && zeichen.semicolon
                                 ? "Anführungszeichen und Semikolon stehen"
                             : zeichen.quote ? "Das Anführungszeichen steht"
                                             : "Das Semikolon steht";
  return std::string(welche) +
         " so in der Kursdatei; ein Programm, das sie liest, teilt die Zeile dann womöglich "
         "falsch in Spalten.";
}

std::string TextVon(const TSpalten& spalten, TSpalteNr spalte, Grund grund, Trennzeichen zeichen) {
  const std::string name(SpaltenName(spalte));
  if (grund == Grund::kFehlt) {
    if (spalte == TSpalteNr::WoStd) return "WoStd fehlt: Die Kursdatei erhält \u201E,00\u201C.";
    return name + " fehlt: Die Spalte bleibt leer.";
  }
  const std::string wert = ExportWert(spalten, spalte);
  // A value that the line holds as the import had it is named once.
  if (grund == Grund::kKeiner)
    return name + " " + InAnfuehrung(wert) + ": " + TrennzeichenText(zeichen);
  std::string text = name + " " + InAnfuehrung(spalten[spalte].Quelle) +
                     (wert.empty() ? " bleibt leer: " : " wird zu " + InAnfuehrung(wert) + ": ") +
                     GrundText(spalte, grund);
  if (zeichen.Any()) text += " " + TrennzeichenText(zeichen);
  return text;
}

// Whether the column gets a hint: a reason, or a separator in its value.
bool HatHinweis(const TSpalten& spalten, TSpalteNr spalte, bool mehrfach, Grund& grund,
                Trennzeichen& zeichen) {
  grund = GrundVon(spalten, spalte, mehrfach);
  zeichen = TrennzeichenIn(ExportWert(spalten, spalte));
  return grund != Grund::kKeiner || zeichen.Any();
}

}  // namespace

std::string_view SpaltenName(TSpalteNr spalte) { return Format(spalte).Name; }

std::vector<THinweis> Hinweise(const TKursTexte& texte, bool mehrfach) {
  const TSpalten spalten = SpaltenBilden(texte, mehrfach);
  std::vector<THinweis> hinweise;
  for (std::size_t i = 0; i < kSpaltenNr; ++i) {
    const auto spalte = static_cast<TSpalteNr>(i);
    Grund grund;
    Trennzeichen zeichen;
    if (HatHinweis(spalten, spalte, mehrfach, grund, zeichen))
      hinweise.push_back({spalte, TextVon(spalten, spalte, grund, zeichen)});
  }
  return hinweise;
}

std::string HinweisMitOrt(std::int64_t zeile, std::string_view schluessel,
                          const THinweis& hinweis) {
  return "Hinweis: Zeile " + std::to_string(zeile) + ", Kurs " + InAnfuehrung(schluessel) + ": " +
         hinweis.Text;
}

std::uint8_t HinweisSpalten(const TKursTexte& texte, bool mehrfach) {
  const TSpalten spalten = SpaltenBilden(texte, mehrfach);
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < kSpaltenNr; ++i) {
    Grund grund;
    Trennzeichen zeichen;
    if (HatHinweis(spalten, static_cast<TSpalteNr>(i), mehrfach, grund, zeichen))
      bits |= static_cast<std::uint8_t>(1u << i);
  }
  return bits;
}
