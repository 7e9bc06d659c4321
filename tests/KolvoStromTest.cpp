#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KolvoDecoderUnit.h"
#include "KolvoFileUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"
#include "KolvoStromUnit.h"
#include "KolvoWandlerUnit.h"
#include "MemoryFiles.h"
#include "TestSupport.h"

namespace {

// What a conversion gave: the courses and the export, or the message of its
// failure.
struct Export {
  std::int64_t kurse = 0;
  std::string bytes;
  std::string fehler;
};

// The list path: the whole file into the list, every course converted, the
// list written.
Export UeberDieListe(const TempDir& dir, bool umlaute, std::int64_t block) {
  Export ergebnis;
  ergebnis.fehler = MessageOf([&] {
    const TErgebnis gewandelt = DateiWandeln(dir / "import.txt", dir / "liste.txt", umlaute, block);
    ergebnis = {gewandelt.Kurse, ReadFile(dir / "liste.txt"), ""};
  });
  return ergebnis;
}

// Course by course.
Export Stroemend(const TempDir& dir, bool umlaute, std::int64_t block) {
  Export ergebnis;
  ergebnis.fehler = MessageOf([&] {
    const TErgebnis gewandelt =
        DateiStromWandeln(dir / "import.txt", dir / "strom.txt", umlaute, block);
    ergebnis = {gewandelt.Kurse, ReadFile(dir / "strom.txt"), ""};
  });
  return ergebnis;
}

// Course by course from standard input that is a pipe, which is judged on
// its first MiB beyond ASCII, here all of it; its failures name the file as
// the others do.
Export DurchEinRohr(const TempDir& dir, bool umlaute, std::int64_t block) {
  MemoryFiles files;
  files.standardInput = ReadFile(dir / "import.txt");
  Export ergebnis;
  ergebnis.fehler = MessageOf([&] {
    TBuffer importPuffer(TBuffer::StandardStream{}, TBuffer::Mode::Read, files, block);
    importPuffer.SetUmlaute(umlaute);
    TBuffer exportPuffer("rohr.txt", TBuffer::Mode::Create, files);
    ergebnis.kurse = KurseStroemen(importPuffer, exportPuffer);
    exportPuffer.Commit();
    ergebnis.bytes = files.files["rohr.txt"];
  });
  const std::string standard = "Die Standardeingabe";
  if (ergebnis.fehler.starts_with(standard))
    ergebnis.fehler.replace(0, standard.size(), "Die Datei " + FullPath(dir / "import.txt"));
  return ergebnis;
}

// The three paths on the same bytes, with the translation on and off, and
// with import blocks small enough to put block borders anywhere: the same
// export, or the same failure.
void VergleicheAllePfade(const std::string& bytes, std::initializer_list<std::int64_t> bloecke = {
                                                       1, 7, TBuffer::kBlockSize}) {
  TempDir dir;
  WriteFile(dir / "import.txt", bytes);
  for (const bool umlaute : {false, true}) {
    for (const std::int64_t block : bloecke) {
      SCOPED_TRACE("Umlaute " + std::to_string(umlaute) + ", Block " + std::to_string(block));
      const Export liste = UeberDieListe(dir, umlaute, block);
      for (const Export& anders :
           {Stroemend(dir, umlaute, block), DurchEinRohr(dir, umlaute, block)}) {
        ASSERT_EQ(anders.fehler, liste.fehler);
        EXPECT_EQ(anders.kurse, liste.kurse);
        ASSERT_EQ(anders.bytes, liste.bytes);
      }
    }
  }
}

TEST(KurseStroemen, WritesTheListPathsExportByteForByte) {
  const struct Fall {
    const char* name;
    std::string datei;
  } faelle[] = {
      {"empty file", ""},
      {"all ten fields", "A\tx\t3\t$GK$%2%#1#&\tL\t$LZ$\tF\t$FZ$\tKlasse\t$K2$\r"},
      {"repeats keep the first record's texts", "A\t\t1\t\t\t\t\t\tQ1\rA\t\t2\t\t\t\t\t\tQ2\r"},
      {"only consecutive keys join", "A\t\t1\rB\t\t2\rA\t\t3\r"},
      {"A A B B", "A\t\t1\t\t\t\t\t\t05a\rA\rB\t\t2\t\t\t\t\t\t06b\rB\r"},
      {"a key that is a prefix of the one before", "AB\t\t1\rA\t\t2\rA\t\t3\rAB\r"},
      {"a key longer than the one before", "A\t\t1\rAB\t\t2\rABC\rABC\r"},
      {"empty lines join with an empty key", "\r\r\rA\r\r"},
      {"short and long records", "A\t\t3\t4\rB\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\r"},
      {"last record without CR", "A\t2\t3\t4"},
      {"trailing bytes after a new key", "A\t\t1\rB"},
      {"trailing bytes repeating the key", "A\t\t1\rA"},
      {"LF inside fields and keys", "A\t\tx\ny\r\nA\r\n\nA\r"},
      {"CR LF lines", "A\t\t1\r\nA\t\t2\r\nB\r\n\r\n\r\n"},
      {"CR CR LF", "A\r\r\nA\r"},
      {"LF lines", "A\t\t1\nA\t\t2\nB\n\n\nC\t\tx\ny\n"},
      {"NUL bytes", Bytes("A\t\t1\r\0\t\t\0x\r\0\r")},
      {"UTF-8", "K\t\t\xC3\xA4\xE2\x82\xAC\t\x8E\r\xC3\x84\t\t1\r"},
      {"UTF-8 with a mark and CR LF", "\xEF\xBB\xBFK\t\tM\xC3\xBCller\r\nK\r\n"},
      {"UTF-8, later not", "K\t\t\xC3\xA4\rL\t\t\x9F\r"},
      {"single bytes, later UTF-8", "K\t\t\x9F\r\nL\t\t\xC3\xA4\r"},
      {"a Mac Roman quote before an umlaut, then an umlaut", "K\t\t\xC7\x86\rL\t\tM\x9F\r"},
      {"UTF-8 that the file's end cuts off", "K\t\t\xC3\xA4\rL\t\t\xE2\x82"},
      {"nothing but a cut-off sequence", "K\t\t1\rL\t\t\xE2\x82"},
      {"a UTF-8 mark, then no UTF-8", "\xEF\xBB\xBFK\t\t\xC3\xA4\rL\t\t\x9F\r"},
      {"a character Windows-1252 lacks where the line cuts", "K\t\t1\t\tWolf\xC5\x9E\r"},
      {"a character Windows-1252 lacks", "K\t\t1\rL\t\t\xCE\xA9\r"},
      {"UTF-16 LE", Bytes("\xFF\xFEK\0\t\0\t\0\xFC\0\r\0\n\0")},
      {"UTF-16 BE", Bytes("\xFE\xFF\0K\0\t\0\t\x20\xAC\0\r")},
      {"UTF-16 with half a pair", Bytes("\xFF\xFEK\0\r\0\x3D\xD8\r\0")},
      {"UTF-16 of odd length", Bytes("\xFF\xFEK\0\r\0L")},
      {"UTF-16 that ends after half a pair", Bytes("\xFE\xFF\0K\0\r\xD8\x3D")},
      {"Mac and Windows umlauts", "K\t\t\x80\x9A\xA7\t\x8E\xC4\r\xC4\t\t1\r\x80\t\t2\r"},
      {"semicolons and quotes", "A\t\t\"x\t;\t\"\t;\r"},
      {"long keys and texts across blocks",
       std::string(3000, 'k') + "\t" + std::string(2000, 'f') + "\t2\t$" + std::string(700, 'G') +
           "$\r" + std::string(3000, 'k') + "\r" + std::string(2999, 'k') + "\r"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    VergleicheAllePfade(fall.datei);
  }
}

// The import as text: the Mac Roman umlauts that the sample holds, and ASCII.
std::u32string AusMacRoman(const std::string& bytes) {
  std::u32string text;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 0x8A:
        text += U'\u00E4';
        break;  // ä
      case 0x9A:
        text += U'\u00F6';
        break;  // ö
      case 0x9F:
        text += U'\u00FC';
        break;  // ü
      case 0xA7:
        text += U'\u00DF';
        break;  // ß
      default:
        EXPECT_LT(byte, 0x80);
        text += byte;
    }
  }
  return text;
}

