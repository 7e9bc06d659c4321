#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <tuple>
#include <vector>

#include "KolvoKursUnit.h"

#include "TestSupport.h"

namespace {

TEST(KolvoWandeln, ConvertsTheSample) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const ProgramRun lauf = Wandle({dir / "kurse.txt", dir / "export.txt"});
  EXPECT_EQ(lauf.exitCode, 0);
  EXPECT_EQ(lauf.out, "6 Kurse gewandelt und gesichert in " + dir / "export.txt" + "\n");
  EXPECT_EQ(lauf.err, "");
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));
}

TEST(KolvoWandeln, WithoutUmlautTranslationKeepsTheMacBytes) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const ProgramRun lauf = Wandle({"--ohne-umlaute", dir / "kurse.txt", dir / "export.txt"});
  EXPECT_EQ(lauf.exitCode, 0);
  std::string erwartet = ReadFile(kSampleExport);
  erwartet.replace(erwartet.find("BR\xFCN"), 4, "BR\x9FN");
  erwartet.replace(erwartet.find("SCH\xE4"), 4, "SCH\x8A");
  erwartet.replace(erwartet.find("GRO\xDF"), 4, "GRO\xA7");
  EXPECT_EQ(ReadFile(dir / "export.txt"), erwartet);
}

TEST(KolvoWandeln, NamesStartingWithADashFollowTwoDashes) {
  TempDir dir;
  WriteFile(dir / "-kurse.txt", ReadFile(kSample));
  const std::filesystem::path vorher = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const ProgramRun lauf = Wandle({"--", "-kurse.txt", "-export.txt"});
  std::filesystem::current_path(vorher);
  EXPECT_EQ(lauf.exitCode, 0) << lauf.err;
  EXPECT_EQ(ReadFile(dir / "-export.txt"), ReadFile(kSampleExport));
}

TEST(KolvoWandeln, FailuresKeepTheEarlierExport) {
  TempDir dir;
  const std::string export_ = dir / "export.txt";
  WriteFile(export_, "alt");
  const std::string gross = MakeImport({.records = 20000});

  WriteFile(dir / "gross.txt", gross);
  WriteFile(dir / "leer.txt", std::string(40000, '\0'));  // as a sparse file reads
  const struct Fall {
    std::vector<std::string> args;
    std::optional<unsigned long long> grenze;  // the largest file it may write
    std::string err;
  } faelle[] = {
      {{dir / "leer.txt", export_},
       std::nullopt,
       "Die Datei " + dir / "leer.txt" + " ist keine Textdatei.\n"},
      {{dir / "fehlt.txt", export_},
       std::nullopt,
       "Datei " + dir / "fehlt.txt" +
           " kann nicht geöffnet werden. Das System kann die angegebene Datei nicht finden.\n"},
      {{dir / "gross.txt", export_},
       100000,
       "Stream-Schreibfehler beim Schreiben von " + export_ + ". Die Datei ist zu groß.\n"},
      {{dir / "gross.txt", dir.path()},
       std::nullopt,
       "Datei \"" + dir.path() +
           "\" kann nicht erstellt werden. Das ist ein Ordner, keine Datei.\n"},
      {{dir.path(), export_},
       std::nullopt,
       "Datei " + dir.path() + " kann nicht geöffnet werden. Das ist ein Ordner, keine Datei.\n"},
      // Names longer than the folder takes, refused before anything is read;
      // the system counts bytes, of which an umlaut takes two.
      {{dir / "gross.txt", dir / std::string(256, 'x')},
       std::nullopt,
       "Datei \"" + dir / std::string(256, 'x') +
           "\" kann nicht erstellt werden. Der Dateiname ist zu lang: höchstens 255 Zeichen.\n"},
      {{dir / "gross.txt", dir / ("Schüler" + std::string(250, 'x'))},
       std::nullopt,
       "Datei \"" + dir / ("Schüler" + std::string(250, 'x')) +
           "\" kann nicht erstellt werden. Der Dateiname ist zu lang: höchstens 255 Bytes, ein "
           "Umlaut belegt zwei.\n"},
  };
  for (const auto& fall : faelle) {
    const ProgramRun lauf = Wandle(fall.args, {.fileLimit = fall.grenze});
    EXPECT_EQ(lauf.exitCode, 1);
    EXPECT_EQ(lauf.out, "");
    EXPECT_EQ(lauf.err, fall.err);
    EXPECT_EQ(ReadFile(export_), "alt");
    EXPECT_EQ(dir.Listing(), "export.txt gross.txt leer.txt ");
  }
  // The same files convert once the limit is gone.
  EXPECT_EQ(Wandle({dir / "gross.txt", export_}).exitCode, 0);
  EXPECT_EQ(ReadFile(export_).size(), 144u + 20000u * 72u);
}

