#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <random>
#include <string>

#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"
#include "KolvoStromUnit.h"
#include "TestSupport.h"

namespace {

struct Export {
  std::int64_t kurse;
  std::string bytes;
};

// The list path: the whole file into the list, every course converted, the
// list written.
Export UeberDieListe(const TempDir& dir, bool umlaute, std::int64_t block) {
  TKursListe liste;
  {
    TBuffer puffer(dir / "import.txt", TBuffer::Mode::Read, SystemFiles(), block);
    puffer.SetUmlaute(umlaute);
    ImportReceiver still;
    KurseEinlesen(puffer, liste, still);
  }
  for (TKurs& kurs : liste) kurs.Wandeln();
  TBuffer puffer(dir / "liste.txt", TBuffer::Mode::Create);
  ExportReceiver still;
  KurseSchreiben(puffer, liste, still);
  puffer.Commit();
  return {static_cast<std::int64_t>(liste.size()), ReadFile(dir / "liste.txt")};
}

Export Stroemend(const TempDir& dir, bool umlaute, std::int64_t block) {
  TBuffer importPuffer(dir / "import.txt", TBuffer::Mode::Read, SystemFiles(), block);
  importPuffer.SetUmlaute(umlaute);
  TBuffer exportPuffer(dir / "strom.txt", TBuffer::Mode::Create);
  const std::int64_t kurse = KurseStroemen(importPuffer, exportPuffer);
  exportPuffer.Commit();
  EXPECT_EQ(importPuffer.Position(), importPuffer.Size());
  return {kurse, ReadFile(dir / "strom.txt")};
}

// Both paths on the same bytes, with the translation on and off, and with
// import blocks small enough to put block borders anywhere.
void VergleicheBeidePfade(const std::string& bytes, std::initializer_list<std::int64_t> bloecke = {
                                                        1, 7, TBuffer::kBlockSize}) {
  TempDir dir;
  WriteFile(dir / "import.txt", bytes);
  for (const bool umlaute : {false, true}) {
    for (const std::int64_t block : bloecke) {
      SCOPED_TRACE("Umlaute " + std::to_string(umlaute) + ", Block " + std::to_string(block));
      const Export liste = UeberDieListe(dir, umlaute, block);
      const Export strom = Stroemend(dir, umlaute, block);
      EXPECT_EQ(strom.kurse, liste.kurse);
      ASSERT_EQ(strom.bytes, liste.bytes);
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
      {"NUL bytes", std::string("\0\t\t\0x\r\0\r", 8)},
      {"Mac and Windows umlauts", "K\t\t\x80\x9A\xA7\t\x8E\xC4\r\xC4\t\t1\r\x80\t\t2\r"},
      {"semicolons and quotes", "A\t\t\"x\t;\t\"\t;\r"},
      {"long keys and texts across blocks",
       std::string(3000, 'k') + "\t" + std::string(2000, 'f') + "\t2\t$" + std::string(700, 'G') +
           "$\r" + std::string(3000, 'k') + "\r" + std::string(2999, 'k') + "\r"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    VergleicheBeidePfade(fall.datei);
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
    VergleicheBeidePfade(bytes, {13});
  }
}

#ifndef _WIN32
// Standard input has no size: both paths read it to its end and give what the
// same bytes give from a file, the list path with the same reports.
TEST(KurseStroemen, StandardInputIsReadToItsEnd) {
  std::string bytes;
  for (int i = 0; i < 900; ++i) bytes += std::to_string(i / 2) + "\t\t2\t$GK$\tM\x9Fll\r\n";
  ASSERT_LT(bytes.size(), 60000u);  // what a pipe holds without a reader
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
  const auto eingabe = [&bytes] {
    int rohr[2];
    ASSERT_EQ(pipe(rohr), 0);
    ASSERT_EQ(write(rohr[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(rohr[1]);
    dup2(rohr[0], 0);
    close(rohr[0]);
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
    EXPECT_EQ(KurseStroemen(importPuffer, exportPuffer), 450);
    exportPuffer.Commit();
  }
  dup2(gesichert, 0);
  close(gesichert);

  EXPECT_EQ(ausRohr.text, ausDatei.text);
  EXPECT_EQ(ReadFile(dir / "liste.txt"), ReadFile(dir / "datei.txt"));
  EXPECT_EQ(ReadFile(dir / "strom.txt"), ReadFile(dir / "datei.txt"));
}
#endif

}  // namespace
