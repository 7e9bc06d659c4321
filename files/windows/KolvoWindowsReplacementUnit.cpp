#include "KolvoWindowsReplacementUnit.h"

#include <aclapi.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "KolvoTemporaryNameUnit.h"
#include "KolvoWindowsNameUnit.h"
#include "KolvoWindowsPatienceUnit.h"
#include "KolvoWindowsStreamUnit.h"

namespace {

// Whether an open file vanishes when its last handle closes, however the
// program ends.
bool SetDeleteOnClose(HANDLE file, BOOLEAN deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}
bool MarkForDeletion(HANDLE file) { return SetDeleteOnClose(file, TRUE); }
bool KeepAfterClosing(HANDLE file) { return SetDeleteOnClose(file, FALSE); }

// The attributes of an earlier export that the new one keeps; the rest
// (read-only, which a written export cannot have, the temporary file's
// hidden mark) are the new file's own.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives `file` the attributes and creation date of `earlier`, or plain
// attributes for a new export.
bool TakeBasics(HANDLE file, HANDLE earlier) {
  FILE_BASIC_INFO basic{};
  if (earlier != INVALID_HANDLE_VALUE) {
    FILE_BASIC_INFO old{};
    if (!GetFileInformationByHandleEx(earlier, FileBasicInfo, &old, sizeof old)) return false;
    basic.CreationTime = old.CreationTime;
    basic.FileAttributes = old.FileAttributes & kKeptAttributes;
  }
  // 0 would leave the attributes as they are; times of 0 stay as they are.
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// Gives `file` the permissions of `earlier`, as far as the system lets it; a
// file system without permissions leaves the new file with those its folder
// gives, as a new export has.
void TakePermissions(HANDLE file, HANDLE earlier) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(earlier, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // Permissions inherited from the folder are inherited again; those set on
  // the file itself are set again, and a file that inherits none keeps it so.
  if (acl != nullptr && GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED)
                                                 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION;
    SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr, nullptr,
                    acl, nullptr);
  }
  LocalFree(descriptor);
}

// The rename that takes flags (Windows 10 1607 and later); MinGW's headers
// name it only for later targets than the programs'.
constexpr auto kRenameWithFlags = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames the open `file` to `target` through its own handle, with `flags`
// (FILE_RENAME_FLAG_...) as `kind` takes them: FileRenameInfo takes only
// whether to replace an existing target. The name is the full system name
// (\\?\...), which Windows turns into its own form.
bool RenameTo(HANDLE file, const std::wstring& target, DWORD flags,
              FILE_INFO_BY_HANDLE_CLASS kind) {
  // The block holds the name after its fixed part: storage made for the
  // type, with its alignment, and long enough for the name.
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t);
  constexpr std::align_val_t kAlignment{alignof(FILE_RENAME_INFO)};
  const auto free = [kAlignment](FILE_RENAME_INFO* block) { ::operator delete(block, kAlignment); };
  const std::unique_ptr<FILE_RENAME_INFO, decltype(free)> info(
      new (::operator new(bytes, kAlignment)) FILE_RENAME_INFO{}, free);
  if (kind == kRenameWithFlags) {
    info->Flags = flags;
  } else {
    info->ReplaceIfExists = (flags & FILE_RENAME_FLAG_REPLACE_IF_EXISTS) != 0;
  }
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  return SetFileInformationByHandle(file, kind, info.get(), static_cast<DWORD>(bytes));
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

