// The Windows file layer where Windows alone can show it: saves side by side
// into one folder while a careless clean-up deletes whatever looks like a
// save's temporary file.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KolvoWandlerUnit.h"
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

}  // namespace
