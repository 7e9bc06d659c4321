/*
 * Runs the import reader on files written to a temporary directory and checks the courses in the
 * list, the progress reports, the stream's end position and the error text. Lies() is the common
 * path for the tables of small inputs, with Protokoll writing the reports down; the tests on large
 * files bring their own receivers, some of which change the file from inside a progress report.
 * One test needs no file and compares both modes of the separator scan with a simple loop. The
 * tests that change a file under an open stream are built only outside Windows.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <random>

#include "KolvoLeserUnit.h"
#include "KolvoScanUnit.h"
#include "KolvoStromUnit.h"
#include "TestSupport.h"

namespace {

// Writes down every report, and checks that a new course is in the list, still
// empty, when its count is reported.
class Protokoll : public ImportReceiver {
 public:
  explicit Protokoll(const TKursListe& liste) : liste_(liste) {}
  void ImportFortschritt(std::int64_t position) override {
    text += "F" + std::to_string(position) + " ";
  }
  void ImportBeginn() override { text += "B "; }
  // The reader has to append the course first, then report, then store texts: back() needs a
  // non-empty list, and the checks for an empty Stunden and an unset Mehrfach fail if the record's
  // fields were filled in earlier.
  void KursAnzahl(std::int64_t anzahl) override {
    text += "K" + std::to_string(anzahl) + " ";
    EXPECT_EQ(static_cast<std::int64_t>(liste_.size()), anzahl);
    EXPECT_EQ(liste_.back().Stunden(), "");
    EXPECT_FALSE(liste_.back().Mehrfach());
  }
  std::string text;

 private:
  // Only a reference, so the list must outlive the Protokoll and be the same one that is passed to
  // KurseEinlesen.
  const TKursListe& liste_;
};

struct Gelesen {
  std::vector<std::string> kurse;
  std::string berichte;
};

Gelesen Lies(const std::string& bytes, bool umlaute = true) {
  // Declared first and so destroyed last: the stream on import.txt is gone before the directory
  // is.
  TempDir dir;
  WriteFile(dir / "import.txt", bytes);
  TBuffer puffer(dir / "import.txt", TBuffer::Mode::Read);
  puffer.SetUmlaute(umlaute);
  TKursListe liste;
  Protokoll protokoll(liste);
  KurseEinlesen(puffer, liste, protokoll);
  // Reading goes to the last byte even when no line end follows it, as in "A\t\t1\rB", where the B
  // opens no course but still counts towards the position.
  EXPECT_EQ(puffer.Position(), static_cast<std::int64_t>(bytes.size()));
  Gelesen gelesen{{}, protokoll.text};
  for (const auto& kurs : liste) gelesen.kurse.push_back(Summary(kurs));
  return gelesen;
}

using Kurse = std::vector<std::string>;
// Seven bars separate the eight texts. A "*" in front marks a course made of several records.
const std::string kLeer = "|||||||";  // a course whose texts are all empty

// Field 1 is the key, field 2 is dropped and fields 3 to 10 become the eight texts. A field counts
// only once a TAB or line end closes it: "A\t2\t3\t4" opens a course at the first TAB and keeps
// the 3, but loses the 4. A record whose key equals that of the record just before adds no course,
// it only sets Mehrfach.
TEST(KurseEinlesen, RecordsBecomeCourses) {
  const struct Fall {
    const char* name;
    std::string datei;
    Kurse kurse;
  } faelle[] = {
      {"empty file", "", {}},
      {"all ten fields", "A\tx\t3\tKZ\tL\tLZ\tF\tFZ\tK\tKZ2\r", {"3|KZ|L|LZ|F|FZ|K|KZ2"}},
      {"repeat keeps the first record's texts",
       "A\t\t1\t\t\t\t\t\tQ1\rA\t\t2\t\t\t\t\t\tQ2\r",
       {"*1||||||Q1|"}},
      {"only consecutive keys join",
       "A\t\t1\rB\t\t2\rA\t\t3\r",
       {"1|||||||", "2|||||||", "3|||||||"}},
      {"A A A", "A\rA\rA\r", {"*" + kLeer}},
      {"A A B B", "A\t\t1\rA\rB\t\t2\rB\r", {"*1|||||||", "*2|||||||"}},
      {"one field opens an empty course", "X\r", {kLeer}},
      {"empty line after a key is a new course", "A\t\t1\r\r", {"1|||||||", kLeer}},
      {"empty lines join with an empty key", "\r\r", {"*" + kLeer}},
      {"short record", "A\t\t3\t4\r", {"3|4||||||"}},
      {"fields after the tenth are ignored",
       "A\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\r",
       {"3|4|5|6|7|8|9|10"}},
      {"TAB before CR gives an empty field 10",
       "A\t2\t3\t4\t5\t6\t7\t8\t9\t\r",
       {"3|4|5|6|7|8|9|"}},
      {"last record without CR loses its last field", "A\t2\t3\t4", {"3|||||||"}},
      {"trailing bytes open no course", "A\t\t1\rB", {"1|||||||"}},
      {"LF alone ends a record", "A\t\tx\ny\r", {"x|||||||", kLeer}},
      {"LF lines read like CR", "A\t\t1\nA\t\t2\nB\n", {"*1|||||||", kLeer}},
      {"LF CR are two ends", "A\t\t1\n\r", {"1|||||||", kLeer}},
      {"CR LF reads like CR", "A\t\t1\r\nA\t\t2\r\nB\r\n", {"*1|||||||", kLeer}},
      {"empty CR LF lines", "A\r\n\r\n\r\n", {kLeer, "*" + kLeer}},
      {"keys differ by case", "a\rA\r", {kLeer, kLeer}},
      {"keys differ by a trailing blank", "A\rA \r", {kLeer, kLeer}},
      {"Mac umlauts", "K\t\t\x80\x9A\xA7\t\x8E\r", {"\xC4\xF6\xDF|\x8E||||||"}},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    EXPECT_EQ(Lies(fall.datei).kurse, fall.kurse);
  }
}

// The separators are found the same way 64 bytes at a time as byte by byte:
// texts of every length around the blocks' size, separators anywhere.
TEST(SeparatorScan, FindsWhatAByteByByteScanFinds) {
  // The fixed seed gives the same texts on every run, so the text number printed with a failure is
  // enough to find the case again.
  std::mt19937 random(25);
  const char kinds[] = {'\t', '\r', '\n', '\0', 'a', '\x80', '\xFF', ' '};
  for (int text = 0; text < 2000; ++text) {
    // Lengths run from 0 to 199, so texts span from no block at all to three full blocks of 64 and
    // a remainder.
    std::string bytes(random() % 200, 'x');
    // About one byte in four comes from kinds, half of which are separators; the others, such as
    // 0x80 and 0xFF, must not be taken for one.
    for (char& byte : bytes) byte = random() % 4 == 0 ? kinds[random() % 8] : 'k';
    // Both scans return pointers into bytes, which are compared with pointers from bytes.data(),
    // so the string must not change from here on.
    SeparatorScan fast(bytes), plain(bytes, /*plain=*/true);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    for (std::size_t i = 0; i < bytes.size(); i += 1 + random() % 3) {
      const auto* const at = p + i;
      // The reference answer: CR, LF and NUL end a field and a record alike, TAB ends only a
      // field, and without a separator the answer is the end of the text.
      const auto expect = [&](bool record) {
        const auto* q = at;
        while (q != end && !(*q == '\r' || *q == '\n' || *q == 0 || (!record && *q == '\t'))) ++q;
        return q;
      };
      ASSERT_EQ(fast.FieldEnd(at), expect(false)) << text;
      ASSERT_EQ(plain.FieldEnd(at), expect(false)) << text;
      // RecordEnd may look far ahead, yet the next round asks FieldEnd only 1 to 3 bytes further
      // on, so a scan must not lose the separators it passed over.
      ASSERT_EQ(fast.RecordEnd(at), expect(true)) << text;
      ASSERT_EQ(plain.RecordEnd(at), expect(true)) << text;
    }
  }
}

