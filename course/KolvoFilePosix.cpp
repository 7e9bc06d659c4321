#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "KolvoFileUnit.h"

namespace {

// Takes the lock that keeps every other opener of this program away. flock()
// locks belong to the open file, so a second open in this same process is
// refused too, and they work on descriptors opened for reading only.
int LockExclusively(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// Owns a descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The folder part of a path; "." for a bare name.
std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Base(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for a temporary file beside `target` that says whose it is.
std::string TemporaryName(const std::string& target) {
  std::uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random) random ^= getpid();
  std::string suffix = ".kolvo-";
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < 8; ++i, random /= 36) suffix += kDigits[random % 36];
  // A target name near the length limit gets a shorter one.
  if (target.size() + 1 + suffix.size() > NAME_MAX) return suffix;
  return "." + target + suffix;
}

// The one temporary file with a name that an interrupt removes: the folder
// and the name, set and cleared only while no interrupt can read them half.
struct PendingName {
  volatile std::sig_atomic_t set = 0;
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
PendingName pending;

void Remember(int folder, const std::string& name) {
  pending.set = 0;
  pending.folder = folder;
  std::memcpy(pending.name, name.c_str(), name.size() + 1);
  pending.set = 1;
}

void Forget(const std::string& name) {
  if (pending.set && name == pending.name) pending.set = 0;
}

void RemovePendingAndEnd(int signal) {
  if (pending.set) unlinkat(pending.folder, pending.name, 0);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Copies the extended attributes (ACLs among them) where the file system has
// them; a file system without them, or an attribute that may not be set here,
// leaves the new file with what it has.
void CopyAttributes(int from, int to) {
  const ssize_t length = flistxattr(from, nullptr, 0);
  if (length <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(length));
  if (flistxattr(from, names.data(), names.size()) != length) return;
  for (const char* name = names.data(); name < names.data() + length;
       name += std::strlen(name) + 1) {
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    std::vector<char> value(static_cast<std::size_t>(size));
    if (fgetxattr(from, name, value.data(), value.size()) == size)
      (void)fsetxattr(to, name, value.data(), value.size(), 0);
  }
}

// A duplicate of this process's descriptor that `path` names (/dev/stdin,
// /dev/fd/N, /proc/self/fd/N) when it is a socket; -1 with ENXIO otherwise.
int OwnSocket(const std::string& path) {
  int fd = -1;
  if (path == "/dev/stdin") {
    fd = STDIN_FILENO;
  } else {
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
      if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
          path.find_first_not_of("0123456789", prefix.size()) == std::string::npos &&
          path.size() - prefix.size() < 9)
        fd = std::stoi(path.substr(prefix.size()));
    }
  }
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
    errno = ENXIO;
    return -1;
  }
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// The rule by which the system itself follows links (fs.protected_symlinks):
// in a folder that everyone may write to and whose names only their owners
// may remove (such as /tmp), a link is followed only when it belongs to this
// user or to the folder's owner. Checked before the link is read: a link that
// passes cannot be swapped for another by anyone else.
int MayFollow(int folder, const std::string& name) {
  struct stat link, place;
  if (fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || fstat(folder, &place) != 0)
    return errno;
  const bool shared = (place.st_mode & S_ISVTX) && (place.st_mode & S_IWOTH);
  if (shared && link.st_uid != geteuid() && link.st_uid != place.st_uid) return EACCES;
  return 0;
}

class PosixFile : public OsFile {
 public:
  // `streamed`: a pipe or a standard stream, read to its end, its length not
  // known before.
  explicit PosixFile(int fd, bool streamed = false) : fd_(fd), streamed_(streamed) {}
  ~PosixFile() override {
    Discard();
    CloseIfOpen(target_);
    CloseIfOpen(folder_);
  }