std::u32string MitZeilenende(const std::u32string& text, const std::u32string& ende) {
  std::u32string mit;
  for (const char32_t c : text) mit += c == U'\r' ? ende : std::u32string(1, c);
  return mit;
}

std::string Ersetze(std::string bytes, char alt, const std::string& neu) {
  std::string ersetzt;
  for (const char c : bytes) ersetzt += c == alt ? neu : std::string(1, c);
  return ersetzt;
}

// Only characters of the first 256 code points.
std::string Windows1252(const std::u32string& text) {
  std::string bytes;
  for (const char32_t c : text) bytes += static_cast<char>(c);
  return bytes;
}

std::string Utf8(const std::u32string& text) {
  std::string bytes;
  for (const char32_t c : text) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | c >> 6);
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | c >> 12);
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | c >> 18);
      bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

// With its byte-order mark. A code point beyond U+FFFF becomes a surrogate
// pair; a lone surrogate (U+D800 to U+DFFF) stays one unit.
std::string Utf16(const std::u32string& text, bool little) {
  std::string bytes;
  const auto unit = [&bytes, little](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += little ? low : high;
    bytes += little ? high : low;
  };
  unit(0xFEFF);
  for (const char32_t c : text) {
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return bytes;
}

const std::string kBeispiel = ReadFile(kSample);

// An office opens the timetable program's export in an editor and saves it
// again: whatever the editor made of line ends and encoding, the export holds
// the same bytes as that of the original read with the umlaut translation.
TEST(KurseStroemen, AnImportSavedAgainGivesTheSameCourses) {
  const std::u32string text = AusMacRoman(kBeispiel);
  const std::u32string lf = MitZeilenende(text, U"\n"), crlf = MitZeilenende(text, U"\r\n");
  const struct Fall {
    const char* gesichert;
    std::string bytes;
    bool umlaute;
  } faelle[] = {
      {"as the timetable program wrote it", kBeispiel, true},
      {"with LF line ends", Ersetze(kBeispiel, '\r', "\n"), true},
      {"with CR LF line ends", Ersetze(kBeispiel, '\r', "\r\n"), true},
      {"in Windows-1252, read without the translation", Windows1252(crlf), false},
      {"in UTF-8 (Notepad's default)", Utf8(crlf), true},
      {"in UTF-8 by a Mac editor, read without the translation", Utf8(lf), false},
      {"in UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + Utf8(crlf), true},
      {"in UTF-16 LE (Notepad's Unicode)", Utf16(crlf, true), true},
      {"in UTF-16 BE", Utf16(text, false), false},
  };
  TempDir dir;
  WriteFile(dir / "import.txt", kBeispiel);
  const Export original = UeberDieListe(dir, true, TBuffer::kBlockSize);
  ASSERT_EQ(original.kurse, 6);
  for (const auto& fall : faelle) {
    WriteFile(dir / "import.txt", fall.bytes);
    for (const std::int64_t block : {1, 7, 256}) {
      SCOPED_TRACE(std::string(fall.gesichert) + ", Block " + std::to_string(block));
      for (const Export& ergebnis :
           {UeberDieListe(dir, fall.umlaute, block), Stroemend(dir, fall.umlaute, block)}) {
        EXPECT_EQ(ergebnis.fehler, "");
        EXPECT_EQ(ergebnis.bytes, original.bytes);
      }
    }
  }
}

// No export is made of bytes that are no text, or no text that the export can
// hold; the message names the file and, where it can, the line.
TEST(KurseStroemen, AFileThatIsNoTextForTheExportIsRefused) {
  const std::u32string crlf = MitZeilenende(AusMacRoman(kBeispiel), U"\r\n");
  std::string nulInZeile5 = kBeispiel;
  nulInZeile5.insert(nulInZeile5.find("5\tSp") + 1, 1, '\0');
  const std::string zeileUtf16 = Utf16(crlf + U"7\t\tM\u00FCller", false),
                    paarUtf16 = Utf16(crlf + U"7\t\t\U0001F600", true);
  const struct Fall {
    const char* datei;
    std::string bytes;
    std::string meldung;  // after "Die Datei <full path>"
  } faelle[] = {
      {"a sparse file", std::string(5000, '\0'), " ist keine Textdatei"},
      {"a program", Bytes("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0"), " ist keine Textdatei"},
      {"UTF-16 without its mark", Utf16(crlf, true).substr(2), " ist keine Textdatei"},
      {"a NUL byte in line 5", nulInZeile5, " ist keine Textdatei"},
      {"UTF-8 with its mark, then a Mac Roman umlaut",
       "\xEF\xBB\xBF" + Utf8(crlf) + "7\t\tM\x9Fller\r\n",
       " ist in UTF-8 gespeichert, doch Zeile 9 enthält Bytes, die kein UTF-8 sind"},
      {"UTF-8, then a Mac Roman umlaut", Utf8(crlf) + "7\t\tM\x9Fller\r\n",
       " mischt zwei Kodierungen: Zeile 2 ist UTF-8, Zeile 9 nicht"},
      {"Mac Roman, then UTF-8", kBeispiel + "7\t\tM\xC3\xBCller\r",
       " mischt zwei Kodierungen: Zeile 9 ist UTF-8, Zeile 2 nicht"},
      {"a Greek letter", Utf8(crlf + U"7\t\t\u03A9\r\n"),
       " enthält in Zeile 9 das Zeichen \"\u03A9\" (U+03A9), das die Kursdatei für ASD-PC nicht "
       "aufnehmen kann"},
      {"an emoji in UTF-16", Utf16(crlf + U"7\t\t\U0001F600\r\n", true),
       " enthält in Zeile 9 das Zeichen \"\U0001F600\" (U+1F600), das die Kursdatei für ASD-PC "
       "nicht aufnehmen kann"},
      {"half a surrogate pair", Utf16(crlf + U"7\t\t\xD83Dx\r\n", false),
       " enthält in Zeile 9 ein ungültiges UTF-16-Zeichen"},
      // A file cut off inside a character: after its last line end, within
      // its last line, and between the halves of a pair.
      {"UTF-16 of odd length", Utf16(crlf + U"7\t\tx\r\n", true) + "7",
       " endet in Zeile 10 mitten in einem UTF-16-Zeichen"},
      {"UTF-16 cut off within a line", zeileUtf16.substr(0, zeileUtf16.size() - 1),
       " endet in Zeile 9 mitten in einem UTF-16-Zeichen"},
      {"UTF-16 cut off within a pair", paarUtf16.substr(0, paarUtf16.size() - 2),
       " endet in Zeile 9 mitten in einem UTF-16-Zeichen"},
  };
  TempDir dir;
  for (const auto& fall : faelle) {
    WriteFile(dir / "import.txt", fall.bytes);
    for (const std::int64_t block : {1, 7, 256}) {
      SCOPED_TRACE(std::string(fall.datei) + ", Block " + std::to_string(block));
      for (const bool umlaute : {false, true}) {
        for (const Export& ergebnis :
             {UeberDieListe(dir, umlaute, block), Stroemend(dir, umlaute, block),
              DurchEinRohr(dir, umlaute, block)}) {
          EXPECT_EQ(ergebnis.fehler, "Die Datei " + FullPath(dir / "import.txt") + fall.meldung);
        }
      }
    }
  }
}

// The export of courses that each stand in one record of their own, read as
// single bytes with `table`: what the timetable program's files gave before
// their encoding was decided at all.
std::string EinzelbyteExport(const std::vector<std::vector<std::string>>& datensaetze,
                             const std::array<std::uint8_t, 256>& table) {
  std::string bytes = std::string(Kopfzeile) + "\r\n";
  for (const auto& felder : datensaetze) {
    std::array<std::string, 8> texte;
    TKursTexte views;
    for (std::size_t i = 0; i < 8; ++i) {
      for (const char c : felder[i + 2])
        texte[i] += static_cast<char>(table[static_cast<std::uint8_t>(c)]);
      views[i] = texte[i];
    }
    char zeile[kZeileMax];
    bytes.append(zeile, ZeileBauen(views, false, zeile));
    bytes += "\r\n";
  }
  return bytes;
}

// The timetable program writes typographic characters right before umlauts:
// "«Übung»", "“Ökologie”", "Meier–Ölschläger", "Sport…Ästhetik". Such a pair
// can be valid UTF-8 (C7 86 in Mac Roman), yet the file is not, and is read
// as the single bytes it is, with or without the translation.
TEST(KurseStroemen, GenuineExportsWithTypographicCharactersAreReadAsTheirBytes) {
  const struct Zeichensatz {
    const char* name;
    std::string umlaute, typografisch;
    bool umlauteWandeln;
  } zeichensaetze[] = {
      {"Mac Roman", "\x80\x85\x86\x8A\x9A\x9F\xA7", "\xC7\xC8\xD2\xD3\xD0\xD1\xC9\xCA\xE3\xE2",
       true},
      {"Windows-1252", "\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "\xAB\xBB\x93\x94\x96\x97\x85\xA0\x84\x82",
       false},
  };
  std::mt19937 random(22);
  const auto eins = [&random](const std::string& aus) { return aus[random() % aus.size()]; };
  TempDir dir;
  for (const auto& zeichensatz : zeichensaetze) {
    for (int datei = 0; datei < 150; ++datei) {
      std::vector<std::vector<std::string>> datensaetze(1 + random() % 20);
      std::string bytes;
      for (std::size_t r = 0; r < datensaetze.size(); ++r) {
        auto& felder = datensaetze[r];
        felder.push_back("K" + std::to_string(r));
        for (int f = 2; f <= 10; ++f) {
          std::string feld;
          // The file's first bytes beyond ASCII are such a pair.
          if (r == 0 && f == 2) feld = {eins(zeichensatz.typografisch), eins(zeichensatz.umlaute)};
          for (int stueck = random() % 4; stueck > 0; --stueck) {
            switch (random() % 3) {
              case 0:
                feld += {eins(zeichensatz.typografisch), eins(zeichensatz.umlaute)};
                break;
              case 1:
                feld += {static_cast<char>('a' + random() % 26), eins(zeichensatz.umlaute)};
                break;
              default:
                feld += static_cast<char>('A' + random() % 26);
            }
          }
          felder.push_back(feld);
        }
        for (const auto& feld : felder) bytes += feld + "\t";
        bytes.back() = '\r';
      }
      SCOPED_TRACE(std::string(zeichensatz.name) + ", file " + std::to_string(datei));
      WriteFile(dir / "import.txt", bytes);
      std::string erwartet;
      {
        TBuffer tabelle(dir / "import.txt", TBuffer::Mode::Read);
        tabelle.SetUmlaute(zeichensatz.umlauteWandeln);
        erwartet = EinzelbyteExport(datensaetze, tabelle.Zeichentabelle());
      }
      const std::int64_t block = 1 + random() % 300;
      for (const Export& ergebnis : {UeberDieListe(dir, zeichensatz.umlauteWandeln, block),
                                     Stroemend(dir, zeichensatz.umlauteWandeln, block)}) {
        ASSERT_EQ(ergebnis.fehler, "");
        ASSERT_EQ(ergebnis.bytes, erwartet);
      }
    }
  }
}

// A character that Windows-1252 lacks refuses the file only where the line
// holds it; wherever the export never carries it, it is read like any other.
TEST(KurseStroemen, ACharacterTheExportCannotHoldIsRefusedOnlyWhereTheLineHoldsIt) {
  const struct Fall {
    const char* wo;
    std::u32string text;
    std::string meldung;  // after "Die Datei <full path>"; empty: read
    std::int64_t kurse;
  } faelle[] = {
      {"in the course's name", U"D1\tPolnisch \u0141\u00F3d\u017A\t3\t\tSchm\t\tD\t\t05a\r", "", 1},
      {"past the tenth field", U"D1\t\t3\t\tSchm\t\tD\t\t05a\t\t\t\U0001F600\r", "", 1},
      {"in the teacher's name past its four characters",
       U"D1\t\t3\t\tWolf-\u015Eahin\t\tD\t\t05a\r", "", 1},
      {"in a teacher's name that the marked one replaces",
       U"D1\t\t3\t\t\u0141ukas\t$Abc$\tD\t\t05a\r", "", 1},
      {"in the class of a repeated course, which loses it",
       U"D1\t\t3\t\tAb\t\tMu\t\t5a\u0141\rD1\r", "", 1},
      {"in KursZusatz outside its markers", U"D1\t\t3\t\u0141$GK$&\tAb\r", "", 1},
      {"in a later record of a course", U"D1\t\t3\rD1\t\t\u0141\r", "", 1},
      {"in a field that no separator ends", U"D1\t\t3\rD2\t\t\u0141", "", 2},
      {"in keys that differ only there", U"\u01411\t\t3\r\u015A1\t\t4\r\u015A1\r", "", 2},
      {"in the teacher's first four characters", U"D1\t\t3\t\tWo\u015E\t\tD\t\t05a\r",
       " enthält in Zeile 1 das Zeichen \"\u015E\" (U+015E), das die Kursdatei für ASD-PC nicht "
       "aufnehmen kann",
       0},
      {"in the class of a course that is not repeated",
       U"D0\rD1\t\t3\t\tAb\t\tMu\t\t5a\u0141\rD2\r",
       " enthält in Zeile 2 das Zeichen \"\u0141\" (U+0141), das die Kursdatei für ASD-PC nicht "
       "aufnehmen kann",
       0},
      {"between the Kursart's markers", U"D1\t\t3\t$\u0141$\r",
       " enthält in Zeile 1 das Zeichen \"\u0141\" (U+0141), das die Kursdatei für ASD-PC nicht "
       "aufnehmen kann",
       0},
  };
  TempDir dir;
  for (const auto& fall : faelle) {
    for (const std::string& bytes : {Utf8(fall.text), Utf16(fall.text, true)}) {
      WriteFile(dir / "import.txt", bytes);
      for (const std::int64_t block : {1, 7, 256}) {
        SCOPED_TRACE(std::string(fall.wo) + ", Block " + std::to_string(block));
        for (const Export& ergebnis :
             {UeberDieListe(dir, true, block), Stroemend(dir, true, block)}) {
          if (fall.meldung.empty()) {
            EXPECT_EQ(ergebnis.fehler, "");
            EXPECT_EQ(ergebnis.kurse, fall.kurse);
            // What stands for the character in the texts never reaches a line.
            EXPECT_EQ(ergebnis.bytes.find(ImportDecoder::kPlaceholder), std::string::npos);
          } else {
            EXPECT_EQ(ergebnis.fehler, "Die Datei " + FullPath(dir / "import.txt") + fall.meldung);
          }
        }
      }
    }
  }
}

// Files of records with repeated keys, CR or CR LF line ends, short and long
// records, now and then stray bytes of any value.
TEST(KurseStroemen, RandomFilesGiveTheSameExportBothWays) {
  std::mt19937 random(11);
  const auto unter = [&random](std::uint32_t n) { return random() % n; };
  const char* const texte[] = {"",    "4",   "$GK$%21%#12#", "$LK$&", "M\x9Fll",  "$ab$",
                               "05a", "EF1", "x$07c$",       "\n",    "\xC4\xB4", "\r\n"};
  for (int datei = 0; datei < 60; ++datei) {
    std::string bytes;
    const char* lineEnd = unter(3) == 0 ? "\r\n" : "\r";
    for (std::uint32_t r = 0, records = unter(200); r < records; ++r) {
      bytes += std::to_string(r / (1 + unter(3)));
      for (std::uint32_t f = 2, fields = unter(5) == 0 ? unter(14) : 10; f <= fields; ++f) {
        bytes += '\t';
        if (unter(20) == 0) {
          for (std::uint32_t n = unter(6); n > 0; --n) bytes += static_cast<char>(unter(256));
        } else {
          bytes += texte[unter(std::size(texte))];
        }
      }
      bytes += lineEnd;
    }
    SCOPED_TRACE("file " + std::to_string(datei));
    VergleicheAllePfade(bytes, {13});
  }
}

#ifndef _WIN32
// Standard input has no size: both paths read it to its end and give what the
// same bytes give from a file, the list path with the same reports.
TEST(KurseStroemen, StandardInputIsReadToItsEnd) {
  const std::string bytes =
      MakeImport({.records = 900, .sameKeyAtMost = 2, .varied = true, .lineEnd = "\r\n"});
  TempDir dir;
  WriteFile(dir / "import.txt", bytes);
  struct Positionen : ImportReceiver {
    std::string text;
    void ImportFortschritt(std::int64_t position) override {
      text += std::to_string(position) + " ";
    }
  };
  const auto lies = [](TBuffer& puffer, Positionen& positionen, TBuffer& exportPuffer) {
    puffer.SetUmlaute(true);
    TKursListe liste;
    KurseEinlesen(puffer, liste, positionen);
    for (TKurs& kurs : liste) kurs.Wandeln();
    ExportReceiver still;
    KurseSchreiben(exportPuffer, liste, still);
    exportPuffer.Commit();
  };
  Positionen ausDatei;
  {
    TBuffer puffer(dir / "import.txt", TBuffer::Mode::Read, SystemFiles(), 7);
    TBuffer exportPuffer(dir / "datei.txt", TBuffer::Mode::Create);
    lies(puffer, ausDatei, exportPuffer);
  }

  const int gesichert = dup(0);
  // Standard input becomes a pipe that a thread of its own fills, however
  // little a pipe holds on this machine.
  std::thread schreiber;
  const auto eingabe = [&bytes, &schreiber] {
    if (schreiber.joinable()) schreiber.join();
    int rohr[2];
    ASSERT_EQ(pipe(rohr), 0);
    dup2(rohr[0], 0);
    close(rohr[0]);
    schreiber = std::thread([&bytes, fd = rohr[1]] {
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(fd);
    });
  };
  Positionen ausRohr;
  eingabe();
  {
    TBuffer puffer(TBuffer::StandardStream{}, TBuffer::Mode::Read, SystemFiles(), 7);
    EXPECT_EQ(puffer.Size(), -1);
    TBuffer exportPuffer(dir / "liste.txt", TBuffer::Mode::Create);
    lies(puffer, ausRohr, exportPuffer);
  }
  eingabe();
  {
    TBuffer importPuffer(TBuffer::StandardStream{}, TBuffer::Mode::Read, SystemFiles(), 7);
    importPuffer.SetUmlaute(true);
    TBuffer exportPuffer(dir / "strom.txt", TBuffer::Mode::Create);
    EXPECT_EQ(KurseStroemen(importPuffer, exportPuffer), 600);
    exportPuffer.Commit();
  }
  schreiber.join();
  dup2(gesichert, 0);
  close(gesichert);

  EXPECT_EQ(ausRohr.text, ausDatei.text);
  EXPECT_EQ(ReadFile(dir / "liste.txt"), ReadFile(dir / "datei.txt"));
  EXPECT_EQ(ReadFile(dir / "strom.txt"), ReadFile(dir / "datei.txt"));
}
#endif

}  // namespace
