#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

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

// An export name longer than its folder takes is refused before the import is
// read, by both ways of converting, naming the limit; the longest it takes
// is saved.
TEST(DateiWandeln, AnExportNameTooLongIsRefusedBeforeAnythingIsRead) {
  TempDir dir;
  const std::string zuLang = dir / (std::string(252, 'x') + ".txt");
  for (const bool stroemend : {false, true}) {
    SCOPED_TRACE(stroemend ? "Kurs für Kurs" : "über die Kursliste");
    const auto wandeln = [stroemend](const std::string& import, const std::string& export_) {
      return stroemend ? DateiStromWandeln(import, export_, true)
                       : DateiWandeln(import, export_, true);
    };
    EXPECT_EQ(MessageOf([&] { wandeln(dir / "fehlt.txt", zuLang); }),
              CreateMessage(zuLang, "Der Dateiname ist zu lang: höchstens 255 Zeichen"));
    WriteFile(dir / "kurse.txt", kImport);
    EXPECT_EQ(wandeln(dir / "kurse.txt", dir / (std::string(251, 'x') + ".txt")).Kurse, 1);
  }
}

#ifdef _WIN32
// On Windows the same file has more names still: the short 8.3 name that
// Windows makes for a long one, and its name in any case (in ASCII letters
// here, as far as wine folds them).
TEST(DateiWandeln, TheImportIsKnownByItsShortNameAndInAnyCase) {
  TempDir dir;
  const std::string import = dir / "Kurse für Schüler.txt";
  WriteFile(import, kImport);
  std::wstring wide(MAX_PATH, L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, import.c_str(), -1, wide.data(), MAX_PATH);
  ASSERT_GT(length, 0);
  std::wstring kurz(MAX_PATH, L'\0');
  kurz.resize(GetShortPathNameW(wide.c_str(), kurz.data(), MAX_PATH));
  ASSERT_NE(kurz.find(L'~'), std::wstring::npos);
  std::string kurzerName(kurz.size() * 3, '\0');
  kurzerName.resize(WideCharToMultiByte(CP_UTF8, 0, kurz.data(), static_cast<int>(kurz.size()),
                                        kurzerName.data(), static_cast<int>(kurzerName.size()),
                                        nullptr, nullptr));
  for (const std::string& export_ : {kurzerName, dir / "KURSE FüR SCHüLER.TXT"}) {
    SCOPED_TRACE(export_);
    EXPECT_NE(MessageOf([&] {
                DateiWandeln(import, export_, true);
              }).find("Die Exportdatei wäre die Importdatei selbst"),
              std::string::npos);
    EXPECT_EQ(ReadFile(import), kImport);
  }
}
#endif

}  // namespace
