#include "KolvoLeserUnit.h"

#include <string>

namespace {

constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;

// Stores field `feld` (3 to 10) of a course's first record.
void Speichere(TKurs& kurs, std::int64_t feld, const std::string& text) {
  switch (feld) {
    case 3:
      kurs.SetStunden(text);
      break;
    case 4:
      kurs.SetKursZusatz(text);
      break;
    case 5:
      kurs.SetLehrer(text);
      break;
    case 6:
      kurs.SetLehrerZusatz(text);
      break;
    case 7:
      kurs.SetFach(text);
      break;
    case 8:
      kurs.SetFachZusatz(text);
      break;
    case 9:
      kurs.SetKlasse(text);
      break;
    case 10:
      kurs.SetKlasseZusatz(text);
      break;
    default:
      break;  // fields 2 and 11 onwards are not used
  }
}

}  // namespace

void KurseEinlesen(TBuffer& puffer, TKursListe& kursListe, ImportReceiver& empfaenger) {
  puffer.Rewind();
  empfaenger.ImportFortschritt(puffer.Position());
  empfaenger.ImportBeginn();

  std::string text;       // the field being read
  std::int64_t feld = 0;  // separators met in the current record
  std::string vorigerSchluessel;
  TKurs* kurs = nullptr;   // the course opened last
  bool speichern = false;  // whether the current record opened that course
  bool nachCr = false;

  const std::int64_t groesse = puffer.Size();
  std::int64_t bisBericht = 100;  // bytes until the next position report
  for (std::int64_t n = 1; n <= groesse; ++n) {
    if (--bisBericht == 0) {
      empfaenger.ImportFortschritt(puffer.Position());
      bisBericht = 100;
    }
    const std::uint8_t b = puffer.LiesZeichen();
    if (b == kLf && nachCr) {  // CR LF ends a record like CR alone
      nachCr = false;
      continue;
    }
    nachCr = b == kCr;
    if (b != kCr && b != kTab) {
      text += static_cast<char>(b);
      continue;
    }

    ++feld;
    if (feld == 1) {
      if (kurs == nullptr || text != vorigerSchluessel) {
        vorigerSchluessel = text;
        kurs = &kursListe.emplace_back();
        empfaenger.KursAnzahl(static_cast<std::int64_t>(kursListe.size()));
        speichern = true;
      } else {
        kurs->SetMehrfach(true);
        speichern = false;
      }
    } else if (speichern) {
      Speichere(*kurs, feld, text);
    }
    if (b == kCr) feld = 0;
    text.clear();
  }
  // A text that no separator ended is dropped.
}
