#include <windows.h>

#include <string>

#include "KolvoFileUnit.h"

namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// Codes that MinGW's headers lack.
constexpr int kVirusInfected = 225, kVirusDeleted = 226, kDiskQuotaExceeded = 1295;

// Names are UTF-8 inside the program and UTF-16 at the system's calls. A name
// that is no valid UTF-8 is an invalid name, not one with stand-in characters.
int Wide(const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return 0;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length == 0) return ERROR_INVALID_NAME;
  wide.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), length);
  return 0;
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

// The full path as Windows itself makes it: "." and ".." resolved, devices
// named as such (\\.\NUL).
int FullName(const std::wstring& wide, std::wstring& full) {
  if (wide.empty()) return ERROR_FILE_NOT_FOUND;
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return LastError();
  full.assign(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return LastError();
  full.resize(written);
  return 0;
}

// The full path in the form that lifts the limit of 260 characters: \\?\C:\...
// or \\?\UNC\server\share\...; device names stay as they are.
int SystemName(const std::string& path, std::wstring& name) {
  std::wstring wide, full;
  if (const int error = Wide(path, wide)) return error;
  if (const int error = FullName(wide, full)) return error;
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
    name = full;
  } else if (full.rfind(L"\\\\", 0) == 0) {
    name = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    name = L"\\\\?\\" + full;
  }
  return 0;
}

// Share mode 0: no other opener, in this process or another, shares the file.
HANDLE OpenExclusively(const std::wstring& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

// Marks an open file for deletion, or takes the mark back. A marked file
// vanishes when its last handle closes, however the program ends.
bool MarkForDeletion(HANDLE file, bool mark) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = mark ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// A name for a temporary file beside `target` that says whose it is.
std::wstring TemporaryName(const std::wstring& target) {
  static unsigned counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  unsigned long long random = static_cast<unsigned long long>(now.QuadPart) ^
                              (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                              (++counter * 0x9E3779B97F4A7C15ull);
  std::wstring suffix = L".kolvo-";
  constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < 8; ++i, random /= 36) suffix += kDigits[random % 36];
  const auto slash = target.find_last_of(L'\\');
  const std::wstring folder = target.substr(0, slash + 1);
  const std::wstring base = target.substr(slash + 1);
  // A target name near the length limit of a name gets a shorter one.
  if (base.size() + 1 + suffix.size() > 255) return folder + suffix;
  return folder + L"." + base + suffix;
}

class WindowsFile : public OsFile {
 public:
  // `streamed`: a pipe or a standard stream, read to its end, its length not
  // known before.
  explicit WindowsFile(HANDLE handle, bool streamed = false)
      : handle_(handle), streamed_(streamed) {}
  ~WindowsFile() override {
    Discard();
    CloseIfOpen(target_);
  }

  int Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(capacity > 0x40000000 ? 0x40000000 : capacity);
    if (!ReadFile(handle_, data, wanted, &got, nullptr)) {
      // The end of a pipe is the end of its file.
      if (GetLastError() == ERROR_BROKEN_PIPE)
        got = 0;
      else
        return LastError();
    }
    count = got;
    return 0;
  }

  int Write(const std::uint8_t* data, std::size_t count) override {
    while (count > 0) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(count > 0x40000000 ? 0x40000000 : count);
      if (!WriteFile(handle_, data, chunk, &written, nullptr)) return LastError();
      data += written;
      count -= written;
    }
    return 0;
  }

  int Size(std::int64_t& size) override {
    if (streamed_) {
      size = -1;
      return 0;
    }
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle_, &length)) return LastError();
    size = length.QuadPart;
    return 0;
  }

  int Rewind() override {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) ? 0 : LastError();
  }

  int Sync() override {
    if (tempName_.empty()) return 0;  // written in place
    return FlushFileBuffers(handle_) ? 0 : LastError();
  }

  int Replace() override {
    if (tempName_.empty()) return 0;
    if (!MarkForDeletion(handle_, false)) return LastError();
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    // The target is let go only now, right before it is replaced.
    CloseIfOpen(target_);
    // An existing export keeps its security settings, attributes and creation
    // date; a new one is simply renamed into place.
    const bool replaced =
        targetExisted_
            ? ReplaceFileW(targetName_.c_str(), tempName_.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
            : MoveFileExW(tempName_.c_str(), targetName_.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!replaced) {
      const int error = LastError();
      // Without a backup name, this failure leaves the target gone and the
      // complete replacement under its temporary name: it still goes in place.
      if ((error != ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
           error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) ||
          !MoveFileExW(tempName_.c_str(), targetName_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return error;
    }
    tempName_.clear();
    return 0;
  }

  int SyncFolder() override { return 0; }  // the rename above is written through

  void Discard() override {
    CloseIfOpen(handle_);  // a temporary file still marked goes with its handle
    if (!tempName_.empty()) {
      DeleteFileW(tempName_.c_str());
      tempName_.clear();
    }
  }

  // Makes this file the replacement of `target`, held by `held` when it exists.
  int Prepare(const std::wstring& target, HANDLE held) {
    targetName_ = target;
    target_ = held;
    targetExisted_ = held != INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100; ++tries) {
      const std::wstring temp = TemporaryName(target);
      handle_ = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) {
        tempName_ = temp;
        // Marked until it is complete: not even a killed program leaves it.
        return MarkForDeletion(handle_, true) ? 0 : LastError();
      }
      if (GetLastError() != ERROR_FILE_EXISTS) return LastError();
    }
    return ERROR_FILE_EXISTS;
  }

 private:
  HANDLE handle_;  // the file read, or the replacement written
  bool streamed_;
  HANDLE target_ = INVALID_HANDLE_VALUE;
  std::wstring targetName_;
  std::wstring tempName_;  // the replacement until it is in place
  bool targetExisted_ = false;
};

