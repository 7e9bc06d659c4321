// Converts a few thousand generated import files of varied size and shape with
// kolvo-wandeln and checks every export: Kopfzeile, one line of 57 to 76 bytes
// per key change, each ended by ";" and CR LF. Run by hand:
//
//   kolvo-soak [FILES] [KOLVO-WANDELN]

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzChecks.h"
#include "Random.h"
#include "ScratchFolder.h"

namespace {

// One text: mostly what a timetable program writes, sometimes anything.
std::string Text(Random& random) {
  static const char* const kTexte[] = {"",     "4",   "$GK$%21%#12#", "$LK$&",  "Schm", "M\x9Fll",
                                       "$ab$", "05a", "EF12",         "x$07c$", "D",    "Gro\xA7",
                                       "2,5",  "$ $", "%$GK$%",       ";\"",    "\n",   "\xC4\xB4"};
  if (random.Below(20) > 0) return kTexte[random.Below(std::size(kTexte))];
  std::string bytes;
  for (std::uint32_t n = random.Below(12); n > 0; --n)
    bytes += static_cast<char>(random.Below(256));
  return bytes;
}

// An import file of 0 to about 200 KB: records with repeated keys, CR or CR LF
// line ends, now and then short or long records, no final CR, or junk.
std::string ImportFile(Random& random) {
  std::string bytes;
  const std::uint32_t records = random.Below(4) == 0 ? random.Below(5) : random.Below(3000);
  const char* lineEnd = random.Below(3) == 0 ? "\r\n" : "\r";
  for (std::uint32_t r = 0; r < records; ++r) {
    const std::string key = std::to_string(r / (1 + random.Below(3)));
    std::string record = key;
    const std::uint32_t fields = random.Below(8) == 0 ? random.Below(14) : 10;
    for (std::uint32_t f = 2; f <= fields; ++f) record += "\t" + Text(random);
    bytes += record + lineEnd;
  }
  if (random.Below(5) == 0) bytes += Text(random);  // no final line end
  return bytes;
}

int Convert(const std::string& program, const std::string& import, const std::string& export_,
            bool umlaute) {
  const pid_t child = fork();
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    if (umlaute) {
      execl(program.c_str(), program.c_str(), import.c_str(), export_.c_str(), nullptr);
    } else {
      execl(program.c_str(), program.c_str(), "--ohne-umlaute", import.c_str(), export_.c_str(),
            nullptr);
    }
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int files = argc > 1 ? std::stoi(argv[1]) : 3000;
  const std::string program = argc > 2 ? argv[2] : "build/kolvo-wandeln";
  const ScratchFolder folder;
  const std::string import = (folder / "import.txt").string();
  const std::string export_ = (folder / "export.txt").string();
  std::printf("Dateien in %s\n", folder.path().c_str());
  std::fflush(stdout);  // before the children inherit the buffer

  Random random(7);
  std::int64_t bytes = 0, kurse = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) {
    const std::string datei = ImportFile(random);
    std::ofstream(import, std::ios::binary | std::ios::trunc) << datei;
    const bool umlaute = random.Below(2) == 0;
    const Expected erwartet = ExpectedCourses(datei, umlaute);
    const int status = Convert(program, import, export_, umlaute);
    Require((status != 0) == erwartet.refused,
            "abgelehnt genau dann, wenn die Datei kein Text ist");
    bytes += static_cast<std::int64_t>(datei.size());
    if (erwartet.refused) continue;
    std::ifstream in(export_, std::ios::binary);
    std::ostringstream exportiert;
    exportiert << in.rdbuf();
    CheckExport(exportiert.str(), erwartet.courses);
    kurse += erwartet.courses;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d Dateien gewandelt und geprüft: %.1f MB, %lld Kurse, %.1f s, keine Abweichung\n",
              files, bytes / 1e6, static_cast<long long>(kurse), seconds);
  return 0;
}
