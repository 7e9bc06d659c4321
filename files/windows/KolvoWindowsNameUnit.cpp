/*
 * Turns the program's UTF-8 paths into names for Windows' wide calls, and refuses those that would
 * not lead to an ordinary file. SystemName() drives it: Wide() converts, FullName() resolves, and
 * IsDeviceName() looks at the name both before and after resolving. NameFitsVolume() and
 * IsFolder() ask the system about such a finished name. No state is kept between calls, and errors
 * come back as a FileResult.
 */
#include "KolvoWindowsNameUnit.h"

#include <windows.h>

#include <cwctype>

#include "KolvoFileUnit.h"
#include "KolvoWindowsHandleUnit.h"

namespace {

// Upper case for the ASCII letters, which is all that the device names hold.
std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

}  // namespace

FileResult Wide(const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  // The text is not empty here, so a length of 0 is a failure, as bad UTF-8 gives with
  // MB_ERR_INVALID_CHARS.
  if (length == 0) return FileResult::System(ERROR_INVALID_NAME);
  wide.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), length);
  return {};
}

// With flags of 0, an unpaired surrogate becomes a replacement character instead of an error, so
// the result need not convert back to the same name.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

FileResult FullName(const std::wstring& wide, std::wstring& full) {
  if (wide.empty()) return FileResult::System(ERROR_FILE_NOT_FOUND);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return LastError();
  full.assign(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return LastError();
  // The first call's length counts the terminating null, the second's does not; this cuts it off.
  full.resize(written);
  return {};
}

std::size_t LastNameStart(const std::wstring& path) {
  // For "COM1:" the search ends before the last colon and finds nothing, giving 0; for "C:\a\b" it
  // gives 5.
  const std::size_t end = path.ends_with(L':') ? path.size() - 1 : path.size();
  if (end == 0) return 0;
  const std::size_t separator = path.find_last_of(L"\\/:", end - 1);
  return separator == std::wstring::npos ? 0 : separator + 1;
}

bool IsDeviceName(const std::wstring& path) {
  std::wstring name = path.substr(LastNameStart(path));
  // Windows reads "nul.txt", "NUL . .", "nul  .txt", "COM1:" as the device too.
  if (name.ends_with(L':')) name.pop_back();
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  name = AsciiUpper(name);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (name == device) return true;
  }
  if (name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT"))) {
    // The digits 1 to 9, and the superscripts that Windows takes for them.
    const wchar_t digit = name[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
  }
  return false;
}

FileResult NameFitsVolume(const std::wstring& name) {
  if (name.size() > static_cast<std::size_t>(kLongestPath))
    return FileResult(Cause::kPathOverLimit, kLongestPath);
  const std::size_t separator = name.find_last_of(L'\\');
  // Asked of the folder itself, which may be another volume's, mounted there.
  const UniqueHandle folder(CreateFileW(name.substr(0, separator + 1).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  DWORD longest = 0;
  // A folder that cannot be opened or asked raises no objection here.
  if (!folder || !GetVolumeInformationByHandleW(folder.get(), nullptr, 0, nullptr, &longest,
                                                nullptr, nullptr, 0))
    return {};
  // For \\?\C:\a\bc.txt the last separator is at 8 and the size is 15, which leaves 6 characters
  // to compare.
  if (longest > 0 && name.size() - separator - 1 > longest)
    return FileResult(Cause::kNameOverLimit, static_cast<int>(longest));
  return {};
}

bool IsFolder(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  // A name whose attributes cannot be read counts as no folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileResult SystemName(const std::string& path, std::wstring& name) {
  std::wstring wide, full;
  if (const FileResult error = Wide(path, wide)) return error;
  if (wide.starts_with(L"\\\\.\\") || wide.starts_with(L"//./") || IsDeviceName(wide))
    return Cause::kDevice;
  if (const FileResult error = FullName(wide, full)) return error;
  // Resolving can uncover a device name: the last name of "C:\a\nul\." is "." at first, but "nul"
  // afterwards.
  if (full.starts_with(L"\\\\.\\") || IsDeviceName(full)) return Cause::kDevice;
  // A colon stands only after a drive letter, or in the \\?\ prefix itself.
  const std::size_t start = full.starts_with(L"\\\\?\\") ? 4 : 0;
  // The search starts past the drive's colon, at index 1 in C:\export.txt:strom, and finds the one
  // at 13.
  const std::size_t colon = full.find(L':', start + 2);
  if (colon != std::wstring::npos) return Cause::kColon;
  if (full.starts_with(L"\\\\?\\")) {
    name = full;
  } else if (full.starts_with(L"\\\\")) {
    // The two leading backslashes give way to the prefix: \\server\share\f becomes
    // \\?\UNC\server\share\f.
    name = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    name = L"\\\\?\\" + full;
  }
  return {};
}
