// Feeds the reader arbitrary import files, with the umlaut translation on and
// off, converts every course and writes the export, and checks the course
// count against the key changes, every line, and the export's length; then
// converts the same bytes course by course and requires the same export.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzChecks.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"
#include "KolvoStromUnit.h"

namespace {

// The files live in memory where the system has a tmpfs for it.
std::string Folder() {
  const std::filesystem::path shm = "/dev/shm";
  return (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path())
      .string();
}

const std::string kImport = Folder() + "/kolvo-fuzz-" + std::to_string(getpid()) + ".txt";
const std::string kExport = Folder() + "/kolvo-fuzz-" + std::to_string(getpid()) + "-export.txt";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Small blocks of changing size put block borders everywhere in the file.
  const std::int64_t block = 1 + static_cast<std::int64_t>(size % 61);
  std::ofstream(kImport, std::ios::binary | std::ios::trunc) << bytes;

  for (const bool umlaute : {false, true}) {
    TKursListe kursListe;
    {
      TBuffer puffer(kImport, TBuffer::Mode::Read, SystemFiles(), block);
      puffer.SetUmlaute(umlaute);
      ImportReceiver still;
      KurseEinlesen(puffer, kursListe, still);
      Require(puffer.Position() == static_cast<std::int64_t>(size), "ganze Datei gelesen");
    }
    Require(static_cast<std::int64_t>(kursListe.size()) == KeyChanges(bytes, umlaute),
            "ein Kurs je Schlüsselwechsel");

    std::size_t laenge = 144;
    for (TKurs& kurs : kursListe) {
      CheckLine(kurs);
      laenge += kurs.Zeile().size() + 2;
    }
    {
      TBuffer puffer(kExport, TBuffer::Mode::Create, SystemFiles(), block);
      ExportReceiver still;
      KurseSchreiben(puffer, kursListe, still);
      puffer.Commit();
    }
    const std::string datei = Read(kExport);
    Require(datei.size() == laenge, "Exportlänge 144 plus Zeilen plus 2 je Kurs");
    CheckExport(datei, static_cast<std::int64_t>(kursListe.size()));

    {
      TBuffer importPuffer(kImport, TBuffer::Mode::Read, SystemFiles(), block);
      importPuffer.SetUmlaute(umlaute);
      TBuffer exportPuffer(kExport, TBuffer::Mode::Create, SystemFiles(), block);
      Require(
          KurseStroemen(importPuffer, exportPuffer) == static_cast<std::int64_t>(kursListe.size()),
          "gleich viele Kurse Kurs für Kurs");
      exportPuffer.Commit();
    }
    Require(Read(kExport) == datei, "Kurs für Kurs derselbe Export");
  }
  std::filesystem::remove(kImport);
  std::filesystem::remove(kExport);
  return 0;
}
