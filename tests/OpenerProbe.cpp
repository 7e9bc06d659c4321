// Opens a file as another program on an office PC does, until its standard
// input ends: a search indexer or a virus scanner for 20 ms every 50 ms, for
// reading, sharing reading and writing, or with --loeschen reading, writing
// and deletion, or with --allein nothing at all; with --halten once and for
// as long as it runs, as a spreadsheet holds the file it shows. Says "bereit" once it has had the
// file open, and at its end how often it opened it and how often another program kept it out ("N
// geöffnet, M abgewiesen").
//
//   kolvo-opener [--loeschen | --allein] [--halten] DATEI

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main() {
  // The arguments as Windows has them, in UTF-16, as the name is opened.
  int argc = 0;
  wchar_t** const argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  bool holding = false;
  std::wstring file;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--loeschen") {
      share |= FILE_SHARE_DELETE;
    } else if (argument == L"--allein") {
      share = 0;
    } else if (argument == L"--halten") {
      holding = true;
    } else if (file.empty()) {
      file = argument;
    } else {
      return 2;
    }
  }
  LocalFree(argv);
  if (file.empty()) return 2;

  std::atomic<bool> running{true};
  std::thread input([&] {
    while (std::cin.get() != std::char_traits<char>::eof()) {
    }
    running = false;
  });
  int opened = 0, refused = 0;
  bool ready = false;
  while (running) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      ++refused;
      Sleep(10);
      continue;
    }
    ++opened;
    if (!ready) {
      std::printf("bereit\n");
      std::fflush(stdout);
      ready = true;
    }
    if (holding) {
      input.join();  // until the standard input ends
      CloseHandle(handle);
      break;
    }
    Sleep(20);
    CloseHandle(handle);
    Sleep(30);
  }
  if (input.joinable()) input.join();
  std::printf("%d geöffnet, %d abgewiesen\n", opened, refused);
  return 0;
}
