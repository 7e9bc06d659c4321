#include "KolvoLeserUnit.h"

#include <algorithm>

#include "KolvoParserUnit.h"

namespace {

// Turns what the parser finds into courses of the list, with their reports.
class ListBuilder final : public ImportParser::Events {
 public:
  ListBuilder(TKursListe& kursListe, ImportReceiver& empfaenger)
      : kursListe_(kursListe), empfaenger_(empfaenger) {}

  void KursGeoeffnet() override {
    kurs_ = &kursListe_.emplace_back();
    empfaenger_.KursAnzahl(static_cast<std::int64_t>(kursListe_.size()));
  }
  void KursMehrfach() override { kurs_->SetMehrfach(true); }
  void KursVollstaendig(const TKursTexte& texte, bool) override { kurs_->SetTexte(texte); }

  // Reading stopped half-way: the open course keeps the texts read so far.
  void Abbruch(const ImportParser& parser) {
    if (parser.KursOffen()) kurs_->SetTexte(parser.Texte());
  }

 private:
  TKursListe& kursListe_;
  ImportReceiver& empfaenger_;
  TKurs* kurs_ = nullptr;  // the course opened last
};

}  // namespace

void KurseEinlesen(TBuffer& puffer, TKursListe& kursListe, ImportReceiver& empfaenger) {
  puffer.Rewind();
  empfaenger.ImportFortschritt(puffer.Position());
  empfaenger.ImportBeginn();

  ListBuilder leser(kursListe, empfaenger);
  ImportParser parser(leser, puffer.Name());
  const std::int64_t groesse = puffer.Size();  // -1: to the end of standard input
  // The position reported next, right before the byte whose number is the
  // next multiple of 100. The bytes are taken in pieces that end there,
  // so that every report comes exactly where a byte-by-byte reader gives it.
  std::int64_t bericht = 99;
  try {
    for (std::int64_t position = 0; groesse < 0 || position < groesse;) {
      if (position == bericht) {
        empfaenger.ImportFortschritt(puffer.Position());
        bericht += 100;
      }
      const std::int64_t bis = groesse < 0 ? bericht : std::min(bericht, groesse);
      const std::string_view bytes = puffer.LiesBytes(bis - position);
      if (bytes.empty()) break;
      parser.Lies(bytes, puffer.Zeichentabelle());
      position += static_cast<std::int64_t>(bytes.size());
    }
  } catch (...) {
    leser.Abbruch(parser);
    throw;
  }
  parser.Ende();
}
