// Measures the conversion of a generated import file against two floors
// measured in the same run: the I/O that the job cannot avoid (read the
// import once, write the export's bytes and put them on disk: `cat import >
// /dev/null && cp export out && sync out`) and the single pass that reads the
// file and writes as many bytes with fsync (`tr '\t' ';' < import > out &&
// sync out`). Measured are kolvo-wandeln's course-by-course conversion and the
// list path of the window (the whole file into the course list, every course
// converted, the list saved). Each runs in a process of its own, so that its
// peak memory and page faults are its own; the runs are interleaved and the
// medians printed with their ratios to both floors. Run by hand.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ImportMaker.h"
#include "KolvoWandlerUnit.h"
#include "ScratchFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Messung {
  double seconds;
  double peakBytes;
  double faults;  // minor and major page faults
};

// Runs `body` in a child process and measures it from the fork to its end.
Messung InAChild(const std::function<int()>& body) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a measured run failed\n");
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss * 1024.0,
          static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Reihe {
  const char* name;
  std::function<int()> body;
  std::vector<Messung> runs;

  double Median(double Messung::*field) const {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.*field);
    return ::Median(values);
  }
};

constexpr const char* kUsage =
    "Aufruf: kolvo-bench [--nur-strom] [--laeufe N] [MEGABYTES] [ORDNER]\n"
    "\n"
    "Misst die Wandlung einer erzeugten Importdatei von MEGABYTES (100) im ORDNER\n"
    "(dem System-Ordner für temporäre Dateien) gegen die unvermeidliche Ein- und\n"
    "Ausgabe und gegen einen einfachen Durchgang, im selben Lauf.\n"
    "\n"
    "  --nur-strom  nur Kurs für Kurs, ohne die Kursliste (für Dateien größer als\n"
    "               der Arbeitsspeicher)\n"
    "  --laeufe N   N Läufe je Messung (5)\n"
    "  --help       diese Hilfe zeigen\n";

// A whole positive number, or 0.
long long Number(const std::string& text) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stoll(text);
}

int WrongCall(const std::string& reason) {
  std::fprintf(stderr, "kolvo-bench: %s\n\n%s", reason.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  bool nurStrom = false;
  long long laeufe = 5;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argument == "--nur-strom") {
      nurStrom = true;
    } else if (argument == "--laeufe") {
      if (i + 1 == argc || (laeufe = Number(argv[++i])) < 1)
        return WrongCall("--laeufe braucht eine Zahl ab 1");
    } else if (argument.size() > 1 && argument[0] == '-') {
      return WrongCall("unbekannte Option " + argument);
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() > 2) return WrongCall("zu viele Angaben");
  const std::int64_t megabytes = positional.empty() ? 100 : Number(positional[0]);
  if (megabytes < 1) return WrongCall("MEGABYTES muss eine Zahl ab 1 sein");
  const ScratchFolder folder(positional.size() > 1 ? std::filesystem::path(positional[1])
                                                   : std::filesystem::temp_directory_path());
  if (folder.path().empty()) return WrongCall("kein Ordner für die Dateien der Messung");
  const std::string importPath = (folder / "import.txt").string();
  const std::string exportPath = (folder / "export.txt").string();
  const std::string plainPath = (folder / "plain.txt").string();

  // Records of some 50 bytes, each key on one to three of them, with markers
  // and Mac Roman umlauts.
  if (!WriteImport({.bytes = megabytes * 1000 * 1000, .sameKeyAtMost = 3, .varied = true},
                   importPath))
    return WrongCall("die Importdatei der Messung kann nicht geschrieben werden");
  const auto importBytes = static_cast<double>(std::filesystem::file_size(importPath));
  // Once before the measured runs, for the page cache and the course count.
  const std::int64_t kurse = DateiStromWandeln(importPath, exportPath, /*umlaute=*/true).Kurse;
  const auto exportBytes = static_cast<double>(std::filesystem::file_size(exportPath));

  const auto shell = [](const std::string& command) {
    return [command] {
      execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      return 127;
    };
  };
  const std::string keptExport = (folder / "kept.txt").string();
  std::filesystem::copy_file(exportPath, keptExport,
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<Reihe> reihen;
  reihen.push_back({"I/O floor",
                    shell("cat '" + importPath + "' > /dev/null && cp '" + keptExport + "' '" +
                          plainPath + "' && sync '" + plainPath + "'"),
                    {}});
  reihen.push_back({"single pass",
                    shell("tr '\\t' ';' < '" + importPath + "' > '" + plainPath + "' && sync '" +
                          plainPath + "'"),
                    {}});
  reihen.push_back({"course by course",
                    [&] {
                      DateiStromWandeln(importPath, exportPath, /*umlaute=*/true);
                      return 0;
                    },
                    {}});
  if (!nurStrom) {
    reihen.push_back({"list path",
                      [&] {
                        DateiWandeln(importPath, exportPath, /*umlaute=*/true);
                        return 0;
                      },
                      {}});
  }
  for (long long lauf = 0; lauf < laeufe; ++lauf) {
    for (auto& reihe : reihen) reihe.runs.push_back(InAChild(reihe.body));
  }

  std::printf("import file       %.1f MB, %lld courses; export file %.1f MB\n", importBytes / 1e6,
              static_cast<long long>(kurse), exportBytes / 1e6);
  std::printf("median of %lld interleaved runs, each in a process of its own\n", laeufe);
  std::printf("%-18s %9s %9s %9s %12s %9s %13s\n", "", "time", "/I/O", "/single", "peak memory",
              "/import", "page faults");
  const double floor = reihen[0].Median(&Messung::seconds);
  const double single = reihen[1].Median(&Messung::seconds);
  for (const auto& reihe : reihen) {
    const double seconds = reihe.Median(&Messung::seconds);
    const double peak = reihe.Median(&Messung::peakBytes);
    std::printf("%-18s %7.3f s %9.2f %9.2f %9.1f MB %9.3f %13.0f\n", reihe.name, seconds,
                seconds / floor, seconds / single, peak / 1e6, peak / importBytes,
                reihe.Median(&Messung::faults));
  }
  return 0;
}
