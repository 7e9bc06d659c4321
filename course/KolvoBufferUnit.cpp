/*
 * Moves bytes between callers and the system through one block in memory, used by a stream either
 * for reading or for writing. A read refills the block once next_ has reached end_; a write
 * empties it once next_ has reached writeLimit_. WriteBlock, FillBlock and Rewind check the state
 * and raise misuse. A created stream must end with Commit, which writes the last block, syncs and
 * then replaces; a failure up to that point goes through Fail, which gives the output up.
 */
#include "KolvoBufferUnit.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "KolvoFormatUnit.h"

namespace {

// The same character in Mac Roman and in Windows-1252. These eight are the
// whole translation; every other byte passes unchanged both ways.
constexpr std::pair<std::uint8_t, std::uint8_t> kUmlaute[] = {
    {0x80, 0xC4},  // Ä
    {0x85, 0xD6},  // Ö
    {0x86, 0xDC},  // Ü
    {0x8A, 0xE4},  // ä
    {0x9A, 0xF6},  // ö
    {0x9F, 0xFC},  // ü
    {0xA7, 0xDF},  // ß
    {0xB4, 0xA5},  // ¥
};

// Starts from the identity, so only the eight pairs differ. The two tables are not full inverses:
// 0xC4 stays 0xC4 from Mac to ANSI, but becomes 0x80 the other way.
constexpr std::array<std::uint8_t, 256> Translation(bool macToAnsi) {
  std::array<std::uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) table[byte] = static_cast<std::uint8_t>(byte);
  for (const auto& [mac, ansi] : kUmlaute) {
    if (macToAnsi) {
      table[mac] = ansi;
    } else {
      table[ansi] = mac;
    }
  }
  return table;
}

[[noreturn]] void Misuse(const char* what) {
  throw std::logic_error(std::string("TBuffer: ") + what);
}

}  // namespace

const std::array<std::uint8_t, 256> TBuffer::kMacNachAnsi = Translation(true);
const std::array<std::uint8_t, 256> TBuffer::kAnsiNachMac = Translation(false);
// A block size below 1 is raised to 1, since an empty block could take no byte. block_ is sized
// from blockSize_, so the class must keep declaring blockSize_ first.
TBuffer::TBuffer(const std::string& fileName, Mode mode, FileSystem& files, std::int64_t blockSize)
    : name_(fileName),
      blockSize_(std::max<std::int64_t>(blockSize, 1)),
      block_(new std::uint8_t[blockSize_]) {
  if (mode == Mode::Create || mode == Mode::CreateWithoutWaiting) {
    const auto waiting =
        mode == Mode::Create ? FileSystem::Waiting::kAsLongAsItTakes : FileSystem::Waiting::kNever;
    if (const FileResult error = files.CreateReplacement(fileName, Kopfzeile, waiting, output_))
      throw EFCreateError(fileName, error);
    StartWriting();
  } else {
    const auto waiting =
        mode == Mode::Read ? FileSystem::Waiting::kAsLongAsItTakes : FileSystem::Waiting::kNever;
    if (const FileResult error = files.OpenForReading(fileName, waiting, input_))
      throw EFOpenError(fileName, error);
  }
}

// The waiting half of the mode plays no part here; only reading or creating matters.
TBuffer::TBuffer(StandardStream, Mode mode, FileSystem& files, std::int64_t blockSize)
    : name_(kStandardName),
      blockSize_(std::max<std::int64_t>(blockSize, 1)),
      block_(new std::uint8_t[blockSize_]) {
  if (mode == Mode::Create || mode == Mode::CreateWithoutWaiting) {
    if (const FileResult error = files.OpenStandardOutput(output_))
      throw EFCreateError(kStandardName, error);
    StartWriting();
  } else if (const FileResult error = files.OpenStandardInput(input_)) {
    throw EFOpenError(kStandardName, error);
  }
}

void TBuffer::StartWriting() {
  state_ = State::kWriting;
  writeLimit_ = blockSize_;
}

TBuffer::~TBuffer() = default;

std::int64_t TBuffer::Size() const {
  if (state_ != State::kReading) return Position();
  std::optional<std::int64_t> size;
  if (const FileResult error = input_->Size(size)) throw EReadError(name_, error);
  return size.value_or(-1);
}

void TBuffer::Rewind() {
  if (state_ != State::kReading) Misuse("a created stream cannot be rewound");
  if (blockStart_ == 0 && end_ == 0) return;  // nothing read yet
  if (const FileResult error = input_->Rewind()) throw EReadError(name_, error);
  // Drops the block in hand too, or the next read would serve its old bytes.
  blockStart_ = next_ = end_ = 0;
}

