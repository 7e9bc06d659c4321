#include "FuzzChecks.h"

#include "KolvoDecoderUnit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

namespace {

// The Windows-1252 byte of a code point, or -1: the first 256 code points but
// the C1 controls, and the 27 characters that take their place.
int Windows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  const char32_t kExtra[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                               0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i) {
    if (kExtra[i] != 0 && kExtra[i] == c) return 0x80 + i;
  }
  return -1;
}

// What the bytes at `at` are in UTF-8: the length of a whole character (and
// `c`, its code point); -1 when the file ends inside one that could still be
// valid; 0 when they are none, and then `bad` is how many of them could have
// begun a valid character, at least 1.
int Utf8Sequence(const std::string& bytes, std::size_t at, char32_t& c, std::size_t& bad) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
  bad = 1;
  if (length == 0) return 0;
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // Whether some code point from low to high may stand as `length` bytes:
  // not overlong, no surrogate, not beyond U+10FFFF.
  const auto anyValid = [&](char32_t low, char32_t high) {
    low = std::max(low, least[length]);
    return low <= high && (low < 0xD800 || (high > 0xDFFF && low <= 0x10FFFF));
  };
  // Whether the first `i` bytes, whose bits are `bits`, may begin a valid
  // character: the bytes still missing would give one of the code points
  // from `bits` followed by 0s to `bits` followed by 1s.
  const auto mayBegin = [&](char32_t bits, int i) {
    const int missing = 6 * (length - i);
    const char32_t low = bits << missing;
    return anyValid(low, low | ((char32_t{1} << missing) - 1));
  };
  c = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return -1;  // the file ends inside the character
    const std::uint8_t next = byte(at + i);
    if (next < 0x80 || next > 0xBF || !mayBegin(c << 6 | (next & 0x3F), i + 1)) {
      bad = static_cast<std::size_t>(i);
      return 0;
    }
    c = c << 6 | (next & 0x3F);
  }
  return length;
}

// A file decoded: its characters, as code points for UTF-8 and UTF-16, as
// Windows-1252 bytes (the umlaut table applied) for single bytes.
struct Decoded {
  bool refused = false;  // no text in one encoding
  bool unicode = false;
  std::u32string chars;
};

// What a file without a byte-order mark is taken for: UTF-8 when all of it is
// valid (a character cut off by its end counted as valid) with a character
// of more than one byte; two encodings, and refused, when it holds both a
// place that is no UTF-8 and a character of more than one byte that
// Windows-1252 holds; single bytes otherwise.
enum class Taken { kSingleBytes, kUtf8, kMixed };
Taken TakenFor(const std::string& bytes) {
  std::int64_t multibyte = 0, mappable = 0, invalid = 0;
  char32_t c = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const int length = Utf8Sequence(bytes, i, c, bad);
    if (length < 0) break;
    if (length == 0) {
      ++invalid;
      i += bad;
      continue;
    }
    ++multibyte;
    if (Windows1252(c) >= 0) ++mappable;
    i += static_cast<std::size_t>(length);
  }
  if (invalid == 0) return multibyte > 0 ? Taken::kUtf8 : Taken::kSingleBytes;
  return mappable > 0 ? Taken::kMixed : Taken::kSingleBytes;
}

