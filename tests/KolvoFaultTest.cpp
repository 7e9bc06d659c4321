// Real faults of the system at every byte: reads made to fail with strace's
// fault injection, writes stopped by a file-size limit, and a disk that is
// really full. Each time the exact message, what was kept, and that nothing is
// lost or left behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"

namespace {

const std::string kBeispiel = std::string(KOLVO_SOURCE_DIR) + "/beispiel/kurse.txt";
const std::string kBeispielExport = std::string(KOLVO_SOURCE_DIR) + "/beispiel/kurse-export.txt";

// What a shell command prints on its standard output.
std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  char chunk[4096];
  std::size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  pclose(pipe);
  return output;
}

// The probe's lines without its last one, which says how reading ended.
std::pair<std::string, std::string> CoursesAndEnd(const std::string& output) {
  const auto last = output.rfind('\n', output.size() - 2);
  if (last == std::string::npos) return {"", output};
  return {output.substr(0, last + 1), output.substr(last + 1)};
}

bool Have(const char* program) {
  return Output(std::string("command -v ") + program + " >/dev/null && echo ja") == "ja\n";
}

TEST(Faults, AReadFailingAtEveryByteKeepsTheCoursesReadBeforeIt) {
  if (!Have("strace")) GTEST_SKIP() << "strace fehlt";
  TempDir dir;
  const std::string import = dir / "kurse.txt";
  const std::string prefix = dir / "anfang.txt";
  const std::string bytes = ReadFile(kBeispiel);
  WriteFile(import, bytes);
  const std::string probe = std::string(KOLVO_READ_PROBE) + " ";

  // (A leak checker cannot work under strace, so a sanitized build runs
  // without one here.)
  const std::string strace = "ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -P " + import;
  // Before it is parsed, the file is read up to its first byte that is no
  // UTF-8, its encoding decided, and read again from its start.
  Output("strace -o " + dir / "spur.txt" + " -P " + import + " -e trace=read,lseek " + probe +
         import);
  const std::string spur = ReadFile(dir / "spur.txt");
  const std::size_t zurueck = spur.find("lseek");
  ASSERT_NE(zurueck, std::string::npos);
  const auto vorab = static_cast<std::size_t>(
      std::count(spur.begin(), spur.begin() + static_cast<long>(zurueck), '\n'));
  ASSERT_GT(vorab, 0u);
  ASSERT_LT(vorab, bytes.size());
  const auto [keine, abgebrochen] = CoursesAndEnd(
      Output(strace + " -e trace=read -e inject=read:error=EIO:when=1 " + probe + import));
  EXPECT_EQ(keine, "");
  EXPECT_EQ(abgebrochen, "Stream-Lesefehler beim Lesen von " + import +
                             ". Ein-/Ausgabefehler auf dem Datenträger\n");

  for (std::size_t n = 1; n <= bytes.size(); ++n) {
    SCOPED_TRACE("byte " + std::to_string(n));
    // The read of byte n in the second pass fails with EIO.
    const auto [kurse, ende] =
        CoursesAndEnd(Output(strace + " -e trace=read -e inject=read:error=EIO:when=" +
                             std::to_string(vorab + n) + " " + probe + import));
    EXPECT_EQ(ende, "Stream-Lesefehler beim Lesen von " + import +
                        ". Ein-/Ausgabefehler auf dem Datenträger\n");
    // What is kept is what the bytes before n give.
    WriteFile(prefix, bytes.substr(0, n - 1));
    const auto [erwartet, ok] = CoursesAndEnd(Output(probe + prefix));
    ASSERT_EQ(ok, "OK\n");
    EXPECT_EQ(kurse, erwartet);
  }
  // Then the same file reads whole.
  EXPECT_EQ(CoursesAndEnd(Output(probe + import)).second, "OK\n");
}

// kolvo-wandeln with a limit on the size of the files it may write.
ProgramRun Wandle(const std::string& import, const std::string& export_,
                  std::optional<unsigned long long> grenze = std::nullopt) {
  return RunProgram(KOLVO_WANDELN, {import, export_}, {.fileLimit = grenze});
}

// An import whose export fills several of the blocks that the stream hands
// to the system at once, so that the limits below fall on every write call.
std::string GrosserImport() {
  std::string kurse;
  for (int i = 0; i < 16000; ++i)
    kurse += std::to_string(i) + "\tx\t2\t$GK$%27%#14#&\tSchm\t$Brau$\tD\t$ek$\t05a\t$Q1$\r";
  return kurse;
}

TEST(Faults, AWriteFailingAnywhereLeavesTheEarlierExport) {
  TempDir dir;
  const std::string import = dir / "kurse.txt";
  const std::string export_ = dir / "export.txt";
  WriteFile(import, GrosserImport());
  ASSERT_EQ(Wandle(import, export_).exitCode, 0);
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
    const ProgramRun lauf = Wandle(import, export_, n);
    EXPECT_EQ(lauf.exitCode, 1);
    EXPECT_EQ(lauf.err, "Stream-Schreibfehler. Die Datei ist zu groß.\n");
    EXPECT_EQ(ReadFile(export_), "alt");
    EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
  }
  // Room for exactly the export is enough.
  EXPECT_EQ(Wandle(import, export_, erwartet.size()).exitCode, 0);
  EXPECT_EQ(ReadFile(export_), erwartet);
  EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
}