TEST(KolvoWandeln, UnusualNamesWork) {
  // A disk of the system's own takes what a USB stick refuses.
  const std::string namen[] = {"mit Leerzeichen.txt", "Kurse für Schüler.txt", "-strich.txt",
                               "Frage?*.txt", std::string(246, 'x') + ".txt"};
  for (const auto& name : namen) {
    SCOPED_TRACE(name);
    TempDir dir;
    WriteFile(dir / name, ReadFile(kSample));
    const ProgramRun lauf = Wandle({"--", dir / name, dir / ("export " + name.substr(0, 200))});
    EXPECT_EQ(lauf.exitCode, 0) << lauf.err;
    EXPECT_EQ(ReadFile(dir / ("export " + name.substr(0, 200))), ReadFile(kSampleExport));
  }
}

// A name with a newline or another control character shows escaped, so
// that the line that tells of the save, and a message, stays one line.
TEST(KolvoWandeln, ControlCharactersInANameShowEscaped) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const ProgramRun gesichert = Wandle({dir / "kurse.txt", dir / "zwei\nZeilen.txt"});
  EXPECT_EQ(gesichert.exitCode, 0) << gesichert.err;
  EXPECT_EQ(gesichert.out,
            "6 Kurse gewandelt und gesichert in " + dir / "zwei\\nZeilen.txt" + "\n");
  EXPECT_EQ(ReadFile(dir / "zwei\nZeilen.txt"), ReadFile(kSampleExport));
  const ProgramRun fehlt = Wandle({dir / "mit\tTab\x1B.txt", dir / "export.txt"});
  EXPECT_EQ(fehlt.err, "Datei " + dir / "mit\\tTab\\x1B.txt" +
                           " kann nicht geöffnet werden. Das System kann die angegebene Datei "
                           "nicht finden.\n");
}

// flock(1) holds the lock of a writer (-x), as a save of this program holds
// the file it replaces, or of a reader (-s), as every reader of this program
// does; it says so once it holds it, and lets go when its input ends. A
// writer keeps the import from being read, a reader does not.
TEST(KolvoWandeln, AFileThatAnotherProgramWritesIsRefusedOneItReadsIsNot) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  for (const char* art : {"-x", "-s"}) {
    SCOPED_TRACE(art);
    int bereit[2], ende[2];
    ASSERT_EQ(pipe(bereit), 0);
    ASSERT_EQ(pipe(ende), 0);
    const pid_t halter = fork();
    if (halter == 0) {
      dup2(ende[0], 0);
      dup2(bereit[1], 1);
      for (const int fd : {bereit[0], bereit[1], ende[0], ende[1]}) close(fd);
      execlp("flock", "flock", art, (dir / "kurse.txt").c_str(), "sh", "-c", "echo; cat", nullptr);
      _exit(127);
    }
    close(bereit[1]);
    close(ende[0]);
    char zeile;
    ASSERT_EQ(read(bereit[0], &zeile, 1), 1);
    // By its name, and redirected to standard input by a shell.
    const ProgramRun benannt = Wandle({dir / "kurse.txt", dir / "export.txt"});
    const ProgramRun umgeleitet =
        Wandle({"-", dir / "umgeleitet.txt"}, {.inputFile = dir / "kurse.txt"});
    close(ende[1]);
    close(bereit[0]);
    waitpid(halter, nullptr, 0);
    if (std::string(art) == "-s") {
      for (const auto& [lauf, datei] : {std::pair{benannt, dir / "export.txt"},
                                        std::pair{umgeleitet, dir / "umgeleitet.txt"}}) {
        EXPECT_EQ(lauf.exitCode, 0) << lauf.err;
        EXPECT_EQ(ReadFile(datei), ReadFile(kSampleExport));
      }
      continue;
    }
    for (const auto& [lauf, name] : {std::pair{benannt, "Datei " + dir / "kurse.txt"},
                                     std::pair{umgeleitet, std::string("Die Standardeingabe")}}) {
      EXPECT_EQ(lauf.exitCode, 1);
      EXPECT_EQ(lauf.err, name +
                              " kann nicht geöffnet werden. Die Datei wird von einem anderen "
                              "Programm verwendet.\n");
    }
    EXPECT_FALSE(Exists(dir / "export.txt"));
    EXPECT_FALSE(Exists(dir / "umgeleitet.txt"));
  }
}

// The sample as the import "kurse.txt" in `dir`, with a link "verweis.txt"
// and a hard link "hart.txt" to it; the import's path.
std::string ImportWithLinks(const TempDir& dir) {
  const std::string import = dir / "kurse.txt";
  WriteFile(import, ReadFile(kSample));
  std::filesystem::create_symlink(import, dir / "verweis.txt");
  std::filesystem::create_hard_link(import, dir / "hart.txt");
  return import;
}

