#include "KolvoPosixImportUnit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>

#include <cerrno>

#include "KolvoPosixPathUnit.h"
#include "KolvoPosixStreamUnit.h"

namespace {

// File systems whose files are the system's own, with no bytes of a course
// export: their lengths say nothing of what reading them gives.
bool SystemsOwn(int fd) {
  struct statfs system;
  if (fstatfs(fd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x62656570:  // configfs
    case 0x6165676c:  // pstore
    case 0xde5e81e4:  // efivarfs
    case 0xcafe4a11:  // bpf
      return true;
    default:
      return false;
  }
}

// A pipe opened without waiting: refused when nobody writes to it. A pipe
// without a writer reads as ended, one with a writer but no bytes yet would
// block; the byte that may have come meanwhile is handed back.
FileResult CheckWriter(int fd, DescriptorStream& stream) {
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) return {};
  std::uint8_t byte;
  const ssize_t got = read(fd, &byte, 1);
  if (got == 0) return Cause::kNoWriter;
  if (got < 0) return errno == EAGAIN ? FileResult() : FileResult::System(errno);
  stream.PutBack(byte);
  return {};
}

// Readers share an import; this program's writers, which lock it exclusively
// to replace it, are kept out while it is read. A file system without locks
// keeps nobody out. 0, or the system's code.
int ShareLock(int fd) {
  if (flock(fd, LOCK_SH | LOCK_NB) == 0 || errno == ENOLCK || errno == EOPNOTSUPP) return 0;
  return errno;
}

}  // namespace

FileResult OpenImport(const std::string& path, FileSystem::Waiting waiting,
                      std::unique_ptr<InputFile>& file) {
  // A pipe by name (mkfifo, or bash's <(...) as /dev/fd/63) is read to its
  // end like standard input, neither locked nor measured; a command's open
  // waits for a writer, as any reader of a pipe does. Anything else is
  // opened with O_NONBLOCK, so that a name that turns into a pipe meanwhile
  // cannot hang the open.
  struct stat named;
  const bool wait = waiting == FileSystem::Waiting::kAsLongAsItTakes &&
                    stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
  // Read as the folder lists it: another spelling may show the file as it was.
  const std::string listed = wait ? path : ListedPath(path);
  UniqueFd fd(open(listed.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (wait ? 0 : O_NONBLOCK)));
  if (!fd && errno == ENXIO) fd.reset(OwnSocket(path));
  if (!fd) return FileResult::System(errno);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return FileResult::System(errno);
  if (S_ISDIR(info.st_mode)) return FileResult::System(EISDIR);
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
    const int raw = fd.get();
    if (waiting == FileSystem::Waiting::kAsLongAsItTakes) {
      if (const int error = SetBlocking(raw)) return FileResult::System(error);
    }
    auto stream = std::make_unique<DescriptorStream>(std::move(fd), waiting);
    if (waiting == FileSystem::Waiting::kNever && S_ISFIFO(info.st_mode)) {
      if (const FileResult error = CheckWriter(raw, *stream)) return error;
    }
    file = std::move(stream);
    return {};
  }
  if (!S_ISREG(info.st_mode) || SystemsOwn(fd.get())) return Cause::kNotAFile;
  if (info.st_size == 0) {
    // Some files of the system's own elsewhere say they are empty, yet have
    // bytes: their length is not known before they are read.
    std::uint8_t byte;
    const ssize_t got = read(fd.get(), &byte, 1);
    if (got < 0) return FileResult::System(errno);
    if (got > 0) return Cause::kNotAFile;
  }
  if (const int error = ShareLock(fd.get())) return FileResult::System(error);
  if (const int error = SetBlocking(fd.get())) return FileResult::System(error);
  file = std::make_unique<ImportFile>(std::move(fd), info);
  return {};
}

FileResult OpenStandardImport(std::unique_ptr<InputFile>& file) {
  UniqueFd fd(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  if (!fd) return FileResult::System(errno);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return FileResult::System(errno);
  // A file redirected to standard input is the same file as when it is
  // given by its name: its length is known, and its encoding is judged by
  // all of it. A file of the system's own says nothing true of its length.
  if (S_ISREG(info.st_mode) && !SystemsOwn(fd.get())) {
    const off_t start = lseek(fd.get(), 0, SEEK_CUR);
    if (start >= 0 && start <= info.st_size) {
      if (const int error = ShareLock(fd.get())) return FileResult::System(error);
      file = std::make_unique<ImportFile>(std::move(fd), info, start);
      return {};
    }
  }
  file = std::make_unique<DescriptorStream>(std::move(fd), FileSystem::Waiting::kAsLongAsItTakes);
  return {};
}

FileResult ImportFile::Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) {
  ssize_t got;
  do {
    got = read(fd_.get(), data, capacity);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return FileResult::System(errno);
  count = static_cast<std::size_t>(got);
  const std::int64_t length = opened_.st_size - start_;
  const bool atEnd = count == 0 && read_ < length;
  read_ += got;
  if (atEnd || (count > 0 && read_ >= length)) {
    struct stat now;
    if (fstat(fd_.get(), &now) != 0) return FileResult::System(errno);
    if (atEnd || now.st_size != opened_.st_size || now.st_mtim.tv_sec != opened_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec)
      return Cause::kChanged;
  }
  return {};
}

FileResult ImportFile::Size(std::optional<std::int64_t>& size) {
  size = opened_.st_size - start_;
  return {};
}

FileResult ImportFile::Rewind() {
  read_ = 0;
  return lseek(fd_.get(), start_, SEEK_SET) < 0 ? FileResult::System(errno) : FileResult();
}
