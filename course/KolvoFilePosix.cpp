#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "KolvoFileUnit.h"

namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Takes the lock that keeps every other opener of this program away. flock()
// locks belong to the open file, so a second open in this same process is
// refused too, and they work on descriptors opened for reading only.
int LockExclusively(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// The folder part of a path; "." for a bare name.
std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows a chain of symbolic links at the end of `path`, so that a link stays
// a link and the file it names is the one replaced. The link's destination
// need not exist yet.
int FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (length < 0) return errno;
    if (length == sizeof link) return ENAMETOOLONG;
    const std::string destination(link, static_cast<std::size_t>(length));
    path = destination.front() == '/' ? destination : Folder(path) + "/" + destination;
  }
  return ELOOP;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

OsFile::~OsFile() { Close(); }

void OsFile::Close() {
  if (handle_ >= 0) close(Fd(handle_));
  if (targetHandle_ >= 0) close(Fd(targetHandle_));
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  handle_ = targetHandle_ = -1;
  tempPath_.clear();
}

void OsFile::DiscardReplacement() {
  if (tempPath_.empty()) return;
  close(Fd(handle_));
  handle_ = -1;
  unlink(tempPath_.c_str());
  tempPath_.clear();
}

int OsFile::OpenForReading(const std::string& path) {
  // O_NONBLOCK keeps a pipe without a writer from hanging the open.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  handle_ = fd;
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (const int error = LockExclusively(fd)) return error;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

int OsFile::CreateReplacement(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) {
      // A device or a pipe cannot be replaced; it is written in place.
      const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) return errno;
      handle_ = fd;
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return 0;
    }
  } else if (errno != ENOENT) {
    return errno;
  }

  targetPath_ = path;
  if (const int error = FollowLinks(targetPath_)) return error;

  // An existing target must be writable, as it would be for writing in place,
  // and is held locked until it has been replaced.
  const int target = open(targetPath_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (target >= 0) {
    targetHandle_ = target;
    if (const int error = LockExclusively(target)) return error;
  } else if (errno != ENOENT) {
    return errno;
  }

  // A short fixed name, so that a target name near the length limit still fits.
  std::string temp = Folder(targetPath_) + "/.kolvo-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  handle_ = fd;
  tempPath_ = temp;
  return 0;
}

int OsFile::OpenStandard(bool output) {
  const int fd = fcntl(output ? STDOUT_FILENO : STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  handle_ = fd;
  return 0;
}

int OsFile::Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) {
  ssize_t got;
  do {
    got = read(Fd(handle_), data, capacity);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  count = static_cast<std::size_t>(got);
  return 0;
}

int OsFile::Write(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(Fd(handle_), data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int OsFile::Size(std::int64_t& size) const {
  struct stat info;
  if (fstat(Fd(handle_), &info) != 0) return errno;
  size = info.st_size;
  return 0;
}

int OsFile::Rewind() { return lseek(Fd(handle_), 0, SEEK_SET) < 0 ? errno : 0; }

int OsFile::CommitReplacement() {
  const int fd = Fd(handle_);
  if (tempPath_.empty()) return 0;  // written in place

  struct stat old;
  if (targetHandle_ >= 0 && fstat(Fd(targetHandle_), &old) == 0) {
    if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
    // Only a privileged process may give the file away; others keep their own.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, -1, old.st_gid);
  } else if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
    return errno;
  }
  if (fsync(fd) != 0) return errno;
  if (rename(tempPath_.c_str(), targetPath_.c_str()) != 0) return errno;
  tempPath_.clear();

  // Makes the new name itself durable; a folder that refuses this is no error.
  const int folder = open(Folder(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return 0;
}

std::string OsFile::CauseText(int code) {
  switch (code) {
    case ENOENT:
      return "Das System kann die angegebene Datei nicht finden";
    case ENOTDIR:
      return "Das System kann den angegebenen Pfad nicht finden";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EWOULDBLOCK:
      return "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess "
             "verwendet wird";
    case EISDIR:
      return "Der Name bezeichnet einen Ordner";
    case ENOSPC:
    case EDQUOT:
      return "Auf dem Datenträger ist nicht genügend Speicherplatz verfügbar";
    case EFBIG:
      return "Die Datei ist zu groß";
    case EROFS:
      return "Der Datenträger ist schreibgeschützt";
    case ENAMETOOLONG:
      return "Der Dateiname ist zu lang";
    case ELOOP:
      return "Zu viele symbolische Verknüpfungen";
    case EIO:
      return "Ein-/Ausgabefehler auf dem Datenträger";
    default:
      return "Systemfehler " + std::to_string(code);
  }
}

std::string OsFile::FullPath(const std::string& path) {
  std::error_code error;
  const auto full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}
