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
  const std::string zeile(kurs.Zeile());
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

// Counts the courses the file must give: one for every record whose key
// (the bytes before its first TAB or CR) differs from the key before it.
std::int64_t KeyChanges(const std::string& bytes, bool umlaute) {
  static const std::string kMac = "\x80\x85\x86\x8A\x9A\x9F\xA7\xB4";
  static const std::string kAnsi = "\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xA5";
  std::int64_t changes = 0;
  bool haveKey = false, inKey = true, afterCr = false;
  std::string key, previous;
  for (char c : bytes) {
    if (afterCr && c == '\n') {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    if (umlaute && kMac.find(c) != std::string::npos) c = kAnsi[kMac.find(c)];
    if (c == '\t' || c == '\r') {
      if (inKey && (!haveKey || key != previous)) {
        ++changes;
        previous = key;
        haveKey = true;
      }
      inKey = c == '\r';
      key.clear();
    } else if (inKey) {
      key += c;
    }
  }
  return changes;
}

void CheckExport(const std::string& bytes, std::int64_t kurse) {
  Require(bytes.starts_with(std::string(Kopfzeile) + "\r\n"), "Kopfzeile mit 142 Bytes");
  std::int64_t zeilen = 0;
  // No value holds a CR, so CR LF ends lines only.
  for (std::size_t anfang = 144; anfang < bytes.size(); ++zeilen) {
    const auto ende = bytes.find("\r\n", anfang);
    Require(ende != std::string::npos, "jede Zeile endet mit CR LF");
    Require(ende - anfang >= 57 && ende - anfang <= 76, "Zeile hat 57 bis 76 Bytes");
    Require(bytes[ende - 1] == ';', "Zeile endet mit ;");
    anfang = ende + 2;
  }
  Require(zeilen == kurse, "eine Zeile je Kurs");
}
