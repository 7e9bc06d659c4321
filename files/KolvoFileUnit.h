#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "KolvoCauseUnit.h"

// The narrow seam between the stream and the operating system's files. Each
// system implements it in a folder of its own (posix/: KolvoFilePosix.cpp and
// the KolvoPosix* units; windows/: KolvoFileWindows.cpp and the KolvoWindows*
// units); everything above it is the same everywhere, and a test can stand
// in for it to make any single call fail. Names are UTF-8 on Windows and the
// system's bytes elsewhere. The layer throws nothing: every call that can
// fail says how it went in a FileResult.

// What a call of the file layer gave: success, or why it failed, as the
// system's own error code (errno, GetLastError()) or as a cause of the
// program's own, never both. In a condition it is true when the call failed:
// `if (const FileResult error = file.Sync()) return error;`.
class FileResult {
 public:
  // Success.
  constexpr FileResult() = default;
  // A cause of the program's own (`return Cause::kDevice;`).
  constexpr FileResult(Cause cause) : cause_(cause) {}
  // A cause of the program's own whose words carry a number: the limit of
  // kNameOverLimit and kPathOverLimit.
  constexpr FileResult(Cause cause, int limit) : cause_(cause), limit_(limit) {}
  // The system's error code of a call that failed. A call that failed without
  // setting one (a code of 0) failed all the same, for a reason unknown.
  static constexpr FileResult System(int code) {
    if (code == 0) return Cause::kUnknown;
    FileResult result;
    result.system_ = code;
    return result;
  }

  constexpr bool Failed() const { return system_ != 0 || cause_ != Cause{}; }
  constexpr explicit operator bool() const { return Failed(); }
  // The system's code, 0 where the cause is the program's own or there is none.
  constexpr int SystemCode() const { return system_; }
  // The limit that a cause of the program's own names, 0 where it names none.
  constexpr int Limit() const { return limit_; }
  // Why it failed, in the portable causes: the program's own, or what the
  // system's code stands for (SystemCause()).
  Cause Why() const { return system_ != 0 ? SystemCause(system_) : cause_; }

 private:
  int system_ = 0;
  Cause cause_{};  // none: no cause has the value 0
  int limit_ = 0;
};

// The German words of why a call failed, without a full stop at the end;
// `name`, the file's, where the cause may lie in it.
inline std::string CauseText(FileResult result, std::string_view name = {}) {
  return CauseText(result.Why(), result.SystemCode() != 0 ? result.SystemCode() : result.Limit(),
                   name);
}

// A file that a stream reads: an import file, a pipe, standard input.
class InputFile {
 public:
  virtual ~InputFile() = default;

  // Reads up to `capacity` bytes; `count` becomes 0 at the end of the file.
  // A file opened for reading that another program writes meanwhile fails
  // with kChanged where its reading ends: at the length it had when it was
  // opened, or earlier where it has become shorter.
  virtual FileResult Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) = 0;
  // The length of the file; nothing for a pipe or a standard stream, whose
  // length is known only at its end.
  virtual FileResult Size(std::optional<std::int64_t>& size) = 0;
  // Back to the first byte; a pipe cannot go back.
  virtual FileResult Rewind() = 0;
};

// A file that a stream writes: a replacement, which takes the place of its
// target only when it is complete, or a device or pipe written in place.
// Its destructor closes it; a replacement that was never put in place goes
// with it, and the file it was to replace stays as it was.
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Writes all `count` bytes, or fails.
  virtual FileResult Write(const std::uint8_t* data, std::size_t count) = 0;

  // A replacement is put in place by these three, in this order. Sync() puts
  // the written bytes on the disk; Replace() puts the file in the place of its
  // target in one step, so that the name holds either the old file or the
  // complete new one: from then on the save has happened. SyncFolder() makes
  // the new name itself durable; everything it needs was opened before
  // Replace(). A file written in place does nothing in them.
  //
  // Another program that holds the target for a moment (an indexer, a virus
  // scanner, a save on another computer that shares the folder) is waited
  // out, in pauses of kPassingPauseMilliseconds (longer ones where a network
  // share's client is asked), for kPatienceMilliseconds at most; only one
  // that holds it longer fails the save.
  static constexpr int kPatienceMilliseconds = 2000, kPassingPauseMilliseconds = 10;
  virtual FileResult Sync() = 0;
  virtual FileResult Replace() = 0;
  virtual FileResult SyncFolder() = 0;
  // Gives up a replacement after a failure: its temporary file goes at once,
  // while the target stays held until the object goes.
  virtual void Discard() = 0;
};

// A file that the program was given: by its name, or as one of the process's
// standard streams, which a shell may have opened on a file (`< kurse.txt`,
// `>> kurse.txt`, `2>> kurse.txt`).
struct GivenFile {
  enum class Stream { kNone, kStandardInput, kStandardOutput, kStandardError };
  GivenFile(std::string path) : name(std::move(path)) {}  // a name is a given file
  GivenFile(Stream standard) : stream(standard) {}
  std::string name;  // where `stream` is kNone
  Stream stream = Stream::kNone;
};

