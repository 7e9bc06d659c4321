// Feeds the reader arbitrary import files, with the umlaut translation on and
// off, converts every course and writes the export, and checks the outcome
// against a model of its own: the course count, or the refusal of a file that
// is no text for the export; every line, and the export's length. Then
// converts the same bytes course by course, from the file and from a pipe,
// and requires the same outcome. The
// separators that the parser is led by are found alike 64 bytes at a time and
// byte by byte.
// The files live in memory (the tests' stand-in for the file layer), so that
// the reader, not the disk, sets the pace.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzChecks.h"
#include "KolvoLeserUnit.h"
#include "KolvoScanUnit.h"
#include "KolvoSchreiberUnit.h"
#include "KolvoStromUnit.h"
#include "MemoryFiles.h"

// Exports of fuzzed inputs are small; a write block of the program's size
// would only cost a fresh large allocation per stream.
constexpr std::int64_t kExportBlock = 4096;

// The bytes course by course from standard input that is a pipe, into
// "rohr.txt"; the courses, or -1 where the import is refused.
std::int64_t ThroughAPipe(MemoryFiles& files, const std::string& bytes, bool umlaute,
                          std::int64_t block) {
  files.standardInput = bytes;
  try {
    TBuffer importPuffer(TBuffer::StandardStream{}, TBuffer::Mode::Read, files, block);
    importPuffer.SetUmlaute(umlaute);
    TBuffer exportPuffer("rohr.txt", TBuffer::Mode::Create, files, kExportBlock);
    const std::int64_t kurse = KurseStroemen(importPuffer, exportPuffer);
    exportPuffer.Commit();
    return kurse;
  } catch (const EImportError&) {
    return -1;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Small blocks of changing size put block borders everywhere in the import.
  const std::int64_t block = 1 + static_cast<std::int64_t>(size % 61);
  MemoryFiles files;
  files.files["kurse.txt"] = bytes;

  // The separators are found 64 bytes at a time as byte by byte.
  SeparatorScan fast(bytes), plain(bytes, /*plain=*/true);
  const auto* const begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (const auto* p = begin; p < begin + size; ++p) {
    Require(fast.FieldEnd(p) == plain.FieldEnd(p), "Feldende gleich gefunden");
    Require(fast.RecordEnd(p) == plain.RecordEnd(p), "Satzende gleich gefunden");
    p = fast.FieldEnd(p);
  }

  for (const bool umlaute : {false, true}) {
    const Expected expected = ExpectedCourses(bytes, umlaute);
    TKursListe kursListe;
    bool refused = false;
    try {
      TBuffer puffer("kurse.txt", TBuffer::Mode::Read, files, block);
      puffer.SetUmlaute(umlaute);
      ImportReceiver still;
      KurseEinlesen(puffer, kursListe, still);
      Require(puffer.Position() == static_cast<std::int64_t>(size), "ganze Datei gelesen");
    } catch (const EImportError&) {
      refused = true;
    }
    Require(refused == expected.refused, "abgelehnt genau, wenn kein Text");
    if (refused) {
      try {
        TBuffer importPuffer("kurse.txt", TBuffer::Mode::Read, files, block);
        importPuffer.SetUmlaute(umlaute);
        TBuffer exportPuffer("export.txt", TBuffer::Mode::Create, files, kExportBlock);
        KurseStroemen(importPuffer, exportPuffer);
        Require(false, "Kurs für Kurs ebenso abgelehnt");
      } catch (const EImportError&) {
      }
      Require(ThroughAPipe(files, bytes, umlaute, block) == -1, "aus einer Pipe ebenso abgelehnt");
      continue;
    }
    Require(static_cast<std::int64_t>(kursListe.size()) == expected.courses,
            "ein Kurs je Schlüsselwechsel");

    std::size_t laenge = 144;
    for (TKurs& kurs : kursListe) {
      CheckLine(kurs);
      laenge += kurs.Zeile().size() + 2;
    }
    {
      TBuffer puffer("export.txt", TBuffer::Mode::Create, files, kExportBlock);
      ExportReceiver still;
      KurseSchreiben(puffer, kursListe, still);
      puffer.Commit();
    }
    const std::string datei = files.files["export.txt"];
    Require(datei.size() == laenge, "Exportlänge 144 plus Zeilen plus 2 je Kurs");
    CheckExport(datei, static_cast<std::int64_t>(kursListe.size()));

    {
      TBuffer importPuffer("kurse.txt", TBuffer::Mode::Read, files, block);
      importPuffer.SetUmlaute(umlaute);
      TBuffer exportPuffer("export.txt", TBuffer::Mode::Create, files, kExportBlock);
      Require(
          KurseStroemen(importPuffer, exportPuffer) == static_cast<std::int64_t>(kursListe.size()),
          "gleich viele Kurse Kurs für Kurs");
      exportPuffer.Commit();
    }
    Require(files.files["export.txt"] == datei, "Kurs für Kurs derselbe Export");
    Require(
        ThroughAPipe(files, bytes, umlaute, block) == static_cast<std::int64_t>(kursListe.size()) &&
            files.files["rohr.txt"] == datei,
        "aus einer Pipe derselbe Export");
  }
  return 0;
}