// However a shell hands the files over, the export never lands on the
// import: standard input that is the file named as the export, standard
// output that is the import, both streams one file; through a link, a hard
// link, for appending and for reading and writing. The import stays as it
// was, and the message says which stream is which file.
TEST(KolvoWandeln, TheExportIsNeverTheImportWhateverTheShellHandsOver) {
  TempDir dir;
  const std::string beispiel = ReadFile(kSample);
  const std::string import = ImportWithLinks(dir);
  const std::string eingabeIstExport =
      " kann nicht erstellt werden. Die Standardeingabe ist diese Datei: Die Exportdatei wäre "
      "die Importdatei selbst.\n";
  const std::string ausgabeIstImport =
      "Die Standardausgabe kann nicht geöffnet werden. Die Standardausgabe ist die Importdatei: "
      "Die Exportdatei wäre die Importdatei selbst.\n";
  const struct Fall {
    const char* befehl;  // for sh -c, with the program as $0 and the import as $1
    std::string err;
  } faelle[] = {
      {"\"$0\" - \"$1\" < \"$1\"", "Datei \"" + import + "\"" + eingabeIstExport},
      {"\"$0\" - verweis.txt < \"$1\"", "Datei \"" + dir / "verweis.txt" + "\"" + eingabeIstExport},
      {"\"$0\" - hart.txt < \"$1\"", "Datei \"" + dir / "hart.txt" + "\"" + eingabeIstExport},
      {"\"$0\" \"$1\" - >> \"$1\"", ausgabeIstImport},
      {"\"$0\" \"$1\" - 1<> \"$1\"", ausgabeIstImport},
      {"\"$0\" verweis.txt - >> hart.txt", ausgabeIstImport},
      {"\"$0\" - - < \"$1\" >> \"$1\"",
       "Die Standardausgabe kann nicht geöffnet werden. Standardeingabe und Standardausgabe sind "
       "dieselbe Datei: Die Exportdatei wäre die Importdatei selbst.\n"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.befehl);
    WriteFile(import, beispiel);
    const ProgramRun lauf =
        RunProgram(Which("sh"), {"-c", fall.befehl, KOLVO_WANDELN, import}, {.folder = dir.path()});
    EXPECT_EQ(lauf.exitCode, 1);
    EXPECT_EQ(lauf.err, fall.err);
    EXPECT_EQ(ReadFile(import), beispiel);
  }
  // Streams that are other files are written and read as ever.
  const ProgramRun anhaengen =
      RunProgram(Which("sh"), {"-c", "\"$0\" \"$1\" - >> anders.txt", KOLVO_WANDELN, import},
                 {.folder = dir.path()});
  EXPECT_EQ(anhaengen.exitCode, 0) << anhaengen.err;
  EXPECT_EQ(ReadFile(dir / "anders.txt"), ReadFile(kSampleExport));
  const ProgramRun beide =
      RunProgram(Which("sh"), {"-c", "\"$0\" - - < \"$1\" > anders.txt", KOLVO_WANDELN, import},
                 {.folder = dir.path()});
  EXPECT_EQ(beide.exitCode, 0) << beide.err;
  EXPECT_EQ(ReadFile(dir / "anders.txt"), ReadFile(kSampleExport));
}

// Standard error that is the import gets nothing, whatever the call asks
// for: no hint, no message, no usage; no export is saved, and the exit code 3
// says why. Standard error that is another file gets what it always gets.
TEST(KolvoWandeln, StandardErrorThatIsTheImportGetsNothing) {
  TempDir dir;
  const std::string beispiel = ReadFile(kSample);
  const std::string import = ImportWithLinks(dir);
  // For sh -c, with the program as $0 and the import as $1.
  const char* const befehle[] = {
      "\"$0\" --hinweise \"$1\" export.txt 2>> \"$1\"",
      "\"$0\" \"$1\" /dev/stderr 2>>\"$1\"",
      "\"$0\" --hinweise - export.txt < \"$1\" 2>> \"$1\"",
      "\"$0\" --hinweise verweis.txt export.txt 2<> hart.txt",
      "\"$0\" \"$1\" 2>> \"$1\"",  // the export missing
      "\"$0\" --unbekannt \"$1\" export.txt 2>> \"$1\"",
  };
  for (const char* befehl : befehle) {
    SCOPED_TRACE(befehl);
    const ProgramRun lauf =
        RunProgram(Which("sh"), {"-c", befehl, KOLVO_WANDELN, import}, {.folder = dir.path()});
    EXPECT_EQ(lauf.exitCode, 3);
    EXPECT_EQ(lauf.out, "");
    EXPECT_EQ(lauf.err, "");
    EXPECT_EQ(ReadFile(import), beispiel);
    EXPECT_FALSE(Exists(dir / "export.txt"));
  }
  const ProgramRun protokolliert = RunProgram(
      Which("sh"),
      {"-c", "\"$0\" --hinweise \"$1\" export.txt 2>>protokoll.txt", KOLVO_WANDELN, import},
      {.folder = dir.path()});
  EXPECT_EQ(protokolliert.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));
  const std::string hinweise = Wandle({"--hinweise", import, dir / "anders.txt"}).err;
  EXPECT_NE(hinweise, "");
  EXPECT_EQ(ReadFile(dir / "protokoll.txt"), hinweise);
  EXPECT_EQ(ReadFile(import), beispiel);
}

