#pragma once

#include <cstdint>

#include "KolvoBufferUnit.h"
#include "KolvoKursListeUnit.h"

class ImportParser;

// What the reader tells its caller while it reads. Each report is a plain call;
// reading goes on when it returns. The defaults ignore the report.
class ImportReceiver {
 public:
  virtual ~ImportReceiver() = default;

  // The stream's position in bytes: 0 before the first byte, then before every
  // byte whose number (counted from 1) is a multiple of 100, so 99, 199, ...
  virtual void ImportFortschritt(std::int64_t /*position*/) {}
  // Reading is about to start; once, right after the first ImportFortschritt.
  virtual void ImportBeginn() {}
  // The number of courses, right after a new course was appended. The new
  // course holds no texts yet.
  virtual void KursAnzahl(std::int64_t /*anzahl*/) {}
};

// Reads the whole import file from `puffer` into `kursListe`, one course for
// each run of consecutive records with the same key, by the rules of
// ImportParser: records end with CR, CR LF or LF, fields with TAB; fields 3 to
// 10 of a course's first record give its texts; UTF-8 and UTF-16 text comes in
// Windows-1252.
//
// `kursListe` should be empty; courses are only appended. The stream is rewound
// first and left open at its end; standard input and pipes are read to their
// end. A failed read raises EReadError at once, a file that is no text for the
// export EImportError; the courses read so far stay in the list, with the
// texts their first records gave before the failure.
void KurseEinlesen(TBuffer& puffer, TKursListe& kursListe, ImportReceiver& empfaenger);

// Before a file is parsed: a file of known length is read once to its end and
// back to its start, and `parser` told whether all of it is UTF-8 text, so
// that its encoding is decided on the whole file. A stream of unknown length
// (standard input, a pipe) is left as it is, for the parser to decide on what
// it holds. EReadError when the file cannot be read.
void CheckEncoding(TBuffer& puffer, ImportParser& parser);