Decoded Decode(const std::string& bytes, bool umlaute) {
  static const std::string kMac = "\x80\x85\x86\x8A\x9A\x9F\xA7\xB4";
  static const std::string kAnsi = "\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xA5";
  Decoded decoded;
  decoded.unicode = true;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // A file that ends inside a character was cut off.
    if (bytes.size() % 2 != 0) {
      decoded.refused = true;
      return decoded;
    }
    const bool little = bytes[0] == '\xFF';
    std::vector<char32_t> units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto a = static_cast<std::uint8_t>(bytes[i]),
                 b = static_cast<std::uint8_t>(bytes[i + 1]);
      units.push_back(little ? a | b << 8 : a << 8 | b);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xDC00 && c <= 0xDFFF) {
        decoded.refused = true;
        return decoded;
      }
      if (c >= 0xD800 && c <= 0xDBFF) {
        // Cut off inside the pair, or half a pair.
        if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
          decoded.refused = true;
          return decoded;
        }
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      }
      decoded.chars += c;
    }
    return decoded;
  }
  const bool mark = bytes.starts_with("\xEF\xBB\xBF");
  const Taken taken = mark ? Taken::kUtf8 : TakenFor(bytes);
  if (taken == Taken::kMixed) {
    decoded.refused = true;
    return decoded;
  }
  if (taken == Taken::kUtf8) {
    char32_t c = 0;
    std::size_t bad = 0;
    for (std::size_t i = mark ? 3 : 0; i < bytes.size();) {
      if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
        decoded.chars += static_cast<char32_t>(bytes[i++]);
        continue;
      }
      const int length = Utf8Sequence(bytes, i, c, bad);
      if (length < 0) break;  // the file ends inside the character
      if (length == 0) {
        decoded.refused = true;  // UTF-8 with bytes that are none
        return decoded;
      }
      decoded.chars += c;
      i += static_cast<std::size_t>(length);
    }
    return decoded;
  }
  decoded.unicode = false;
  for (char byte : bytes) {
    if (umlaute && kMac.find(byte) != std::string::npos) byte = kAnsi[kMac.find(byte)];
    decoded.chars += static_cast<char32_t>(static_cast<std::uint8_t>(byte));
  }
  return decoded;
}

// Whether the line of a course with these texts holds a character that
// Windows-1252 lacks. Such a character is one byte in the texts, as every
// other, so the line's cuts count it as one.
bool LineHoldsUnmappable(const std::vector<std::u32string>& fields, bool repeated) {
  std::string texts[8];
  TKursTexte views;
  for (std::size_t i = 0; i < 8; ++i) {
    for (const char32_t c : fields[i]) {
      const int byte = Windows1252(c);
      texts[i] += byte < 0 ? ImportDecoder::kPlaceholder : static_cast<char>(byte);
    }
    views[i] = texts[i];
  }
  char line[kZeileMax];
  return std::string_view(line, ZeileBauen(views, repeated, line))
             .find(ImportDecoder::kPlaceholder) != std::string_view::npos;
}

}  // namespace

Expected ExpectedCourses(const std::string& bytes, bool umlaute) {
  Expected expected;
  const Decoded decoded = Decode(bytes, umlaute);
  if (decoded.refused || decoded.chars.find(U'\0') != std::u32string::npos) {
    expected.refused = true;
    return expected;
  }
  // Field 1 of the record being read, and fields 3 to 10 of the current
  // course's first record; each ended by a separator.
  bool haveKey = false, inKey = true, afterCr = false, keeping = false, repeated = false;
  int field = 1;
  std::u32string key, previous, text;
  std::vector<std::u32string> kept(8);
  const auto complete = [&] {
    if (haveKey && decoded.unicode && LineHoldsUnmappable(kept, repeated)) expected.refused = true;
  };
  for (const char32_t c : decoded.chars) {
    if (afterCr && c == U'\n') {
      afterCr = false;
      continue;
    }
    afterCr = c == U'\r';
    const bool recordEnd = c == U'\r' || c == U'\n';
    if (c != U'\t' && !recordEnd) {
      (inKey ? key : text) += c;
      continue;
    }
    if (inKey) {
      if (!haveKey || key != previous) {
        complete();
        ++expected.courses;
        previous = key;
        haveKey = true;
        keeping = true;
        repeated = false;
        kept.assign(8, U"");
      } else {
        keeping = false;
        repeated = true;
      }
    } else if (keeping && field >= 3 && field <= 10) {
      kept[field - 3] = text;
    }
    ++field;
    if (recordEnd) {
      field = 1;
      keeping = false;
    }
    inKey = recordEnd;
    key.clear();
    text.clear();
  }
  complete();
  return expected;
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
