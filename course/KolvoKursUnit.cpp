#include "KolvoKursUnit.h"

std::string_view TKurs::Text(Feld feld) const {
  const std::size_t anfang = feld == 0 ? 0 : ende_[feld - 1];
  return std::string_view(texte_).substr(anfang, ende_[feld] - anfang);
}

void TKurs::SetText(Feld feld, std::string_view text) {
  const std::size_t anfang = feld == 0 ? 0 : ende_[feld - 1];
  const std::size_t alteLaenge = ende_[feld] - anfang;
  if (alteLaenge == 0 && text.empty()) return;
  texte_.replace(anfang, alteLaenge, text);
  for (int f = feld; f < kFeldAnzahl; ++f) ende_[f] = ende_[f] - alteLaenge + text.size();
}

std::string_view Markiert(std::string_view text, std::string_view vorgabe, char marker) {
  const auto erster = text.find(marker);
  if (erster == std::string_view::npos) return vorgabe;
  const auto zweiter = text.find(marker, erster + 1);
  if (zweiter == std::string_view::npos) return vorgabe;
  return text.substr(erster + 1, zweiter - erster - 1);
}

std::string_view Kuerzen(std::string_view text, std::size_t n) { return text.substr(0, n); }

std::string Gross(std::string_view text) {
  std::string gross(text);
  for (char& c : gross) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return gross;
}

namespace {

void Quoted(std::string& zeile, std::string_view wert) {
  zeile += '"';
  zeile += wert;
  zeile += "\";";
}

}  // namespace

void TKurs::Wandeln() {
  std::string& z = zeile_;
  z.clear();
  z.reserve(76);  // the longest line there can be, so a line costs one small allocation

  // Klasse; a course of repeated records drops the class's last character.
  std::string_view klasse = Kuerzen(Markiert(KlasseZusatz(), Klasse(), '$'), 3);
  if (mehrfach_ && !klasse.empty()) klasse.remove_suffix(1);
  Quoted(z, klasse);

  z += ";;";  // TKM and Jahrg

  // Kursart, filled with "0" to two characters; two blanks mean none.
  std::string kursart(Kuerzen(Markiert(KursZusatz(), "  ", '$'), 2));
  kursart.insert(0, 2 - kursart.size(), '0');
  if (kursart == "  ") {
    z += ';';
  } else {
    Quoted(z, kursart);
  }

  z += Kuerzen(Stunden(), 2);  // WoStd
  z += ",00;";

  Quoted(z, Gross(Kuerzen(Markiert(FachZusatz(), Fach(), '$'), 2)));
  Quoted(z, Gross(Kuerzen(Markiert(LehrerZusatz(), Lehrer(), '$'), 4)));

  z += Kuerzen(Markiert(KursZusatz(), "", '%'), 2);  // SchGes
  z += ';';
  z += Kuerzen(Markiert(KursZusatz(), "", '#'), 2);  // SchWeibl
  z += ";;";                                         // and the empty Usprache

  Quoted(z, KursZusatz().find('&') != std::string_view::npos ? "1" : "0");  // Fremde
  z += ';';                                                                 // Bildungsgang
  Quoted(z, "MacQuirma/WinQuirma");
  Quoted(z, "3/4-2015");
}
