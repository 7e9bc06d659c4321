#include "KolvoWandlerUnit.h"

#include "KolvoBufferUnit.h"
#include "KolvoFileUnit.h"
#include "KolvoKursUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"

void PruefeExportDatei(const std::string& importDatei, const std::string& exportDatei) {
  if (SystemFiles().SameFile(importDatei, exportDatei)) throw EFCreateError(exportDatei, kSameFile);
}

std::int64_t DateiWandeln(const std::string& importDatei, const std::string& exportDatei,
                          bool umlaute) {
  TKursListe kursListe;
  {
    TBuffer puffer(importDatei, TBuffer::Mode::Read);
    puffer.SetUmlaute(umlaute);
    ImportReceiver ohneAnzeige;
    KurseEinlesen(puffer, kursListe, ohneAnzeige);
  }
  for (TKurs& kurs : kursListe) kurs.Wandeln();

  PruefeExportDatei(importDatei, exportDatei);
  TBuffer puffer(exportDatei, TBuffer::Mode::Create);
  ExportReceiver ohneAnzeige;
  KurseSchreiben(puffer, kursListe, ohneAnzeige);
  puffer.Commit();
  return static_cast<std::int64_t>(kursListe.size());
}