// Whether two given files are one. Two files must be established; where the
// system cannot answer, or answers only from what it remembers, it cannot be
// told, and a save treats that as one file.
enum class Sameness { kTwoFiles, kOneFile, kCannotTell };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // How long an open and the reads after it may wait for a pipe's writer,
  // and the writes of an export for a pipe's reader.
  enum class Waiting {
    kAsLongAsItTakes,  // as any command reading or writing a pipe does
    // Never for the open: a pipe without a writer is refused (kNoWriter).
    // A writer that sends nothing for kPipeSilenceSeconds ends the read
    // (kPipeSilent). An export that is a pipe or a socket is refused at once
    // (kNotAFile), with a reader or without: it might never take the bytes.
    // For a window, which must never hang on a file.
    kNever,
  };

  // Opens an existing file for reading. Other programs, and this one again,
  // may read it too, but none may write it while `file` holds it (where the
  // system keeps writers away: share modes on Windows; on POSIX systems a
  // lock that this program's saves respect). A pipe given
  // by name is read to its end, like standard input. Refuses what has no
  // bytes of a course export: a folder, a device, a file of the system's own
  // (/proc, /sys), a Windows device name.
  virtual FileResult OpenForReading(const std::string& path, Waiting waiting,
                                    std::unique_ptr<InputFile>& file) = 0;

  // Prepares a file that will replace `path`, or come into being under that
  // name, when it is put in place. Until then its bytes go to a temporary
  // file that no other program sees, and the target stays untouched yet held
  // like an open file. Refuses what writing in place would refuse: a folder,
  // a target or folder that may not be written. A symbolic link stays a link:
  // the file it names is the one replaced. In a folder that everyone may
  // write to and whose names only their owners may remove (such as /tmp),
  // another user's link, pipe or file is refused, as the system itself
  // refuses them to a program that creates files there. A device or a pipe,
  // also one named by the process's own descriptors (/dev/stdout), is
  // written in place, where `waiting` lets it wait for the pipe's reader.
  // Temporary files that a killed save of this program left for the same
  // name are removed: only those that no save holds, that are long unchanged
  // by the folder's clock (kAbandonedAfterSeconds), and
  // that are empty or begin as every file saved under this name does, with
  // `signature` (a leftover cut off anywhere in it counts); a user's file
  // that merely looks like one stays.
  virtual FileResult CreateReplacement(const std::string& path, std::string_view signature,
                                       Waiting waiting, std::unique_ptr<OutputFile>& file) = 0;

  // The process's standard input or output as a file, through a duplicate
  // handle: read or written in place, neither locked nor replaced, and
  // closing it leaves the standard stream open. It may be a pipe; standard
  // input that is an ordinary file has its length from where it stands to
  // its end, and can be rewound to there.
  virtual FileResult OpenStandardInput(std::unique_ptr<InputFile>& file) = 0;
  virtual FileResult OpenStandardOutput(std::unique_ptr<OutputFile>& file) = 0;

  // Whether the two lead to one and the same existing file: the same path, a
  // link, another name of it, another spelling of it on a file system that
  // ignores case, the same file through two mounts of one network share, a
  // standard stream that a shell opened on it. Asked of the file system
  // afresh, never of what it remembers; where it keeps no numbers of its own
  // (a USB stick or a share through FUSE), the folder's listing decides, and
  // bytes, numbers and times may show one file, never two. kTwoFiles where
  // either is no existing file (a standard stream that is a pipe or a
  // terminal); kCannotTell where the system does not answer.
  virtual Sameness SameFile(const GivenFile& first, const GivenFile& second) = 0;

  // Whether the name leads to an existing folder, which is no file to open
  // or to save (a folder dropped on the window).
  virtual bool IsFolder(const std::string& path) = 0;

  // Whether an export of that name fits its folder, asked before anything is
  // read: refuses a name longer than the folder's file system takes
  // (kNameOverLimit) and a path longer than the system takes
  // (kPathOverLimit), each with its limit. A folder that cannot be asked, and
  // whatever else keeps the save from happening, is left to
  // CreateReplacement, which refuses these names too.
  virtual FileResult NameFits(const std::string& path) = 0;
};

// The system's own files.
FileSystem& SystemFiles();

// The name made absolute, as it appears in messages.
std::string FullPath(const std::string& path);

// The name made absolute with every link and ".." resolved as the system
// resolves them: where the file really is; FullPath() when it does not exist.
std::string RealPath(const std::string& path);

// Sets up the signals of a program that saves files; both programs call it
// first thing. From then on a limit on file sizes and a pipe whose reader went
// away fail the write with its message instead of ending the program; every
// signal that would end the program (Ctrl+C, the end of the session, a
// request to terminate, a timer's alarm, a crash) first removes the temporary
// file of a replacement under way and then ends the program as the signal
// would have. A signal that the program was started with ignored (nohup, a
// script's background job) stays ignored, and one that has a handler already
// (a sanitizer's) keeps it.
void HandleSignals();

// Removes the temporary file of a replacement under way, as a signal that
// ends the program does (HandleSignals()), for a program that ends while a
// save may still run on a thread of its own that will never finish: the file
// can no longer take its target's place. Only for the program's end, and only
// once no Replace() can be under way. Never waits: where the file system
// makes the removal wait (a write to the file that hangs holds it until the
// program has ended), a process of its own finishes it. Windows removes the
// file by itself.
void RemoveTemporaryFiles();
