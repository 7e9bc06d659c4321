// Feeds Wandeln arbitrary course contents: the input's pieces between TABs are
// the eight texts, and its first byte's lowest bit is Mehrfach.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "KolvoKursListeUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TKursListe liste;
  TKurs& kurs = liste.emplace_back();
  kurs.SetMehrfach(data[0] & 1);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> texte;
  while (texte.size() < 8) {
    const auto tab = rest.find('\t');
    texte.push_back(rest.substr(0, tab));
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  texte.resize(8);
  kurs.SetStunden(texte[0]);
  kurs.SetKursZusatz(texte[1]);
  kurs.SetLehrer(texte[2]);
  kurs.SetLehrerZusatz(texte[3]);
  kurs.SetFach(texte[4]);
  kurs.SetFachZusatz(texte[5]);
  kurs.SetKlasse(texte[6]);
  kurs.SetKlasseZusatz(texte[7]);
  CheckLine(kurs);
  return 0;
}
