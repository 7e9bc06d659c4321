/*
 * Moves bytes through a Windows handle in blocking calls, turning system failures into a
 * FileResult; the stream's methods pass their own handle to the two free functions.
 */
#include "KolvoWindowsStreamUnit.h"

#include <algorithm>

FileResult ReadHandle(HANDLE handle, std::uint8_t* data, std::size_t capacity, std::size_t& count) {
  DWORD got = 0;
  // The cap must come before the cast: a capacity of 4 GiB would otherwise be cut to 0 in a 32-bit
  // DWORD.
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, kLargestTransfer));
  if (!ReadFile(handle, data, wanted, &got, nullptr)) {
    // A pipe whose writer has closed it counts as success with zero bytes; other failures leave
    // `count` untouched.
    if (GetLastError() != ERROR_BROKEN_PIPE) return LastError();
    got = 0;
  }
  count = got;
  return {};
}

FileResult WriteHandle(HANDLE handle, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, kLargestTransfer));
    if (!WriteFile(handle, data, chunk, &written, nullptr)) return LastError();
    if (written == 0) return FileResult::System(ERROR_WRITE_FAULT);
    // A write may take only part of the chunk, so the next one starts after the bytes really
    // written.
    data += written;
    count -= written;
  }
  return {};
}

FileResult HandleStream::Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) {
  return ReadHandle(handle_.get(), data, capacity, count);
}

FileResult HandleStream::Size(std::optional<std::int64_t>& size) {
  size.reset();
  return {};
}

FileResult HandleStream::Rewind() {
  LARGE_INTEGER start{};
  return SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN) ? FileResult() : LastError();
}

FileResult HandleStream::Write(const std::uint8_t* data, std::size_t count) {
  return WriteHandle(handle_.get(), data, count);
}
