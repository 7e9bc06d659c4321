#include "KolvoWindowsIdentityUnit.h"

#include <cstring>
#include <utility>

#include "KolvoWindowsHandleUnit.h"
#include "KolvoWindowsNameUnit.h"

namespace {

bool IsZero(const FILE_ID_128& number) {
  constexpr FILE_ID_128 kZero{};
  return std::memcmp(&number, &kZero, sizeof number) == 0;
}

// A number of 0 for every file is no answer.
bool Answered(bool asked, const FileNumber& number) {
  if (asked && IsZero(number.number)) SetLastError(ERROR_NOT_SUPPORTED);
  return asked && !IsZero(number.number);
}

bool FileIdOf(HANDLE file, FileNumber& number) {
  FILE_ID_INFO id{};
  const bool asked = GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id);
  number = {id.VolumeSerialNumber, id.FileId};
  return Answered(asked, number);
}

bool FileIndexOf(HANDLE file, FileNumber& number) {
  BY_HANDLE_FILE_INFORMATION information{};
  const bool asked = GetFileInformationByHandle(file, &information);
  number = {information.dwVolumeSerialNumber, {}};
  const ULONGLONG index = ULONGLONG{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
  std::memcpy(number.number.Identifier, &index, sizeof index);
  return Answered(asked, number);
}

bool FinalNameOf(HANDLE file, FinalName& name) {
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, path.data(), MAX_PATH, kFlags);
  if (length >= MAX_PATH) {  // too long for the first try: the length it needs
    path.assign(length, L'\0');
    length = GetFinalPathNameByHandleW(file, path.data(), length, kFlags);
  }
  if (length == 0 || length >= path.size()) return false;
  path.resize(length);
  DWORD flags = 0;
  // Where the volume does not say, cases count as one: that shows one file
  // rather than two.
  const bool caseSensitive =
      GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & FILE_CASE_SENSITIVE_SEARCH) != 0;
  FILE_STANDARD_INFO standard{};
  const DWORD names =
      GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)
          ? standard.NumberOfLinks
          : 0;
  name = {std::move(path), caseSensitive, names};
  return true;
}

// What the opening of a given file for the questions found.
enum class Found { kFile, kNoFile, kCannotTell };

// What the system says of a name that leads to no file, or of one that no
// file can have.
bool NamesNoFile(FileResult result) {
  switch (result.Why()) {
    case Cause::kFileNotFound:
    case Cause::kPathNotFound:
    case Cause::kInvalidName:
    case Cause::kInvalidFolderName:
    case Cause::kNameTooLong:
    case Cause::kDevice:
    case Cause::kColon:
      return true;
    default:
      return false;
  }
}

// Whether the given file is a file on a disk, and its handle for the
// questions: a standard one, or `owned`, opened by its name; kCannotTell
// where that cannot be known.
Found Open(const GivenFile& given, UniqueHandle& owned, HANDLE& handle) {
  if (given.stream != GivenFile::Stream::kNone) {
    handle = GetStdHandle(given.stream == GivenFile::Stream::kStandardInput    ? STD_INPUT_HANDLE
                          : given.stream == GivenFile::Stream::kStandardOutput ? STD_OUTPUT_HANDLE
                                                                               : STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                   GetFileType(handle) == FILE_TYPE_DISK
               ? Found::kFile
               : Found::kNoFile;
  }
  std::wstring name;
  if (const FileResult error = SystemName(given.name, name))
    return NamesNoFile(error) ? Found::kNoFile : Found::kCannotTell;
  // Asking needs no access, so a file held by the program itself is known too.
  owned.reset(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!owned) {
    const DWORD code = GetLastError();
    // Windows opens no folder as a file, and says only that access is denied.
    if (NamesNoFile(FileResult::System(static_cast<int>(code))) ||
        (code == ERROR_ACCESS_DENIED && IsFolder(name)))
      return Found::kNoFile;
    return Found::kCannotTell;
  }
  handle = owned.get();
  return GetFileType(handle) == FILE_TYPE_DISK ? Found::kFile : Found::kNoFile;
}

// The same number on the same volume. A standard handle may leave its volume
// unnamed (0, as under wine); then its size and last write must agree too.
Sameness ByNumber(const FileNumber& a, HANDLE fileA, const FileNumber& b, HANDLE fileB) {
  if (std::memcmp(&a.number, &b.number, sizeof a.number) != 0) return Sameness::kTwoFiles;
  if (a.volume == b.volume) return Sameness::kOneFile;
  if (a.volume != 0 && b.volume != 0) return Sameness::kTwoFiles;
  LARGE_INTEGER sizeA{}, sizeB{};
  FILETIME writtenA{}, writtenB{};
  if (!GetFileSizeEx(fileA, &sizeA) || !GetFileSizeEx(fileB, &sizeB) ||
      !GetFileTime(fileA, nullptr, nullptr, &writtenA) ||
      !GetFileTime(fileB, nullptr, nullptr, &writtenB))
    return Sameness::kCannotTell;
  return sizeA.QuadPart == sizeB.QuadPart && CompareFileTime(&writtenA, &writtenB) == 0
             ? Sameness::kOneFile
             : Sameness::kTwoFiles;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring LastName(const std::wstring& path) {
  return path.substr(path.find_last_of(L'\\') + 1);
}

// Paths show one file where they are one, on a case-blind volume in any
// case; they show two only where each is the file's one name and where they
// differ in more than the folder before one file name.
Sameness ByName(const FinalName& a, const FinalName& b) {
  if (a.path == b.path) return Sameness::kOneFile;
  if (EqualIgnoringCase(a.path, b.path))
    return a.caseSensitive && b.caseSensitive ? Sameness::kCannotTell : Sameness::kOneFile;
  // One file has one number of names.
  if (a.names != 0 && b.names != 0 && a.names != b.names) return Sameness::kTwoFiles;
  if (a.names != 1 || b.names != 1) return Sameness::kCannotTell;
  return EqualIgnoringCase(LastName(a.path), LastName(b.path)) ? Sameness::kCannotTell
                                                               : Sameness::kTwoFiles;
}

// Asks the questions in turn until one has an answer for both.
Sameness Compare(HANDLE a, HANDLE b) {
  const IdentityQuestions& ask = AskedQuestions();
  FileNumber numberA, numberB;
  if ((ask.fileId(a, numberA) && ask.fileId(b, numberB)) ||
      (ask.fileIndex(a, numberA) && ask.fileIndex(b, numberB)))
    return ByNumber(numberA, a, numberB, b);
  FinalName nameA, nameB;
  if (ask.finalName(a, nameA) && ask.finalName(b, nameB)) return ByName(nameA, nameB);
  return Sameness::kCannotTell;
}

}  // namespace

Sameness SameGivenFile(const GivenFile& first, const GivenFile& second) {
  UniqueHandle ownedA, ownedB;
  HANDLE a = INVALID_HANDLE_VALUE, b = INVALID_HANDLE_VALUE;
  const Found foundA = Open(first, ownedA, a);
  if (foundA == Found::kNoFile) return Sameness::kTwoFiles;
  const Found foundB = Open(second, ownedB, b);
  if (foundB == Found::kNoFile) return Sameness::kTwoFiles;
  if (foundA == Found::kCannotTell || foundB == Found::kCannotTell) return Sameness::kCannotTell;
  return Compare(a, b);
}

IdentityQuestions& AskedQuestions() {
  static IdentityQuestions questions{FileIdOf, FileIndexOf, FinalNameOf};
  return questions;
}
