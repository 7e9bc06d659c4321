#pragma once

#include <string>
#include <string_view>

// Why a call of the file layer failed, whatever the system: each system's
// part maps its codes onto these (SystemCause()), and the program adds its
// own. Every cause has German words (CauseText), which the messages of the
// file errors (KolvoErrorUnit.h) end with.
enum class Cause : int {
  // 0 stands for no cause at all (FileResult).
  kUnknown = 1,  // a code that no cause here stands for, or none; its words give the number
  // The system's.
  kFileNotFound,
  kPathNotFound,
  kAccessDenied,
  kInUse,
  kIsFolder,
  kDiskFull,
  kQuotaExceeded,
  kTooLarge,
  kReadOnly,
  kNameTooLong,
  kInvalidName,
  kBadCharacters,
  kTooManyLinks,
  kIoError,
  kTooManyOpen,
  kNoMemory,
  kNotReady,
  kDeviceNotReady,
  kNoDevice,
  kOtherDrive,
  kSystemBusy,
  kRunningProgram,
  kNotOpen,
  kPipeEnded,
  kSequentialOnly,
  kInterrupted,
  kExists,
  kFolderNotEmpty,
  kTooManyHardLinks,
  kNotPossible,
  kNotSupported,
  kNoLock,
  kNoMedium,
  kUnknownMedium,
  kCorrupt,
  kStaleNetwork,
  kNetworkTimeout,
  kNetworkLost,
  kCancelled,
  kNoKey,
  kCannotReplace,
  kInvalidFolderName,
  kCannotCreate,
  kVirus,
  // The program's own.
  kNotAFile,  // the name is no ordinary file: a folder, a device, a file of the system's own
  kDevice,    // a Windows device name (NUL, CON, COM1 ...), which no file can have
  kSameFile,  // the export would replace the import
  kStandardInputIsExport,   // standard input, the import, is the file named as the export
  kStandardOutputIsImport,  // standard output, the export, is the file named as the import
  kStandardStreamsSame,     // standard input and output are one file
  kChanged,                 // the file was written to while it was read
  kNoWriter,                // a pipe that nobody writes to
  kPipeSilent,              // a pipe whose writer sends nothing for kPipeSilenceSeconds
  kColon,                   // a colon past the drive, which Windows takes for a stream of a file
  kForbiddenCharacter,  // the file system takes other names, not this one, for a character in it
  kMountPoint,          // another file system is mounted on the name, which no file replaces
  kReadOnlyFile,  // a file marked read-only by its owner, which a save neither writes nor replaces
  kCannotTellSame,  // the system cannot tell whether the export would be the import
  kNameOverLimit,   // a name longer than its folder's file system takes; its words name the limit
  kPathOverLimit,   // a path longer than the system takes; its words name the limit
  kEnd,             // no cause: one past the last, for the table of their words
};

// How long a read that must not hang waits for a pipe's writer to send more.
inline constexpr int kPipeSilenceSeconds = 5;

// The portable cause of an error code of the system's; kUnknown for a code
// that none stands for. Each system's part of the file layer defines it.
Cause SystemCause(int code);

// The German words of a cause, without a full stop at the end; for kUnknown,
// words that say so, with `code`, the system's number, or, where it is 0,
// that the system named no reason; for kNameOverLimit and kPathOverLimit,
// with `code`, the limit. A cause that lies in
// the name of the file (kForbiddenCharacter, kInvalidName) names the
// character of `name` that is to blame, where it holds one.
std::string CauseText(Cause cause, int code = 0, std::string_view name = {});

// The first character of the last name in `path` that USB sticks' file
// systems (FAT, exFAT) and Windows allow in no name: a control character or
// one of " * / : < > ? \ |, as German words (an ASCII character between
// German quotes, a control character by its number); empty where there is
// none.
std::string ForbiddenCharacter(std::string_view path);
