#include "KolvoParserUnit.h"

#include <bit>
#include <cstring>
#include <utility>

#include "KolvoErrorUnit.h"

namespace {

using Byte = std::uint8_t;
using Klassen = std::array<bool, 256>;

// A buffer that held a huge record gives its memory back afterwards, so that
// one long record does not raise what every later course holds.
constexpr std::size_t kBehalten = std::size_t{1} << 20;

// The bytes at which a field ends: TAB, LF and CR; and NUL, which no text
// holds, so that it is met wherever it stands.
constexpr Klassen kFeldende = [] {
  Klassen klassen{};
  klassen[0] = klassen['\t'] = klassen['\n'] = klassen['\r'] = true;
  return klassen;
}();

// Where nothing but a record's end matters, a TAB passes too.
constexpr Klassen kZeilenende = [] {
  Klassen klassen = kFeldende;
  klassen['\t'] = false;
  return klassen;
}();

// Decoded text is in the export's encoding already.
constexpr std::array<std::uint8_t, 256> kUnveraendert = [] {
  std::array<std::uint8_t, 256> tabelle{};
  for (int byte = 0; byte < 256; ++byte) tabelle[byte] = static_cast<std::uint8_t>(byte);
  return tabelle;
}();

// Where nothing but a record's end matters, the rest of a record is passed
// over eight bytes at a time: XOR with a byte sought in every place leaves a
// zero byte where it stands, and the subtraction below marks the high bit of
// every zero byte (Mycroft's test). A mark may be set in error above a zero
// byte, never below it, so the lowest mark is the first byte sought.
constexpr std::uint64_t kEins = 0x0101010101010101, kHoch = 0x8080808080808080;
constexpr std::uint64_t NullBytes(std::uint64_t wort) { return (wort - kEins) & ~wort & kHoch; }
constexpr bool kWoerter = std::endian::native == std::endian::little;

std::uint64_t Wort(const Byte* p) {
  std::uint64_t wort;
  std::memcpy(&wort, p, sizeof wort);
  return wort;
}

EImportError::Reason Grund(ImportDecoder::Problem problem) {
  switch (problem) {
    case ImportDecoder::Problem::kNotUtf8:
      return EImportError::Reason::kNotUtf8;
    case ImportDecoder::Problem::kBadUtf16:
      return EImportError::Reason::kBadUtf16;
    default:
      return EImportError::Reason::kUnmappable;
  }
}

}  // namespace

const ImportParser::Byte* ImportParser::BisZu(const Klassen& klassen, const Byte* p,
                                              const Byte* ende) {
  while (p != ende && !klassen[*p]) ++p;
  return p;
}

const ImportParser::Byte* ImportParser::BisZeilenende(const Byte* p, const Byte* ende) {
  if constexpr (kWoerter) {
    while (ende - p >= 8) {
      const std::uint64_t wort = Wort(p);
      const std::uint64_t treffer =
          NullBytes(wort) | NullBytes(wort ^ (kEins * '\r')) | NullBytes(wort ^ (kEins * '\n'));
      if (treffer != 0) return p + std::countr_zero(treffer) / 8;
      p += 8;
    }
  }
  return BisZu(kZeilenende, p, ende);
}

ImportParser::ImportParser(Events& events, std::string datei)
    : events_(events), datei_(std::move(datei)) {}

void ImportParser::Lies(std::string_view bytes, const Tabelle& tabelle) {
  while (!bytes.empty()) {
    const ImportDecoder::Piece stueck = decoder_.Next(bytes);
    Saetze(stueck.text, stueck.decoded ? kUnveraendert : tabelle);
    if (stueck.problem != ImportDecoder::Problem::kNone)
      throw EImportError(datei_, Grund(stueck.problem), zeilenEnden_ + 1, stueck.character);
  }
}

void ImportParser::Ende() { KursAbschliessen(); }

void ImportParser::Saetze(std::string_view text, const Tabelle& tabelle) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* const ende = p + text.size();
  while (p != ende) {
    switch (zustand_) {
      case Zustand::kNachCr:
        zustand_ = Zustand::kSchluessel;
        if (*p == '\n') ++p;
        continue;
      case Zustand::kSchluessel:
        p = ImSchluessel(p, ende, tabelle);
        break;
      case Zustand::kText:
        p = ImText(p, ende, tabelle);
        break;
      case Zustand::kUngenutzt:
        p = BisZu(kFeldende, p, ende);
        break;
      case Zustand::kRest:
        p = BisZeilenende(p, ende);
        break;
    }
    if (p == ende) return;
    Trenner(*p++);
  }
}

