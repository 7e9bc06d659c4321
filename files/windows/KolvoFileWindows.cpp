// The file layer on Windows: the file system that the program's streams use,
// and the system's error codes mapped onto the program's causes. Each role
// has a unit of its own: KolvoWindowsImportUnit (import files),
// KolvoWindowsReplacementUnit (the safe save), KolvoWindowsStreamUnit
// (standard input and output in place), KolvoWindowsNameUnit (names, and the
// device names that no file may have).

#include <windows.h>

#include <cstring>
#include <utility>

#include "KolvoCauseUnit.h"
#include "KolvoFileUnit.h"
#include "KolvoWindowsImportUnit.h"
#include "KolvoWindowsNameUnit.h"
#include "KolvoWindowsReplacementUnit.h"
#include "KolvoWindowsStreamUnit.h"

namespace {

// Codes that MinGW's headers lack.
constexpr int kVirusInfected = 225, kVirusDeleted = 226, kDiskQuotaExceeded = 1295;

// What tells a file on a disk from every other: its volume and its number,
// the same for every name of the file and for a standard handle that a shell
// opened on it; its size and last write besides.
struct Identity {
  ULONGLONG volume;
  FILE_ID_128 number;
  LARGE_INTEGER size;
  LARGE_INTEGER written;
};

bool IdentityOf(HANDLE file, Identity& identity) {
  FILE_ID_INFO id{};
  FILE_STANDARD_INFO standard{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    return false;
  identity = {id.VolumeSerialNumber, id.FileId, standard.EndOfFile, basic.LastWriteTime};
  return true;
}

// False where it is no file on a disk.
bool Identify(const GivenFile& given, Identity& identity) {
  if (given.stream != GivenFile::Stream::kNone) {
    const HANDLE standard =
        GetStdHandle(given.stream == GivenFile::Stream::kStandardInput    ? STD_INPUT_HANDLE
                     : given.stream == GivenFile::Stream::kStandardOutput ? STD_OUTPUT_HANDLE
                                                                          : STD_ERROR_HANDLE);
    return standard != nullptr && standard != INVALID_HANDLE_VALUE &&
           GetFileType(standard) == FILE_TYPE_DISK && IdentityOf(standard, identity);
  }
  std::wstring name;
  if (SystemName(given.name, name)) return false;
  // Asking needs no access, so a file held by the program itself is known too.
  const UniqueHandle handle(CreateFileW(name.c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle && IdentityOf(handle.get(), identity);
}

// The same file: the same number on the same volume. A standard handle may
// leave its volume unnamed (0, as under wine); then its size and last write
// must agree too.
bool Same(const Identity& a, const Identity& b) {
  if (std::memcmp(&a.number, &b.number, sizeof a.number) != 0) return false;
  if (a.volume == b.volume) return true;
  return (a.volume == 0 || b.volume == 0) && a.size.QuadPart == b.size.QuadPart &&
         a.written.QuadPart == b.written.QuadPart;
}

FileResult Duplicate(DWORD standard, UniqueHandle& handle) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(standard), GetCurrentProcess(), &duplicate,
                       0, FALSE, DUPLICATE_SAME_ACCESS))
    return LastError();
  handle.reset(duplicate);
  return {};
}

class WindowsFileSystem final : public FileSystem {
 public:
  // Windows opens devices and pipes by name as readily as files, and nothing
  // waits on a file on a disk.
  FileResult OpenForReading(const std::string& path, Waiting,
                            std::unique_ptr<InputFile>& file) override {
    return OpenImport(path, file);
  }

  FileResult CreateReplacement(const std::string& path, std::string_view signature, Waiting,
                               std::unique_ptr<OutputFile>& file) override {
    return CreateExport(path, signature, file);
  }

  FileResult OpenStandardInput(std::unique_ptr<InputFile>& file) override {
    UniqueHandle handle;
    if (const FileResult error = Duplicate(STD_INPUT_HANDLE, handle)) return error;
    // A file redirected to standard input is the same file as when it is
    // given by its name: its length is known, and its encoding is judged by
    // all of it.
    LARGE_INTEGER start{}, here{}, length{};
    if (GetFileType(handle.get()) == FILE_TYPE_DISK &&
        SetFilePointerEx(handle.get(), start, &here, FILE_CURRENT) &&
        GetFileSizeEx(handle.get(), &length) && here.QuadPart <= length.QuadPart) {
      file = std::make_unique<ImportFile>(std::move(handle), here.QuadPart);
      return {};
    }
    file = std::make_unique<HandleStream>(std::move(handle));
    return {};
  }

  FileResult OpenStandardOutput(std::unique_ptr<OutputFile>& file) override {
    UniqueHandle handle;
    if (const FileResult error = Duplicate(STD_OUTPUT_HANDLE, handle)) return error;
    file = std::make_unique<HandleStream>(std::move(handle));
    return {};
  }

  // By identity: another case, a short 8.3 name, a hard link, a subst drive
  // or a mapped path all lead to the same volume and number.
  Sameness SameFile(const GivenFile& first, const GivenFile& second) override {
    Identity a, b;
    return Identify(first, a) && Identify(second, b) && Same(a, b) ? Sameness::kOneFile
                                                                   : Sameness::kTwoFiles;
  }

