#include "FuzzChecks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "Eigenschaft verletzt: %s\n", what);
  std::abort();
}

namespace {

bool HoldsSeparator(const TKurs& k) {
  for (const auto text : {k.Stunden(), k.KursZusatz(), k.Lehrer(), k.LehrerZusatz(), k.Fach(),
                          k.FachZusatz(), k.Klasse(), k.KlasseZusatz()}) {
    if (text.find_first_of(";\"") != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

void CheckLine(TKurs& kurs) {
  const std::string texte = std::string(kurs.Stunden()) + '\t' + std::string(kurs.KursZusatz()) +
                            '\t' + std::string(kurs.Klasse()) + '\t' +
                            std::string(kurs.KlasseZusatz());
  kurs.Wandeln();
  const std::string zeile = kurs.Zeile();
  Require(zeile.size() >= 57 && zeile.size() <= 76, "Zeile hat 57 bis 76 Bytes");
  Require(zeile.back() == ';', "Zeile endet mit ;");
  Require(zeile.ends_with(";\"MacQuirma/WinQuirma\";\"3/4-2015\";"), "Produkt am Ende");
  if (!HoldsSeparator(kurs)) {
    Require(std::count(zeile.begin(), zeile.end(), ';') == 14, "14 Felder");
    const auto quotes = std::count(zeile.begin(), zeile.end(), '"');
    Require(quotes == 12 || quotes == 14, "6 oder 7 Felder in Anführungszeichen");
  }
  kurs.Wandeln();
  Require(kurs.Zeile() == zeile, "zweimal gewandelt gibt dieselbe Zeile");
  Require(std::string(kurs.Stunden()) + '\t' + std::string(kurs.KursZusatz()) + '\t' +
                  std::string(kurs.Klasse()) + '\t' + std::string(kurs.KlasseZusatz()) ==
              texte,
          "Wandeln ändert keinen Text");
}
