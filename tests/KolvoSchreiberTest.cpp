/*
 * Checks the export writer by the bytes that reach the file and by when it reports progress. The
 * recording receiver watches the same buffer that the writer fills, so one string shows the order
 * of the reports and how much was written before each. The tests read the file back only after
 * Commit.
 */
#include <gtest/gtest.h>

#include "KolvoSchreiberUnit.h"
#include "TestSupport.h"

namespace {

// Writes down every report, with the bytes written when it came.
class Protokoll : public ExportReceiver {
 public:
  explicit Protokoll(const TBuffer& puffer) : puffer_(puffer) {}
  void ExportBeginn() override { text += "B@" + std::to_string(puffer_.Position()) + " "; }
  void ExportFortschritt(std::int64_t index) override {
    text += std::to_string(index) + "@" + std::to_string(puffer_.Position()) + " ";
  }
  std::string text;

 private:
  // A reference, so that each report sees the position of that moment; the buffer must outlive
  // this object.
  const TBuffer& puffer_;
};

// `anzahl` converted courses, each with a 61-byte line.
TKursListe Kurse(int anzahl) {
  TKursListe liste(anzahl);
  for (int i = 0; i < anzahl; ++i) {
    liste[i].SetStunden(std::to_string(i % 10));
    liste[i].SetKlasse("05a");
    liste[i].Wandeln();
  }
  return liste;
}

TEST(KurseSchreiben, ReportsEveryTenthCourseBeforeItsLine) {
  // The header with its CR LF takes 144 bytes and each course 61 + 2, so course 10 is reported at
  // 144 + 10 * 63 = 774.
  const struct Fall {
    int kurse;
    std::string berichte;
  } faelle[] = {
      {0, "B@0 "},
      {1, "B@0 0@144 "},
      {10, "B@0 0@144 "},
      {11, "B@0 0@144 10@774 "},
      {25, "B@0 0@144 10@774 20@1404 "},
  };
  for (const auto& fall : faelle) {
    TempDir dir;
    const TKursListe liste = Kurse(fall.kurse);
    TBuffer puffer(dir / "export.txt", TBuffer::Mode::Create);
    Protokoll protokoll(puffer);
    KurseSchreiben(puffer, liste, protokoll);
    EXPECT_EQ(protokoll.text, fall.berichte) << fall.kurse;
    puffer.Commit();

    // Kopfzeile, then each line in list order, every one ended by CR LF.
    std::string erwartet = std::string(Kopfzeile) + "\r\n";
    for (const auto& kurs : liste) erwartet += std::string(kurs.Zeile()) + "\r\n";
    EXPECT_EQ(ReadFile(dir / "export.txt"), erwartet);
    EXPECT_EQ(erwartet.size(), 144u + 63u * fall.kurse);
  }
}

TEST(KurseSchreiben, AnUnconvertedCourseGivesAnEmptyLine) {
  TempDir dir;
  TKursListe liste = Kurse(2);
  liste.emplace_back();
  TBuffer puffer(dir / "export.txt", TBuffer::Mode::Create);
  ExportReceiver still;
  KurseSchreiben(puffer, liste, still);
  puffer.Commit();
  const std::string datei = ReadFile(dir / "export.txt");
  EXPECT_EQ(datei.size(), 144u + 2 * 63u + 2u);
  // The semicolon and CR LF of the last converted line, then the bare CR LF of the course that
  // never went through Wandeln.
  EXPECT_EQ(datei.substr(datei.size() - 5), ";\r\n\r\n");
}

}  // namespace