TEST(KurseEinlesen, UmlauteOffKeepsTheBytes) {
  EXPECT_EQ(Lies("K\t\t\x80\x9A\xA7\r", false).kurse, Kurse{"\x80\x9A\xA7|||||||"});
}

// The report before byte 100 carries position 99, the number of bytes read by then. That is why 99
// bytes give no such report and 100 bytes give one, and why 250 bytes end with F199: the end of
// the file is not reported.
TEST(KurseEinlesen, ReportsAtStartAndBeforeEveryHundredthByte) {
  const struct Fall {
    std::string datei, berichte;
  } faelle[] = {
      {"", "F0 B "},
      {std::string(99, 'x'), "F0 B "},
      {std::string(100, 'x'), "F0 B F99 "},
      {std::string(250, 'x'), "F0 B F99 F199 "},
      // A course opened by the 150th byte is counted after the report for byte 100.
      {"A\r" + std::string(147, 'x') + "\rC\r", "F0 B K1 F99 K2 K3 "},
  };
  for (const auto& fall : faelle)
    EXPECT_EQ(Lies(fall.datei).berichte, fall.berichte) << fall.datei.size();
}

// A file of 10-byte records with keys 00000 to 59999: larger than one block of
// the stream, so it checks the positions across block borders.
std::string GrosseDatei() {
  std::string bytes;
  char record[16];
  for (int i = 0; i < 60000; ++i) {
    // Five digits, two TABs, "ab" and CR make 10 bytes, 600,000 in all. No two neighbouring keys
    // are equal, so every record becomes its own course.
    snprintf(record, sizeof record, "%05d\t\tab\r", i);
    bytes += record;
  }
  return bytes;
}