  int Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override {
    ssize_t got;
    do {
      got = read(fd_, data, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    count = static_cast<std::size_t>(got);
    return 0;
  }

  int Write(const std::uint8_t* data, std::size_t count) override {
    while (count > 0) {
      const ssize_t written = write(fd_, data, count);
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      data += written;
      count -= static_cast<std::size_t>(written);
    }
    return 0;
  }

  int Size(std::int64_t& size) override {
    if (streamed_) {
      size = -1;
      return 0;
    }
    struct stat info;
    if (fstat(fd_, &info) != 0) return errno;
    size = info.st_size;
    return 0;
  }

  int Rewind() override { return lseek(fd_, 0, SEEK_SET) < 0 ? errno : 0; }

  int Sync() override {
    if (folder_ < 0) return 0;  // written in place
    return fsync(fd_) == 0 ? 0 : errno;
  }

  int Replace() override {
    if (folder_ < 0) return 0;
    if (tempName_.empty()) {
      // An anonymous file gets a name only now, under a temporary name beside
      // the target, since a link cannot take the place of an existing name.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      for (int tries = 0;; ++tries) {
        const std::string name = TemporaryName(name_);
        Remember(folder_, name);
        if (linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) {
          tempName_ = name;
          break;
        }
        const int error = errno;
        Forget(name);
        if (error != EEXIST || tries == 100) return error;
      }
    }
    if (renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) return errno;
    Forget(tempName_);
    tempName_.clear();
    return 0;
  }

  int SyncFolder() override {
    if (folder_ < 0) return 0;
    // A file system that cannot sync a folder says so with EINVAL; there the
    // rename is as durable as it gets.
    return fsync(folder_) == 0 || errno == EINVAL ? 0 : errno;
  }

  void Discard() override {
    CloseIfOpen(fd_);
    if (!tempName_.empty()) {
      unlinkat(folder_, tempName_.c_str(), 0);
      Forget(tempName_);
      tempName_.clear();
    }
  }

  // Makes this file the replacement of `name` in `folder`, which it then
  // owns, as is `target` (the existing file, or -1).
  int Prepare(int folder, const std::string& name, int target) {
    folder_ = folder;
    name_ = name;
    target_ = target;
    CloseIfOpen(fd_);
    // Nameless until it is complete, where the file system allows it, so that
    // not even a power cut leaves it behind; the kernel applies the umask.
    fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    for (int tries = 0; fd_ < 0 && tries < 100; ++tries) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != EEXIST)
        return errno;
      const std::string temp = TemporaryName(name_);
      Remember(folder_, temp);
      fd_ = openat(folder_, temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        tempName_ = temp;
      } else {
        Forget(temp);
      }
    }
    if (fd_ < 0) return errno;

    struct stat old;
    if (target_ < 0 || fstat(target_, &old) != 0) return 0;
    // The owner first: changing it clears the setgid bit, which the mode then
    // sets again. Only a privileged process may give the file away; others
    // keep their own user and, where they may, the group.
    if (fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!fchown(fd_, -1, old.st_gid);
    if (fchmod(fd_, old.st_mode & 07777) != 0) return errno;
    CopyAttributes(target_, fd_);
    return 0;
  }

