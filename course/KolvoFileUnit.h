#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The only place that talks to the operating system's file calls. One source
// file per system implements it (KolvoFilePosix.cpp, KolvoFileWindows.cpp);
// everything above it is the same everywhere. Names are UTF-8.
//
// Every operation that can fail returns 0 on success or the system's error
// code, which CauseText() turns into German words for the user.
class OsFile {
 public:
  OsFile() = default;
  // Closes the file. A replacement that was never committed is removed, and
  // the file it was to replace stays as it was.
  ~OsFile();

  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // Opens an existing file for reading. No other opener of this program, in
  // this process or another, can open it while this object holds it.
  int OpenForReading(const std::string& path);

  // Prepares a file that will replace `path` (or come into being under that
  // name) at CommitReplacement(). Until then, writes go to a temporary file in
  // the target's folder and the target stays untouched, yet held exclusively
  // like an open file. Refuses what writing in place would refuse: a folder,
  // a target or folder that may not be written.
  int CreateReplacement(const std::string& path);

  // Takes the process's standard input (`output` false) or standard output
  // (true) as this object's file, through a duplicate handle: read or written
  // in place, neither locked nor replaced, and closing it leaves the standard
  // stream open.
  int OpenStandard(bool output);

  // Reads up to `capacity` bytes; `count` becomes 0 at the end of the file.
  int Read(std::uint8_t* data, std::size_t capacity, std::size_t& count);

  // Writes all `count` bytes, or fails.
  int Write(const std::uint8_t* data, std::size_t count);

  int Size(std::int64_t& size) const;
  int Rewind();

  // Flushes the written file to disk and puts it in place of the target in
  // one step, with the permissions (and owner) of the file it replaces.
  int CommitReplacement();

  // Gives up a replacement after a failed write: the temporary file goes at
  // once, while the target stays held until the object goes.
  void DiscardReplacement();

  // German words for a system error code, without a full stop at the end.
  static std::string CauseText(int code);

  // The name made absolute, as it appears in messages.
  static std::string FullPath(const std::string& path);

 private:
  void Close();

  std::intptr_t handle_ = -1;        // the file read, or the one written
  std::intptr_t targetHandle_ = -1;  // an existing target, held while it is being replaced
  std::string tempPath_;             // the temporary file until it is committed
  std::string targetPath_;
};