TEST(KolvoWandeln, ADashNamesStandardInputAndOutput) {
  TempDir dir;
  const std::string beispiel = ReadFile(kSample);
  const std::string erwartet = ReadFile(kSampleExport);
  const std::string gross = MakeImport({.records = 20000});  // more than a pipe holds at once
  WriteFile(dir / "gross.txt", gross);
  WriteFile(dir / "kurse.txt", beispiel);
  ASSERT_EQ(Wandle({dir / "gross.txt", dir / "gross-export.txt"}).exitCode, 0);
  const struct Fall {
    std::vector<std::string> args;
    std::string eingabe;
    std::string out;
    std::string datei;  // what export.txt holds afterwards
  } faelle[] = {
      {{"-", "-"}, beispiel, erwartet, ""},
      {{"--", "-", "-"}, beispiel, erwartet, ""},
      {{"-", dir / "export.txt"},
       beispiel,
       "6 Kurse gewandelt und gesichert in " + dir / "export.txt" + "\n",
       erwartet},
      {{dir / "kurse.txt", "-"}, "", erwartet, ""},
      {{"--ohne-umlaute", "-", "-"}, gross, ReadFile(dir / "gross-export.txt"), ""},
      {{"-", "-"}, "", std::string(Kopfzeile) + "\r\n", ""},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.args[0] + " " + fall.args[1]);
    std::filesystem::remove(dir / "export.txt");
    const ProgramRun lauf = Wandle(fall.args, {.input = fall.eingabe});
    EXPECT_EQ(lauf.exitCode, 0);
    EXPECT_EQ(lauf.err, "");
    EXPECT_EQ(lauf.out, fall.out);
    if (!fall.datei.empty()) {
      EXPECT_EQ(ReadFile(dir / "export.txt"), fall.datei);
    }
  }
}

// A pipe given by name is read to its end, as standard input is: a FIFO in
// the folder, the process substitution of a shell, /dev/stdin.
TEST(KolvoWandeln, APipeByNameIsReadToItsEnd) {
  TempDir dir;
  const std::string beispiel = ReadFile(kSample);
  const std::string erwartet = ReadFile(kSampleExport);
  ASSERT_EQ(mkfifo((dir / "rohr").c_str(), 0600), 0);
  const pid_t schreiber = fork();
  if (schreiber == 0) {
    WriteFile(dir / "rohr", beispiel);
    _exit(0);
  }
  const ProgramRun fifo = Wandle({dir / "rohr", dir / "fifo.txt"});
  waitpid(schreiber, nullptr, 0);
  EXPECT_EQ(fifo.exitCode, 0) << fifo.err;
  EXPECT_EQ(ReadFile(dir / "fifo.txt"), erwartet);

  WriteFile(dir / "kurse.txt", beispiel);
  const std::string befehl = "exec '" + std::string(KOLVO_WANDELN) + "' <(cat '" +
                             dir / "kurse.txt" + "') '" + dir / "ersetzt.txt" + "'";
  EXPECT_EQ(std::system(("bash -c \"" + befehl + "\" >/dev/null").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "ersetzt.txt"), erwartet);

  const ProgramRun stdin = Wandle({"/dev/stdin", dir / "stdin.txt"}, {.input = beispiel});
  EXPECT_EQ(stdin.exitCode, 0) << stdin.err;
  EXPECT_EQ(ReadFile(dir / "stdin.txt"), erwartet);
}

