#pragma once

#include <windows.h>

#include <string>

#include "KolvoFileUnit.h"

// FileSystem::SameFile (KolvoFileUnit.h) on Windows: whether two given files
// are one, by what the file system says of each open file, asked in turn
// until it answers for both (AskedQuestions()): the number of the file on
// its volume, else its index there, else the path that the system resolves
// it to. Another case, a short 8.3 name, a hard link, a subst drive or a
// mapped path all lead to one volume and number, or to one path.
// - kTwoFiles where either is no file on a disk: a name that the system says
//   leads to none (not found, a folder, a name that no file can have, a
//   device) and a standard stream that is a pipe, the console or none.
// - kCannotTell where a name cannot be opened to be asked for another reason
//   (access denied, a file being deleted), where no question has an answer
//   for both, and where the paths cannot show two files: one spelling in
//   another case on a volume that tells cases apart, one file name in two
//   folders (one share under two server names), a file with more names than
//   its path shows.
Sameness SameGivenFile(const GivenFile& first, const GivenFile& second);

// A file's number on its volume, by either question that gives one.
struct FileNumber {
  ULONGLONG volume = 0;  // 0 where the system leaves it unnamed, as wine does for standard handles
  FILE_ID_128 number{};
};

// The path that the system resolves an open file to, in the case that its
// folder lists; whether its volume tells names apart by case; how many names
// the file has (0 where the system does not say).
struct FinalName {
  std::wstring path;
  bool caseSensitive = false;
  DWORD names = 0;
};

// The three questions about an open file, each false with the system's code
// where its file system does not answer it, or answers 0 for every file:
struct IdentityQuestions {
  // the 128-bit number with the volume's serial (FileIdInfo), which NTFS and
  // ReFS give, but not FAT, several network redirectors and third-party file
  // systems;
  bool (*fileId)(HANDLE file, FileNumber& number);
  // the 64-bit index with the volume's 32-bit serial
  // (GetFileInformationByHandle), which FAT and most redirectors give too;
  bool (*fileIndex)(HANDLE file, FileNumber& number);
  // the final path (GetFinalPathNameByHandleW), with what its volume
  // (GetVolumeInformationByHandleW) and the file say.
  bool (*finalName)(HANDLE file, FinalName& name);
};

// The questions that SameGivenFile() asks: the system's own, for which a test
// puts others in their place to fail one on purpose as a file system that
// does not know it does (wine answers them all of a file opened by its
// name). The programs never change them; tests/IdentityHook.h does, in the
// core's tests and in a test build of kolvo-wandeln.
IdentityQuestions& AskedQuestions();
