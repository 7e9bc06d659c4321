// Real faults of the system at every byte: reads made to fail with strace's
// fault injection, writes stopped by a file-size limit, and a disk that is
// really full. Each time the exact message, what was kept, and that nothing is
// lost or left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "KolvoTemporaryNameUnit.h"
#include "KolvoWandlerUnit.h"
#include "TestSupport.h"

namespace {

// The probe's lines without its last one, which says how reading ended.
std::pair<std::string, std::string> CoursesAndEnd(const std::string& output) {
  const auto last = output.rfind('\n', output.size() - 2);
  if (last == std::string::npos) return {"", output};
  return {output.substr(0, last + 1), output.substr(last + 1)};
}

bool Have(const char* program) { return !Which(program).empty(); }

// `command` under strace with `options`, its trace thrown away. (A leak
// checker cannot work under strace, so a sanitized build runs without one
// there.)
ProgramRun UnderStrace(const std::vector<std::string>& options,
                       const std::vector<std::string>& command) {
  std::vector<std::string> args = {"ASAN_OPTIONS=detect_leaks=0", Which("strace"), "-o",
                                   "/dev/null"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), command.begin(), command.end());
  return RunProgram(Which("env"), args);
}

TEST(Faults, AReadFailingAtEveryByteKeepsTheCoursesReadBeforeIt) {
  if (!Have("strace")) GTEST_SKIP() << "strace fehlt";
  TempDir dir;
  const std::string import = dir / "kurse.txt";
  const std::string prefix = dir / "anfang.txt";
  // The sample, and a teacher whose Mac Roman "Å" is the byte 0x81: the
  // file's own byte, which a failed read keeps as it is.
  const std::string bytes = ReadFile(kSample) + "7\t\t2\t\t\x81ke\t\tD\t\t05a\r";
  WriteFile(import, bytes);
  const std::string probe = KOLVO_READ_PROBE;
  const auto failing = [&](std::size_t read) {
    return UnderStrace({"-P", import, "-e", "trace=read", "-e",
                        "inject=read:error=EIO:when=" + std::to_string(read)},
                       {probe, import})
        .out;
  };

  // Before it is parsed, the file is read whole, its encoding decided on all
  // of it, and read again from its start.
  RunProgram(Which("strace"),
             {"-o", dir / "spur.txt", "-P", import, "-e", "trace=read,lseek", probe, import});
  const std::string spur = ReadFile(dir / "spur.txt");
  const std::size_t zurueck = spur.find("lseek");
  ASSERT_NE(zurueck, std::string::npos);
  const auto vorab = static_cast<std::size_t>(
      std::count(spur.begin(), spur.begin() + static_cast<long>(zurueck), '\n'));
  ASSERT_EQ(vorab, bytes.size());
  const auto [keine, abgebrochen] = CoursesAndEnd(failing(1));
  EXPECT_EQ(keine, "");
  EXPECT_EQ(abgebrochen, "Stream-Lesefehler beim Lesen von " + import +
                             ". Ein-/Ausgabefehler auf dem Datenträger\n");

  for (std::size_t n = 1; n <= bytes.size(); ++n) {
    SCOPED_TRACE("byte " + std::to_string(n));
    // The read of byte n in the second pass fails with EIO.
    const auto [kurse, ende] = CoursesAndEnd(failing(vorab + n));
    EXPECT_EQ(ende, "Stream-Lesefehler beim Lesen von " + import +
                        ". Ein-/Ausgabefehler auf dem Datenträger\n");
    // What is kept is what the bytes before n give.
    WriteFile(prefix, bytes.substr(0, n - 1));
    const auto [erwartet, ok] = CoursesAndEnd(RunProgram(probe, {prefix}).out);
    ASSERT_EQ(ok, "OK\n");
    EXPECT_EQ(kurse, erwartet);
  }
  // Then the same file reads whole.
  EXPECT_EQ(CoursesAndEnd(RunProgram(probe, {import}).out).second, "OK\n");
}

// The export has taken the earlier one's place when its folder fails to
// record that on the disk: the save happened, and a warning says what may be
// lost at a power cut.
TEST(Faults, AFolderThatCannotBeSyncedIsAWarningAfterTheSave) {
  if (!Have("strace")) GTEST_SKIP() << "strace fehlt";
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  WriteFile(dir / "export.txt", "alt");
  // The first fsync puts the export's bytes on the disk, the second the
  // folder's new name.
  const ProgramRun lauf = UnderStrace({"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"},
                                      {KOLVO_WANDELN, dir / "kurse.txt", dir / "export.txt"});
  EXPECT_EQ(lauf.exitCode, 0);
  EXPECT_EQ(lauf.err, "Warnung: Die Exportdatei " + dir / "export.txt" +
                          " ist gesichert, doch ihr Ordner konnte nicht sofort auf den "
                          "Datenträger geschrieben werden. Ein-/Ausgabefehler auf dem "
                          "Datenträger.\n");
  EXPECT_EQ(lauf.out, "6 Kurse gewandelt und gesichert in " + dir / "export.txt" + "\n");
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));
}