// A pipe cannot be read twice: it is decided on its first MiB from its first
// byte beyond ASCII. A file is decided on all of it, also one that a shell
// redirects to standard input.
TEST(KolvoWandeln, APipeIsDecidedOnItsFirstMebibyteAFileOnAllOfIt) {
  TempDir dir;
  // A Mac Roman "«Ü" is valid UTF-8 (C7 86); "Müller" a few lines on is not.
  const std::string mac =
      "1\t\t2\t\t\xC7\x86"
      "bel\r2\t\t2\t\tM\x9Fller\r";
  WriteFile(dir / "mac.txt", mac);
  ASSERT_EQ(Wandle({dir / "mac.txt", dir / "datei.txt"}).exitCode, 0);
  const ProgramRun kurz = Wandle({"-", "-"}, {.input = mac});
  EXPECT_EQ(kurz.exitCode, 0) << kurz.err;
  EXPECT_EQ(kurz.out, ReadFile(dir / "datei.txt"));

  // A genuine Mac Roman export whose first pair beyond ASCII happens to be
  // valid UTF-8 ("–Ü" is D0 86), its first umlaut more than a MiB later.
  // (Where the line cuts the teacher off: a character that it cannot hold.)
  const std::string spaet = MakeImport({.records = 1, .lehrer = "Abcd\xD0\x86"}) +
                            MakeImport({.bytes = (1 << 20) + 1000, .firstKey = 1}) +
                            MakeImport({.records = 1, .lehrer = "M\x9Fller"});
  WriteFile(dir / "spaet.txt", spaet);
  const ProgramRun benannt = Wandle({dir / "spaet.txt", dir / "benannt.txt"});
  ASSERT_EQ(benannt.exitCode, 0) << benannt.err;
  for (const std::string& ziel : {dir / "umgeleitet.txt", std::string("-")}) {
    SCOPED_TRACE(ziel);
    const ProgramRun umgeleitet = Wandle({"-", ziel}, {.inputFile = dir / "spaet.txt"});
    EXPECT_EQ(umgeleitet.exitCode, 0) << umgeleitet.err;
    EXPECT_EQ(ziel == "-" ? umgeleitet.out : ReadFile(ziel), ReadFile(dir / "benannt.txt"));
  }
  const ProgramRun rohr = Wandle({"-", dir / "rohr.txt"}, {.input = spaet});
  EXPECT_EQ(rohr.exitCode, 1);
  const std::string zeile = std::to_string(std::count(spaet.begin(), spaet.end(), '\r'));
  EXPECT_EQ(rohr.err, "Die Standardeingabe beginnt in UTF-8, doch Zeile " + zeile +
                          " enthält Bytes, die kein UTF-8 sind. Eine Pipe wird nach ihrem "
                          "ersten MiB beurteilt, eine Datei, die mit ihrem Namen angegeben ist, "
                          "nach ihrem ganzen Inhalt.\n");
  EXPECT_FALSE(Exists(dir / "rohr.txt"));
}

// The import with `bytes` is refused with `meldung` after its name, given by
// its name, redirected to standard input and through a pipe; no export is
// saved.
void ExpectRefusedEveryWay(const TempDir& dir, const std::string& bytes,
                           const std::string& meldung) {
  WriteFile(dir / "import.txt", bytes);
  for (const auto& [args, optionen, name] :
       std::vector<std::tuple<std::vector<std::string>, RunOptions, std::string>>{
           {{dir / "import.txt", dir / "export.txt"}, {}, "Die Datei " + dir / "import.txt"},
           {{"-", dir / "export.txt"}, {.inputFile = dir / "import.txt"}, "Die Standardeingabe"},
           {{"-", dir / "export.txt"}, {.input = bytes}, "Die Standardeingabe"}}) {
    SCOPED_TRACE(args.front() + (optionen.inputFile.empty() ? "" : " < import.txt"));
    const ProgramRun lauf = Wandle(args, optionen);
    EXPECT_EQ(lauf.exitCode, 1);
    EXPECT_EQ(lauf.err, name + meldung);
    EXPECT_FALSE(Exists(dir / "export.txt"));
  }
}

// A file of two encodings is refused, whichever part is larger, naming a
// line of each, by its name, redirected to standard input and through a
// pipe: read either way, one part would be garbled. An export is not saved.
TEST(KolvoWandeln, AFileOfTwoEncodingsIsRefused) {
  TempDir dir;
  // Lines `von` to `bis`, each a course with the teacher `lehrer`.
  const auto zeilen = [](std::int64_t von, std::int64_t bis, const char* lehrer) {
    return MakeImport({.records = bis - von + 1, .firstKey = von, .lehrer = lehrer});
  };
  const char *const utf8 = "M\xC3\xBCller", *const mac = "M\x9Fller";
  const struct Fall {
    const char* name;
    std::string bytes;
    std::string meldung;  // after the file's name
  } faelle[] = {
      {"once in UTF-8, twice in Mac Roman", zeilen(1, 1, utf8) + zeilen(2, 3, mac),
       " mischt zwei Kodierungen: Zeile 1 ist UTF-8, Zeile 2 nicht.\n"},
      {"UTF-8 with one stray Mac Roman line",
       zeilen(1, 10123, utf8) + zeilen(10124, 10124, mac) + zeilen(10125, 20000, utf8),
       " mischt zwei Kodierungen: Zeile 1 ist UTF-8, Zeile 10124 nicht.\n"},
      // Far more than a pipe is judged on before it is read.
      {"Mac Roman, then UTF-8 pasted after it", zeilen(1, 40000, mac) + zeilen(40001, 60000, utf8),
       " mischt zwei Kodierungen: Zeile 40001 ist UTF-8, Zeile 1 nicht.\n"},
      {"both in one line", zeilen(1, 1, (std::string(utf8) + mac).c_str()),
       " mischt zwei Kodierungen: Zeile 1 ist zum Teil UTF-8, zum Teil nicht.\n"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    ExpectRefusedEveryWay(dir, fall.bytes, fall.meldung);
  }
}

// A UTF-16 file cut off inside a character does not lose its last byte
// without a word: it is refused, naming the line, however it comes.
TEST(KolvoWandeln, AUtf16FileCutOffInACharacterIsRefused) {
  TempDir dir;
  ExpectRefusedEveryWay(dir, Bytes("\xFF\xFEK\0\t\0\t\0x\0\r\0\n\0L"),
                        " endet in Zeile 2 mitten in einem UTF-16-Zeichen.\n");
}

// An export that is a pipe by name is written in place, as standard output
// is: bash's >(...), and /dev/stdout when that is a pipe.
TEST(KolvoWandeln, APipeByNameTakesTheExport) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const std::string befehl = "'" + std::string(KOLVO_WANDELN) + "' '" + dir / "kurse.txt" +
                             "' >(cat > '" + dir / "aus-rohr.txt" + "'); wait";
  EXPECT_EQ(std::system(("bash -c \"" + befehl + "\" >/dev/null").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "aus-rohr.txt"), ReadFile(kSampleExport));

  const ProgramRun stdout = Wandle({dir / "kurse.txt", "/dev/stdout"});
  EXPECT_EQ(stdout.exitCode, 0) << stdout.err;
  EXPECT_EQ(stdout.out.substr(0, ReadFile(kSampleExport).size()), ReadFile(kSampleExport));
}