TEST(KurseEinlesen, LargeFileReportsEveryPosition) {
  const std::string bytes = GrosseDatei();
  TempDir dir;
  WriteFile(dir / "gross.txt", bytes);
  TBuffer puffer(dir / "gross.txt", TBuffer::Mode::Read);
  struct Positionen : ImportReceiver {
    std::vector<std::int64_t> werte;
    void ImportFortschritt(std::int64_t position) override { werte.push_back(position); }
  } positionen;
  TKursListe liste;
  KurseEinlesen(puffer, liste, positionen);
  // One report at the start and one for each of the 6000 hundreds of bytes. The last is 100 * 6000
  // - 1 = 599999.
  ASSERT_EQ(positionen.werte.size(), 6001u);
  for (std::size_t i = 1; i < positionen.werte.size(); ++i)
    ASSERT_EQ(positionen.werte[i], 100 * i - 1);
  ASSERT_EQ(liste.size(), 60000u);
  EXPECT_EQ(liste[59999].Stunden(), "ab");

  // The reader rewinds: a second run on the same stream reads the same.
  TKursListe nochmal;
  ImportReceiver still;
  KurseEinlesen(puffer, nochmal, still);
  EXPECT_EQ(nochmal.size(), 60000u);
}

#ifndef _WIN32  // Windows lets nobody shrink a file that a stream holds.
TEST(KurseEinlesen, FailedReadKeepsTheCoursesReadSoFar) {
  TempDir dir;
  const std::string name = dir / "schrumpft.txt";
  WriteFile(name, GrosseDatei());
  TBuffer puffer(name, TBuffer::Mode::Read);
  // The file shrinks to 400,000 bytes after reading began, so byte 400,001
  // cannot be read.
  struct Kuerzer : ImportReceiver {
    // A local struct cannot use the test's own variables, so it carries the file name itself.
    std::string name;
    std::int64_t letzte = -1;
    int anzahl = 0;
    void ImportFortschritt(std::int64_t position) override {
      // This position comes up once in a run, so the file is cut once, with reading already under
      // way.
      if (position == 99) {
        EXPECT_EQ(truncate(name.c_str(), 400000), 0);
      }
      letzte = position;
    }
    void KursAnzahl(std::int64_t n) override { anzahl = static_cast<int>(n); }
  } kuerzer;
  kuerzer.name = name;
  TKursListe liste;
  EXPECT_EQ(MessageOf([&] { KurseEinlesen(puffer, liste, kuerzer); }),
            "Stream-Lesefehler beim Lesen von " + name +
                ". Die Datei wurde während des Lesens verändert");
  // 400,000 bytes are exactly 40,000 whole records, so the cut leaves no partial course behind.
  EXPECT_EQ(liste.size(), 40000u);
  EXPECT_EQ(kuerzer.anzahl, 40000);
  // The report before byte 400,000, the last one that can be read; the next would be due at
  // 400,099.
  EXPECT_EQ(kuerzer.letzte, 399999);
  EXPECT_EQ(puffer.Position(), 400000);
  EXPECT_EQ(liste.back().Stunden(), "ab");
}

