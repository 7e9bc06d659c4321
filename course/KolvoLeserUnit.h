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

// The one way a whole import file goes through the parser, for the course
// list and the course-by-course conversion alike: from the stream's start,
// its encoding decided first (on all of it where its length is known: read
// once to its end and back; on what it holds where it is a pipe), then every
// byte fed in order, translated as the stream's Umlaute says when reading
// begins, and the end given. With `empfaenger`, the pieces end before every
// byte whose number is a multiple of 100, and ImportFortschritt is given
// there with the stream's position; without, the stream's blocks go whole.
// Raises what the stream and the parser raise.
void ReadImport(TBuffer& puffer, ImportParser& parser, ImportReceiver* empfaenger = nullptr);