class WindowsFileSystem : public FileSystem {
 public:
  int OpenForReading(const std::string& path, std::unique_ptr<OsFile>& file) override {
    std::wstring name;
    if (const int error = SystemName(path, name)) return error;
    const HANDLE handle = OpenExclusively(name, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    const DWORD type = GetFileType(handle);
    // A pipe by name is read to its end like standard input; a device (NUL,
    // CON) has no bytes of a course export.
    auto opened = std::make_unique<WindowsFile>(handle, type == FILE_TYPE_PIPE);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) return kNotAFile;
    file = std::move(opened);
    return 0;
  }

  int CreateReplacement(const std::string& path, std::unique_ptr<OsFile>& file) override {
    std::wstring name;
    if (const int error = SystemName(path, name)) return error;
    // An existing target must be writable, as for writing in place, and is
    // held exclusively until it is replaced.
    HANDLE held = OpenExclusively(name, GENERIC_WRITE, OPEN_EXISTING);
    if (held == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
    if (held != INVALID_HANDLE_VALUE && GetFileType(held) != FILE_TYPE_DISK) {
      // A device cannot be replaced; it is written in place.
      file = std::make_unique<WindowsFile>(held);
      return 0;
    }
    auto replacement = std::make_unique<WindowsFile>(INVALID_HANDLE_VALUE);
    if (const int error = replacement->Prepare(name, held)) return error;
    file = std::move(replacement);
    return 0;
  }

  int OpenStandard(bool output, std::unique_ptr<OsFile>& file) override {
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(),
                         GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_INPUT_HANDLE),
                         GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
      return LastError();
    file = std::make_unique<WindowsFile>(duplicate, true);
    return 0;
  }

  bool SameFile(const std::string& first, const std::string& second) override {
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    return Identify(first, a) && Identify(second, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  }

 private:
  static bool Identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    std::wstring name;
    if (SystemName(path, name) != 0) return false;
    // Asking needs no access, so a file held by the program itself is known too.
    const HANDLE handle =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    return known;
  }
};

}  // namespace

FileSystem& SystemFiles() {
  static WindowsFileSystem files;
  return files;
}

// The temporary file is marked for deletion from its creation on, so nothing
// is left to remove when the program is ended; Windows has no signals that
// end a program with a write.
void HandleSignals() {}

std::string CauseText(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "Das System kann die angegebene Datei nicht finden";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "Das System kann den angegebenen Pfad nicht finden";
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
      return "Zugriff verweigert";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess "
             "verwendet wird";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden";
    case kDiskQuotaExceeded:
      return "Das Speicherkontingent auf dem Datenträger ist erschöpft";
    case ERROR_FILE_TOO_LARGE:
      return "Die Datei ist zu groß";
    case ERROR_WRITE_PROTECT:
      return "Der Datenträger ist schreibgeschützt";
    case ERROR_FILENAME_EXCED_RANGE:
      return "Der Dateiname ist zu lang";
    case ERROR_INVALID_NAME:
      return "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung "
             "ist falsch";
    case ERROR_NOT_READY:
      return "Das Gerät ist nicht bereit";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Das System kann die Datei nicht öffnen, da zu viele Dateien geöffnet sind";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Nicht genügend Arbeitsspeicher verfügbar";
    case ERROR_NOT_SAME_DEVICE:
      return "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden";
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return "Die Datei kann nicht ersetzt werden";
    case ERROR_DIRECTORY:
      return "Der Verzeichnisname ist ungültig";
    case ERROR_INVALID_HANDLE:
      return "Der Datenstrom ist nicht geöffnet";
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
      return "Der Vorgang ist für diese Datei nicht möglich";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "Die Pipe wurde beendet";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "Die Datei ist bereits vorhanden";
    case ERROR_CRC:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
      return "Die Daten auf dem Datenträger sind beschädigt";
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
      return "Ein-/Ausgabefehler auf dem Datenträger";
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_SEM_TIMEOUT:
    case ERROR_DEV_NOT_EXIST:
      return "Die Verbindung zum Netzlaufwerk ist unterbrochen";
    case ERROR_CANNOT_MAKE:
      return "Die Datei kann nicht erstellt werden";
    case ERROR_DIR_NOT_EMPTY:
      return "Der Ordner ist nicht leer";
    case ERROR_OPERATION_ABORTED:
      return "Der Vorgang wurde abgebrochen";
    case kVirusInfected:
    case kVirusDeleted:
      return "Die Datei enthält einen Virus und wurde gesperrt";
    default:
      return "Das System meldet einen unbekannten Fehler (Nummer " + std::to_string(code) + ")";
  }
}

std::string FullPath(const std::string& path) {
  std::wstring wide, full;
  if (Wide(path, wide) != 0 || FullName(wide, full) != 0) return path;
  return Utf8(full);
}