TEST(Faults, AWriteFailingAnywhereLeavesTheEarlierExport) {
  TempDir dir;
  const std::string import = dir / "kurse.txt";
  const std::string export_ = dir / "export.txt";
  // An export that fills several of the blocks that the stream hands to the
  // system at once, so that the limits below fall on every write call.
  WriteFile(import, MakeImport({.records = 16000, .varied = true}));
  ASSERT_EQ(Wandle({import, export_}).exitCode, 0);
  const std::string erwartet = ReadFile(export_);
  const std::size_t block = 1 << 18;
  ASSERT_GT(erwartet.size(), 4 * block);
  WriteFile(export_, "alt");
  // Every byte of the first line, and around every block's end.
  std::vector<std::size_t> grenzen;
  for (std::size_t n = 0; n < 150; ++n) grenzen.push_back(n);
  for (std::size_t ende = block; ende < erwartet.size(); ende += block)
    for (std::size_t n : {ende - 1, ende, ende + 1}) grenzen.push_back(n);
  grenzen.push_back(erwartet.size() - 1);
  for (const std::size_t n : grenzen) {
    SCOPED_TRACE("limit " + std::to_string(n));
    const ProgramRun lauf = Wandle({import, export_}, {.fileLimit = n});
    EXPECT_EQ(lauf.exitCode, 1);
    EXPECT_EQ(lauf.err,
              "Stream-Schreibfehler beim Schreiben von " + export_ + ". Die Datei ist zu groß.\n");
    EXPECT_EQ(ReadFile(export_), "alt");
    EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
  }
  // Room for exactly the export is enough.
  EXPECT_EQ(Wandle({import, export_}, {.fileLimit = erwartet.size()}).exitCode, 0);
  EXPECT_EQ(ReadFile(export_), erwartet);
  EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
}

TEST(Faults, AFullDiskLeavesTheEarlierExport) {
  if (geteuid() != 0) GTEST_SKIP() << "braucht root";
  TempDir dir;
  WriteFile(dir / "gross.txt", MakeImport({.records = 20000}));
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const std::string voll = dir / "voll";
  std::filesystem::create_directory(voll);
  // A 64 KiB tmpfs, seen only by this test, holding an earlier export.
  const std::string protokoll = InOwnMountNamespace([&] {
    if (mount("kolvo", voll.c_str(), "tmpfs", 0, "size=64k") != 0)
      return std::string("nicht eingehängt");
    WriteFile(voll + "/export.txt", "alt");
    const ProgramRun r = Wandle({dir / "gross.txt", voll + "/export.txt"});
    std::string p =
        std::to_string(r.exitCode) + " " + r.err + ReadFile(voll + "/export.txt") + " |";
    for (const auto& entry : std::filesystem::directory_iterator(voll))
      p += " " + entry.path().filename().string();
    // Room for the small export: it takes the earlier one's place.
    const ProgramRun klein = Wandle({dir / "kurse.txt", voll + "/export.txt"});
    return p + " | " + std::to_string(klein.exitCode) +
           (ReadFile(voll + "/export.txt") == ReadFile(kSampleExport) ? " gleich" : " anders");
  });
  EXPECT_EQ(protokoll, "1 Stream-Schreibfehler beim Schreiben von " + voll +
                           "/export.txt. Auf dem Datenträger ist nicht genügend Speicherplatz "
                           "vorhanden.\nalt | export.txt | 0 gleich");
}