  bool IsFolder(const std::string& path) override {
    std::wstring name;
    return !SystemName(path, name) && ::IsFolder(name);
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

void RemoveTemporaryFiles() {}

namespace {

// The system's codes and the causes they stand for; a code that is not here
// is kUnknown.
constexpr std::pair<int, Cause> kCauses[] = {
    {ERROR_FILE_NOT_FOUND, Cause::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, Cause::kPathNotFound},
    {ERROR_BAD_PATHNAME, Cause::kPathNotFound},
    {ERROR_INVALID_DRIVE, Cause::kPathNotFound},
    {ERROR_BAD_NETPATH, Cause::kPathNotFound},
    {ERROR_BAD_NET_NAME, Cause::kPathNotFound},
    {ERROR_ACCESS_DENIED, Cause::kAccessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, Cause::kAccessDenied},
    {ERROR_CANT_ACCESS_FILE, Cause::kAccessDenied},
    {ERROR_SHARING_VIOLATION, Cause::kInUse},
    {ERROR_LOCK_VIOLATION, Cause::kInUse},
    {ERROR_USER_MAPPED_FILE, Cause::kInUse},
    {ERROR_DISK_FULL, Cause::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, Cause::kDiskFull},
    {kDiskQuotaExceeded, Cause::kQuotaExceeded},
    {ERROR_FILE_TOO_LARGE, Cause::kTooLarge},
    {ERROR_WRITE_PROTECT, Cause::kReadOnly},
    {ERROR_FILENAME_EXCED_RANGE, Cause::kNameTooLong},
    {ERROR_INVALID_NAME, Cause::kInvalidName},
    {ERROR_NOT_READY, Cause::kDeviceNotReady},
    {ERROR_TOO_MANY_OPEN_FILES, Cause::kTooManyOpen},
    {ERROR_NOT_ENOUGH_MEMORY, Cause::kNoMemory},
    {ERROR_OUTOFMEMORY, Cause::kNoMemory},
    {ERROR_NOT_SAME_DEVICE, Cause::kOtherDrive},
    {ERROR_UNABLE_TO_REMOVE_REPLACED, Cause::kCannotReplace},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT, Cause::kCannotReplace},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, Cause::kCannotReplace},
    {ERROR_DIRECTORY, Cause::kInvalidFolderName},
    {ERROR_INVALID_HANDLE, Cause::kNotOpen},
    {ERROR_INVALID_FUNCTION, Cause::kNotPossible},
    {ERROR_INVALID_PARAMETER, Cause::kNotPossible},
    {ERROR_NOT_SUPPORTED, Cause::kNotPossible},
    {ERROR_BROKEN_PIPE, Cause::kPipeEnded},
    {ERROR_NO_DATA, Cause::kPipeEnded},
    {ERROR_FILE_EXISTS, Cause::kExists},
    {ERROR_ALREADY_EXISTS, Cause::kExists},
    {ERROR_CRC, Cause::kCorrupt},
    {ERROR_FILE_CORRUPT, Cause::kCorrupt},
    {ERROR_DISK_CORRUPT, Cause::kCorrupt},
    {ERROR_WRITE_FAULT, Cause::kIoError},
    {ERROR_READ_FAULT, Cause::kIoError},
    {ERROR_GEN_FAILURE, Cause::kIoError},
    {ERROR_IO_DEVICE, Cause::kIoError},
    {ERROR_SECTOR_NOT_FOUND, Cause::kIoError},
    {ERROR_NETNAME_DELETED, Cause::kNetworkLost},
    {ERROR_UNEXP_NET_ERR, Cause::kNetworkLost},
    {ERROR_SEM_TIMEOUT, Cause::kNetworkLost},
    {ERROR_DEV_NOT_EXIST, Cause::kNetworkLost},
    {ERROR_CANNOT_MAKE, Cause::kCannotCreate},
    {ERROR_DIR_NOT_EMPTY, Cause::kFolderNotEmpty},
    {ERROR_OPERATION_ABORTED, Cause::kCancelled},
    {kVirusInfected, Cause::kVirus},
    {kVirusDeleted, Cause::kVirus},
};

}  // namespace

Cause SystemCause(int code) {
  for (const auto& [system, cause] : kCauses) {
    if (system == code) return cause;
  }
  return Cause::kUnknown;
}

std::string FullPath(const std::string& path) {
  std::wstring wide, full;
  if (Wide(path, wide)) return path;
  // Windows makes a device name into the device's own path (sub\aux.txt into
  // \\.\aux), which is not what the user wrote: its folder is made absolute
  // and its name kept.
  if (IsDeviceName(wide) && !wide.starts_with(L"\\\\")) {
    const std::size_t end = wide.find_last_of(L"\\/:");
    const std::wstring folder = end == std::wstring::npos ? L"." : wide.substr(0, end + 1);
    const std::wstring name = end == std::wstring::npos ? wide : wide.substr(end + 1);
    if (FullName(folder, full)) return path;
    if (!full.ends_with(L'\\')) full += L'\\';
    return Utf8(full + name);
  }
  if (FullName(wide, full)) return path;
  return Utf8(full);
}

// Windows resolves ".." by the name, as FullPath() does, before any link.
std::string RealPath(const std::string& path) { return FullPath(path); }
