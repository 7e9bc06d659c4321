#include "KolvoFormatUnit.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>

#include "KolvoBytesUnit.h"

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

// Writes the value of a course's column to `into`, filled on the left to the
// column's width and upper-cased where the column says so, and returns the
// end. What follows the value (",00") is the column's Anhang.
inline char* PutValue(const TSpaltenFormat& format, std::string_view wert, char* into) {
  for (std::size_t n = wert.size(); format.Fuellung != 0 && n < format.Laenge; ++n)
    *into++ = format.Fuellung;
  return format.Gross ? Gross(wert, into) : CopyShort(into, wert);
}

// Whether the value written from `from` to `to` is nothing but blanks, which
// a column quoted unless blank leaves empty.
inline bool Blank(const char* from, const char* to) {
  return from != to && std::all_of(from, to, [](char c) { return c == ' '; });
}

// Bytes of a line that the table fixes, made when the program is built.
struct Piece {
  std::array<char, kZeileMax> bytes{};
  std::size_t size = 0;
  constexpr void Add(std::string_view text) {
    for (const char c : text) bytes[size++] = c;
  }
};

// A column without a course's value, as the line holds it, its ";" included.
constexpr void AddFixed(Piece& piece, const TSpaltenFormat& format) {
  const std::string_view quote = format.Quoting == TQuoting::kBare ? "" : "\"";
  piece.Add(quote);
  piece.Add(format.Konstante);
  piece.Add(quote);
  piece.Add(";");
}

// What the line holds after the value of the course's column at `place`:
// what follows the value, the closing quote (but for a column quoted unless
// blank, whose quotes come with its value), ";", and every fixed column up
// to the next course's column.
constexpr Piece After(std::size_t place) {
  Piece piece;
  piece.Add(kSpalten[place].Anhang);
  if (kSpalten[place].Quoting == TQuoting::kQuoted) piece.Add("\"");
  piece.Add(";");
  for (std::size_t next = place + 1; next < kSpalten.size() && !kSpalten[next].VomKurs; ++next)
    AddFixed(piece, kSpalten[next]);
  return piece;
}

// The fixed columns before the first course's column.
constexpr Piece Lead() {
  Piece piece;
  for (std::size_t place = 0; place < kSpalten.size() && !kSpalten[place].VomKurs; ++place)
    AddFixed(piece, kSpalten[place]);
  return piece;
}

// Copies a piece whose length is known when the program is built: a few
// stores, no call.
template <const Piece& piece>
inline char* CopyPiece(char* into) {
  if constexpr (piece.size > 0) std::memcpy(into, piece.bytes.data(), piece.size);
  return into + piece.size;
}

template <std::size_t place>
inline constexpr Piece kAfter = After(place);
inline constexpr Piece kLead = Lead();

// Builds a line from the columns of kSpalten in a buffer that has room for
// the longest line there can be. The table is known when the program is
// built, so each column's way is chosen then, and the fixed columns are
// copied in one piece with the column before them.
class LineBuilder {
 public:
  explicit LineBuilder(char* line) : start_(line), end_(CopyPiece<kLead>(line)) {}

  template <std::size_t... I>
  void Columns(const TSpalten& spalten, std::index_sequence<I...>) {
    (Column<I>(spalten), ...);
  }

  std::size_t Length() const { return static_cast<std::size_t>(end_ - start_); }

 private:
  template <std::size_t I>
  void Column(const TSpalten& spalten) {
    constexpr TSpaltenFormat format = kSpalten[I];
    if constexpr (format.VomKurs) {
      static_assert(format.Quoting != TQuoting::kQuotedUnlessBlank || format.Anhang.empty(),
                    "what follows a value stands within its quotes");
      const std::string_view wert = spalten[format.Nr].Wert;
      if constexpr (format.Quoting == TQuoting::kQuotedUnlessBlank) {
        char* const open = end_;
        *end_++ = '"';
        end_ = PutValue(format, wert, end_);
        if (Blank(open + 1, end_)) {
          end_ = open;  // an empty field
        } else {
          *end_++ = '"';
        }
      } else {
        if constexpr (format.Quoting == TQuoting::kQuoted) *end_++ = '"';
        end_ = PutValue(format, wert, end_);
      }
      end_ = CopyPiece<kAfter<I>>(end_);
    }
  }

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

// A column taken from `quelle`, cut to the column's length.
inline TSpalte Cut(std::string_view quelle, TSpalteNr spalte) {
  return {quelle, Kuerzen(quelle, Format(spalte).Laenge)};
}

// What SpaltenBilden gives, where the line is built: inline, since a line is
// built for every course.
inline TSpalten Columns(const TKursTexte& texte, bool mehrfach) {
  const auto [stunden, kursZusatz, lehrer, lehrerZusatz, fach, fachZusatz, klasse, klasseZusatz] =
      texte;
  const Codes codes(kursZusatz);
  using enum TSpalteNr;
  TSpalten spalten{{
      Cut(Markiert(klasseZusatz, klasse, '$'), Klasse),
      // Two blanks, the default, mean no Kursart.
      Cut(codes.Markiert(Codes::kKursart, "  "), Kursart),
      Cut(stunden, WoStd),
      Cut(Markiert(fachZusatz, fach, '$'), Fach),
      Cut(Markiert(lehrerZusatz, lehrer, '$'), Lehrer),
      Cut(codes.Markiert(Codes::kSchGes, ""), SchGes),
      Cut(codes.Markiert(Codes::kSchWeibl, ""), SchWeibl),
      {kursZusatz, codes.Fremde() ? "1" : "0"},
  }};
  // A course of repeated records drops the class's last character.
  std::string_view& klasseWert = spalten[Klasse].Wert;
  if (mehrfach && !klasseWert.empty()) klasseWert.remove_suffix(1);
  return spalten;
}

}  // namespace

TSpalten SpaltenBilden(const TKursTexte& texte, bool mehrfach) { return Columns(texte, mehrfach); }

std::size_t ZeileBauen(const TKursTexte& texte, bool mehrfach, char (&zeile)[kZeileMax]) {
  LineBuilder z(zeile);
  z.Columns(Columns(texte, mehrfach), std::make_index_sequence<kSpalten.size()>{});
  assert(z.Length() >= kZeileMin && z.Length() <= kZeileMax);
  return z.Length();
}

std::string ExportWert(const TSpalten& spalten, TSpalteNr spalte) {
  const TSpaltenFormat& format = Format(spalte);
  char wert[kZeileMax];
  const char* const end = PutValue(format, spalten[spalte].Wert, wert);
  if (format.Quoting == TQuoting::kQuotedUnlessBlank && Blank(wert, end)) return std::string();
  return std::string(static_cast<const char*>(wert), end) + std::string(format.Anhang);
}

std::array<TGezeigteSpalte, kSpaltenNr> SpaltenZeigen(const TKursTexte& texte, bool mehrfach) {
  const TSpalten spalten = Columns(texte, mehrfach);
  std::array<TGezeigteSpalte, kSpaltenNr> gezeigt;
  for (std::size_t i = 0; i < kSpaltenNr; ++i) {
    const auto spalte = static_cast<TSpalteNr>(i);
    gezeigt[i] = {spalten[spalte], ExportWert(spalten, spalte)};
  }
  return gezeigt;
}
