#include "KolvoWindowsReplacementUnit.h"
#include "KolvoErrorUnit.h"

#include "KolvoTemporaryNameUnit.h"
#include "KolvoWindowsNameUnit.h"
#include "KolvoWindowsStreamUnit.h"

namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// Whether an open file vanishes when its last handle closes, however the
// program ends.
bool SetDeleteOnClose(HANDLE file, BOOLEAN deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}
bool MarkForDeletion(HANDLE file) { return SetDeleteOnClose(file, TRUE); }
bool KeepAfterClosing(HANDLE file) { return SetDeleteOnClose(file, FALSE); }

// Sets the file's attributes to `attributes` alone.
bool SetAttributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

std::uint64_t Random() {
  static unsigned counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
         (++counter * 0x9E3779B97F4A7C15ull);
}

// The folder part of a system name, with its separator.
std::wstring FolderOf(const std::wstring& name) {
  return name.substr(0, name.find_last_of(L'\\') + 1);
}

// Removes the temporary files that saves into the folder left at a power cut:
// the program's own by their names, and only those that no running save
// holds open, which refuses their deletion.
void RemoveLeftovers(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L".*.kolvo-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        IsTemporaryName(Utf8(found.cFileName)))
      DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

int CreateExport(const std::string& path, std::unique_ptr<OutputFile>& file) {
  std::wstring name;
  if (const int error = SystemName(path, name)) return error;
  // An existing target must be writable, as for writing in place, and is
  // held exclusively until it is replaced.
  UniqueHandle held(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held && GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
  if (held && GetFileType(held.get()) != FILE_TYPE_DISK) {
    return GetFileType(held.get()) == FILE_TYPE_CHAR ? CodeOf(Cause::kDevice)
                                                     : CodeOf(Cause::kNotAFile);
  }
  RemoveLeftovers(FolderOf(name));
  auto replacement = std::make_unique<Replacement>(name, std::move(held));
  if (const int error = replacement->Prepare()) return error;
  file = std::move(replacement);
  return 0;
}

Replacement::Replacement(std::wstring target, UniqueHandle held)
    : targetName_(std::move(target)), target_(std::move(held)), targetExisted_(bool(target_)) {}

int Replacement::Prepare() {
  const std::wstring folder = FolderOf(targetName_);
  const std::string base = Utf8(targetName_.substr(folder.size()));
  for (int tries = 0; tries < 100; ++tries) {
    std::wstring temp;
    if (const int error = Wide(TemporaryName(base, Random()), temp)) return error;
    temp = folder + temp;
    file_.reset(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file_) {
      tempName_ = temp;
      // Marked until it is complete: not even a killed program leaves it.
      return MarkForDeletion(file_.get()) ? 0 : LastError();
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return LastError();
  }
  return ERROR_FILE_EXISTS;
}

int Replacement::Write(const std::uint8_t* data, std::size_t count) {
  return WriteHandle(file_.get(), data, count);
}

int Replacement::Sync() { return FlushFileBuffers(file_.get()) ? 0 : LastError(); }

int Replacement::Replace() {
  // Shown as any other file once it is the export; a replaced export keeps
  // its own attributes anyway.
  if (!SetAttributes(file_.get(), FILE_ATTRIBUTE_NORMAL)) return LastError();
  if (!KeepAfterClosing(file_.get())) return LastError();
  file_.reset();
  // The target is let go only now, right before it is replaced.
  target_.reset();
  // An existing export keeps its security settings, attributes and creation
  // date; a new one is renamed into place.
  const bool replaced =
      targetExisted_ ? ReplaceFileW(targetName_.c_str(), tempName_.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                     : MoveFileExW(tempName_.c_str(), targetName_.c_str(), MOVEFILE_WRITE_THROUGH);
  if (!replaced) {
    const int error = LastError();
    if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
      return error;  // the target as it was; Discard() removes the new file
    // Without a backup name, this failure leaves the target gone and the
    // complete replacement under its temporary name: it still goes in place,
    // and where it cannot, it stays, the only copy of the courses.
    const bool moved = MoveFileExW(tempName_.c_str(), targetName_.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    tempName_.clear();
    if (!moved) return error;
  }
  tempName_.clear();
  return 0;
}

void Replacement::Discard() {
  file_.reset();  // a temporary file still marked goes with its handle
  if (!tempName_.empty()) {
    DeleteFileW(tempName_.c_str());
    tempName_.clear();
  }
}