bool TBuffer::FillBlock() {
  if (state_ != State::kReading) Misuse("a created stream cannot be read");
  std::size_t count = 0;
  if (const FileResult error = input_->Read(block_.get(), blockSize_, count))
    throw EReadError(name_, error);
  if (count == 0) return false;
  // On the first fill end_ is still 0. With full reads of 262144 bytes, a file of 300000 has
  // blockStart_ 0 and end_ 262144, then 262144 and 37856. At the end of the file nothing changes,
  // so Position() stays right.
  blockStart_ += end_;
  next_ = 0;
  end_ = static_cast<std::int64_t>(count);
  return true;
}

void TBuffer::NextBlock() {
  if (!FillBlock()) throw EReadError(name_);
}

std::string_view TBuffer::LiesBytes(std::int64_t most) {
  if (next_ >= end_ && !FillBlock()) {
    if (Size() < 0) return {};
    throw EReadError(name_);
  }
  const auto count = std::min(most, end_ - next_);
  const std::uint8_t* bytes = block_.get() + next_;
  next_ += count;
  return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
}

// Misuse does not return, so the first two cases cannot fall into the next.
void TBuffer::WriteBlock() {
  switch (state_) {
    case State::kReading:
      Misuse("a stream opened for reading cannot be written");
    case State::kCommitted:
      Misuse("a committed stream cannot be written");
    case State::kFailed:
      throw EWriteError(name_);
    case State::kWriting:
      break;
  }
  if (next_ > 0) {
    if (const FileResult error = output_->Write(block_.get(), static_cast<std::size_t>(next_)))
      Fail(EWriteError(name_, error));
  }
  // Position() is the same before and after, as next_ only moves over into blockStart_.
  blockStart_ += next_;
  next_ = 0;
}

void TBuffer::SchreibZeile(std::string_view text) {
  constexpr auto kEnd = static_cast<std::int64_t>(kZeilenende.size());
  // A line and its end that fit into the block go in one piece.
  if (!umlaute_ && static_cast<std::int64_t>(text.size()) + kEnd <= writeLimit_ - next_) {
    std::uint8_t* into = block_.get() + next_;
    if (!text.empty()) std::memcpy(into, text.data(), text.size());
    std::memcpy(into + text.size(), kZeilenende.data(), kZeilenende.size());
    next_ += static_cast<std::int64_t>(text.size()) + kEnd;
    return;
  }
  // Byte by byte in effect, a block's worth at a time in fact.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // With a block of 8 and next_ at 5, a text of 10 bytes goes as 3 and 7; CR then fills the second
  // block and LF starts a third.
  for (std::size_t left = text.size(); left > 0;) {
    if (next_ >= writeLimit_) WriteBlock();
    const auto count = std::min<std::size_t>(left, blockSize_ - next_);
    std::uint8_t* into = block_.get() + next_;
    if (umlaute_) {
      for (std::size_t i = 0; i < count; ++i) into[i] = kAnsiNachMac[bytes[i]];
    } else {
      std::memcpy(into, bytes, count);
    }
    next_ += static_cast<std::int64_t>(count);
    bytes += count;
    left -= count;
  }
  // Going through SchreibByte lets CR and LF fall into different blocks, and makes an empty text
  // reach WriteBlock when the stream takes no bytes.
  for (const char c : kZeilenende) SchreibByte(static_cast<std::uint8_t>(c));
}

std::string TBuffer::Commit() {
  if (state_ == State::kCommitted) Misuse("a stream is committed once");
  WriteBlock();
  // The content must be on disk before it takes the name; otherwise a crash could leave an
  // incomplete file in place of the earlier one.
  if (const FileResult error = output_->Sync()) Fail(EWriteError(name_, error));
  if (const FileResult error = output_->Replace()) Fail(EReplaceError(name_, error));
  // Set before the folder is synced: the file is already in place, so a failure there is only a
  // warning and must not reach Fail.
  state_ = State::kCommitted;
  writeLimit_ = 0;
  if (const FileResult error = output_->SyncFolder()) return DurabilityWarning(name_, error);
  return std::string();
}

// A template so that the exception is thrown with its own type, EWriteError or EReplaceError. The
// state changes before Discard, so later writes are refused.
template <typename Failure>
void TBuffer::Fail(const Failure& failure) {
  state_ = State::kFailed;
  writeLimit_ = 0;
  output_->Discard();
  throw failure;
}
