// Opens a file as another program on an office PC does, until its standard
// input ends: a search indexer or a virus scanner for 20 ms every 50 ms, for
// reading, sharing reading and writing, or with --loeschen reading, writing
// and deletion; with --halten once and for as long as it runs, as a
// spreadsheet holds the file it shows. Says "bereit" once it has had the file
// open, and at its end how often it opened it and how often another program
// kept it out ("N geöffnet, M abgewiesen").
//
//   kolvo-opener [--loeschen] [--halten] DATEI

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::wstring Wide(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

int main(int argc, char* argv[]) {
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  bool holding = false;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--loeschen") {
      share |= FILE_SHARE_DELETE;
    } else if (argument == "--halten") {
      holding = true;
    } else if (name.empty()) {
      name = argument;
    } else {
      return 2;
    }
  }
  if (name.empty()) return 2;
  const std::wstring file = Wide(name);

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
