/*
 * Converts a course file into an export, either by loading every course into a list first or by
 * streaming them through one at a time. Both ways first pass the export's name to the same check,
 * which throws before any stream is opened. Then the umlaut setting is applied to the import's
 * stream before its first read, and Commit() ends the work on the export. Its warning goes back to
 * the caller with the number of courses, while failures leave as exceptions.
 */
#include "KolvoWandlerUnit.h"

#include <memory>

#include "KolvoBufferUnit.h"
#include "KolvoFileUnit.h"
#include "KolvoKursListeUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"
#include "KolvoStromUnit.h"

namespace {

// The stream of a file, or of a standard stream for kStandardName.
std::unique_ptr<TBuffer> OpenStream(const std::string& name, TBuffer::Mode mode, FileSystem& files,
                                    std::int64_t block = TBuffer::kBlockSize) {
  if (name == kStandardName)
    return std::make_unique<TBuffer>(TBuffer::StandardStream{}, mode, files, block);
  return std::make_unique<TBuffer>(name, mode, files, block);
}

}  // namespace

void PruefeExportDatei(const std::string& importDatei, const std::string& exportDatei,
                       FileSystem& files) {
  const bool standardIn = importDatei == kStandardName, standardOut = exportDatei == kStandardName;
  if (!standardOut) {
    if (const FileResult error = files.NameFits(exportDatei))
      throw EFCreateError(exportDatei, error);
  }
  const GivenFile import = standardIn ? GivenFile(GivenFile::Stream::kStandardInput) : importDatei;
  const GivenFile export_ =
      standardOut ? GivenFile(GivenFile::Stream::kStandardOutput) : exportDatei;
  const Sameness sameness = files.SameFile(import, export_);
  // Only proven difference lets the conversion go on; kOneFile and kCannotTell both run into the
  // throw below. For example, a shell's `< kurse.txt` with the export kurse.txt gives kOneFile
  // with only standardIn set, hence kStandardInputIsExport.
  if (sameness == Sameness::kTwoFiles) return;
  // The message says which of the two a shell handed over.
  const Cause cause = sameness == Sameness::kCannotTell ? Cause::kCannotTellSame
                      : standardIn && standardOut       ? Cause::kStandardStreamsSame
                      : standardIn                      ? Cause::kStandardInputIsExport
                      : standardOut                     ? Cause::kStandardOutputIsImport
                                                        : Cause::kSameFile;
  throw EFCreateError(exportDatei, cause);
}

TErgebnis DateiWandeln(const std::string& importDatei, const std::string& exportDatei, bool umlaute,
                       std::int64_t importBlock, FileSystem& files) {
  // What the export cannot be is said before anything is read.
  PruefeExportDatei(importDatei, exportDatei, files);
  TKursListe kursListe;
  {
    // The inner block ends the import's stream before the export's is created; from then on the
    // courses live in kursListe alone.
    TBuffer puffer(importDatei, TBuffer::Mode::Read, files, importBlock);
    puffer.SetUmlaute(umlaute);
    ImportReceiver ohneAnzeige;
    KurseEinlesen(puffer, kursListe, ohneAnzeige);
  }
  // Runs before the export's stream exists, so an exception here or while reading comes before any
  // write.
  for (TKurs& kurs : kursListe) kurs.Wandeln();

  TBuffer puffer(exportDatei, TBuffer::Mode::Create, files);
  ExportReceiver ohneAnzeige;
  KurseSchreiben(puffer, kursListe, ohneAnzeige);
  const std::string warnung = puffer.Commit();
  return {static_cast<std::int64_t>(kursListe.size()), warnung};
}

TErgebnis DateiStromWandeln(const std::string& importDatei, const std::string& exportDatei,
                            bool umlaute, std::int64_t importBlock,
                            const HinweisEmpfaenger& hinweise, FileSystem& files) {
  PruefeExportDatei(importDatei, exportDatei, files);
  const auto importPuffer = OpenStream(importDatei, TBuffer::Mode::Read, files, importBlock);
  importPuffer->SetUmlaute(umlaute);
  // Both streams stay open together, because KurseStroemen takes them as a pair.
  const auto exportPuffer = OpenStream(exportDatei, TBuffer::Mode::Create, files);
  const std::int64_t anzahl = KurseStroemen(*importPuffer, *exportPuffer, hinweise);
  const std::string warnung = exportPuffer->Commit();
  return {anzahl, warnung};
}
