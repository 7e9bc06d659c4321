/*
 * Moves bytes through one descriptor, repeating interrupted calls and polling where a non-blocking
 * one is not ready. A read returns what a single call yields; a write goes on until its whole
 * count is accepted or an error stops it.
 */
#include "KolvoPosixStreamUnit.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

int SetBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

DescriptorStream::DescriptorStream(UniqueFd fd, FileSystem::Waiting waiting)
    : fd_(std::move(fd)), waiting_(waiting) {}

FileResult DescriptorStream::Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) {
  // With no capacity the byte stays put back; otherwise it comes alone, so a count of 1 here does
  // not mean the end is near.
  if (putBack_ >= 0 && capacity > 0) {
    data[0] = static_cast<std::uint8_t>(putBack_);
    putBack_ = -1;
    count = 1;
    return {};
  }
  for (;;) {
    const ssize_t got = read(fd_.get(), data, capacity);
    if (got >= 0) {
      count = static_cast<std::size_t>(got);
      return {};
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN || waiting_ != FileSystem::Waiting::kNever)
      return FileResult::System(errno);
    pollfd ready{fd_.get(), POLLIN, 0};
    // poll() counts in milliseconds; an interrupted wait starts over with the full time.
    const int events = poll(&ready, 1, kPipeSilenceSeconds * 1000);
    if (events == 0) return Cause::kPipeSilent;
    if (events < 0 && errno != EINTR) return FileResult::System(errno);
  }
}

FileResult DescriptorStream::Size(std::optional<std::int64_t>& size) {
  size.reset();
  return {};
}

FileResult DescriptorStream::Rewind() {
  return lseek(fd_.get(), 0, SEEK_SET) < 0 ? FileResult::System(errno) : FileResult();
}

FileResult DescriptorStream::Write(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd_.get(), data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return FileResult::System(errno);
      // A pipe whose reader has not taken its bytes yet.
      pollfd ready{fd_.get(), POLLOUT, 0};
      // Waits without limit, unlike Read().
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return FileResult::System(errno);
      continue;
    }
    if (written == 0) return FileResult::System(EIO);  // would never end
    // After 4 of 10 bytes, the next pass offers the remaining 6.
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return {};
}