// A USB stick's file system, FAT or exFAT, made in an image file in the
// test's folder and mounted there through FUSE, without a kernel driver.
// (exfat-fuse, run as root, wants a block device: the image's loop device.)
// Made only in a mount namespace of the test's own.
class UsbStick {
 public:
  // `name`: of the image and the mount point, for more than one stick of an
  // art.
  UsbStick(const TempDir& dir, const std::string& art, const std::string& name = "")
      : folder_(dir / (name.empty() ? art : name)) {
    const std::string bild = folder_ + ".img";
    const bool fat = art == "vfat";
    { std::ofstream image(bild, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(bild, 16 << 20);
    if (RunProgram(Which(fat ? "mkfs.vfat" : "mkfs.exfat"), {bild}).exitCode != 0 ||
        !std::filesystem::create_directory(folder_))
      return;
    if (!fat) {
      geraet_ = RunProgram(Which("losetup"), {"-f", "--show", bild}).out;
      if (!geraet_.empty()) geraet_.pop_back();  // the line end
      if (geraet_.empty()) return;
    }
    const ProgramRun mount = fat ? RunProgram(Which("fusefat"), {"-o", "rw+", bild, folder_})
                                 : RunProgram(Which("mount.exfat-fuse"), {geraet_, folder_});
    mounted_ = mount.exitCode == 0 &&
               RunProgram(Which("findmnt"), {"-n", "-o", "TARGET", folder_}).out == folder_ + "\n";
  }
  ~UsbStick() {
    if (mounted_) RunProgram(Which("umount"), {folder_});
    if (!geraet_.empty()) RunProgram(Which("losetup"), {"-d", geraet_});
  }
  bool Mounted() const { return mounted_; }
  std::string operator/(const std::string& name) const { return folder_ + "/" + name; }
  // The names on the stick, leftovers of a save shown as "<temporary>".
  std::string Listing() const { return FolderListing(folder_); }
  // Makes every file on the stick look unchanged for longer than a save
  // takes a leftover to be abandoned after. (Both times are given: the
  // sticks' drivers leave a file as it was when only one of them is.)
  void Age() const {
    timespec lange[2];
    clock_gettime(CLOCK_REALTIME, &lange[0]);
    lange[0].tv_sec -= kAbandonedAfterSeconds + 60;
    lange[1] = lange[0];
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      utimensat(AT_FDCWD, entry.path().c_str(), lange, 0);
  }
  // Fills the stick up to `left` free bytes.
  void Fill(std::uint64_t left) const {
    struct statvfs space;
    if (statvfs(folder_.c_str(), &space) != 0) return;
    std::uint64_t fill = space.f_bavail * space.f_frsize - left;
    std::ofstream voll(folder_ + "/VOLL.BIN", std::ios::binary);
    const std::string block(1 << 16, 'v');
    for (; fill >= block.size(); fill -= block.size()) voll << block;
    voll << block.substr(0, fill);
  }

 private:
  std::string folder_;
  std::string geraet_;  // the loop device of an exFAT image
  bool mounted_ = false;
};

// On a USB stick, whose file system has no Unix owners and modes and ignores
// case: a new export, one that replaces an earlier export, one that a signal
// ends, one killed and the save after it, an export that names the import in
// another case, a stick that is full. Each leaves the export, the earlier one,
// or nothing more; the import is never lost.
TEST(Faults, AUsbStickTakesTheExportAndKeepsTheImport) {
  if (geteuid() != 0 || !Have("fusefat") || !Have("mount.exfat-fuse") || !Have("mkfs.exfat"))
    GTEST_SKIP() << "braucht root, fusefat, exfat-fuse und exfatprogs";
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const std::string beispiel = ReadFile(kSample), erwartet = ReadFile(kSampleExport);
  const std::string gross =
      MakeImport({.records = 50000});  // far more than a pipe holds, so that all of it was read
  const int signale[] = {SIGINT,  SIGQUIT, SIGTERM,   SIGHUP, SIGUSR1,
                         SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

  for (const char* art : {"vfat", "exfat"}) {
    SCOPED_TRACE(art);
    // What happens on the stick, a line each: how kolvo-wandeln ended and what
    // it said, whether the export is the new one or the earlier, and what
    // the stick holds.
    const std::string protokoll = InOwnMountNamespace([&] {
      const UsbStick stick(dir, art);
      if (!stick.Mounted()) return std::string("nicht eingehängt");
      std::string p;
      const auto lauf = [&](const std::string& was, const ProgramRun& r, const std::string& datei) {
        const std::string inhalt = ReadFile(datei);
        p += was + ": " + std::to_string(r.exitCode) + " " + r.err +
             (inhalt == erwartet ? "neu"
              : inhalt == "alt"  ? "alt"
                                 : "anders") +
             " | " + stick.Listing() + "\n";
      };
      lauf("neu", Wandle({dir / "kurse.txt", stick / "KOLVO.TXT"}), stick / "KOLVO.TXT");
      // (fusefat leaves a file that is opened to be emptied as it was.)
      const auto alt = [&] {
        std::filesystem::remove(stick / "KOLVO.TXT");
        WriteFile(stick / "KOLVO.TXT", "alt");
      };
      alt();
      lauf("ersetzt", Wandle({dir / "kurse.txt", stick / "KOLVO.TXT"}), stick / "KOLVO.TXT");
      for (const int signal : signale) {
        alt();
        lauf(strsignal(signal),
             RunProgram(KOLVO_WANDELN, {"-", stick / "KOLVO.TXT"},
                        {.input = gross, .signal = signal}),
             stick / "KOLVO.TXT");
      }
      alt();
      lauf("getötet",
           RunProgram(KOLVO_WANDELN, {"-", stick / "KOLVO.TXT"},
                      {.input = gross, .signal = SIGKILL}),
           stick / "KOLVO.TXT");
      // A save right after it leaves what the killed one left, which might
      // be a save under way on another computer; once that has not changed
      // for long, the next save removes it.
      lauf("gleich danach", Wandle({dir / "kurse.txt", stick / "KOLVO.TXT"}), stick / "KOLVO.TXT");
      stick.Age();
      lauf("später", Wandle({dir / "kurse.txt", stick / "KOLVO.TXT"}), stick / "KOLVO.TXT");

      // The import on the stick, and exports that name it in another case.
      WriteFile(stick / "Kurse.txt", beispiel);
      for (const auto& [import, export_] :
           std::vector<std::pair<std::string, std::string>>{{"Kurse.txt", "KURSE.TXT"},
                                                            {"Kurse.txt", "kurse.txt"},
                                                            {"Kurse.txt", "Kurse.TXT"},
                                                            {"KURSE.TXT", "Kurse.txt"}}) {
        const ProgramRun r = Wandle({stick / import, stick / export_});
        const std::size_t grund = r.err.rfind(". ");  // the cause, after the file's name
        p +=
            import + " nach " + export_ + ": " + std::to_string(r.exitCode) + " " +
            (grund == std::string::npos ? r.err : r.err.substr(grund + 2)) +
            (ReadFile(stick / "Kurse.txt") == beispiel ? "Import unverändert" : "Import verloren") +
            "\n";
      }

      std::filesystem::remove(stick / "Kurse.txt");
      alt();
      stick.Fill(200000);
      WriteFile(dir / "gross.txt", gross);
      lauf("voll", Wandle({dir / "gross.txt", stick / "KOLVO.TXT"}), stick / "KOLVO.TXT");
      return p;
    });
    std::string soll = "neu: 0 neu | KOLVO.TXT \nersetzt: 0 neu | KOLVO.TXT \n";
    for (const int signal : signale)
      soll += std::string(strsignal(signal)) + ": " + std::to_string(128 + signal) +
              " alt | KOLVO.TXT \n";
    soll +=
        "getötet: 137 alt | <temporary> KOLVO.TXT \n"
        "gleich danach: 0 neu | <temporary> KOLVO.TXT \n"
        "später: 0 neu | KOLVO.TXT \n";
    for (const char* paar : {"Kurse.txt nach KURSE.TXT", "Kurse.txt nach kurse.txt",
                             "Kurse.txt nach Kurse.TXT", "KURSE.TXT nach Kurse.txt"})
      soll += std::string(paar) +
              ": 1 Die Exportdatei wäre die Importdatei selbst.\nImport unverändert\n";
    soll += "voll: 1 Stream-Schreibfehler beim Schreiben von " + dir / art + "/KOLVO.TXT" +
            ". Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden.\nalt | KOLVO.TXT "
            "VOLL.BIN \n";
    EXPECT_EQ(protokoll, soll);
  }
}

// On a USB stick the file system folds names by rules of its own: exFAT by the
// up-case table on the stick, which covers every alphabet, FAT (through
// fusefat, which takes ASCII names only) by its own. Whatever it folds, an
// export that the stick would take for the import is refused, and the import
// stays as it was; a pair that it keeps apart is two files. Each pair on a
// stick of its own, made afresh, since a driver may not outlive a fault.
TEST(Faults, OnAUsbStickAnExportThatTheStickTakesForTheImportIsRefused) {
  if (geteuid() != 0 || !Have("fusefat") || !Have("mount.exfat-fuse") || !Have("mkfs.exfat"))
    GTEST_SKIP() << "braucht root, fusefat, exfat-fuse und exfatprogs";
  const struct Paar {
    const char* art;
    const char* import;
    const char* export_;
    bool eins;  // one file to the stick
  } paare[] = {
      {"exfat", "ДОМ.txt", "дом.txt", true},     {"exfat", "ΑΒΓ.txt", "αβγ.txt", true},
      {"exfat", "Ω.txt", "ω.txt", true},         {"exfat", "ÿ.txt", "Ÿ.txt", true},
      {"exfat", "ǎ.txt", "Ǎ.txt", true},         {"exfat", "ａ.txt", "Ａ.txt", true},
      {"exfat", "Ⅻ.txt", "ⅻ.txt", true},         {"exfat", "Äpfel.txt", "äPFEL.TXT", true},
      {"exfat", "Übung.txt", "übung.txt", true}, {"exfat", "Kurse.txt", "kURSE.txt", true},
      {"exfat", "ß.txt", "ẞ.txt", false},        {"vfat", "Kurse.txt", "KURSE.TXT", true},
      {"vfat", "kurse.txt", "KuRsE.tXt", true},  {"vfat", "Kurse.txt", "Kurse2.txt", false},
  };
  TempDir dir;
  const std::string beispiel = ReadFile(kSample), erwartet = ReadFile(kSampleExport);
  const std::string protokoll = InOwnMountNamespace([&] {
    std::string p;
    int n = 0;
    for (const auto& paar : paare) {
      const UsbStick stick(dir, paar.art, "stick" + std::to_string(++n));
      p += std::string(paar.art) + " " + paar.import + " " + paar.export_ + ": ";
      if (!stick.Mounted()) {
        p += "nicht eingehängt\n";
        continue;
      }
      WriteFile(stick / paar.import, beispiel);
      const ProgramRun r = Wandle({stick / paar.import, stick / paar.export_});
      const std::size_t grund = r.err.rfind(". ");  // the cause, after the file's name
      p += std::to_string(r.exitCode) + " " +
           (grund == std::string::npos ? r.err : r.err.substr(grund + 2)) +
           (ReadFile(stick / paar.import) == beispiel ? "Import unverändert" : "Import verloren") +
           " | " + stick.Listing() + "\n";
    }
    return p;
  });
  std::string soll;
  for (const auto& paar : paare) {
    soll += std::string(paar.art) + " " + paar.import + " " + paar.export_ + ": ";
    if (paar.eins) {
      soll += "1 Die Exportdatei wäre die Importdatei selbst.\nImport unverändert | " +
              std::string(paar.import) + " \n";
    } else {
      const bool vorn = std::string(paar.import) < paar.export_;
      soll += "0 Import unverändert | " + std::string(vorn ? paar.import : paar.export_) + " " +
              (vorn ? paar.export_ : paar.import) + " \n";
    }
  }
  EXPECT_EQ(protokoll, soll);
}

// The import with other courses in as many bytes.
std::string GleichGross(std::string import) {
  std::replace(import.begin(), import.end(), 'e', 'a');
  return import;
}

// A USB stick's FUSE driver keeps what it told of a name for a moment, and
// gives each spelling of a name a number of its own: whether two names are
// one file is asked afresh, and decided by the file and its bytes. The import
// rewritten right after its other spelling was looked up (a script that lets
// the timetable program export and converts at once) is still the import;
// another file of the same size and time, a file in another folder made in
// the same second, a file written a second later on FAT, which keeps times in
// two-second steps, are other files. Each case on a stick of its own.
TEST(Faults, OnAUsbStickTheSameFileIsAskedAfresh) {
  if (geteuid() != 0 || !Have("fusefat") || !Have("mount.exfat-fuse") || !Have("mkfs.exfat"))
    GTEST_SKIP() << "braucht root, fusefat und exfat-fuse";
  TempDir dir;
  const std::string beispiel = ReadFile(kSample), erwartet = ReadFile(kSampleExport);
  // As long as the sample, other bytes.
  const std::string anders(beispiel.size(), 'x');
  const auto gleicheZeit = [](const std::string& von, const std::string& nach) {
    std::filesystem::last_write_time(nach, std::filesystem::last_write_time(von));
  };
  // The import's other spelling `gesehen` looked up, as a program showing
  // the stick does, and the import `name` written anew right after, longer.
  const auto neuGeschrieben = [&](std::string gesehen, std::string name) {
    return [&beispiel, gesehen, name](const UsbStick& stick) {
      Exists(stick / gesehen);
      std::filesystem::remove(stick / name);
      WriteFile(stick / name, beispiel + beispiel);
    };
  };
  const struct Fall {
    const char* art;
    const char* was;
    std::string import, export_;
    std::function<void(const UsbStick&)> vorher;  // after the import is on the stick
    bool eins;                                    // the export is the import
  } faelle[] = {
      {"exfat", "neu geschrieben", "kurse.txt", "KURSE.TXT",
       neuGeschrieben("KURSE.TXT", "kurse.txt"), true},
      {"exfat", "neu geschrieben, kyrillisch", "дом.txt", "ДОМ.txt",
       neuGeschrieben("ДОМ.txt", "дом.txt"), true},
      {"vfat", "neu geschrieben", "KURSE.TXT", "kurse.txt",
       neuGeschrieben("kurse.txt", "KURSE.TXT"), true},
      {"exfat", "anderer Inhalt, gleich groß und alt", "kurse.txt", "ALT.TXT",
       [&](const UsbStick& stick) {
         WriteFile(stick / "alt.txt", anders);
         gleicheZeit(stick / "kurse.txt", stick / "alt.txt");
       },
       false},
      {"exfat", "anderer Ordner derselben Sekunde", "x/k.txt", "Y/k.txt",
       [&](const UsbStick& stick) {
         std::filesystem::create_directory(stick / "y");
         WriteFile(stick / "y/k.txt", "kürzer");
       },
       false},
      {"vfat", "eine Sekunde später", "KURSE.TXT", "vorjahr.txt",
       [&](const UsbStick& stick) {
         WriteFile(stick / "VORJAHR.TXT", anders);
         std::filesystem::last_write_time(
             stick / "VORJAHR.TXT",
             std::filesystem::last_write_time(stick / "KURSE.TXT") + std::chrono::seconds(1));
       },
       false},
      {"exfat", "nach einer Abweisung gleich groß neu geschrieben", "kurse.txt", "Kurse.txt",
       [&](const UsbStick& stick) {
         Wandle({stick / "kurse.txt", stick / "Kurse.txt"});
         WriteFile(stick / "kurse.txt", GleichGross(beispiel));
       },
       true},
      {"exfat", "gleiche Kopie", "a.txt", "C.TXT",
       [&](const UsbStick& stick) { WriteFile(stick / "c.txt", beispiel); }, false},
      {"exfat", "gleiche Kopie im anderen Ordner", "d1/k.txt", "D2/K.TXT",
       [&](const UsbStick& stick) {
         std::filesystem::create_directory(stick / "d2");
         WriteFile(stick / "d2/k.txt", beispiel);
       },
       false},
  };
  const std::string protokoll = InOwnMountNamespace([&] {
    std::string p;
    int n = 0;
    for (const auto& fall : faelle) {
      // Three times each: what a driver remembers may last a moment longer.
      for (int mal = 0; mal < 3; ++mal) {
        const UsbStick stick(dir, fall.art, "stick" + std::to_string(++n));
        p += std::string(fall.art) + " " + fall.was + ": ";
        if (!stick.Mounted()) {
          p += "nicht eingehängt\n";
          continue;
        }
        if (const std::size_t slash = fall.import.find('/'); slash != std::string::npos)
          std::filesystem::create_directory(stick / fall.import.substr(0, slash));
        WriteFile(stick / fall.import, beispiel);
        fall.vorher(stick);
        const std::string import = ReadFile(stick / fall.import);
        const ProgramRun r = Wandle({stick / fall.import, stick / fall.export_});
        const std::size_t grund = r.err.rfind(". ");  // the cause, after the file's name
        p += std::to_string(r.exitCode) + " " +
             (grund == std::string::npos ? r.err : r.err.substr(grund + 2)) +
             (ReadFile(stick / fall.import) == import ? "Import unverändert" : "Import verloren") +
             (r.exitCode == 0 && ReadFile(stick / fall.export_) == erwartet ? ", Export da" : "") +
             "\n";
      }
    }
    return p;
  });
  std::string soll;
  for (const auto& fall : faelle) {
    for (int mal = 0; mal < 3; ++mal) {
      soll += std::string(fall.art) + " " + fall.was + ": " +
              (fall.eins ? "1 Die Exportdatei wäre die Importdatei selbst.\nImport unverändert\n"
                         : "0 Import unverändert, Export da\n");
    }
  }
  EXPECT_EQ(protokoll, soll);
}

// An import given in a spelling that its folder does not list is read as the
// folder lists it: the other spelling may still show the file as it was
// before the timetable program wrote it anew at the same size.
TEST(Faults, OnAUsbStickTheImportIsReadAsItsFolderListsIt) {
  if (geteuid() != 0 || !Have("mount.exfat-fuse") || !Have("mkfs.exfat"))
    GTEST_SKIP() << "braucht root und exfat-fuse";
  TempDir dir;
  const std::string neu = GleichGross(ReadFile(kSample));
  WriteFile(dir / "neu.txt", neu);
  ASSERT_EQ(Wandle({dir / "neu.txt", dir / "erwartet.txt"}).exitCode, 0);
  const std::string erwartet = ReadFile(dir / "erwartet.txt");
  ASSERT_NE(erwartet, ReadFile(kSampleExport));
  const std::string protokoll = InOwnMountNamespace([&] {
    std::string p;
    for (int mal = 0; mal < 3; ++mal) {
      const UsbStick stick(dir, "exfat", "stick" + std::to_string(mal));
      if (!stick.Mounted()) return std::string("nicht eingehängt");
      WriteFile(stick / "kurse.txt", ReadFile(kSample));
      ReadFile(stick / "KURSE.TXT");  // the other spelling read, as a viewer does
      WriteFile(stick / "kurse.txt", neu);
      const std::string export_ = dir / ("export" + std::to_string(mal) + ".txt");
      const ProgramRun r = Wandle({stick / "KURSE.TXT", export_});
      p += std::to_string(r.exitCode) + r.err +
           (ReadFile(export_) == erwartet ? " neue Kurse\n" : " alte Kurse\n");
    }
    return p;
  });
  EXPECT_EQ(protokoll, "0 neue Kurse\n0 neue Kurse\n0 neue Kurse\n");
}

// A USB stick's file system allows some characters in no name; whatever its
// driver answers for such a name, the message names the character, and
// nothing is left on the stick.
TEST(Faults, OnAUsbStickAForbiddenCharacterIsNamed) {
  if (geteuid() != 0 || !Have("fusefat") || !Have("mount.exfat-fuse") || !Have("mkfs.exfat"))
    GTEST_SKIP() << "braucht root, fusefat und exfat-fuse";
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const std::vector<std::pair<std::string, std::string>> namen = {
      {"a:b.txt", "das Zeichen \u201E:\u201C"},
      {"a?b.txt", "das Zeichen \u201E?\u201C"},
      {"a*b.txt", "das Zeichen \u201E*\u201C"},
      {"a\"b.txt", "das Zeichen \u201E\"\u201C"},
      {"a<b.txt", "das Zeichen \u201E<\u201C"},
      {"a>b.txt", "das Zeichen \u201E>\u201C"},
      {"a|b.txt", "das Zeichen \u201E|\u201C"},
      {"a\\b.txt", "das Zeichen \u201E\\\u201C"},
      {"a\x01"
       "b.txt",
       "das Steuerzeichen U+0001"},
  };
  for (const char* art : {"vfat", "exfat"}) {
    SCOPED_TRACE(art);
    const std::string protokoll = InOwnMountNamespace([&] {
      const UsbStick stick(dir, art);
      if (!stick.Mounted()) return std::string("nicht eingehängt");
      std::string p;
      for (const auto& [name, zeichen] : namen) {
        const ProgramRun r = Wandle({dir / "kurse.txt", stick / name});
        const std::size_t grund = r.err.find(". ");  // the cause, after the file's name
        p += std::to_string(r.exitCode) + " " +
             (grund == std::string::npos ? r.err : r.err.substr(grund + 2)) + "| " +
             stick.Listing() + "\n";
      }
      return p;
    });
    std::string soll;
    for (const auto& [name, zeichen] : namen)
      soll += "1 Der Dateiname enthält " + zeichen +
              ", das dieser Datenträger in keinem Dateinamen zulässt.\n| \n";
    EXPECT_EQ(protokoll, soll);
  }
}

// A file that another file system is mounted on cannot be replaced: the
// save is refused before anything is written, and says why.
TEST(Faults, AMountPointIsNamedAsSuch) {
  if (geteuid() != 0) GTEST_SKIP() << "braucht root";
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  WriteFile(dir / "export.txt", "alt");
  WriteFile(dir / "darunter.txt", "darunter");
  const std::string ergebnis = InOwnMountNamespace([&] {
    if (mount((dir / "darunter.txt").c_str(), (dir / "export.txt").c_str(), nullptr, MS_BIND,
              nullptr) != 0)
      return std::string("nicht eingehängt");
    const ProgramRun r = Wandle({dir / "kurse.txt", dir / "export.txt"});
    return std::to_string(r.exitCode) + " " + r.err + ReadFile(dir / "export.txt");
  });
  EXPECT_EQ(ergebnis, "1 Datei \"" + dir / "export.txt" +
                          "\" kann nicht erstellt werden. An dieser Stelle ist ein anderes "
                          "Dateisystem eingehängt; keine Datei kann an ihre Stelle treten.\n"
                          "darunter");
  EXPECT_EQ(ReadFile(dir / "export.txt"), "alt");
  EXPECT_EQ(dir.Listing(), "darunter.txt export.txt kurse.txt ");
}

// On a disk whose folder the user may write to but not list (a hand-in
// folder), two files of one size written at once are two files.
TEST(Faults, InAFolderThatCannotBeListedTwoFilesAreTwo) {
  if (geteuid() != 0) GTEST_SKIP() << "braucht root, um als ein anderer Benutzer zu laufen";
  TempDir dir;
  dir.OpenToEveryone();
  const std::string abgabe = dir / "abgabe";
  std::filesystem::create_directory(abgabe);
  WriteFile(abgabe + "/kurse.txt", ReadFile(kSample));
  WriteFile(abgabe + "/export.txt", std::string(ReadFile(kSample).size(), 'x'));
  std::filesystem::last_write_time(abgabe + "/export.txt",
                                   std::filesystem::last_write_time(abgabe + "/kurse.txt"));
  chmod((abgabe + "/kurse.txt").c_str(), 0644);
  chmod((abgabe + "/export.txt").c_str(), 0666);
  chmod(abgabe.c_str(), 0333);
  // Converted in the child itself: the user "nobody" may not reach the
  // program where the build put it.
  const std::string ergebnis = InChild(
      [&] {
        return MessageOf(
            [&] { DateiWandeln(abgabe + "/kurse.txt", abgabe + "/export.txt", /*umlaute=*/true); });
      },
      /*unprivileged=*/true);
  chmod(abgabe.c_str(), 0755);
  EXPECT_EQ(ergebnis, "");
  EXPECT_EQ(ReadFile(abgabe + "/export.txt"), ReadFile(kSampleExport));
  EXPECT_EQ(ReadFile(abgabe + "/kurse.txt"), ReadFile(kSample));
}

// The lines that a program writes into a named pipe, as they come: each
// waits for the next line, up to a minute, so that a program that never
// writes fails the test instead of holding it.
class SpurLeser {
 public:
  explicit SpurLeser(const std::string& pipe)
      : fd_(open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~SpurLeser() {
    if (fd_ >= 0) close(fd_);
  }
  // The next line; false at the end, once the writer has gone.
  bool Zeile(std::string& zeile) {
    for (;;) {
      const std::size_t ende = gelesen_.find('\n');
      if (ende != std::string::npos) {
        zeile = gelesen_.substr(0, ende);
        gelesen_.erase(0, ende + 1);
        return true;
      }
      pollfd warten{fd_, POLLIN, 0};
      if (fd_ < 0 || poll(&warten, 1, 60000) <= 0) return false;
      char stueck[4096];
      const ssize_t n = read(fd_, stueck, sizeof stueck);
      if (n == 0 && (warten.revents & POLLHUP)) return false;
      if (n > 0) gelesen_.append(stueck, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string gelesen_;
};

// A save that is held after it made its temporary file (here by strace,
// which stops it with SIGSTOP right after a call of its) while another save of
// the same export runs into the same folder: the other's clean-up never takes
// the held file, and both saves succeed. On a local disk the file without a
// name is locked before it gets one, and held once it has its name, before
// the rename; on a USB stick's FAT the named file is held before it is even
// locked, and stays, since it was made a moment ago.
TEST(Faults, AHeldSaveKeepsItsTemporaryFileWhileAnotherSaveRuns) {
  if (!Have("strace")) GTEST_SKIP() << "strace fehlt";
  const bool stick = geteuid() == 0 && Have("fusefat");
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const std::string erwartet = ReadFile(kSampleExport);
  const std::vector<std::string> speichern = {KOLVO_WANDELN, dir / "kurse.txt"};
  // The first save stopped right after the `wann`-th call of `aufruf`; the
  // second runs while it is stopped, and the first goes on once it is done.
  const auto gehalten = [&](const std::string& ordner, const std::string& aufruf, int wann) {
    std::filesystem::remove(ordner + "/export.txt");
    const std::string spur = ordner + ".spur";
    std::filesystem::remove(spur);
    if (mkfifo(spur.c_str(), 0600) != 0) return std::string("keine Pipe für die Spur");
    ProgramRun erste;
    std::thread halten([&] {
      std::vector<std::string> befehl = speichern;
      befehl.push_back(ordner + "/export.txt");
      erste = UnderStrace({"-f", "-o", spur, "-e", "trace=" + aufruf, "-e",
                           "inject=" + aufruf + ":signal=SIGSTOP:when=" + std::to_string(wann)},
                          befehl);
    });
    // strace says when it has stopped the save, and which process that is.
    SpurLeser zeilen(spur);
    pid_t angehalten = 0;
    for (std::string zeile; angehalten == 0 && zeilen.Zeile(zeile);) {
      if (zeile.find("--- stopped by SIGSTOP ---") != std::string::npos)
        angehalten = static_cast<pid_t>(std::stol(zeile));
    }
    bool da = false;
    for (const auto& eintrag : std::filesystem::directory_iterator(ordner))
      da = da || IsTemporaryNameOf(eintrag.path().filename().string(), "export.txt");
    const ProgramRun zweite = Wandle({dir / "kurse.txt", ordner + "/export.txt"});
    if (angehalten > 0) kill(angehalten, SIGCONT);
    for (std::string zeile; zeilen.Zeile(zeile);) {
    }
    halten.join();
    return std::to_string(da) + " " + std::to_string(erste.exitCode) + erste.err + " " +
           std::to_string(zweite.exitCode) + zweite.err + " " +
           (ReadFile(ordner + "/export.txt") == erwartet ? "ganz" : "anders");
  };
  std::filesystem::create_directory(dir / "platte");
  EXPECT_EQ(gehalten(dir / "platte", "linkat", 1), "1 0 0 ganz");
  EXPECT_EQ(dir.Listing(), "kurse.txt platte platte.spur ");
  if (!stick) GTEST_SKIP() << "der Stick braucht root und fusefat";
  EXPECT_EQ(InOwnMountNamespace([&] {
              const UsbStick fat(dir, "vfat");
              if (!fat.Mounted()) return std::string("nicht eingehängt");
              // Which of the save's calls of openat makes its temporary file,
              // as a save that is not held shows.
              const std::string zaehlung = dir / "zaehlung.txt";
              std::vector<std::string> befehl = speichern;
              befehl.push_back(dir / "vfat/export.txt");
              UnderStrace({"-o", zaehlung, "-e", "trace=openat"}, befehl);
              std::ifstream aufrufe(zaehlung);
              int wann = 0;
              for (std::string zeile; std::getline(aufrufe, zeile);) {
                ++wann;
                if (zeile.find("O_EXCL") != std::string::npos) break;
              }
              const std::string ergebnis = gehalten(dir / "vfat", "openat", wann);
              return ergebnis + " | " + fat.Listing();
            }),
            "1 0 0 ganz | export.txt ");
}

// Two loops of saves side by side into one folder, each its own export, on a
// local disk and on USB sticks: no save ever takes another's temporary file,
// and every save succeeds.
TEST(Faults, SavesSideBySideIntoOneFolderAllSucceed) {
  const bool sticks = geteuid() == 0 && Have("fusefat") && Have("mount.exfat-fuse");
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  WriteFile(dir / "gross.txt", MakeImport({.records = 3000}));
  constexpr int kSaves = 250;
  const auto nebeneinander = [&](const std::string& ordner) {
    std::string fehler[2];
    int fehlgeschlagen[2] = {0, 0};
    std::thread schleifen[2];
    for (int s = 0; s < 2; ++s) {
      schleifen[s] = std::thread([&, s] {
        for (int i = 0; i < kSaves; ++i) {
          const ProgramRun r = Wandle({dir / (s == 0 ? "kurse.txt" : "gross.txt"),
                                       ordner + "/export" + std::to_string(s) + ".txt"});
          if (r.exitCode != 0) {
            ++fehlgeschlagen[s];
            fehler[s] = r.err;
          }
        }
      });
    }
    for (std::thread& schleife : schleifen) schleife.join();
    return std::to_string(fehlgeschlagen[0] + fehlgeschlagen[1]) + fehler[0] + fehler[1];
  };
  std::filesystem::create_directory(dir / "platte");
  EXPECT_EQ(nebeneinander(dir / "platte"), "0");
  if (!sticks) GTEST_SKIP() << "die Sticks brauchen root, fusefat und exfat-fuse";
  for (const char* art : {"vfat", "exfat"}) {
    SCOPED_TRACE(art);
    EXPECT_EQ(InOwnMountNamespace([&] {
                const UsbStick stick(dir, art);
                if (!stick.Mounted()) return std::string("nicht eingehängt");
                const std::string ergebnis = nebeneinander(dir / art);
                return ergebnis + " | " + stick.Listing();
              }),
              "0 | export0.txt export1.txt ");
  }
}

// A view of a folder through FUSE (bindfs), as another computer sees a
// folder that two share; its locks do not reach the other views, as a
// network share's often do not. Mounted only in a mount namespace of the
// test's own.
class SharedView {
 public:
  SharedView(const std::string& folder, const std::string& view) : view_(view) {
    std::filesystem::create_directory(view_);
    mounted_ = RunProgram(Which("bindfs"), {folder, view_}).exitCode == 0 &&
               RunProgram(Which("findmnt"), {"-n", "-o", "TARGET", view_}).out == view_ + "\n";
  }
  ~SharedView() {
    if (mounted_) RunProgram(Which("umount"), {view_});
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string view_;
  bool mounted_ = false;
};

// Two computers save the same export into the folder they share, each in a
// loop: neither takes the other's temporary file for a leftover, since that
// is written a moment ago, and every save succeeds (or finds the export in
// use for a moment); the export is whole, and nothing is left behind.
TEST(Faults, SavesOfOneExportIntoASharedFolderFromTwoComputersAllSucceed) {
  if (geteuid() != 0 || !Have("bindfs")) GTEST_SKIP() << "braucht root und bindfs";
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  WriteFile(dir / "gross.txt", MakeImport({.records = 3000}));
  const std::string echt = dir / "echt";
  std::filesystem::create_directory(echt);
  ASSERT_EQ(Wandle({dir / "gross.txt", echt + "/export.txt"}).exitCode, 0);
  const std::string gross = ReadFile(echt + "/export.txt"), klein = ReadFile(kSampleExport);
  constexpr int kSaves = 100;
  const std::string ergebnis = InOwnMountNamespace([&] {
    const SharedView eins(echt, dir / "eins"), zwei(echt, dir / "zwei");
    if (!eins.Mounted() || !zwei.Mounted()) return std::string("nicht eingehängt");
    int fehlgeschlagen = 0;
    std::string fehler;
    std::mutex schutz;
    std::thread schleifen[2];
    for (int s = 0; s < 2; ++s) {
      schleifen[s] = std::thread([&, s] {
        for (int i = 0; i < kSaves; ++i) {
          const ProgramRun r = Wandle({dir / (s == 0 ? "kurse.txt" : "gross.txt"),
                                       dir / (s == 0 ? "eins" : "zwei") + "/export.txt"});
          if (r.exitCode != 0 && r.err.find("verwendet") == std::string::npos) {
            const std::lock_guard<std::mutex> lock(schutz);
            ++fehlgeschlagen;
            fehler = r.err;
          }
        }
      });
    }
    for (std::thread& schleife : schleifen) schleife.join();
    return std::to_string(fehlgeschlagen) + fehler;
  });
  EXPECT_EQ(ergebnis, "0");
  const std::string export_ = ReadFile(echt + "/export.txt");
  EXPECT_TRUE(export_ == klein || export_ == gross);
  EXPECT_EQ(dir.Listing(), "echt eins gross.txt kurse.txt zwei ");
  std::vector<std::string> namen;
  for (const auto& entry : std::filesystem::directory_iterator(echt))
    namen.push_back(entry.path().filename().string());
  EXPECT_EQ(namen, std::vector<std::string>{"export.txt"});
}

}  // namespace
