// Saves into a folder that several computers share: a school's shared folder
// on a Samba server, seen by two computers whose client refuses to rename an
// open file and lets no lock reach the other; and computers whose clocks do
// not agree with the folder's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "KolvoTemporaryNameUnit.h"
#include "SambaShare.h"
#include "TestSupport.h"

namespace {

// The names in `folder` once they are `expected`, or as they are after a
// minute: a file that a client removed while it still held it open goes
// when the client lets go, a moment after the program has ended.
std::string SettledListing(const std::string& folder, const std::string& expected) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::string listing = FolderListing(folder);
  while (listing != expected && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    listing = FolderListing(folder);
  }
  return listing;
}

// Gives the file the time stamps of `seconds` before now, by the clock of
// the computer that holds it.
void MakeOlder(const std::string& path, int seconds) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The file's bytes, or nothing where there is no file.
std::string Content(const std::string& path) { return Exists(path) ? ReadFile(path) : ""; }

constexpr int kMinute = 60;
constexpr uid_t kNobody = 65534;  // the share's guest, who owns its files

// On a Samba share, whose client refuses to rename a file that is still open
// and dies on a listing of attributes: saves through one computer, each
// replacing the export before it, all succeed; two computers saving one
// export at once each succeed or find the other's save in the way, and
// leave the export whole and nothing else; a leftover that a killed save
// left is removed once it is abandoned, though the client holds it open to
// look at it, and one of a save under way stays.
TEST(SharedFolder, SavesOnASambaShareSucceed) {
  if (const std::string fehlt = SambaShare::Unavailable(); !fehlt.empty()) GTEST_SKIP() << fehlt;
  TempDir dir;
  const std::string klein = ReadFile(kSample), gross = MakeImport({.records = 3000});
  WriteFile(dir / "gross.txt", gross);
  ASSERT_EQ(Wandle({dir / "gross.txt", dir / "gross-export.txt"}).exitCode, 0);
  const std::string grossExport = ReadFile(dir / "gross-export.txt");
  const std::string kleinExport = ReadFile(kSampleExport);
  constexpr int kEinzeln = 20, kNebeneinander = 40;
  const std::string kUebrig = "export.txt gross.txt kurse.txt ";  // what the folder holds then

  const std::string protokoll = InOwnMountNamespace([&] {
    const SambaShare share(dir);
    if (!share.Problem().empty()) return share.Problem();
    // The import in the shared folder, as the timetable program leaves it.
    WriteFile(share.OnComputer(0, "kurse.txt"), klein);
    WriteFile(share.OnComputer(1, "gross.txt"), gross);
    // And an earlier export, which each save replaces.
    WriteFile(share.OnComputer(0, "export.txt"), "alt");
    std::string p;
    int gesichert = 0;
    std::string fehler;
    for (int i = 0; i < kEinzeln; ++i) {
      const ProgramRun r =
          Wandle({share.OnComputer(0, "kurse.txt"), share.OnComputer(0, "export.txt")});
      if (r.exitCode == 0 && Content(share.OnServer("export.txt")) == kleinExport) {
        ++gesichert;
      } else {
        fehler = r.err;
      }
    }
    p += "einzeln " + std::to_string(gesichert) + " " + fehler + "| " +
         SettledListing(share.OnServer(""), kUebrig) + "\n";

    // Each computer its own import, so that the export shows whose it is.
    int erfolge = 0, fremdeFehler = 0;
    std::mutex schutz;
    std::thread schleifen[SambaShare::kComputers];
    for (int pc = 0; pc < SambaShare::kComputers; ++pc) {
      schleifen[pc] = std::thread([&, pc] {
        for (int i = 0; i < kNebeneinander; ++i) {
          const ProgramRun r = Wandle({share.OnComputer(pc, pc == 0 ? "kurse.txt" : "gross.txt"),
                                       share.OnComputer(pc, "export.txt")});
          const std::lock_guard<std::mutex> lock(schutz);
          if (r.exitCode == 0) {
            ++erfolge;
          } else if (r.err.find("von einem anderen Programm verwendet") == std::string::npos) {
            ++fremdeFehler;
            fehler = r.err;
          }
        }
      });
    }
    for (std::thread& schleife : schleifen) schleife.join();
    const std::string export_ = Content(share.OnServer("export.txt"));
    p += std::string("nebeneinander ") +
         (erfolge >= 70 ? "mindestens 70" : std::to_string(erfolge)) + " gesichert, " +
         std::to_string(fremdeFehler) + " andere Fehler " + fehler + "| " +
         (export_ == kleinExport || export_ == grossExport ? "ganz" : "anders") + " | " +
         SettledListing(share.OnServer(""), kUebrig) + "\n";

    // What a killed save left eleven minutes ago, and the file of a save
    // under way on a third computer, written a minute ago, by the server's
    // clock. (Made on the server: a client would set the time once more when
    // it lets the file go, at a moment of its own.)
    const std::string alt = TemporaryName("export.txt", 1), jung = TemporaryName("export.txt", 2);
    for (const std::string& rest : {alt, jung}) {
      WriteFile(share.OnServer(rest), kleinExport.substr(0, 100));
      chown(share.OnServer(rest).c_str(), kNobody, kNobody);
      MakeOlder(share.OnServer(rest), rest == alt ? 11 * kMinute : kMinute);
    }
    const ProgramRun r =
        Wandle({share.OnComputer(1, "kurse.txt"), share.OnComputer(1, "export.txt")});
    p += "aufgeräumt " + std::to_string(r.exitCode) + " " + r.err + "| " +
         SettledListing(share.OnServer(""), "<temporary> " + kUebrig) +
         (Exists(share.OnServer(jung)) ? "| jung" : "") + "\n";
    return p;
  });
  EXPECT_EQ(protokoll,
            "einzeln 20 | export.txt gross.txt kurse.txt \n"
            "nebeneinander mindestens 70 gesichert, 0 andere Fehler | ganz | export.txt gross.txt "
            "kurse.txt \n"
            "aufgeräumt 0 | <temporary> export.txt gross.txt kurse.txt | jung\n");
}

