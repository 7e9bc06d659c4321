#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "KolvoBytesUnit.h"
#include "KolvoErrorUnit.h"
#include "KolvoFileUnit.h"

// The file stream through which the import file is read and the export file
// written, with an optional translation of the eight Mac Roman characters
// Ä Ö Ü ä ö ü ß ¥ to and from Windows-1252.
//
// It offers the byte operations (LiesByte, SchreibByte) and the position of a
// stream read and written byte by byte, but it talks to the system in blocks,
// and readers and writers take and give whole pieces of a block (LiesBytes,
// SchreibZeile). A read failure is raised by the byte or piece that cannot be
// read; a write failure by the operation that hands a full block to the
// system, or by Commit(). A failed save leaves nothing behind, so no file
// depends on where in the block the system gave up.
class TBuffer {
 public:
  enum class Mode {
    Read,  // an existing file, read from its start; a pipe's writer is waited for
    // The same, but a pipe is never waited for: one without a writer is
    // refused, and one whose writer goes silent fails the read. For a
    // window, which must never hang on a file.
    ReadWithoutWaiting,
    // A new export file that replaces any file of that name at Commit(). Every
    // export begins with Kopfzeile, by which a save's leftover is known. A
    // pipe's reader is waited for, as by any command writing a pipe.
    Create,
    // The same, but a pipe or socket is refused at once, since its reader
    // might never take the bytes. For a window, which must never hang on a
    // file.
    CreateWithoutWaiting,
  };

  // The bytes the stream hands to or takes from the system at once.
  static constexpr std::int64_t kBlockSize = 1 << 18;

  // Opens `fileName`; no other opener of this program can share the file while
  // the stream lives. Reading fails with EFOpenError, creating with
  // EFCreateError, each naming the full path and the system's cause. A test
  // may stand in for the system's `files`, and a smaller `blockSize` lets it
  // make the system fail at any byte.
  TBuffer(const std::string& fileName, Mode mode, FileSystem& files = SystemFiles(),
          std::int64_t blockSize = kBlockSize);

  // The process's standard input (Read) or standard output (Create), which
  // may be a pipe. It is neither locked nor replaced: output is written in
  // place, and Commit() only hands over the last block. Input has no size
  // known before its end. Releasing the stream leaves the standard stream
  // open. A standard stream that cannot be taken raises EFOpenError or
  // EFCreateError.
  struct StandardStream {};
  TBuffer(StandardStream, Mode mode, FileSystem& files = SystemFiles(),
          std::int64_t blockSize = kBlockSize);

  // Releases the stream and closes the file. A created file that was never
  // committed disappears, and an earlier file of its name stays untouched.
  ~TBuffer();

  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // The name the stream was opened with; kStandardName for a standard stream.
  const std::string& Name() const { return name_; }

  // The file's length in bytes; for a created file, the bytes written so far;
  // -1 for standard input or a pipe, whose length is known only at its end.
  std::int64_t Size() const;
  // Bytes read since the last rewind, or bytes written.
  std::int64_t Position() const { return blockStart_ + next_; }
  // Back to byte 0. A stream that has read nothing yet is there already, so
  // standard input can be "rewound" before it is read. Reading streams only:
  // a created stream raises std::logic_error, as do reading from it and
  // writing to a reading stream.
  void Rewind();

  bool Umlaute() const { return umlaute_; }
  // Off when the stream is created; takes effect at the next byte.
  void SetUmlaute(bool umlaute) { umlaute_ = umlaute; }

  // The Windows-1252 byte of a Mac Roman Ä Ö Ü ä ö ü ß ¥ while Umlaute is on;
  // every other byte as it is.
  std::uint8_t MacNachAnsi(std::uint8_t byte) const { return umlaute_ ? kMacNachAnsi[byte] : byte; }
  // The reverse, for the Windows-1252 bytes of the same eight characters.
  std::uint8_t AnsiNachMac(std::uint8_t byte) const { return umlaute_ ? kAnsiNachMac[byte] : byte; }

  // The next byte; EReadError at the end of the file or when the system
  // cannot read it. There is no end marker: read exactly Size() bytes.
  std::uint8_t LiesByte() {
    if (next_ >= end_) NextBlock();
    return block_[next_++];
  }
  std::uint8_t LiesZeichen() { return MacNachAnsi(LiesByte()); }
  // The next bytes, at least one and at most `most` (above 0), untranslated:
  // what is left of the block in hand, or else the next block. The view stays
  // valid until the next read. Empty only at the end of a stream whose size
  // was not known (Size() is -1); at the end of a file, or when the system
  // cannot read, EReadError like LiesByte. A reader that takes bytes this way translates them with
  // Zeichentabelle(), only those it keeps.
  std::string_view LiesBytes(std::int64_t most);
  // What MacNachAnsi does, as a table: the translation or none, as Umlaute is.
  const std::array<std::uint8_t, 256>& Zeichentabelle() const {
    return umlaute_ ? kMacNachAnsi : kSameBytes;
  }

  // EWriteError when the system refuses the full block this byte would start.
  void SchreibByte(std::uint8_t byte) {
    if (next_ >= writeLimit_) WriteBlock();
    block_[next_++] = byte;
  }
  // Writes every byte of `text` through AnsiNachMac, then CR LF unmapped. On a
  // failure the bytes before it stay written and the rest is not.
  void SchreibZeile(std::string_view text);

  // A created stream's file takes the place of any earlier file of its name,
  // complete and on disk. Call once, after the last byte; EWriteError when it
  // cannot be put on the disk, EReplaceError when it cannot take the place,
  // and then nothing has been replaced; after any write error the new file
  // is gone and the stream takes no more bytes. Once the new
  // file has taken its place, the save has happened: when its folder cannot
  // record that on disk at once, the result is a warning that says so
  // (DurabilityWarning), otherwise empty.
  std::string Commit();

 private:
  static const std::array<std::uint8_t, 256> kMacNachAnsi;
  static const std::array<std::uint8_t, 256> kAnsiNachMac;

  // What the stream is, and may still do.
  enum class State {
    kReading,    // opened for reading
    kWriting,    // created, and taking bytes
    kFailed,     // created, and a write or the commit failed: takes no more bytes
    kCommitted,  // created, and in the place of its file
  };

  void StartWriting();
  void NextBlock();
  bool FillBlock();  // false at the end of the file
  // Hands the block written so far to the system; raises what the state
  // forbids.
  void WriteBlock();
  // Gives the save up for good: its temporary file goes now, not only when
  // the stream is released. Raises `failure`.
  template <typename Failure>
  [[noreturn]] void Fail(const Failure& failure);

  std::string name_;
  std::unique_ptr<InputFile> input_;    // while reading
  std::unique_ptr<OutputFile> output_;  // when created
  bool umlaute_ = false;
  State state_ = State::kReading;
  std::int64_t blockSize_;
  std::unique_ptr<std::uint8_t[]> block_;
  std::int64_t blockStart_ = 0;  // file position of block_[0]
  std::int64_t next_ = 0;        // the next byte within block_
  std::int64_t end_ = 0;         // bytes of block_ that hold file content, when reading
  // The bytes of block_ that a write may fill without asking WriteBlock():
  // the whole block while kWriting, 0 in every other state, so that every
  // write reaches WriteBlock(), which says why it may not.
  std::int64_t writeLimit_ = 0;
};
