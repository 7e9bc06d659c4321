#include "KolvoWandlerUnit.h"

#include <filesystem>
#include <optional>

#include "KolvoBufferUnit.h"
#include "KolvoKursListeUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"
#include "KolvoStromUnit.h"

namespace {

// Whether two names, UTF-8 like every name here, name one existing file.
bool DieselbeDatei(const std::string& a, const std::string& b) {
  std::error_code fehler;
  const auto pfad = [](const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
  };
  return std::filesystem::equivalent(pfad(a), pfad(b), fehler) && !fehler;
}

void Oeffnen(std::optional<TBuffer>& puffer, const std::string& name, TBuffer::Mode mode) {
  if (name == kStandardName) {
    puffer.emplace(TBuffer::StandardStream{}, mode);
  } else {
    puffer.emplace(name, mode);
  }
}

}  // namespace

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

  TBuffer puffer(exportDatei, TBuffer::Mode::Create);
  ExportReceiver ohneAnzeige;
  KurseSchreiben(puffer, kursListe, ohneAnzeige);
  puffer.Commit();
  return static_cast<std::int64_t>(kursListe.size());
}

std::int64_t DateiStromWandeln(const std::string& importDatei, const std::string& exportDatei,
                               bool umlaute) {
  if (importDatei != kStandardName && exportDatei != kStandardName &&
      DieselbeDatei(importDatei, exportDatei)) {
    return DateiWandeln(importDatei, exportDatei, umlaute);
  }
  std::optional<TBuffer> importPuffer, exportPuffer;
  Oeffnen(importPuffer, importDatei, TBuffer::Mode::Read);
  importPuffer->SetUmlaute(umlaute);
  Oeffnen(exportPuffer, exportDatei, TBuffer::Mode::Create);
  const std::int64_t anzahl = KurseStroemen(*importPuffer, *exportPuffer);
  exportPuffer->Commit();
  return anzahl;
}