// A leftover is aged by the clock of the folder that holds it, not by the
// clock of the computer that saves: the time stamp that the folder gives a
// save's fresh temporary file is now. A computer whose clock runs a quarter
// of an hour ahead keeps the file of a save under way, written a minute ago;
// one whose clock runs as far behind removes a leftover of eleven minutes.
TEST(SharedFolder, LeftoversAreAgedByTheFolderClock) {
  if (Which("faketime").empty()) GTEST_SKIP() << "faketime fehlt";
  const struct Fall {
    const char* uhr;  // how far the saving computer's clock is off
    int alter;        // of the leftover, by the folder's clock
    bool bleibt;
  } faelle[] = {
      {"+15m", kMinute, true},     {"-15m", 11 * kMinute, false}, {"+0", kMinute, true},
      {"+0", 11 * kMinute, false}, {"+15m", 11 * kMinute, false}, {"-15m", kMinute, true},
  };
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  const std::string rest = dir / TemporaryName("export.txt", 1);
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(std::string(fall.uhr) + ", " + std::to_string(fall.alter) + " s");
    WriteFile(rest, ReadFile(kSampleExport).substr(0, 100));
    MakeOlder(rest, fall.alter);
    // The program's clock alone: the time stamps are the file system's.
    // (A sanitized program takes the clock's library before its own.)
    const ProgramRun r = RunProgram(
        Which("env"), {"NO_FAKE_STAT=1", "ASAN_OPTIONS=verify_asan_link_order=0", Which("faketime"),
                       "-f", fall.uhr, KOLVO_WANDELN, dir / "kurse.txt", dir / "export.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Exists(rest), fall.bleibt);
    EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));
  }
}

}  // namespace
