// Every call that the stream makes to the file layer fails once, in turn,
// through a stand-in for the system's files: each time the user gets the right
// message, an earlier export stays byte for byte, no temporary file is left,
// and a stream that failed to write takes no more bytes.

#include <gtest/gtest.h>

#include <cerrno>

#include "KolvoBufferUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoWandlerUnit.h"
#include "MemoryFiles.h"
#include "Messages.h"
#include "TestSupport.h"

namespace {

#ifdef _WIN32
constexpr int kVoll = 112;  // ERROR_DISK_FULL
const std::string kImport = "C:\\kurse\\kurse.txt";
const std::string kExport = "C:\\kurse\\export.txt";
#else
constexpr int kVoll = ENOSPC;
const std::string kImport = "/kurse/kurse.txt";
const std::string kExport = "/kurse/export.txt";
#endif
const std::string kVollText = "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden";
// A call that fails without a code of the system's, as some Windows calls do.
const std::string kOhneGrundText = "Das System meldet einen Fehler, ohne seinen Grund zu nennen";

const std::string kKurse =
    "1\tx\t4\t\tSchm\t\tD\t\t05a\t\r"
    "1\tx\t4\t\tSchm\t\tD\t\t05a\t\r"
    "2\tx\t3\t$GK$%27%#14#&\tSchm\t$Brau$\tD\t$ek$\t05a\t$Q1$\r"
    "3\tx\t2\t\tAb\t\tMu\t\t5\t\r";

// A small block, so that reading and writing take many calls.
constexpr std::int64_t kBlock = 16;

TEST(FileLayerFaults, EveryCallOfAReadFailsWithTheRightMessage) {
  MemoryFiles ohneFehler;
  ohneFehler.files = {{kImport, kKurse}};
  TKursListe alle;
  ImportReceiver still;
  {
    TBuffer puffer(kImport, TBuffer::Mode::Read, ohneFehler, kBlock);
    KurseEinlesen(puffer, alle, still);
  }
  ASSERT_GT(ohneFehler.calls.size(), 8u);

  for (std::size_t n = 1; n <= ohneFehler.calls.size(); ++n) {
    const std::string art = ohneFehler.calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + ": " + art);
    MemoryFiles files;
    files.files = {{kImport, kKurse}};
    files.failAt = static_cast<int>(n);
    files.failCode = kVoll;
    TKursListe liste;
    const std::string meldung = MessageOf([&] {
      TBuffer puffer(kImport, TBuffer::Mode::Read, files, kBlock);
      KurseEinlesen(puffer, liste, still);
    });
    EXPECT_EQ(meldung, art == "open"
                           ? OpenMessage(kImport, kVollText)
                           : "Stream-Lesefehler beim Lesen von " + kImport + ". " + kVollText);
    EXPECT_LE(liste.size(), alle.size());
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kImport, kKurse}}));
  }
}

// Returns the warning of the commit.
std::string Sichere(TBuffer& puffer) {
  puffer.SchreibZeile(Kopfzeile);
  for (int i = 0; i < 5; ++i) puffer.SchreibZeile("\"05a\";;;4,00;\"D\";\"SCHM\";;;;\"0\";");
  return puffer.Commit();
}