TEST(Faults, AFullDiskLeavesTheEarlierExport) {
  if (geteuid() != 0 || !Have("unshare")) GTEST_SKIP() << "braucht root und unshare";
  TempDir dir;
  std::string gross;
  for (int i = 0; i < 20000; ++i) gross += std::to_string(i) + "\t\t2\t$GK$\tSchm\t\tD\t\t05a\t\r";
  WriteFile(dir / "gross.txt", gross);
  WriteFile(dir / "kurse.txt", ReadFile(kBeispiel));
  std::filesystem::create_directory(dir / "voll");
  // A 64 KiB tmpfs, seen only by this shell, holding an earlier export.
  const std::string skript =
      "mount -t tmpfs -o size=64k kolvo " + dir / "voll" + " || exit 9; cd " + dir / "voll" +
      "; printf alt > export.txt; " + KOLVO_WANDELN +
      " ../gross.txt export.txt 2>&1; echo $?; "
      "cat export.txt; echo; ls -A; " +
      KOLVO_WANDELN + " ../kurse.txt export.txt >/dev/null; cmp export.txt " + kBeispielExport +
      " && echo gleich";
  EXPECT_EQ(Output("unshare -m sh -c '" + skript + "'"),
            "Stream-Schreibfehler. Auf dem Datenträger ist nicht genügend Speicherplatz "
            "vorhanden.\n1\nalt\nexport.txt\ngleich\n");
}

// A USB stick's file system, FAT or exFAT, made in an image file in the
// test's folder and mounted there through FUSE, without a kernel driver.
// (exfat-fuse, run as root, wants a block device: the image's loop device.)
class UsbStick {
 public:
  UsbStick(const TempDir& dir, const std::string& art) : folder_(dir / art) {
    const std::string bild = dir / (art + ".img");
    const bool fat = art == "vfat";
    if (std::system(("truncate -s 16M " + bild + " && " + (fat ? "mkfs.vfat " : "mkfs.exfat ") +
                     bild + " >/dev/null && mkdir " + folder_)
                        .c_str()) != 0)
      return;
    if (!fat) {
      geraet_ = Output("losetup -f --show " + bild);
      if (!geraet_.empty()) geraet_.pop_back();  // the line end
      if (geraet_.empty()) return;
    }
    mounted_ = std::system(((fat ? "fusefat -o rw+ " + bild : "mount.exfat-fuse " + geraet_) + " " +
                            folder_ + " >/dev/null 2>&1")
                               .c_str()) == 0;
  }
  ~UsbStick() {
    if (mounted_) (void)!std::system(("umount " + folder_).c_str());
    if (!geraet_.empty()) (void)!std::system(("losetup -d " + geraet_).c_str());
  }
  bool Mounted() const { return mounted_; }
  const std::string& Folder() const { return folder_; }
  std::string Listing() const {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names += entry.path().filename().string() + " ";
    return names;
  }

 private:
  std::string folder_;
  std::string geraet_;  // the loop device of an exFAT image
  bool mounted_ = false;
};

// On a USB stick, whose file system has no Unix owners and modes: a new
// export, one that replaces an earlier export, and one interrupted by Ctrl+C
// or Ctrl+\ each leave the export, the earlier one, or nothing more.
TEST(Faults, AUsbStickTakesTheExport) {
  if (geteuid() != 0 || !Have("fusefat") || !Have("mount.exfat-fuse") || !Have("mkfs.exfat"))
    GTEST_SKIP() << "braucht root, fusefat, exfat-fuse und exfatprogs";
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kBeispiel));
  std::string gross;  // far more than a pipe holds, so that all of it was read
  for (int i = 0; i < 50000; ++i) gross += std::to_string(i) + "\t\t2\t$GK$\tSchm\t\tD\t\t05a\t\r";
  for (const char* art : {"vfat", "exfat"}) {
    SCOPED_TRACE(art);
    const UsbStick stick(dir, art);
    ASSERT_TRUE(stick.Mounted());
    const std::string export_ = stick.Folder() + "/KOLVO.TXT";

    const ProgramRun neu = Wandle(dir / "kurse.txt", export_);
    EXPECT_EQ(neu.exitCode, 0) << neu.err;
    EXPECT_EQ(ReadFile(export_), ReadFile(kBeispielExport));

    // (fusefat leaves a file that is opened to be emptied as it was.)
    std::filesystem::remove(export_);
    WriteFile(export_, "alt");
    const ProgramRun ersetzt = Wandle(dir / "kurse.txt", export_);
    EXPECT_EQ(ersetzt.exitCode, 0) << ersetzt.err;
    EXPECT_EQ(ReadFile(export_), ReadFile(kBeispielExport));
    EXPECT_EQ(stick.Listing(), "KOLVO.TXT ");

    for (const int signal : {SIGINT, SIGQUIT}) {
      std::filesystem::remove(export_);
      WriteFile(export_, "alt");
      const ProgramRun unterbrochen =
          RunProgram(KOLVO_WANDELN, {"-", export_}, {.input = gross, .signal = signal});
      EXPECT_EQ(unterbrochen.exitCode, 128 + signal);
      EXPECT_EQ(ReadFile(export_), "alt");
      EXPECT_EQ(stick.Listing(), "KOLVO.TXT ");
    }
  }
}

}  // namespace
