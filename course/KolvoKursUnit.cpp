#include "KolvoKursUnit.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>

#include "KolvoBytesUnit.h"

namespace {

constexpr std::size_t kTexts = std::tuple_size_v<TKursTexte>;

// The key and the texts of a course as stored: the key first.
constexpr std::size_t kStored = 1 + kTexts;

// Reads the nine lengths at the front of `stored` and returns where the key
// begins; the texts follow it.
const char* ReadLengths(const char* stored, std::size_t (&lengths)[kStored]) {
  for (auto& length : lengths) length = ReadLength(stored);
  return stored;
}

}  // namespace

// A list holds a hundred thousand courses and more.
static_assert(sizeof(TKurs) <= 4 * sizeof(void*));

std::string_view TKurs::Schluessel() const {
  if (texte_ == nullptr) return {};
  std::size_t lengths[kStored];
  const char* const key = ReadLengths(texte_, lengths);
  return std::string_view(key, lengths[0]);
}

TKursTexte TKurs::Texte() const {
  if (texte_ == nullptr) return {};
  std::size_t lengths[kStored];
  const char* at = ReadLengths(texte_, lengths) + lengths[0];  // past the key
  return BuildTexts([&](std::size_t i) {
    const std::string_view text(at, lengths[1 + i]);
    at += lengths[1 + i];
    return text;
  });
}

void TKurs::SetKurs(std::string_view schluessel, const TKursTexte& texte) {
  std::size_t groesse = schluessel.size();
  char kopf[kStored * kLengthBytesMax];
  std::size_t kopfLaenge = WriteLength(kopf, schluessel.size());
  for (const auto text : texte) {
    kopfLaenge += WriteLength(kopf + kopfLaenge, text.size());
    groesse += text.size();
  }
  char* into = arena_.Allocate(kopfLaenge + groesse);
  texte_ = into;
  into = CopyShort(into, std::string_view(kopf, kopfLaenge));
  into = CopyShort(into, schluessel);
  for (const auto text : texte) into = CopyShort(into, text);
}

void TKurs::SetText(Feld feld, std::string_view text) {
  TKursTexte texte = Texte();
  if (texte[feld] == text) return;
  // The other texts are copied with it, and the old ones stay valid.
  texte[feld] = text;
  SetTexte(texte);
}

void TKurs::Wandeln() {
  char zeile[kZeileMax];
  const std::size_t laenge = ZeileBauen(Texte(), mehrfach_, zeile);
  const std::string_view neu(zeile, laenge);
  if (zeile_ != nullptr && Zeile() == neu) return;  // converting again costs no storage
  char* into = arena_.Allocate(laenge);
  std::memcpy(into, zeile, laenge);
  zeile_ = into;
  zeilenLaenge_ = static_cast<std::uint8_t>(laenge);
}