// The line after a save names the folder where the export really is, after
// every link and "..".
TEST(KolvoWandeln, TheSuccessMessageNamesTheRealFolder) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  std::filesystem::create_directories(dir / "weit/weg");
  std::filesystem::create_directory_symlink(dir / "weit/weg", dir / "kurz");
  const ProgramRun lauf = Wandle({dir / "kurse.txt", dir / "kurz/../export.txt"});
  EXPECT_EQ(lauf.exitCode, 0) << lauf.err;
  EXPECT_EQ(lauf.out, "6 Kurse gewandelt und gesichert in " + dir / "weit/export.txt" + "\n");
  EXPECT_TRUE(Exists(dir / "weit/export.txt"));
}

// Whatever number of files it may hold open, the converter either saves or
// says it did not; a failure never comes after the export was replaced.
TEST(KolvoWandeln, TooFewFilesFailBeforeTheExportIsReplaced) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "die Sanitizer öffnen selbst Dateien, die die Grenze mitzählt";
#endif
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  for (unsigned long long grenze = 4; grenze <= 12; ++grenze) {
    SCOPED_TRACE("limit " + std::to_string(grenze));
    WriteFile(dir / "export.txt", "alt");
    const ProgramRun lauf =
        Wandle({dir / "kurse.txt", dir / "export.txt"}, {.openFileLimit = grenze});
    if (lauf.exitCode == 0) {
      EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));
    } else {
      EXPECT_EQ(lauf.exitCode, 1);
      EXPECT_NE(lauf.err.find("zu viele Dateien geöffnet"), std::string::npos) << lauf.err;
      EXPECT_EQ(ReadFile(dir / "export.txt"), "alt");
    }
    EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
  }
}

// Files of the system's own say nothing true of their length: refused.
TEST(KolvoWandeln, FilesOfTheSystemsOwnAreRefused) {
  TempDir dir;
  for (const std::string datei :
       {"/sys/kernel/mm/transparent_hugepage/enabled", "/proc/self/status", "/sys/power/state"}) {
    if (!Exists(datei)) continue;
    SCOPED_TRACE(datei);
    const ProgramRun lauf = Wandle({datei, dir / "export.txt"});
    EXPECT_EQ(lauf.exitCode, 1);
    EXPECT_EQ(lauf.err, "Datei " + datei +
                            " kann nicht geöffnet werden. Der Name bezeichnet keine gewöhnliche "
                            "Datei.\n");
  }
  EXPECT_EQ(dir.Listing(), "");
}

TEST(KolvoWandeln, AnOutputPipeClosedEarlyIsAWriteError) {
  const ProgramRun lauf =
      Wandle({"-", "-"}, {.input = MakeImport({.records = 20000}), .brokenOutput = true});
  EXPECT_EQ(lauf.exitCode, 1);
  EXPECT_EQ(lauf.err,
            "Stream-Schreibfehler beim Schreiben der Standardausgabe. Die Pipe wurde beendet.\n");
}

