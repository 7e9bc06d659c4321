#include "KolvoHinweisUnit.h"

#include <algorithm>
#include <array>

#include "KolvoBytesUnit.h"
#include "KolvoDecoderUnit.h"

namespace {

// Why a column differs from what the import held.
enum class Reason {
  kNone,
  kCut,             // the import held more than the column takes
  kNoNumber,        // not a whole number of at most two digits
  kMissing,         // empty where a value belongs
  kRepeated,        // a repeated course's class loses its last character
  kCutAndRepeated,  // both kCut and kRepeated
};

// Whether `text` is a whole number that the column takes whole: no more
// digits than its width. The words of kNoNumber say "zwei".
bool WholeNumber(std::string_view text, TSpalteNr spalte) {
  if (text.empty() || text.size() > Format(spalte).Laenge) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
static_assert(Format(TSpalteNr::WoStd).Laenge == 2 && Format(TSpalteNr::SchGes).Laenge == 2 &&
                  Format(TSpalteNr::SchWeibl).Laenge == 2,
              "the numbers' columns take two digits, as their hint says");

Reason ReasonOf(TSpalteNr spalte, const TSpalte& s, bool mehrfach) {
  if (spalte == TSpalteNr::Fremde) return Reason::kNone;
  const bool cut = s.Quelle.size() > Format(spalte).Laenge;
  switch (spalte) {
    case TSpalteNr::Klasse: {
      const bool shortened = mehrfach && !s.Quelle.empty();
      if (cut && shortened) return Reason::kCutAndRepeated;
      if (shortened) return Reason::kRepeated;
      break;
    }
    case TSpalteNr::WoStd:
      if (s.Quelle.empty()) return Reason::kMissing;
      if (!WholeNumber(s.Quelle, spalte)) return Reason::kNoNumber;
      break;
    case TSpalteNr::SchGes:
    case TSpalteNr::SchWeibl:
      if (!s.Quelle.empty() && !WholeNumber(s.Quelle, spalte)) return Reason::kNoNumber;
      break;
    case TSpalteNr::Fach:
    case TSpalteNr::Lehrer:
      if (s.Wert.empty()) return Reason::kMissing;
      break;
    case TSpalteNr::Kursart:
    case TSpalteNr::Fremde:
      break;
  }
  return cut ? Reason::kCut : Reason::kNone;
}

// The bytes of the export's format that a value holds unescaped: a reader of
// semicolon-separated files may split the line elsewhere than into its 14
// columns at a double quote, or at a ";" that it takes for a separator.
struct Separators {
  bool quote = false;
  bool semicolon = false;
  bool Any() const { return quote || semicolon; }
};

Separators SeparatorsIn(std::string_view wert) {
  return {wert.find('"') != std::string_view::npos, wert.find(';') != std::string_view::npos};
}

// The export's bytes as a person reads them, between German quotes, with the
// import's control characters escaped as a file's name is: a hint is a line
// for a terminal. (Built by appending: GCC 12 warns falsely of a string added
// to a literal.)
std::string InQuotes(std::string_view bytes) {
  std::string text = "\u201E";
  text += Printable(Windows1252ToUtf8(bytes));
  text += "\u201C";
  return text;
}

// The words for `reason`, after the value and what it becomes; empty for
// none.
std::string ReasonText(TSpalteNr spalte, Reason reason) {
  const std::string length = std::to_string(Format(spalte).Laenge);
  switch (reason) {
    case Reason::kNone:
    case Reason::kMissing:
      break;
    case Reason::kCut:
      return "Die Spalte nimmt " + length + " Zeichen.";
    case Reason::kNoNumber:
      return "Keine ganze Zahl mit höchstens zwei Ziffern.";
    case Reason::kRepeated:
      return "Ein Kurs aus mehreren Zeilen verliert das letzte Zeichen der Klasse.";
    case Reason::kCutAndRepeated:
      return "Die Spalte nimmt " + length +
             " Zeichen, und ein Kurs aus mehreren Zeilen verliert das letzte.";
  }
  return std::string();
}

std::string SeparatorText(Separators separators) {
  const char* const which = separators.quote && separators.semicolon
                                ? "Anführungszeichen und Semikolon stehen"
                            : separators.quote ? "Das Anführungszeichen steht"
                                               : "Das Semikolon steht";
  return std::string(which) +
         " so in der Kursdatei; ein Programm, das sie liest, teilt die Zeile dann womöglich "
         "falsch in Spalten.";
}

std::string HintText(TSpalteNr spalte, const TGezeigteSpalte& gezeigt, Reason reason,
                     Separators separators) {
  std::string text(SpaltenName(spalte));
  const std::string& wert = gezeigt.Export;
  const std::string_view quelle = gezeigt.Spalte.Quelle;
  if (reason == Reason::kMissing) {
    // What follows the value (WoStd's Anhang) still stands in the line.
    if (!wert.empty()) return text + " fehlt: Die Kursdatei erhält " + InQuotes(wert) + ".";
    return text + " fehlt: Die Spalte bleibt leer.";
  }
  // A value that the line holds as the import had it is named once.
  if (reason == Reason::kNone)
    return text + " " + InQuotes(wert) + ": " + SeparatorText(separators);
  text += " ";
  text += InQuotes(quelle);
  if (wert.empty()) {
    text += " bleibt leer: ";
  } else if (wert == quelle) {
    text += ": ";  // the line holds it as it is
  } else {
    text += " wird zu ";
    text += InQuotes(wert);
    text += ": ";
  }
  text += ReasonText(spalte, reason);
  if (separators.Any()) {
    text += " ";
    text += SeparatorText(separators);
  }
  return text;
}

// Whether the column gets a hint: a reason, or a separator in its value.
// The value's filling, what follows it and its upper case hold neither, so
// the value itself is looked at, not the one ExportWert makes of it.
bool HatHinweis(TSpalteNr spalte, const TSpalte& s, bool mehrfach, Reason& reason,
                Separators& separators) {
  reason = ReasonOf(spalte, s, mehrfach);
  separators = SeparatorsIn(s.Wert);
  return reason != Reason::kNone || separators.Any();
}

}  // namespace

std::string_view SpaltenName(TSpalteNr spalte) { return Format(spalte).Name; }

std::vector<THinweis> Hinweise(const TKursTexte& texte, bool mehrfach) {
  const auto spalten = SpaltenZeigen(texte, mehrfach);
  std::vector<THinweis> hinweise;
  for (std::size_t i = 0; i < kSpaltenNr; ++i) {
    const auto spalte = static_cast<TSpalteNr>(i);
    Reason reason;
    Separators separators;
    if (HatHinweis(spalte, spalten[i].Spalte, mehrfach, reason, separators))
      hinweise.push_back({spalte, HintText(spalte, spalten[i], reason, separators)});
  }
  return hinweise;
}

std::string HinweisMitOrt(std::int64_t zeile, std::string_view schluessel,
                          const THinweis& hinweis) {
  std::string text = "Hinweis: Zeile ";
  text += std::to_string(zeile);
  text += ", Kurs ";
  text += InQuotes(schluessel);
  text += ": ";
  text += hinweis.Text;
  return text;
}

std::uint8_t HinweisSpalten(const TKursTexte& texte, bool mehrfach) {
  const TSpalten spalten = SpaltenBilden(texte, mehrfach);
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < kSpaltenNr; ++i) {
    Reason reason;
    Separators separators;
    const auto spalte = static_cast<TSpalteNr>(i);
    if (HatHinweis(spalte, spalten[spalte], mehrfach, reason, separators))
      bits |= static_cast<std::uint8_t>(1u << i);
  }
  return bits;
}