const ImportParser::Byte* ImportParser::ImSchluessel(const Byte* p, const Byte* ende,
                                                     const Tabelle& tabelle) {
  if (!anderer_) {
    // Compared with the current course's key as it comes.
    const auto* alt = reinterpret_cast<const Byte*>(schluessel_.data());
    const auto* const altEnde = alt + schluessel_.size();
    alt += gleicheBytes_;
    const Byte* const anfang = p;
    while (p != ende && !kFeldende[*p] && alt != altEnde && *alt == tabelle[*p]) {
      ++alt;
      ++p;
    }
    gleicheBytes_ += static_cast<std::size_t>(p - anfang);
    if (p == ende || kFeldende[*p]) return p;
    Abweichung(gleicheBytes_);
  }
  char* into = schluessel_.Room(static_cast<std::size_t>(ende - p));
  while (p != ende && !kFeldende[*p]) *into++ = static_cast<char>(tabelle[*p++]);
  schluessel_.SetEnd(into);
  return p;
}

const ImportParser::Byte* ImportParser::ImText(const Byte* p, const Byte* ende,
                                               const Tabelle& tabelle) {
  char* into = texte_.Room(static_cast<std::size_t>(ende - p));
  for (;;) {
    while (p != ende && !kFeldende[*p]) *into++ = static_cast<char>(tabelle[*p++]);
    // A TAB between two kept fields, the most frequent separator, is taken
    // here; every other goes to Trenner().
    if (p == ende || *p != '\t' || feld_ == 10) break;
    texte_.SetEnd(into);
    TextEnde();
    ++p;
  }
  texte_.SetEnd(into);
  return p;
}

void ImportParser::Trenner(Byte trenner) {
  if (trenner == 0) throw EImportError(datei_, EImportError::Reason::kNoText, zeilenEnden_ + 1);
  switch (zustand_) {
    case Zustand::kSchluessel:
      SchluesselEnde();
      feld_ = 2;
      break;
    case Zustand::kUngenutzt:
      zustand_ = Zustand::kText;
      feld_ = 3;
      break;
    case Zustand::kText:
      if (feld_ == 10) zustand_ = Zustand::kRest;
      TextEnde();
      break;
    case Zustand::kRest:
    case Zustand::kNachCr:
      break;
  }
  if (trenner == '\t') return;
  // The record's end: the next record starts with its key, which may repeat
  // the course's.
  ++zeilenEnden_;
  feld_ = 1;
  gleicheBytes_ = 0;
  anderer_ = false;
  zustand_ = trenner == '\r' ? Zustand::kNachCr : Zustand::kSchluessel;
}

void ImportParser::SchluesselEnde() {
  if (!anderer_ && gleicheBytes_ == schluessel_.size()) {
    mehrfach_ = true;
    events_.KursMehrfach();
    zustand_ = Zustand::kRest;
    return;
  }
  if (!anderer_) Abweichung(gleicheBytes_);  // a key that ended early
  schluessel_.Fit(kBehalten);
  texte_.Clear(kBehalten);
  textAnzahl_ = 0;
  kursOffen_ = true;
  mehrfach_ = false;
  events_.KursGeoeffnet();
  zustand_ = Zustand::kUngenutzt;
}

void ImportParser::Abweichung(std::size_t gleich) {
  schluessel_.Shorten(gleich);
  anderer_ = true;
  KursAbschliessen();
}

void ImportParser::KursAbschliessen() {
  if (!kursOffen_) return;
  kursOffen_ = false;
  events_.KursVollstaendig(Texte(), mehrfach_);
  texte_.Clear(kBehalten);
  textAnzahl_ = 0;
}

TKursTexte ImportParser::Texte() const {
  TKursTexte texte;
  std::size_t anfang = 0;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const std::size_t ende = i < textAnzahl_ ? textEnden_[i] : anfang;
    texte[i] = std::string_view(texte_.data() + anfang, ende - anfang);
    anfang = ende;
  }
  return texte;
}
