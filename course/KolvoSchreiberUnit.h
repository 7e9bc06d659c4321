#pragma once

#include <cstdint>

#include "KolvoBufferUnit.h"
#include "KolvoKursListeUnit.h"

// What the writer tells its caller while it writes. Each report is a plain
// call; writing goes on when it returns. The defaults ignore the report.
class ExportReceiver {
 public:
  virtual ~ExportReceiver() = default;

  // Once, before the first byte is written.
  virtual void ExportBeginn() {}
  // The index (from 0) of the course whose line is about to be written, for
  // every index that is a multiple of 10.
  virtual void ExportFortschritt(std::int64_t /*index*/) {}
};

// Writes the export file into a freshly created `puffer`: Kopfzeile, then the
// Zeile of every course in list order, each line ended by CR LF. Neither
// converts the courses nor closes the stream. A failed write raises EWriteError
// at once, and nothing more is reported.
void KurseSchreiben(TBuffer& puffer, const TKursListe& kursListe, ExportReceiver& empfaenger);
