/*
 * Writes the heading, then the courses in list order; 25 courses give progress reports 0, 10 and
 * 20.
 */
#include "KolvoSchreiberUnit.h"

void KurseSchreiben(TBuffer& puffer, const TKursListe& kursListe, ExportReceiver& empfaenger) {
  empfaenger.ExportBeginn();
  puffer.SchreibZeile(Kopfzeile);
  const auto anzahl = static_cast<std::int64_t>(kursListe.size());
  for (std::int64_t i = 0; i < anzahl; ++i) {
    if (i % 10 == 0) empfaenger.ExportFortschritt(i);
    puffer.SchreibZeile(kursListe[i].Zeile());
  }
}
