#include "KolvoParserUnit.h"

#include <algorithm>
#include <cstring>

namespace {

// A buffer that held a huge record gives its memory back afterwards, so that
// one long record does not raise what every later course holds.
constexpr std::size_t kBehalten = std::size_t{1} << 20;

bool IstTrenner(std::uint8_t c) { return c == '\t' || c == '\r'; }

}  // namespace

void ImportParser::Lies(std::string_view bytes, const std::array<std::uint8_t, 256>& tabelle) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const ende = p + bytes.size();
  while (p != ende) {
    if (nachCr_) {  // CR LF ends a record like CR alone
      nachCr_ = false;
      if (*p == '\n') {
        ++p;
        continue;
      }
    }
    if (feld_ == 0) {
      // The key, compared with the current course's as it comes.
      if (!abweichend_) {
        const auto* alt = reinterpret_cast<const std::uint8_t*>(schluessel_.data());
        const auto* const altEnde = alt + schluessel_.size();
        alt += verglichen_;
        const auto* const anfang = p;
        while (p != ende && !IstTrenner(*p) && alt != altEnde && *alt == tabelle[*p]) {
          ++alt;
          ++p;
        }
        verglichen_ += static_cast<std::size_t>(p - anfang);
        if (p == ende) return;
        if (!IstTrenner(*p)) Abweichung(verglichen_);
      }
      if (abweichend_) {
        char* into = schluessel_.Room(static_cast<std::size_t>(ende - p));
        while (p != ende && !IstTrenner(*p)) *into++ = static_cast<char>(tabelle[*p++]);
        schluessel_.SetEnd(into);
        if (p == ende) return;
      }
    } else if (!speichern_ || feld_ >= 10) {
      // Nothing of this record matters any more but its end.
      const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(ende - p));
      if (cr == nullptr) return;
      p = static_cast<const std::uint8_t*>(cr);
    } else if (feld_ == 1) {
      while (p != ende && !IstTrenner(*p)) ++p;  // field 2 is not used
      if (p == ende) return;
    } else {
      char* into = texte_.Room(static_cast<std::size_t>(ende - p));
      while (p != ende && !IstTrenner(*p)) *into++ = static_cast<char>(tabelle[*p++]);
      texte_.SetEnd(into);
      if (p == ende) return;
      // The end of a stored field, the most frequent separator, in line.
      if (*p == '\t') {
        ++p;
        ende_[felder_++] = texte_.size();
        ++feld_;
        continue;
      }
    }
    FeldEnde(static_cast<char>(*p++));
  }
}

void ImportParser::Abweichung(std::size_t gleich) {
  schluessel_.Shorten(gleich);
  abweichend_ = true;
  KursAbschliessen();
}

void ImportParser::KursAbschliessen() {
  if (!kursOffen_) return;
  kursOffen_ = false;
  events_.KursVollstaendig(Texte(), mehrfach_);
  texte_.Clear(kBehalten);
  felder_ = 0;
}

void ImportParser::FeldEnde(char trenner) {
  if (feld_ <= 10) ++feld_;
  if (feld_ == 1) {
    SchluesselEnde();
  } else if (speichern_ && feld_ >= 3 && feld_ <= 10) {
    ende_[felder_++] = texte_.size();
  }
  if (trenner == '\r') {
    feld_ = 0;
    nachCr_ = true;
    verglichen_ = 0;
    abweichend_ = !hatKurs_;
  }
}

void ImportParser::SchluesselEnde() {
  if (!abweichend_ && verglichen_ == schluessel_.size()) {
    speichern_ = false;
    mehrfach_ = true;
    events_.KursMehrfach();
    return;
  }
  if (!abweichend_) Abweichung(verglichen_);  // a key that ended early
  schluessel_.Fit(kBehalten);
  texte_.Clear(kBehalten);
  felder_ = 0;
  hatKurs_ = kursOffen_ = speichern_ = true;
  mehrfach_ = false;
  events_.KursGeoeffnet();
}

void ImportParser::Ende() { KursAbschliessen(); }

TKursTexte ImportParser::Texte() const {
  TKursTexte texte;
  std::size_t anfang = 0;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const std::size_t ende = i < felder_ ? ende_[i] : anfang;
    texte[i] = std::string_view(texte_.data() + anfang, ende - anfang);
    anfang = ende;
  }
  return texte;
}
