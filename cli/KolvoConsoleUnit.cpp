/*
 * Writes UTF-8 text to standard output or standard error through one helper per platform, which
 * succeeds only when the whole text has been taken.
 */
#include "KolvoConsoleUnit.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <cstdio>
#endif

namespace {

#ifdef _WIN32
bool Write(DWORD standard, std::string_view text) {
  const HANDLE handle = GetStdHandle(standard);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  // Tested after the handle, so empty text still fails without an output; MultiByteToWideChar
  // would reject a length of zero.
  if (text.empty()) return true;
  DWORD mode = 0;
  // Succeeds only for a console, so files and pipes fall through to the raw bytes below.
  if (GetConsoleMode(handle, &mode)) {
    // Without a buffer this call only counts the UTF-16 units: the two bytes of "ü" give 1.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    for (std::size_t at = 0; at < wide.size();) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(wide.size() - at), &written,
                         nullptr) ||
          written == 0)
        return false;
      at += written;
    }
    return true;
  }
  // A pipe may take only part; a successful write of nothing counts as failure, or the loop would
  // never end.
  for (std::size_t at = 0; at < text.size();) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data() + at, static_cast<DWORD>(text.size() - at), &written,
                   nullptr) ||
        written == 0)
      return false;
    at += written;
  }
  return true;
}
#else
bool Write(std::FILE* stream, std::string_view text) {
  // fwrite may merely fill the buffer, so the flush brings a full disk to light here.
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}
#endif

}  // namespace

#ifdef _WIN32
bool WriteOut(std::string_view text) { return Write(STD_OUTPUT_HANDLE, text); }
bool WriteErr(std::string_view text) { return Write(STD_ERROR_HANDLE, text); }
#else
bool WriteOut(std::string_view text) { return Write(stdout, text); }
bool WriteErr(std::string_view text) { return Write(stderr, text); }
#endif
