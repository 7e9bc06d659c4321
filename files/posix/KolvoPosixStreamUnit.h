#pragma once

#include "KolvoFileUnit.h"
#include "KolvoPosixFdUnit.h"

// Makes a descriptor that was opened without waiting (O_NONBLOCK, so that
// the open itself could not hang) wait again in reads and writes; 0, or the
// system's code.
int SetBlocking(int fd);

// A file read or written in place through one descriptor: a pipe, a device,
// a standard stream. Reading goes to its end, whose place is known only when
// it comes; putting it in place takes nothing.
class DescriptorStream final : public InputFile, public OutputFile {
 public:
  // With kNever, the descriptor is non-blocking, and a read waits at most
  // kPipeSilenceSeconds for the writer's next bytes.
  DescriptorStream(UniqueFd fd, FileSystem::Waiting waiting);

  FileResult Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override;
  FileResult Size(std::optional<std::int64_t>& size) override;
  FileResult Rewind() override;

  FileResult Write(const std::uint8_t* data, std::size_t count) override;
  FileResult Sync() override { return {}; }
  FileResult Replace() override { return {}; }
  FileResult SyncFolder() override { return {}; }
  void Discard() override {}

  // A byte already read from the descriptor, which the next Read() gives
  // first.
  void PutBack(std::uint8_t byte) { putBack_ = byte; }

 private:
  UniqueFd fd_;
  FileSystem::Waiting waiting_;
  int putBack_ = -1;
};