// With --hinweise, where the export differs from the import is said on
// standard error, a line each with the import's line, the course and the
// column, the import's control characters escaped; the export and standard
// output stay as they are without it.
TEST(KolvoWandeln, HintsGoToStandardError) {
  TempDir dir;
  WriteFile(dir / "kurse.txt",
            "K1\t\t4\t\tSchm\t\tD\t\t05a\r\n"
            "K2\t\t2,5\t$GK$\tM\xFCller-L\xFC\x64\x65nscheidt\t\tD\t\t05a\r\n"
            "K2\t\t2\r\n"
            "K3\t\t2\t\t\t\tEk\t\tQ1\r\n"
            "K4\t\t2\t\tSch\x1B[2J\t\tD\t\t05a\r\n");
  const ProgramRun ohne = Wandle({dir / "kurse.txt", dir / "ohne.txt"});
  const ProgramRun mit = Wandle({"--hinweise", dir / "kurse.txt", dir / "mit.txt"});
  EXPECT_EQ(ohne.err, "");
  EXPECT_EQ(mit.exitCode, 0);
  EXPECT_EQ(mit.out, "4 Kurse gewandelt und gesichert in " + dir / "mit.txt" + "\n");
  EXPECT_EQ(
      mit.err,
      "Hinweis: Zeile 2, Kurs \u201EK2\u201C: Klasse \u201E05a\u201C wird zu \u201E05\u201C: "
      "Ein Kurs aus mehreren Zeilen verliert das letzte Zeichen der Klasse.\n"
      "Hinweis: Zeile 2, Kurs \u201EK2\u201C: WoStd \u201E2,5\u201C wird zu \u201E2,,00\u201C: "
      "Keine ganze Zahl mit höchstens zwei Ziffern.\n"
      "Hinweis: Zeile 2, Kurs \u201EK2\u201C: Lehrer \u201EMüller-Lüdenscheidt\u201C wird zu "
      "\u201EMüLL\u201C: Die Spalte nimmt 4 Zeichen.\n"
      "Hinweis: Zeile 4, Kurs \u201EK3\u201C: Lehrer fehlt: Die Spalte bleibt leer.\n"
      "Hinweis: Zeile 5, Kurs \u201EK4\u201C: Lehrer \u201ESch\\x1B[2J\u201C wird zu "
      "\u201ESCH\\x1B\u201C: Die Spalte nimmt 4 Zeichen.\n");
  EXPECT_EQ(ReadFile(dir / "mit.txt"), ReadFile(dir / "ohne.txt"));
}

TEST(KolvoWandeln, WrongArgumentsShowTheUsage) {
  const std::vector<std::vector<std::string>> falsch = {
      {}, {"a"}, {"a", "b", "c"}, {"--umlaute", "a", "b"}, {"-x", "a", "b"}, {"", "b"}, {"a", ""}};
  for (const auto& args : falsch) {
    const ProgramRun lauf = Wandle(args);
    EXPECT_EQ(lauf.exitCode, 2);
    EXPECT_EQ(lauf.out, "");
    EXPECT_NE(lauf.err.find("Aufruf: kolvo-wandeln [--ohne-umlaute] [--hinweise] IMPORTDATEI "
                            "EXPORTDATEI"),
              std::string::npos);
  }
  // Asked for as programs are on either system, wherever it stands before --.
  const ProgramRun hilfe = Wandle({"--help"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"/?"}, {"/?", "a"}, {"a", "b", "-h"}}) {
    const ProgramRun lauf = Wandle(args);
    EXPECT_EQ(lauf.exitCode, 0) << args[0];
    EXPECT_EQ(lauf.out, hilfe.out) << args[0];
    EXPECT_EQ(lauf.err, "") << args[0];
  }
  EXPECT_EQ(hilfe.out.rfind("Aufruf: kolvo-wandeln", 0), 0u);
  EXPECT_NE(hilfe.out.find("  -h, --help, /?  diese Hilfe zeigen\n"), std::string::npos);
  // A console of 80 columns breaks a line of 80 characters before its end.
  std::istringstream zeilen(hilfe.out);
  for (std::string zeile; std::getline(zeilen, zeile);) {
    // Characters, not bytes: a UTF-8 character has one byte that is no
    // continuing byte (10xxxxxx).
    const auto zeichen =
        std::count_if(zeile.begin(), zeile.end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_LE(zeichen, 79) << zeile;
  }
}

// Standard output that cannot take what the program says: its help is an
// error; the line after a save is not, since the save happened, and a
// warning on standard error says so.
TEST(KolvoWandeln, OutputThatCannotBeWrittenIsAnErrorButNoSaveUndone) {
  const std::string meldung = "kolvo-wandeln: Die Ausgabe kann nicht geschrieben werden.\n";
  // A closed standard output.
  for (const char* option : {"--help", "--version"}) {
    const ProgramRun lauf = Wandle({option}, {.closedOutput = true});
    EXPECT_EQ(lauf.exitCode, 1) << option;
    EXPECT_EQ(lauf.err, meldung) << option;
  }
  // The export is saved, yet the run could not say so.
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const ProgramRun lauf = Wandle({dir / "kurse.txt", dir / "export.txt"}, {.closedOutput = true});
  EXPECT_EQ(lauf.exitCode, 0);
  EXPECT_EQ(lauf.err, "Warnung: Die Exportdatei " + dir / "export.txt" +
                          " ist vollständig gesichert, doch die Meldung darüber kann nicht auf die "
                          "Standardausgabe geschrieben werden.\n");
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));
}

