// The file layer on Windows: the file system that the program's streams use,
// and the system's error codes mapped onto the program's causes. Each role
// has a unit of its own: KolvoWindowsImportUnit (import files),
// KolvoWindowsReplacementUnit (the safe save), KolvoWindowsStreamUnit
// (standard input and output in place), KolvoWindowsNameUnit (names, and the
// device names that no file may have), KolvoWindowsIdentityUnit (whether two
// given files are one), KolvoWindowsPatienceUnit (another program's moment).

#include <windows.h>

#include <utility>

#include "KolvoCauseUnit.h"
#include "KolvoFileUnit.h"
#include "KolvoWindowsIdentityUnit.h"
#include "KolvoWindowsImportUnit.h"
#include "KolvoWindowsNameUnit.h"
#include "KolvoWindowsReplacementUnit.h"
#include "KolvoWindowsStreamUnit.h"

namespace {

// Codes that MinGW's headers lack.
constexpr int kVirusInfected = 225, kVirusDeleted = 226, kDiskQuotaExceeded = 1295;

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
  // Windows opens devices and pipes by name as readily as files, which the
  // import's opening refuses; what it waits for on a file on a disk, another
  // program's moment, is short enough for a window too.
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

  Sameness SameFile(const GivenFile& first, const GivenFile& second) override {
    return SameGivenFile(first, second);
  }

  bool IsFolder(const std::string& path) override {
    std::wstring name;
    return !SystemName(path, name) && ::IsFolder(name);
  }

  FileResult NameFits(const std::string& path) override {
    std::wstring name;
    return SystemName(path, name) ? FileResult() : NameFitsVolume(name);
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
    const std::size_t start = LastNameStart(wide);
    const std::wstring folder = start == 0 ? L"." : wide.substr(0, start);
    const std::wstring name = wide.substr(start);
    if (FullName(folder, full)) return path;
    if (!full.ends_with(L'\\')) full += L'\\';
    return Utf8(full + name);
  }
  if (FullName(wide, full)) return path;
  return Utf8(full);
}

// Windows resolves ".." by the name, as FullPath() does, before any link.
std::string RealPath(const std::string& path) { return FullPath(path); }
