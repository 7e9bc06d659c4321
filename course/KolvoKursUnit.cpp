#include "KolvoKursUnit.h"

#include <array>
#include <cstring>

#include "KolvoBytesUnit.h"

namespace {

constexpr std::size_t kTexts = std::tuple_size_v<TKursTexte>;

// Copies `text` to `into` and returns the end. Texts and pieces of a line are
// mostly a few bytes long, too short to be worth a library call: up to 16
// bytes go as two overlapping fixed-size moves.
char* CopyShort(char* into, std::string_view text) {
  const char* from = text.data();
  const std::size_t n = text.size();
  if (n >= 8 && n <= 16) {
    std::memcpy(into, from, 8);
    std::memcpy(into + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(into, from, 4);
    std::memcpy(into + n - 4, from + n - 4, 4);
  } else if (n > 0 && n < 4) {
    into[0] = from[0];
    into[n / 2] = from[n / 2];
    into[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(into, from, n);
  }
  return into + n;
}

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

std::string_view Markiert(std::string_view text, std::string_view vorgabe, char marker) {
  // A loop of its own: the texts are a few bytes long, shorter than what a
  // library search is quick for.
  std::size_t erster = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != marker) continue;
    if (erster != text.size()) return text.substr(erster + 1, i - erster - 1);
    erster = i;
  }
  return vorgabe;
}

std::string_view Kuerzen(std::string_view text, std::size_t n) { return text.substr(0, n); }

char* Gross(std::string_view text, char* into) {
  for (const char c : text) *into++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
  return into;
}

namespace {

// Appends to a line that has room for the longest line there can be.
class LineBuilder {
 public:
  explicit LineBuilder(char* line) : start_(line), end_(line) {}

  void Text(std::string_view text) { end_ = CopyShort(end_, text); }
  void Quoted(std::string_view value) {
    *end_++ = '"';
    Text(value);
    Text("\";");
  }
  void QuotedUpper(std::string_view value) {
    *end_++ = '"';
    end_ = Gross(value, end_);
    Text("\";");
  }
  std::size_t Length() const { return static_cast<std::size_t>(end_ - start_); }

 private:
  char* start_;
  char* end_;
};

// The codes in KursZusatz, found in one pass instead of one search each: the
// texts between the first two "$", "%" and "#", and whether a "&" occurs.
class Codes {
 public:
  enum Marker { kKursart, kSchGes, kSchWeibl, kMarkers };

  explicit Codes(std::string_view text) : text_(text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      switch (text[i]) {
        case '$':
          Mark(kKursart, i);
          break;
        case '%':
          Mark(kSchGes, i);
          break;
        case '#':
          Mark(kSchWeibl, i);
          break;
        case '&':
          foreign_ = true;
          break;
        default:
          break;
      }
    }
  }
  // What Markiert(text, fallback, c) gives for the marker c of `marker`.
  std::string_view Markiert(Marker marker, std::string_view fallback) const {
    if (second_[marker] == kNone) return fallback;
    return text_.substr(first_[marker] + 1, second_[marker] - first_[marker] - 1);
  }
  bool Fremde() const { return foreign_; }

 private:
  static constexpr std::size_t kNone = std::string_view::npos;
  void Mark(Marker marker, std::size_t i) {
    if (first_[marker] == kNone) {
      first_[marker] = i;
    } else if (second_[marker] == kNone) {
      second_[marker] = i;
    }
  }
  std::string_view text_;
  std::size_t first_[kMarkers] = {kNone, kNone, kNone};
  std::size_t second_[kMarkers] = {kNone, kNone, kNone};
  bool foreign_ = false;
};

// A column taken from `quelle`, cut to `laenge` characters.
inline TSpalte Cut(std::string_view quelle, std::size_t laenge) {
  return {quelle, Kuerzen(quelle, laenge)};
}

// What SpaltenBilden gives, where the line is built: inline, since a line is
// built for every course.
inline TSpalten Columns(const TKursTexte& texte, bool mehrfach) {
  const auto [stunden, kursZusatz, lehrer, lehrerZusatz, fach, fachZusatz, klasse, klasseZusatz] =
      texte;
  const Codes codes(kursZusatz);
  TSpalten spalten{
      .Klasse = Cut(Markiert(klasseZusatz, klasse, '$'), kKlasseLaenge),
      // Two blanks, the default, mean no Kursart.
      .Kursart = Cut(codes.Markiert(Codes::kKursart, "  "), kKursartLaenge),
      .WoStd = Cut(stunden, kWoStdLaenge),
      .Fach = Cut(Markiert(fachZusatz, fach, '$'), kFachLaenge),
      .Lehrer = Cut(Markiert(lehrerZusatz, lehrer, '$'), kLehrerLaenge),
      .SchGes = Cut(codes.Markiert(Codes::kSchGes, ""), kSchGesLaenge),
      .SchWeibl = Cut(codes.Markiert(Codes::kSchWeibl, ""), kSchWeiblLaenge),
      .Fremde = codes.Fremde(),
  };
  // A course of repeated records drops the class's last character.
  if (mehrfach && !spalten.Klasse.Wert.empty()) spalten.Klasse.Wert.remove_suffix(1);
  return spalten;
}

}  // namespace

TSpalten SpaltenBilden(const TKursTexte& texte, bool mehrfach) { return Columns(texte, mehrfach); }

std::size_t ZeileBauen(const TKursTexte& texte, bool mehrfach, char (&zeile)[kZeileMax]) {
  const TSpalten spalten = Columns(texte, mehrfach);
  LineBuilder z(zeile);
  z.Quoted(spalten.Klasse.Wert);
  z.Text(";;");  // TKM and Jahrg

  // Kursart, filled with "0" to two characters; two blanks mean none.
  const std::string_view kursart = spalten.Kursart.Wert;
  if (kursart == "  ") {
    z.Text(";");
  } else {
    char gefuellt[2] = {'0', '0'};
    if (!kursart.empty())
      std::memcpy(gefuellt + 2 - kursart.size(), kursart.data(), kursart.size());
    z.Quoted(std::string_view(gefuellt, 2));
  }

  z.Text(spalten.WoStd.Wert);
  z.Text(",00;");
  z.QuotedUpper(spalten.Fach.Wert);
  z.QuotedUpper(spalten.Lehrer.Wert);
  z.Text(spalten.SchGes.Wert);
  z.Text(";");
  z.Text(spalten.SchWeibl.Wert);
  z.Text(";;");  // and the empty Usprache
  z.Quoted(spalten.Fremde ? "1" : "0");
  z.Text(";");  // Bildungsgang
  z.Quoted("MacQuirma/WinQuirma");
  z.Quoted("3/4-2015");
  return z.Length();
}
