#include "KolvoParserUnit.h"

#include <algorithm>

namespace {

// A buffer that held a huge record gives its memory back afterwards, so that
// one long record does not raise what every later course holds.
constexpr std::size_t kBehalten = std::size_t{1} << 20;

const char* Trenner(const char* p, const char* ende) {
  while (p != ende && *p != '\t' && *p != '\r') ++p;
  return p;
}

}  // namespace

void TImportParser::Lies(std::string_view zeichen) {
  const char* p = zeichen.data();
  const char* const ende = p + zeichen.size();
  while (p != ende) {
    if (nachCr_) {  // CR LF ends a record like CR alone
      nachCr_ = false;
      if (*p == '\n') {
        ++p;
        continue;
      }
    }
    const char* trenner = Trenner(p, ende);
    const std::string_view stueck(p, static_cast<std::size_t>(trenner - p));
    if (feld_ == 0) {
      Schluessel(stueck);
    } else if (speichern_ && feld_ >= 2 && feld_ <= 9) {
      texte_.append(stueck);
    }
    if (trenner == ende) return;
    FeldEnde(*trenner);
    p = trenner + 1;
  }
}

void TImportParser::Schluessel(std::string_view stueck) {
  if (!abweichend_) {
    const std::size_t vorrat = schluessel_.size() - verglichen_;
    const char* alt = schluessel_.data() + verglichen_;
    const std::size_t n = std::min(vorrat, stueck.size());
    const std::size_t gleich =
        static_cast<std::size_t>(std::mismatch(alt, alt + n, stueck.data()).first - alt);
    if (gleich == stueck.size()) {
      verglichen_ += gleich;
      return;
    }
    Abweichung(verglichen_ + gleich);
    stueck.remove_prefix(gleich);
  }
  schluessel_.append(stueck);
}

void TImportParser::Abweichung(std::size_t gleich) {
  schluessel_.resize(gleich);
  abweichend_ = true;
  KursAbschliessen();
}

void TImportParser::KursAbschliessen() {
  if (!kursOffen_) return;
  kursOffen_ = false;
  events_.KursVollstaendig(Texte(), mehrfach_);
  if (texte_.capacity() > kBehalten) std::string().swap(texte_);
}

void TImportParser::FeldEnde(char trenner) {
  if (feld_ <= 10) ++feld_;
  if (feld_ == 1) {
    SchluesselEnde();
  } else if (speichern_ && feld_ >= 3 && feld_ <= 10) {
    std::fill(ende_.begin() + (feld_ - 3), ende_.end(), texte_.size());
  }
  if (trenner == '\r') {
    feld_ = 0;
    nachCr_ = true;
    verglichen_ = 0;
    abweichend_ = !hatKurs_;
  }
}

void TImportParser::SchluesselEnde() {
  if (!abweichend_ && verglichen_ == schluessel_.size()) {
    speichern_ = false;
    mehrfach_ = true;
    events_.KursMehrfach();
    return;
  }
  if (!abweichend_) Abweichung(verglichen_);  // a key that ended early
  if (schluessel_.capacity() > kBehalten && schluessel_.capacity() > 2 * schluessel_.size()) {
    schluessel_.shrink_to_fit();
  }
  texte_.clear();
  ende_.fill(0);
  hatKurs_ = kursOffen_ = speichern_ = true;
  mehrfach_ = false;
  events_.KursGeoeffnet();
}

void TImportParser::Ende() { KursAbschliessen(); }

TKursTexte TImportParser::Texte() const {
  TKursTexte texte;
  std::size_t anfang = 0;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    texte[i] = std::string_view(texte_).substr(anfang, ende_[i] - anfang);
    anfang = ende_[i];
  }
  return texte;
}