// Interrupted while it saves, the converter leaves the earlier export as it
// was and no temporary file, and ends as the signal ends a program.
TEST(KolvoWandeln, AnInterruptedSaveLeavesNothingBehind) {
  const std::string gross =
      MakeImport({.records = 50000});  // far more than a pipe holds, so that all of it was read
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    WriteFile(dir / "export.txt", "alt");
    const ProgramRun lauf = Wandle({"-", dir / "export.txt"}, {.input = gross, .signal = signal});
    EXPECT_EQ(lauf.exitCode, 128 + signal);
    EXPECT_EQ(ReadFile(dir / "export.txt"), "alt");
    EXPECT_EQ(dir.Listing(), "export.txt ");
  }
}

// A signal that the converter was started with ignored (by nohup, or in a
// script's background job) stays ignored: the save goes on to its end.
TEST(KolvoWandeln, SignalsIgnoredAtTheStartStayIgnored) {
  const std::string gross = MakeImport({.records = 50000});
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    WriteFile(dir / "export.txt", "alt");
    const ProgramRun lauf =
        Wandle({"-", dir / "export.txt"}, {.input = gross, .signal = signal, .ignored = {signal}});
    EXPECT_EQ(lauf.exitCode, 0) << lauf.err;
    EXPECT_EQ(ReadFile(dir / "export.txt").size(), 144u + 50000u * 72u);
  }
}

// Failures that no file name leads to say in German what happened too.
TEST(KolvoWandeln, EveryCauseIsGerman) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const ProgramRun ohneEingabe = Wandle({"-", dir / "export.txt"}, {.closedInput = true});
  EXPECT_EQ(ohneEingabe.exitCode, 1);
  EXPECT_EQ(ohneEingabe.err,
            "Die Standardeingabe kann nicht geöffnet werden. Der Datenstrom ist nicht "
            "geöffnet.\n");

  // An export that is a program running meanwhile: it runs once exec has
  // closed the descriptors it was not to keep, which its starter sees as the
  // end of a pipe.
  const std::string programm = dir / "programm";
  std::filesystem::copy_file(KOLVO_WANDELN, programm);
  int eingabe[2], gestartet[2];
  ASSERT_EQ(pipe(eingabe), 0);
  ASSERT_EQ(pipe2(gestartet, O_CLOEXEC), 0);
  const pid_t laeuft = fork();
  if (laeuft == 0) {
    dup2(eingabe[0], 0);
    close(eingabe[1]);
    dup2(open((dir / "ausgabe").c_str(), O_WRONLY | O_CREAT, 0600), 1);
    execl(programm.c_str(), programm.c_str(), "-", "-", nullptr);
    _exit(127);
  }
  close(eingabe[0]);
  close(gestartet[1]);
  char nichts;
  ASSERT_EQ(read(gestartet[0], &nichts, 1), 0);
  close(gestartet[0]);
  const ProgramRun lauf = Wandle({dir / "kurse.txt", programm});
  close(eingabe[1]);
  waitpid(laeuft, nullptr, 0);
  EXPECT_EQ(lauf.exitCode, 1);
  EXPECT_EQ(lauf.err, "Datei \"" + programm +
                          "\" kann nicht erstellt werden. Die Datei ist ein laufendes Programm.\n");
}

// Where no second thread can be started, one thread reads, builds and writes.
TEST(KolvoWandeln, WithoutASecondThreadOneDoesAll) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer braucht mehr Adressraum";
#endif
  TempDir dir;
  const std::string gross = MakeImport({.records = 50000});  // several batches of courses
  WriteFile(dir / "gross.txt", gross);
  ASSERT_EQ(Wandle({dir / "gross.txt", dir / "zwei.txt"}).exitCode, 0);
  // A thread's stack is as large as the stack limit: a gigabyte does not fit
  // into the address space allowed.
  const ProgramRun lauf = Wandle({dir / "gross.txt", dir / "einer.txt"},
                                 {.memoryLimit = 512 << 20, .stackLimit = 1 << 30});
  EXPECT_EQ(lauf.exitCode, 0) << lauf.err;
  EXPECT_EQ(lauf.err, "");
  EXPECT_EQ(ReadFile(dir / "einer.txt"), ReadFile(dir / "zwei.txt"));
}

TEST(KolvoWandeln, ExhaustedMemoryIsAGermanMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer braucht mehr Adressraum";
#endif
  TempDir dir;
  WriteFile(dir / "export.txt", "alt");
  // One course whose hours field alone needs more than the converter may have.
  const std::string riesig = "1\tx\t" + std::string(200 << 20, '4') + "\t\r";
  const ProgramRun lauf =
      Wandle({"-", dir / "export.txt"}, {.input = riesig, .memoryLimit = 128 << 20});
  EXPECT_EQ(lauf.exitCode, 1);
  EXPECT_EQ(lauf.err, "Nicht genügend Arbeitsspeicher, um die Datei zu wandeln.\n");
  EXPECT_EQ(ReadFile(dir / "export.txt"), "alt");
  EXPECT_EQ(dir.Listing(), "export.txt ");
}

}  // namespace
