#include <gtest/gtest.h>

#include <filesystem>

#include "KolvoWandlerUnit.h"
#include "Messages.h"
#include "TestSupport.h"

namespace {

const std::string kImport = "1\tx\t4\t\tSchm\t\tD\t\t05a\t\r";

// The import itself as export, under any of its names, is refused before
// anything is written; the import stays as it was.
TEST(DateiWandeln, TheImportItselfIsNeverTheExport) {
  TempDir dir;
  const std::string import = dir / "kurse.txt";
  WriteFile(import, kImport);
  std::filesystem::create_hard_link(import, dir / "zweiter-name.txt");
  std::filesystem::create_directory(dir / "unter");
  std::vector<std::string> namen = {import, dir / "unter/../kurse.txt", dir / "zweiter-name.txt"};
#ifndef _WIN32
  std::filesystem::create_symlink("kurse.txt", dir / "link.txt");
  namen.push_back(dir / "link.txt");
#endif
  for (const std::string& export_ : namen) {
    SCOPED_TRACE(export_);
    EXPECT_EQ(MessageOf([&] { DateiWandeln(import, export_, true); }),
              CreateMessage(std::filesystem::path(export_).lexically_normal().string(),
                            "Die Exportdatei wäre die Importdatei selbst"));
    EXPECT_EQ(ReadFile(import), kImport);
  }
  EXPECT_EQ(DateiWandeln(import, dir / "export.txt", true).Kurse, 1);
}

}  // namespace
