// Reads an import file one byte per system call, so that a fault injected into
// the n-th read hits byte n, and prints each course's texts, one a line,
// followed by "OK" or the error's message.
//
//   kolvo-read-probe IMPORTDATEI

#include <cstdio>
#include <string>

#include "KolvoLeserUnit.h"
#include "TestSupport.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  TKursListe kursListe;
  std::string ende = "OK";
  try {
    TBuffer puffer(argv[1], TBuffer::Mode::Read, SystemFiles(), /*blockSize=*/1);
    puffer.SetUmlaute(true);
    ImportReceiver still;
    KurseEinlesen(puffer, kursListe, still);
  } catch (const std::exception& fehler) {
    ende = fehler.what();
  }
  for (const TKurs& kurs : kursListe) std::printf("%s|\n", Summary(kurs).c_str());
  std::printf("%s\n", ende.c_str());
  return 0;
}
