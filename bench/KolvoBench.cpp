// Measures the whole conversion of a generated import file (read, convert,
// save) against a plain pass that reads the same file and writes as many bytes
// as the export has, through the system alone. Run by hand:
//
//   kolvo-bench [MEGABYTES] [FOLDER]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "KolvoBufferUnit.h"
#include "KolvoKursUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"
#include "Random.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A timetable export of about `bytes` bytes: records of some 50 bytes, each
// key repeated one to three times, with markers and Mac Roman umlauts.
void GenerateImport(const std::string& path, std::int64_t bytes) {
  static const char* const kLehrer[] = {"Schm", "M\x9Fll", "K\x9Ahl", "Gro\xA7", "Wolf", "B\x8Ar"};
  static const char* const kFach[] = {"D", "M", "E", "Ek", "Mu", "Sp", "\x80WL"};
  static const char* const kZusatz[] = {"", "$GK$", "$LK$%21%#12#", "$GK$&", "$ZK$%9%#5#"};
  Random random(42);
  std::string chunk;
  FILE* file = std::fopen(path.c_str(), "wb");
  std::int64_t written = 0;
  for (int key = 1; written < bytes; ++key) {
    const std::uint32_t repeats = 1 + random.Below(3);
    const std::string record =
        std::to_string(key) + "\tKurs " + std::to_string(key % 97) + "\t" +
        std::to_string(1 + random.Below(6)) + "\t" + kZusatz[random.Below(5)] + "\t" +
        kLehrer[random.Below(6)] + "\t" + (random.Below(4) == 0 ? "$Brau$" : "") + "\t" +
        kFach[random.Below(7)] + "\t\t" + std::to_string(5 + random.Below(6)) + "a\t\r";
    for (std::uint32_t i = 0; i < repeats; ++i) chunk += record;
    if (chunk.size() > (1 << 20)) {
      std::fwrite(chunk.data(), 1, chunk.size(), file);
      written += static_cast<std::int64_t>(chunk.size());
      chunk.clear();
    }
  }
  std::fwrite(chunk.data(), 1, chunk.size(), file);
  std::fclose(file);
}

// Reads `importPath` and writes `exportBytes` bytes to `exportPath`, in large
// blocks, and flushes them to disk as a save does.
void PlainPass(const std::string& importPath, const std::string& exportPath,
               std::int64_t exportBytes) {
  std::vector<char> block(1 << 20);
  const int in = open(importPath.c_str(), O_RDONLY);
  while (read(in, block.data(), block.size()) > 0) {
  }
  close(in);
  const int out = open(exportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::int64_t left = exportBytes; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, block.size()));
    if (write(out, block.data(), n) != static_cast<ssize_t>(n)) break;
    left -= static_cast<std::int64_t>(n);
  }
  fsync(out);
  close(out);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::int64_t megabytes = argc > 1 ? std::stoll(argv[1]) : 100;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const std::string importPath = (folder / "kolvo-bench-import.txt").string();
  const std::string exportPath = (folder / "kolvo-bench-export.txt").string();
  const std::string plainPath = (folder / "kolvo-bench-plain.txt").string();

  GenerateImport(importPath, megabytes * 1000 * 1000);
  const auto importBytes = static_cast<std::int64_t>(std::filesystem::file_size(importPath));

  // The whole conversion, as kolvo-wandeln runs it.
  auto start = Clock::now();
  TKursListe kursListe;
  {
    TBuffer puffer(importPath, TBuffer::Mode::Read);
    puffer.SetUmlaute(true);
    ImportReceiver ohneAnzeige;
    KurseEinlesen(puffer, kursListe, ohneAnzeige);
  }
  const double read = SecondsSince(start);
  for (TKurs& kurs : kursListe) kurs.Wandeln();
  const double converted = SecondsSince(start);
  {
    TBuffer puffer(exportPath, TBuffer::Mode::Create);
    ExportReceiver ohneAnzeige;
    KurseSchreiben(puffer, kursListe, ohneAnzeige);
    puffer.Commit();
  }
  const double conversion = SecondsSince(start);
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  const double peakMegabytes = usage.ru_maxrss / 1024.0;
  const auto exportBytes = static_cast<std::int64_t>(std::filesystem::file_size(exportPath));

  start = Clock::now();
  PlainPass(importPath, plainPath, exportBytes);
  const double plain = SecondsSince(start);

  const double importMegabytes = importBytes / 1e6;
  std::printf("import file       %.1f MB, %zu courses; export file %.1f MB\n", importMegabytes,
              kursListe.size(), exportBytes / 1e6);
  std::printf("conversion        %.3f s (read %.3f, convert %.3f, save %.3f), %.1f MB/s\n",
              conversion, read, converted - read, conversion - converted,
              importMegabytes / conversion);
  std::printf("plain pass        %.3f s, %.1f MB/s\n", plain, importMegabytes / plain);
  std::printf("ratio             %.2f times the plain pass\n", conversion / plain);
  std::printf("peak memory       %.1f MB, %.2f times the import file\n", peakMegabytes,
              peakMegabytes * 1024 * 1024 / importBytes);

  for (const auto& path : {importPath, exportPath, plainPath}) std::filesystem::remove(path);
  return 0;
}