// The lock keeps only this program's other openers away. A file that another
// program writes to while it is read is refused where reading ends, by the
// list and by the course-by-course conversion alike: overwritten in place,
// grown or shortened.
TEST(KurseEinlesen, AFileWrittenToWhileItIsReadIsRefused) {
  const struct Fall {
    const char* was;
    std::function<void(const std::string&)> aendere;
  } faelle[] = {
      {"overwritten in place",
       [](const std::string& name) {
         const int fd = open(name.c_str(), O_WRONLY);
         // Replaces the key of record 50000 and leaves the file's length as it was, so the size
         // alone cannot give this change away.
         EXPECT_EQ(pwrite(fd, "99999", 5, 500000), 5);
         close(fd);
       }},
      {"grown", [](const std::string& name) { AppendFile(name, "70000\t\tab\r"); }},
      {"shortened", [](const std::string& name) { EXPECT_EQ(truncate(name.c_str(), 400000), 0); }},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    TempDir dir;
    const std::string name = dir / "kurse.txt";
    const std::string meldung = "Stream-Lesefehler beim Lesen von " + name +
                                ". Die Datei wurde während des Lesens verändert";
    // Called before each of the two runs, because the run before has changed the file. A failing
    // ASSERT in here leaves only this lambda, not the test.
    const auto neu = [&] {
      WriteFile(name, GrosseDatei());
      // Written long ago, so that a change shows in its time too.
      const timespec damals[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), damals, 0), 0);
    };

    neu();
    struct Aendere : ImportReceiver {
      std::function<void()> jetzt;
      void ImportFortschritt(std::int64_t position) override {
        if (position == 99) jetzt();
      }
    } aendere;
    aendere.jetzt = [&] { fall.aendere(name); };
    TKursListe liste;
    EXPECT_EQ(MessageOf([&] {
                // The stream lives inside the lambda, so it is gone before neu() writes the file
                // again.
                TBuffer puffer(name, TBuffer::Mode::Read);
                KurseEinlesen(puffer, liste, aendere);
              }),
              meldung);

    neu();
    EXPECT_EQ(MessageOf([&] {
                TBuffer importPuffer(name, TBuffer::Mode::Read);
                TBuffer exportPuffer(dir / "export.txt", TBuffer::Mode::Create);
                // KurseStroemen takes no receiver that could make the change midway, so it happens
                // between opening and reading; the refusal must therefore go by the file as it was
                // when opened.
                fall.aendere(name);
                KurseStroemen(importPuffer, exportPuffer);
                exportPuffer.Commit();
              }),
              meldung);
    // A refused conversion leaves nothing under the export's name, not even the courses converted
    // before the refusal.
    EXPECT_FALSE(Exists(dir / "export.txt"));
  }
}
#endif

}  // namespace
