#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The narrow seam between the stream and the operating system's files. One
// source file per system implements it (KolvoFilePosix.cpp,
// KolvoFileWindows.cpp); everything above it is the same everywhere, and a test
// can stand in for it to make any single call fail. Names are UTF-8.
//
// Every call that can fail returns 0 on success or an error code, which
// CauseText() turns into German words for the user.

// One file that the system holds open for a stream. Its destructor closes it;
// a replacement that was never put in place goes with it, and the file it was
// to replace stays as it was.
class OsFile {
 public:
  virtual ~OsFile() = default;

  // Reads up to `capacity` bytes; `count` becomes 0 at the end of the file.
  // A file opened for reading that another program writes meanwhile fails
  // with kChanged where its reading ends: at the length it had when it was
  // opened, or earlier where it has become shorter.
  virtual int Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) = 0;
  // Writes all `count` bytes, or fails.
  virtual int Write(const std::uint8_t* data, std::size_t count) = 0;
  // The length of a file opened for reading; -1 for a pipe or a standard
  // stream, whose length is known only at its end.
  virtual int Size(std::int64_t& size) = 0;
  // Back to the first byte of a file opened for reading.
  virtual int Rewind() = 0;

  // A replacement is put in place by these three, in this order. Sync() puts
  // the written bytes on the disk; Replace() puts the file in the place of its
  // target in one step, so that the name holds either the old file or the
  // complete new one; SyncFolder() makes the new name itself durable. A file
  // written in place (a device, a pipe) does nothing in them.
  virtual int Sync() = 0;
  virtual int Replace() = 0;
  virtual int SyncFolder() = 0;
  // Gives up a replacement after a failure: its temporary file goes at once,
  // while the target stays held until the object goes.
  virtual void Discard() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading. No other opener of this program, in
  // this process or another, can open it while `file` holds it. A pipe given
  // by name is read to its end, like standard input. Refuses what has no
  // bytes of a course export: a folder, a device, a file of the system's own
  // that says it is empty and yet has bytes.
  virtual int OpenForReading(const std::string& path, std::unique_ptr<OsFile>& file) = 0;

  // Prepares a file that will replace `path`, or come into being under that
  // name, when it is put in place. Until then its bytes go to a temporary
  // file that no other program sees, and the target stays untouched yet held
  // like an open file. Refuses what writing in place would refuse: a folder,
  // a target or folder that may not be written. A symbolic link stays a link:
  // the file it names is the one replaced. In a folder that everyone may
  // write to and whose names only their owners may remove (such as /tmp),
  // another user's link, pipe or file is refused, as the system itself
  // refuses them to a program that creates files there. A device or a pipe
  // is written in place.
  virtual int CreateReplacement(const std::string& path, std::unique_ptr<OsFile>& file) = 0;

  // Takes the process's standard input (`output` false) or standard output
  // (true) as a file, through a duplicate handle: read or written in place,
  // neither locked nor replaced, and closing it leaves the standard stream
  // open. It may be a pipe.
  virtual int OpenStandard(bool output, std::unique_ptr<OsFile>& file) = 0;

  // Whether the two names lead to one and the same existing file (the same
  // path, a link, another name of it); false when either does not exist.
  virtual bool SameFile(const std::string& first, const std::string& second) = 0;
};

// The system's own files.
FileSystem& SystemFiles();

// German words for an error code of the system's, without a full stop at the
// end; for a code it does not know, words that say so, with the number.
std::string CauseText(int code);

// The name made absolute, as it appears in messages.
std::string FullPath(const std::string& path);

// Sets up the signals of a program that saves files; both programs call it
// first thing. From then on a limit on file sizes and a pipe whose reader went
// away fail the write with its message instead of ending the program; an
// interrupt (Ctrl+C, Ctrl+\, the end of the session, a request to terminate)
// first removes the temporary file of a replacement under way and then ends
// the program as the interrupt would have. A signal that the program was
// started with ignored (nohup, a script's background job) stays ignored.
void HandleSignals();

// Error codes that are the program's own rather than the system's; their
// words come from the messages' unit (KolvoErrorUnit).
enum : int {
  kNotAFile = -1,  // the name is no ordinary file
  kSameFile = -2,  // the export would replace the import
  kChanged = -3,   // the file was written to while it was read
};