TEST(FileLayerFaults, EveryCallOfASaveFailsAndKeepsTheEarlierExport) {
  MemoryFiles ohneFehler;
  ohneFehler.files = {{kExport, "alt"}};
  {
    TBuffer puffer(kExport, TBuffer::Mode::Create, ohneFehler, kBlock);
    Sichere(puffer);
  }
  const std::string neu = ohneFehler.files.at(kExport);
  ASSERT_GT(neu.size(), 200u);
  ASSERT_EQ(ohneFehler.files.size(), 1u);

  // What the user reads for each kind of call: a failure, after which the
  // earlier export is kept; or, when only the folder failed to record the
  // finished rename, a warning beside the new export. A call that fails
  // without the system's code fails all the same.
  struct Folge {
    std::string fehler, warnung;
  };
  const auto erwartet = [](const std::string& grund) {
    return std::map<std::string, Folge>{
        {"open", {CreateMessage(kExport, grund), ""}},
        {"write", {WriteMessage(FullPath(kExport), grund), ""}},
        {"sync", {WriteMessage(FullPath(kExport), grund), ""}},
        {"replace", {ReplaceMessage(FullPath(kExport), grund), ""}},
        {"syncfolder",
         {"", "Die Exportdatei " + FullPath(kExport) +
                  " ist gesichert, doch ihr Ordner konnte nicht sofort auf den Datenträger "
                  "geschrieben werden. " +
                  grund}},
    };
  };
  std::map<std::string, int> gesehen;
  for (const auto& [code, grund] : {std::pair{kVoll, kVollText}, std::pair{0, kOhneGrundText}}) {
    for (std::size_t n = 1; n <= ohneFehler.calls.size(); ++n) {
      const std::string art = ohneFehler.calls[n - 1];
      SCOPED_TRACE("code " + std::to_string(code) + ", call " + std::to_string(n) + ": " + art);
      if (code == kVoll) ++gesehen[art];
      MemoryFiles files;
      files.files = {{kExport, "alt"}};
      files.failAt = static_cast<int>(n);
      files.failCode = code;
      std::unique_ptr<TBuffer> puffer;
      std::string warnung;
      const std::string meldung = MessageOf([&] {
        puffer = std::make_unique<TBuffer>(kExport, TBuffer::Mode::Create, files, kBlock);
        warnung = Sichere(*puffer);
      });
      ASSERT_EQ(erwartet(grund).count(art), 1u);
      EXPECT_EQ(meldung, erwartet(grund).at(art).fehler);
      EXPECT_EQ(warnung, erwartet(grund).at(art).warnung);
      // No temporary file is left, even while the failed stream is still held.
      EXPECT_EQ(files.files,
                (std::map<std::string, std::string>{{kExport, meldung.empty() ? neu : "alt"}}));
      if (puffer && !meldung.empty()) {
        EXPECT_THROW(puffer->SchreibByte('x'), EWriteError);
        EXPECT_THROW(puffer->SchreibZeile(""), EWriteError);
      }
      const std::size_t aufrufe = files.calls.size();
      puffer.reset();
      EXPECT_EQ(files.calls.size(), aufrufe) << "releasing a failed stream writes nothing more";
    }
  }
  EXPECT_EQ(gesehen, (std::map<std::string, int>{{"open", 1},
                                                 {"write", static_cast<int>(neu.size() / kBlock) +
                                                               (neu.size() % kBlock ? 1 : 0)},
                                                 {"sync", 1},
                                                 {"replace", 1},
                                                 {"syncfolder", 1}}));
}

// The whole conversion, through the course list and course by course, with
// every call of the file layer failing in turn: a message each time (or,
// where only the folder failed to record the rename, a warning beside the new
// export), and otherwise the earlier export as it was and nothing else.
TEST(FileLayerFaults, EveryCallOfAConversionFailsAndKeepsTheEarlierExport) {
  for (const bool stroemend : {false, true}) {
    SCOPED_TRACE(stroemend ? "Kurs für Kurs" : "über die Kursliste");
    const auto wandeln = [stroemend](MemoryFiles& files) {
      return stroemend ? DateiStromWandeln(kImport, kExport, true, kBlock, nullptr, files)
                       : DateiWandeln(kImport, kExport, true, kBlock, files);
    };
    MemoryFiles ohneFehler;
    ohneFehler.files = {{kImport, kKurse}, {kExport, "alt"}};
    ASSERT_EQ(wandeln(ohneFehler).Kurse, 3);
    const std::string neu = ohneFehler.files.at(kExport);
    for (std::size_t n = 1; n <= ohneFehler.calls.size(); ++n) {
      const std::string art = ohneFehler.calls[n - 1];
      SCOPED_TRACE("call " + std::to_string(n) + ": " + art);
      MemoryFiles files;
      files.files = {{kImport, kKurse}, {kExport, "alt"}};
      files.failAt = static_cast<int>(n);
      files.failCode = kVoll;
      std::string warnung;
      const std::string meldung = MessageOf([&] { warnung = wandeln(files).Warnung; });
      EXPECT_NE(meldung.empty(), warnung.empty());
      EXPECT_NE(meldung + warnung, "");
      EXPECT_EQ(files.files, (std::map<std::string, std::string>{
                                 {kImport, kKurse}, {kExport, meldung.empty() ? neu : "alt"}}));
    }
  }
}

}  // namespace