// The first `count` bytes of the file, or all it has where it is shorter;
// nothing when it cannot be read.
std::optional<std::string> FirstBytes(HANDLE file, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    std::size_t n = 0;
    if (ReadHandle(file, reinterpret_cast<std::uint8_t*>(bytes.data()) + got, count - got, n))
      return std::nullopt;
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

// Whether a file last written at `written` has been left unchanged for
// kAbandonedAfterSeconds before `now`.
bool LongUnchanged(const FILETIME& written, const FILETIME& now) {
  const auto ticks = [](const FILETIME& time) {
    return static_cast<std::int64_t>(
        ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
  };
  constexpr std::int64_t kTicksPerSecond = 10'000'000;  // of 100 nanoseconds
  return ticks(now) - ticks(written) >= kAbandonedAfterSeconds * kTicksPerSecond;
}

// Removes the temporary files that saves of `target` into the folder left at
// a power cut. Only those that are evidently abandoned: named after
// `target`, open in no save (a save holds its file with share mode 0 until
// it is renamed, so that opening it here alone fails), beginning as a save's
// file does, and unchanged for kAbandonedAfterSeconds before `now`, the time
// that the folder's file system gave this save's fresh file: a save on
// another computer that shares the folder may hold its file in a way that
// this one cannot see, and that computer's clock, or this one's, may be off.
// What merely looks like one is a user's, and stays. Opened alone, a
// leftover cannot be taken by anyone between its check and its deletion.
void RemoveAbandoned(const std::wstring& folder, const std::wstring& target,
                     std::string_view signature, const FILETIME& now) {
  const std::string name = Utf8(target.substr(folder.size()));
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L".*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !IsTemporaryNameOf(Utf8(found.cFileName), name) ||
        !LongUnchanged(found.ftLastWriteTime, now))
      continue;
    const UniqueHandle leftover(CreateFileW((folder + found.cFileName).c_str(),
                                            GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!leftover || GetFileType(leftover.get()) != FILE_TYPE_DISK) continue;
    const std::optional<std::string> start = FirstBytes(leftover.get(), signature.size());
    if (start && BeginsAsSaved(*start, signature)) MarkForDeletion(leftover.get());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

FileResult CreateExport(const std::string& path, std::string_view signature,
                        std::unique_ptr<OutputFile>& file) {
  std::wstring name;
  if (const FileResult error = SystemName(path, name)) return error;
  if (const FileResult error = NameFitsVolume(name)) return error;
  // Marked read-only by its owner: Windows would only say that access is
  // denied, to the opening and to the rename alike.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return Cause::kReadOnlyFile;
  // An existing target must be writable, as for writing in place, and
  // replaceable, and is held until it is replaced, shared with no reader or
  // writer; only with a rename that replaces it while it is still held (POSIX
  // semantics), so that it is never without a guard. What the new file keeps
  // of it is read through the same handle. Another program that has it open
  // for a moment is waited out; one that keeps it open is named in the
  // message once the patience is spent.
  UniqueHandle held;
  const bool opened = WaitOut(
      [&] {
        held.reset(
            CreateFileW(name.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                        FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return bool(held);
      },
      HeldOrBeingDeleted);
  if (!opened) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      // A new export.
    } else if (IsFolder(name)) {
      return Cause::kIsFolder;
    } else {
      return LastError();
    }
  }
  if (held && GetFileType(held.get()) != FILE_TYPE_DISK) {
    return GetFileType(held.get()) == FILE_TYPE_CHAR ? Cause::kDevice : Cause::kNotAFile;
  }
  auto replacement = std::make_unique<Replacement>(name, std::move(held));
  if (const FileResult error = replacement->Prepare()) return error;
  replacement->RemoveLeftovers(signature);
  file = std::move(replacement);
  return {};
}

Replacement::Replacement(std::wstring target, UniqueHandle held)
    : targetName_(std::move(target)), target_(std::move(held)), targetExisted_(bool(target_)) {}

FileResult Replacement::Prepare() {
  const std::wstring folder = FolderOf(targetName_);
  const std::string base = Utf8(targetName_.substr(folder.size()));
  for (int tries = 0; tries < 100; ++tries) {
    std::wstring temp;
    if (const FileResult error = Wide(TemporaryName(base, Random()), temp)) return error;
    temp = folder + temp;
    // Share mode 0 from its making on: no other program, no other save's
    // clean-up, can open, delete or rename it while this save holds it.
    file_.reset(CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file_) {
      tempName_ = temp;
      // Marked until it is complete: not even a killed program leaves it.
      return MarkForDeletion(file_.get()) ? FileResult() : LastError();
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return LastError();
  }
  return FileResult::System(ERROR_FILE_EXISTS);
}

void Replacement::RemoveLeftovers(std::string_view signature) const {
  // The folder's own time: what its file system gave the file just made,
  // which its own share mode and age keep from being taken for a leftover.
  FILETIME made;
  if (GetFileTime(file_.get(), nullptr, nullptr, &made))
    RemoveAbandoned(FolderOf(targetName_), targetName_, signature, made);
}

FileResult Replacement::Write(const std::uint8_t* data, std::size_t count) {
  return WriteHandle(file_.get(), data, count);
}

FileResult Replacement::Sync() {
  return FlushFileBuffers(file_.get()) ? FileResult() : LastError();
}

FileResult Replacement::Replace() {
  // Shown as any other file once it is the export, with what the earlier
  // export had.
  if (!TakeBasics(file_.get(), target_ ? target_.get() : INVALID_HANDLE_VALUE)) return LastError();
  if (target_) TakePermissions(file_.get(), target_.get());
  if (!KeepAfterClosing(file_.get())) return LastError();
  // A new export never takes the place of a file that another program made
  // meanwhile.
  const DWORD replace = targetExisted_ ? FILE_RENAME_FLAG_REPLACE_IF_EXISTS : 0;
  // The earlier export is replaced while it is still held: nobody opens it
  // in between.
  bool renamed = WaitOut(
      [&] {
        return RenameTo(file_.get(), targetName_, replace | FILE_RENAME_FLAG_POSIX_SEMANTICS,
                        kRenameWithFlags);
      },
      HeldByAnother);
  bool letGo = false;
  if (!renamed && !HeldByAnother(GetLastError())) {
    // Where the system or its file system has no such rename (Windows 10
    // before 1809 and older, FAT, a network share, wine), or refuses it, the
    // rename of old does it. That one cannot take the place of a file that
    // is open, this program's own handle included, so the earlier export is
    // let go right before it. Another program that opens it in that moment
    // makes the rename fail with "access denied" (the permissions were asked
    // when the earlier export was opened), and is waited out like a sharing
    // violation.
    target_.reset();
    letGo = true;
    renamed =
        WaitOut([&] { return RenameTo(file_.get(), targetName_, replace, FileRenameInfo); },
                [](DWORD code) { return HeldByAnother(code) || code == ERROR_ACCESS_DENIED; });
  }
  if (!renamed) {
    const FileResult error =
        letGo && GetLastError() == ERROR_ACCESS_DENIED ? FileResult(Cause::kInUse) : LastError();
    // The earlier export kept its name; the new file goes with its handle.
    MarkForDeletion(file_.get());
    return error;
  }
  // The earlier export, held to the last, goes with its handle.
  target_.reset();
  tempName_.clear();
  replaced_ = true;
  return {};
}

FileResult Replacement::SyncFolder() {
  if (!replaced_) return {};
  const FileResult error = FlushFileBuffers(file_.get()) ? FileResult() : LastError();
  // The export is let go: others may read it at once.
  file_.reset();
  return error;
}

void Replacement::Discard() {
  if (replaced_) return;  // the export, no longer a temporary file
  file_.reset();          // a temporary file still marked goes with its handle
  if (!tempName_.empty()) {
    DeleteFileW(tempName_.c_str());
    tempName_.clear();
  }
}
