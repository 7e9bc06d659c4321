#include "KolvoWindowsImportUnit.h"

#include "KolvoWindowsNameUnit.h"
#include "KolvoWindowsPatienceUnit.h"
#include "KolvoWindowsStreamUnit.h"

FileResult OpenImport(const std::string& path, std::unique_ptr<InputFile>& file) {
  std::wstring name;
  if (const FileResult error = SystemName(path, name)) return error;
  // Another program that has it open for a moment, sharing it with no reader
  // or writing it, is waited out as at a save; one that keeps it open is
  // named in the message once the patience is spent.
  UniqueHandle handle;
  const bool opened = WaitOut(
      [&] {
        handle.reset(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return bool(handle);
      },
      HeldOrBeingDeleted);
  if (!opened) {
    // Windows opens no folder as a file, and says only that access is denied.
    if (GetLastError() == ERROR_ACCESS_DENIED && IsFolder(name)) return Cause::kIsFolder;
    return LastError();
  }
  switch (GetFileType(handle.get())) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      return Cause::kDevice;
    default:
      return Cause::kNotAFile;
  }
  file = std::make_unique<ImportFile>(std::move(handle));
  return {};
}

FileResult ImportFile::Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) {
  return ReadHandle(handle_.get(), data, capacity, count);
}

FileResult ImportFile::Size(std::optional<std::int64_t>& size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handle_.get(), &length)) return LastError();
  size = length.QuadPart - start_;
  return {};
}

FileResult ImportFile::Rewind() {
  LARGE_INTEGER start{};
  start.QuadPart = start_;
  return SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN) ? FileResult() : LastError();
}
