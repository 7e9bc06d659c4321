// Whether the export would be the import, where the system does not answer:
// the question made to fail in the real programs by a shim, and at the seam.
// "Cannot tell" refuses the save, as "one file" does; the import stays.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "KolvoErrorUnit.h"
#include "KolvoWandlerUnit.h"
#include "MemoryFiles.h"
#include "SambaShare.h"
#include "TestSupport.h"

namespace {

constexpr const char* kSelbst = "Die Exportdatei wäre die Importdatei selbst";
constexpr const char* kUnklar =
    "Ob die Exportdatei die Importdatei selbst wäre, lässt sich hier nicht feststellen; bitte "
    "einen anderen Namen oder Ordner wählen";

// The cause in a message of a file that cannot be made, without the full stop
// and line end that kolvo-wandeln adds; the message whole where it has none.
std::string Cause(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '.')) message.pop_back();
  const std::size_t cause = message.find("erstellt werden. ");
  return cause == std::string::npos ? message : message.substr(cause + 17);
}

// A program run with the shim that makes `refused` fail ("statx" or "alle").
ProgramRun WithShim(const std::string& refused, const std::vector<std::string>& command) {
  std::vector<std::string> args = {"LD_PRELOAD=" KOLVO_STAT_SHIM, "KOLVO_SHIM=" + refused,
                                   "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  args.insert(args.end(), command.begin(), command.end());
  return RunProgram(Which("env"), args);
}

// kolvo-wandeln, and a conversion as the window makes it, which has closed
// the import before it saves; with statx refused another question answers,
// with every question refused only the same path is known to be one file.
TEST(SameFileUnanswered, AnExportThatMayBeTheImportIsRefused) {
  const struct Fall {
    const char* refused;
    const char* export_;
    const char* cause;  // nothing: saved
  } faelle[] = {
      {"statx", "kurse.txt", kSelbst},  {"statx", "verweis.txt", kSelbst},
      {"statx", "anders.txt", nullptr}, {"alle", "kurse.txt", kSelbst},
      {"alle", "verweis.txt", kUnklar}, {"alle", "anders.txt", kUnklar},
  };
  for (const char* program : {KOLVO_WANDELN, KOLVO_CONVERT_PROBE}) {
    for (const Fall& fall : faelle) {
      SCOPED_TRACE(std::string(program) + " " + fall.refused + " " + fall.export_);
      TempDir dir;
      WriteFile(dir / "kurse.txt", ReadFile(kSample));
      WriteFile(dir / "anders.txt", "alt");
      ASSERT_EQ(link((dir / "kurse.txt").c_str(), (dir / "verweis.txt").c_str()), 0);
      const ProgramRun r = WithShim(fall.refused, {program, dir / "kurse.txt", dir / fall.export_});
      EXPECT_EQ(ReadFile(dir / "kurse.txt"), ReadFile(kSample));
      if (fall.cause == nullptr) {
        EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
        EXPECT_EQ(ReadFile(dir / fall.export_), ReadFile(kSampleExport));
      } else {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(Cause(r.err.empty() ? r.out : r.err), fall.cause);
      }
    }
  }
}

// At the seam: a system that cannot tell refuses both conversions before
// anything is written, and the import stays.
TEST(SameFileUnanswered, AtTheSeamCannotTellRefusesBothConversions) {
  MemoryFiles files;
  files.files["kurse.txt"] = ReadFile(kSample);
  files.files["export.txt"] = "alt";
  files.cannotTell = true;
  const auto wandeln = [&] {
    DateiWandeln("kurse.txt", "export.txt", /*umlaute=*/true, TBuffer::kBlockSize, files);
  };
  const auto stroemen = [&] {
    DateiStromWandeln("kurse.txt", "export.txt", /*umlaute=*/true, TBuffer::kBlockSize, nullptr,
                      files);
  };
  EXPECT_EQ(Cause(MessageOf(wandeln)), kUnklar);
  EXPECT_EQ(Cause(MessageOf(stroemen)), kUnklar);
  EXPECT_EQ(files.files.size(), 2u);
  EXPECT_EQ(files.files["kurse.txt"], ReadFile(kSample));
  EXPECT_EQ(files.files["export.txt"], "alt");
}

// A school's share seen by two computers: one file through both mounts is one
// file, though each mount numbers it its own way; two files there are two.
TEST(SameFileOnAShare, TheImportThroughOneComputerIsTheExportThroughTheOther) {
  if (const std::string why = SambaShare::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const std::string beispiel = ReadFile(kSample);
  const std::string protokoll = InOwnMountNamespace([&] {
    const SambaShare share(dir);
    if (!share.Problem().empty()) return share.Problem();
    WriteFile(share.OnServer("kurse.txt"), beispiel);
    WriteFile(share.OnServer("anders.txt"), "alt");
    chmod(share.OnServer("anders.txt").c_str(), 0666);  // the guests' file, as on a share
    std::string p;
    for (const char* export_ : {"kurse.txt", "KURSE.TXT", "anders.txt", "neu.txt"}) {
      const ProgramRun r = Wandle({share.OnComputer(0, "kurse.txt"), share.OnComputer(1, export_)});
      p += std::string(export_) + ": " + std::to_string(r.exitCode) + " " + Cause(r.err) +
           (ReadFile(share.OnServer("kurse.txt")) == beispiel ? " Import unverändert\n"
                                                              : " Import verloren\n");
    }
    return p;
  });
  EXPECT_EQ(protokoll, std::string("kurse.txt: 1 ") + kSelbst + " Import unverändert\n" +
                           "KURSE.TXT: 1 " + kSelbst + " Import unverändert\n" +
                           "anders.txt: 0  Import unverändert\n" +
                           "neu.txt: 0  Import unverändert\n");
}

}  // namespace