 private:
  int fd_;  // the file read, or the replacement written
  bool streamed_;
  int folder_ = -1;       // a replacement's folder, where all its names live
  std::string name_;      // the target's name in folder_
  int target_ = -1;       // an existing target, held while it is being replaced
  std::string tempName_;  // the replacement's name in folder_ while it has one
};

class PosixFileSystem : public FileSystem {
 public:
  int OpenForReading(const std::string& path, std::unique_ptr<OsFile>& file) override {
    // A pipe by name (mkfifo, or bash's <(...) as /dev/fd/63) is read to its
    // end like standard input, neither locked nor measured; its open waits
    // for a writer, as any reader of a pipe does. Anything else is opened
    // with O_NONBLOCK, so that a name that turns into a pipe meanwhile
    // cannot hang the open.
    struct stat named;
    const bool pipe = stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (pipe ? 0 : O_NONBLOCK)));
    // A socket cannot be opened by name; one of this process's own, named as
    // /dev/stdin or /dev/fd/N, is taken as it is.
    if (!fd && errno == ENXIO) fd = UniqueFd(OwnSocket(path));
    if (!fd) return errno;
    struct stat info;
    if (fstat(fd.get(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
      fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
      file = std::make_unique<PosixFile>(fd.release(), true);
      return 0;
    }
    if (!S_ISREG(info.st_mode)) return kNotAFile;
    if (info.st_size == 0) {
      // Files of the system's own (/proc, /sys) say they are empty, yet have
      // bytes: their length is not known before they are read.
      std::uint8_t byte;
      if (read(fd.get(), &byte, 1) != 0) return kNotAFile;
    }
    if (const int error = LockExclusively(fd.get())) return error;
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    file = std::make_unique<PosixFile>(fd.release());
    return 0;
  }

  int CreateReplacement(const std::string& path, std::unique_ptr<OsFile>& file) override {
    if (path.empty()) return ENOENT;
    // The name is resolved once, link by link, from folders held open: what
    // is checked here is what is replaced, whatever another program does to
    // the names meanwhile.
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
      const std::string name = Base(current);
      if (name.empty() || name == "." || name == "..") return EISDIR;
      int folder = open(Folder(current).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0) return errno == ENOENT ? ENOTDIR : errno;

      int target =
          openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      const int error = target < 0 ? errno : 0;
      if (error == ELOOP) {
        // A symbolic link stays a link: the file it names is replaced, unless
        // another user could have put it there in a shared folder.
        if (const int refused = MayFollow(folder, name)) {
          close(folder);
          return refused;
        }
        char link[PATH_MAX];
        const ssize_t length = readlinkat(folder, name.c_str(), link, sizeof link);
        close(folder);
        if (length < 0) return errno == EINVAL ? ELOOP : errno;
        if (length == sizeof link) return ENAMETOOLONG;
        const std::string destination(link, static_cast<std::size_t>(length));
        current = destination.front() == '/' ? destination : Folder(current) + "/" + destination;
        continue;
      }
      if (error != 0 && error != ENOENT) {
        close(folder);
        return error;
      }
      if (target >= 0) {
        struct stat info;
        if (fstat(target, &info) != 0 || !S_ISREG(info.st_mode)) {
          // A device or a pipe cannot be replaced; it is written in place.
          close(folder);
          fcntl(target, F_SETFL, fcntl(target, F_GETFL) & ~O_NONBLOCK);
          file = std::make_unique<PosixFile>(target);
          return 0;
        }
      }
      auto replacement = std::make_unique<PosixFile>(-1);
      // The replacement owns the folder and the target from here on.
      if (const int failed = replacement->Prepare(folder, name, target)) return failed;
      if (target >= 0) {
        if (const int locked = LockExclusively(target)) return locked;
      }
      file = std::move(replacement);
      return 0;
    }
    return ELOOP;
  }

  int OpenStandard(bool output, std::unique_ptr<OsFile>& file) override {
    const int fd = fcntl(output ? STDOUT_FILENO : STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno;
    file = std::make_unique<PosixFile>(fd, true);
    return 0;
  }

  bool SameFile(const std::string& first, const std::string& second) override {
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
  }
};

}  // namespace

FileSystem& SystemFiles() {
  static PosixFileSystem files;
  return files;
}

void RemoveTemporaryFilesOnInterrupt() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemovePendingAndEnd);
}

std::string CauseText(int code) {
  switch (code) {
    case kNotAFile:
      return "Der Name bezeichnet keine gewöhnliche Datei";
    case kSameFile:
      return "Die Exportdatei wäre die Importdatei selbst";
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
    case EMFILE:
    case ENFILE:
      return "Das System kann die Datei nicht öffnen, da zu viele Dateien geöffnet sind";
    case ENOMEM:
      return "Nicht genügend Arbeitsspeicher verfügbar";
    case ENXIO:
      return "Das Gerät oder die Pipe ist nicht bereit";
    case EXDEV:
      return "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden";
    case EBUSY:
      return "Die Datei wird vom System verwendet";
    default:
      return "Systemfehler " + std::to_string(code);
  }
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  const auto full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}
