#include <windows.h>

#include <filesystem>
#include <string>

#include "KolvoFileUnit.h"

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Names are UTF-8 inside the program and UTF-16 at the system's calls.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

// Share mode 0: no other opener, in this process or another, shares the file.
HANDLE OpenExclusively(const std::wstring& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring Folder(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

}  // namespace

OsFile::~OsFile() { Close(); }

void OsFile::Close() {
  if (handle_ != -1) CloseHandle(Handle(handle_));
  if (targetHandle_ != -1) CloseHandle(Handle(targetHandle_));
  if (!tempPath_.empty()) DeleteFileW(Wide(tempPath_).c_str());
  handle_ = targetHandle_ = -1;
  tempPath_.clear();
}

void OsFile::DiscardReplacement() {
  if (tempPath_.empty()) return;
  CloseHandle(Handle(handle_));
  handle_ = -1;
  DeleteFileW(Wide(tempPath_).c_str());
  tempPath_.clear();
}

int OsFile::OpenForReading(const std::string& path) {
  const HANDLE file = OpenExclusively(Wide(path), GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  handle_ = Value(file);
  return 0;
}

int OsFile::CreateReplacement(const std::string& path) {
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  targetPath_ = path;
  const std::wstring target = Wide(path);
  // An existing target must be writable, as for writing in place, and is held
  // exclusively until it has been replaced.
  const HANDLE held = OpenExclusively(target, GENERIC_WRITE, OPEN_EXISTING);
  if (held != INVALID_HANDLE_VALUE) {
    targetHandle_ = Value(held);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return static_cast<int>(GetLastError());
  }

  // A short fixed prefix, so that a target name near the length limit fits.
  wchar_t temp[MAX_PATH + 1];
  if (GetTempFileNameW(Folder(target).c_str(), L"kol", 0, temp) == 0) {
    return static_cast<int>(GetLastError());
  }
  tempPath_ = Utf8(temp);
  const HANDLE file = OpenExclusively(temp, GENERIC_WRITE, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  handle_ = Value(file);
  return 0;
}

int OsFile::OpenStandard(bool output) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(),
                       GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_INPUT_HANDLE),
                       GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return static_cast<int>(GetLastError());
  }
  handle_ = Value(duplicate);
  return 0;
}

int OsFile::Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(capacity > 0x40000000 ? 0x40000000 : capacity);
  if (!ReadFile(Handle(handle_), data, wanted, &got, nullptr)) {
    // A pipe whose writer has closed it has ended, like a file.
    if (GetLastError() == ERROR_BROKEN_PIPE) {
      count = 0;
      return 0;
    }
    return static_cast<int>(GetLastError());
  }
  count = got;
  return 0;
}

int OsFile::Write(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(count > 0x40000000 ? 0x40000000 : count);
    if (!WriteFile(Handle(handle_), data, chunk, &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    data += written;
    count -= written;
  }
  return 0;
}

int OsFile::Size(std::int64_t& size) const {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(Handle(handle_), &length)) return static_cast<int>(GetLastError());
  size = length.QuadPart;
  return 0;
}

int OsFile::Rewind() {
  LARGE_INTEGER start{};
  return SetFilePointerEx(Handle(handle_), start, nullptr, FILE_BEGIN)
             ? 0
             : static_cast<int>(GetLastError());
}

int OsFile::CommitReplacement() {
  // Standard output is written in place; a discarded replacement has no handle.
  if (tempPath_.empty() && handle_ != -1) return 0;
  if (!FlushFileBuffers(Handle(handle_))) return static_cast<int>(GetLastError());
  CloseHandle(Handle(handle_));
  handle_ = -1;
  // The target is let go only now, right before it is replaced.
  if (targetHandle_ != -1) {
    CloseHandle(Handle(targetHandle_));
    targetHandle_ = -1;
  }
  if (!MoveFileExW(Wide(tempPath_).c_str(), Wide(targetPath_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return static_cast<int>(GetLastError());
  }
  tempPath_.clear();
  return 0;
}

std::string OsFile::CauseText(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "Das System kann die angegebene Datei nicht finden";
    case ERROR_PATH_NOT_FOUND:
      return "Das System kann den angegebenen Pfad nicht finden";
    case ERROR_ACCESS_DENIED:
      return "Zugriff verweigert";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess "
             "verwendet wird";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "Auf dem Datenträger ist nicht genügend Speicherplatz verfügbar";
    case ERROR_WRITE_PROTECT:
      return "Der Datenträger ist schreibgeschützt";
    case ERROR_FILENAME_EXCED_RANGE:
      return "Der Dateiname ist zu lang";
    default:
      return "Systemfehler " + std::to_string(code);
  }
}

std::string OsFile::FullPath(const std::string& path) {
  std::error_code error;
  const auto full = std::filesystem::absolute(std::filesystem::path(Wide(path)), error);
  return error ? path : Utf8(full.lexically_normal().wstring());
}
