// The Windows file layer where Windows alone can show it: saves side by side
// into one folder while a careless clean-up deletes whatever looks like a
// save's temporary file; saves while another program opens the export now
// and then, or keeps it open; an export marked read-only; conversions while
// another program opens the import now and then; the same file told where
// the file system does not answer every question about it.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "IdentityHook.h"
#include "KolvoWandlerUnit.h"
#include "Messages.h"
#include "TestSupport.h"

namespace {

std::wstring Wide(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Three loops of saves, each its own import and export, and beside them a
// thread that deletes every ".*.kolvo-*" in the folder as fast as it can, as
// an older clean-up did: a save's temporary file is held from its making to
// its rename, so every save succeeds and no export is ever missing or cut.
TEST(Replacement, SavesSideBySideNeverLoseTheExport) {
  TempDir dir;
  constexpr int kLoops = 3, kSaves = 150;
  std::vector<std::string> expected;
  for (int loop = 0; loop < kLoops; ++loop) {
    const std::string import = dir / ("kurse" + std::to_string(loop) + ".txt");
    WriteFile(import, MakeImport({.records = 200 + 100 * loop}));
    DateiWandeln(import, dir / ("export" + std::to_string(loop) + ".txt"), /*umlaute=*/true);
    expected.push_back(ReadFile(dir / ("export" + std::to_string(loop) + ".txt")));
  }
  std::atomic<bool> saving{true};
  std::atomic<int> seen{0}, deleted{0};
  std::thread cleaner([&] {
    const std::wstring folder = Wide(dir.path()) + L"\\";
    while (saving) {
      WIN32_FIND_DATAW found;
      const HANDLE search = FindFirstFileW((folder + L".*.kolvo-*").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) continue;
      do {
        ++seen;
        if (DeleteFileW((folder + found.cFileName).c_str())) ++deleted;
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  });
  std::atomic<int> failed{0}, lost{0};
  std::vector<std::string> failures(kLoops);
  std::vector<std::thread> loops;
  for (int loop = 0; loop < kLoops; ++loop) {
    loops.emplace_back([&, loop] {
      const std::string import = dir / ("kurse" + std::to_string(loop) + ".txt");
      const std::string export_ = dir / ("export" + std::to_string(loop) + ".txt");
      for (int save = 0; save < kSaves; ++save) {
        const std::string message =
            MessageOf([&] { DateiWandeln(import, export_, /*umlaute=*/true); });
        if (!message.empty()) {
          ++failed;
          failures[loop] = message;
        }
        if (MessageOf([&] {
              if (ReadFile(export_) != expected[loop]) throw std::runtime_error("cut");
            }) != "")
          ++lost;
      }
    });
  }
  for (std::thread& loop : loops) loop.join();
  saving = false;
  cleaner.join();
  EXPECT_EQ(failed, 0) << failures[0] << failures[1] << failures[2];
  EXPECT_EQ(lost, 0);
  EXPECT_GT(seen, 0);     // the clean-up met the saves' temporary files
  EXPECT_EQ(deleted, 0);  // and none of them was ever open to deletion
}

// kolvo-opener, which lies beside the tests, opening `file` as its options
// say, from the moment it has said that it had the file open until Stop().
class Opener {
 public:
  Opener(const std::wstring& options, const std::string& file) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE input = nullptr, output = nullptr;
    EXPECT_TRUE(CreatePipe(&input, &input_, &inherited, 0));
    EXPECT_TRUE(CreatePipe(&output_, &output, &inherited, 0));
    // Only the probe's ends go to the probe.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self, length);
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"kolvo-opener.exe";
    std::wstring command = L"\"" + program + L"\" " + options + L" \"" + Wide(file) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
    start.hStdOutput = output;
    start.hStdError = output;
    EXPECT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &start, &process_));
    CloseHandle(input);
    CloseHandle(output);
    // It opens the file before anything else happens.
    while (said_.find("bereit\n") == std::string::npos && Read()) {
    }
    EXPECT_EQ(said_, "bereit\n");
  }
  ~Opener() { Stop(); }

  // Ends the probe; how often it had the file open, and how often another
  // program kept it out.
  std::pair<int, int> Stop() {
    if (input_ != nullptr) {
      CloseHandle(input_);  // its standard input ends
      input_ = nullptr;
      while (Read()) {
      }
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
      CloseHandle(output_);
    }
    int opened = -1, refused = -1;
    std::sscanf(said_.c_str(), "bereit\n%d geöffnet, %d abgewiesen", &opened, &refused);
    return {opened, refused};
  }

 private:
  // Adds what the probe says to said_; false at its end.
  bool Read() {
    char buffer[256];
    DWORD got = 0;
    if (!ReadFile(output_, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
    // Its lines end as Windows ends them, with a CR before the LF.
    for (const char c : std::string_view(buffer, got))
      if (c != '\r') said_ += c;
    return true;
  }

  PROCESS_INFORMATION process_{};
  HANDLE input_ = nullptr, output_ = nullptr;
  std::string said_;
};

// A program that opens the export for a moment, as a search indexer or a
// virus scanner does (for 20 ms every 50 ms, sharing it with readers and
// writers, and with deleters too), never fails a save: each of 200 saves in
// a row succeeds and leaves the export whole, while the program meets them
// again and again.
TEST(Replacement, AMomentsOpenByAnotherProgramNeverFailsASave) {
  for (const std::wstring options : {L"", L"--loeschen"}) {
    SCOPED_TRACE(std::string(options.begin(), options.end()));
    TempDir dir;
    const std::string import = dir / "kurse.txt", export_ = dir / "export.txt";
    WriteFile(import, MakeImport({.records = 2000}));
    DateiWandeln(import, export_, /*umlaute=*/true);
    const std::string expected = ReadFile(export_);
    Opener opener(options, export_);
    constexpr int kSaves = 200;
    int failed = 0, cut = 0;
    std::string failure;
    for (int save = 0; save < kSaves; ++save) {
      const std::string message =
          MessageOf([&] { DateiWandeln(import, export_, /*umlaute=*/true); });
      if (!message.empty()) {
        ++failed;
        failure = message;
      }
      if (ReadFile(export_) != expected) ++cut;
    }
    const auto [opened, refused] = opener.Stop();
    EXPECT_EQ(failed, 0) << failure;
    EXPECT_EQ(cut, 0);
    // It had the export open between the saves, and the saves kept it out.
    EXPECT_GT(opened, 1);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
  }
}

// A program that opens the import for a moment and shares it with nobody, as
// a virus scanner may (for 20 ms every 50 ms), never fails a conversion:
// each of 100 in a row, as the window converts and as kolvo-wandeln does,
// waits it out and converts, while the program meets them again and again.
TEST(ImportFile, AMomentsOpenByAnotherProgramNeverFailsAConversion) {
  const std::vector<std::pair<std::string, TErgebnis (*)(const std::string&, const std::string&)>>
      conversions = {
          {"DateiWandeln",
           [](const std::string& import, const std::string& export_) {
             return DateiWandeln(import, export_, /*umlaute=*/true);
           }},
          {"DateiStromWandeln",
           [](const std::string& import, const std::string& export_) {
             return DateiStromWandeln(import, export_, /*umlaute=*/true);
           }},
      };
  for (const auto& [name, convert] : conversions) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string import = dir / "kurse.txt", export_ = dir / "export.txt";
    WriteFile(import, MakeImport({.records = 2000}));
    DateiWandeln(import, export_, /*umlaute=*/true);
    const std::string expected = ReadFile(export_);
    Opener opener(L"--allein", import);
    constexpr int kConversions = 100;
    int failed = 0;
    std::string failure;
    for (int conversion = 0; conversion < kConversions; ++conversion) {
      const std::string message = MessageOf([&] { convert(import, export_); });
      if (!message.empty()) {
        ++failed;
        failure = message;
      }
    }
    const auto [opened, refused] = opener.Stop();
    EXPECT_EQ(failed, 0) << failed << " von " << kConversions << ": " << failure;
    EXPECT_EQ(ReadFile(export_), expected);
    // It had the import open between the conversions, and they kept it out.
    EXPECT_GT(opened, 1);
    EXPECT_GT(refused, 0);
  }
}

// A program that keeps the export open, as a spreadsheet that shows it does,
// still keeps the save from replacing it, once the save has waited for it a
// while: the message names the export, which stays as it was, and nothing
// else is left.
TEST(Replacement, AProgramThatKeepsTheExportOpenGetsTheMessage) {
  for (const std::wstring options : {L"--halten", L"--halten --loeschen"}) {
    SCOPED_TRACE(std::string(options.begin(), options.end()));
    TempDir dir;
    WriteFile(dir / "kurse.txt", ReadFile(kSample));
    WriteFile(dir / "export.txt", "alt");
    Opener opener(options, dir / "export.txt");
    EXPECT_EQ(
        MessageOf([&] { DateiWandeln(dir / "kurse.txt", dir / "export.txt", /*umlaute=*/true); }),
        CreateMessage(dir / "export.txt", kInGebrauch));
    opener.Stop();
    EXPECT_EQ(ReadFile(dir / "export.txt"), "alt");
    EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
  }
}

// Where a file system does not answer the question of a file's number
// (FileIdInfo: FAT, several network redirectors), its index decides, and
// where it answers that neither, the path that the system resolves it to;
// where nothing answers, the save is refused. Each question failed on
// purpose, through DateiWandeln, which saves as the window does, with the
// import closed: unless they are told apart as two files the save is
// refused and the import stays as it was; an export told apart is saved.
TEST(SameFile, WhereTheFileSystemCannotTellTwoFilesTheSaveIsRefused) {
  const std::string selbst = "Die Exportdatei wäre die Importdatei selbst",
                    unbekannt =
                        "Ob die Exportdatei die Importdatei selbst wäre, lässt sich hier nicht "
                        "feststellen; bitte einen anderen Namen oder Ordner wählen";
  // The exports: the import in another case, its second name, a copy of it
  // under its name in another folder, another file, a new file.
  const std::vector<std::string> exports = {"KURSE.TXT", "zweiter-name.txt", "unter/kurse.txt",
                                            "andere.txt", "neu.txt"};
  // For each export what the save says with the questions failed: "" saved.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {selbst, selbst, "", "", ""}},
      {"no-fileid", {selbst, selbst, "", "", ""}},
      {"no-fileid-no-index", {selbst, unbekannt, unbekannt, "", ""}},
      {"nothing", {unbekannt, unbekannt, unbekannt, unbekannt, ""}},
  };
  const std::string import = ReadFile(kSample);
  for (const auto& [failed, causes] : cases) {
    const FailedQuestions questions(failed);
    for (std::size_t i = 0; i < exports.size(); ++i) {
      SCOPED_TRACE(failed + ": " + exports[i]);
      TempDir dir;
      WriteFile(dir / "kurse.txt", import);
      std::filesystem::create_directory(dir / "unter");
      WriteFile(dir / "unter/kurse.txt", import);
      WriteFile(dir / "andere.txt", "alt");
      // Only here has the import two names, which a path cannot show.
      if (exports[i] == "zweiter-name.txt")
        std::filesystem::create_hard_link(dir / "kurse.txt", dir / exports[i]);
      const std::string export_ = dir / exports[i];
      EXPECT_EQ(MessageOf([&] { DateiWandeln(dir / "kurse.txt", export_, /*umlaute=*/true); }),
                causes[i].empty() ? "" : CreateMessage(export_, causes[i]));
      EXPECT_EQ(ReadFile(dir / "kurse.txt"), import);
      if (causes[i].empty()) {
        EXPECT_EQ(ReadFile(export_), ReadFile(kSampleExport));
      }
    }
  }
}

// An export that its owner marked read-only is named so, not as refused; it
// stays as it was.
TEST(Replacement, AReadOnlyExportIsWriteProtected) {
  TempDir dir;
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  WriteFile(dir / "export.txt", "alt");
  const std::wstring name = Wide(dir / "export.txt");
  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(
      MessageOf([&] { DateiWandeln(dir / "kurse.txt", dir / "export.txt", /*umlaute=*/true); }),
      CreateMessage(dir / "export.txt", kSchreibgeschuetzt));
  SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile(dir / "export.txt"), "alt");
  EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
}

// A path longer than Windows takes, which only a program can make (a command
// line holds no more), is refused before anything is read, naming the limit.
TEST(Replacement, APathLongerThanWindowsTakesIsRefusedBeforeAnythingIsRead) {
  TempDir dir;
  std::string export_ = dir.path();
  while (export_.size() <= 32767) export_ += "\\" + std::string(250, 'x');
  EXPECT_EQ(MessageOf([&] { DateiWandeln(dir / "fehlt.txt", export_, /*umlaute=*/true); }),
            CreateMessage(export_, "Der Pfad ist zu lang: höchstens 32767 Zeichen"));
}

}  // namespace
