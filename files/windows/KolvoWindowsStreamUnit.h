#pragma once

#include "KolvoFileUnit.h"
#include "KolvoWindowsHandleUnit.h"

// A file read or written in place through one handle: standard input or
// output, which may be a pipe or the console. Reading goes to its end, whose
// place is known only when it comes; putting it in place takes nothing.
class HandleStream final : public InputFile, public OutputFile {
 public:
  explicit HandleStream(UniqueHandle handle) : handle_(std::move(handle)) {}

  FileResult Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override;
  FileResult Size(std::optional<std::int64_t>& size) override;
  FileResult Rewind() override;

  FileResult Write(const std::uint8_t* data, std::size_t count) override;
  FileResult Sync() override { return {}; }
  FileResult Replace() override { return {}; }
  FileResult SyncFolder() override { return {}; }
  void Discard() override {}

 private:
  UniqueHandle handle_;
};

// The most that one ReadFile or WriteFile is asked for.
inline constexpr DWORD kLargestTransfer = DWORD{1} << 30;

// Reads up to `capacity` bytes from `handle`; the end of a pipe is the end of
// its file. For both kinds of file of the layer.
FileResult ReadHandle(HANDLE handle, std::uint8_t* data, std::size_t capacity, std::size_t& count);
// Writes all `count` bytes to `handle`, or fails; a write that takes nothing
// fails too, rather than trying for ever.
FileResult WriteHandle(HANDLE handle, const std::uint8_t* data, std::size_t count);
