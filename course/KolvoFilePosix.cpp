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
#include <deque>
#include <filesystem>
#include <utility>
#include <vector>

#include "KolvoFileUnit.h"

namespace {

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

// Takes the lock that keeps every other opener of this program away. flock()
// locks belong to the open file, so a second open in this same process is
// refused too, and they work on descriptors opened for reading only.
int LockExclusively(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

void SetBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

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

// The one temporary file with a name that an interrupt removes: the folder,
// the name and the file's descriptor, set and cleared only while no interrupt
// can read them half.
struct PendingName {
  volatile std::sig_atomic_t set = 0;
  int folder = -1;
  volatile std::sig_atomic_t file = -1;
  char name[NAME_MAX + 1] = {};
};
PendingName pending;

// `file`: the temporary file's descriptor, or -1 while it is being created.
void Remember(int folder, const std::string& name, int file) {
  pending.set = 0;
  pending.folder = folder;
  pending.file = file;
  std::memcpy(pending.name, name.c_str(), name.size() + 1);
  pending.set = 1;
}

void Forget(const std::string& name) {
  if (pending.set && name == pending.name) pending.set = 0;
}

void RemovePendingAndEnd(int signal) {
  if (pending.set) {
    // Closed first: a FUSE file system (a USB stick's) keeps a file that is
    // removed while open under a hidden name of its own.
    if (pending.file >= 0) close(pending.file);
    unlinkat(pending.folder, pending.name, 0);
  }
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

// A folder that everyone may write to and whose names only their owners may
// remove, such as /tmp: there another user may have put a name on purpose.
bool Shared(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// The rules by which the system itself treats such a folder
// (fs.protected_symlinks, protected_fifos, protected_regular): a link there
// is followed, and a pipe or file there is opened by a program that creates
// files, only when it belongs to this user or to the folder's owner.
int MayUse(int folder, const struct stat& entry) {
  struct stat place;
  if (fstat(folder, &place) != 0) return errno;
  if (Shared(place) && entry.st_uid != geteuid() && entry.st_uid != place.st_uid) return EACCES;
  return 0;
}

// The names of a path, without the empty ones and ".".
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> names;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(name);
    start = slash + 1;
  }
  return names;
}

int OpenFolder(int at, const char* name, UniqueFd& folder) {
  // O_PATH: a folder is held to look up names in, which needs no permission
  // to read it, as in a hand-in folder that may be written but not listed.
  UniqueFd opened(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened) return errno;
  folder = std::move(opened);
  return 0;
}

// Where the export `path` goes: its folder, held open, and its name there,
// which may not exist yet. The path is resolved one name at a time from
// folders held open, as the system would resolve it, but with the link rule
// of MayUse for every link on the way, in a folder of the path as for the
// last name; what is checked is what is used, whatever another program does
// to the names meanwhile.
int Resolve(const std::string& path, UniqueFd& folder, std::string& name) {
  if (path.empty()) return ENOENT;
  std::deque<std::string> rest = Components(path);
  // A path that ends in a slash, "." or ".." names a folder.
  bool folderMeant = path.back() == '/' || path.ends_with("/.") || path == ".";
  if (const int error = OpenFolder(AT_FDCWD, path.front() == '/' ? "/" : ".", folder)) return error;
  for (int links = 0; !rest.empty();) {
    const std::string next = rest.front();
    rest.pop_front();
    const bool last = rest.empty() && !folderMeant;
    if (next == "..") {
      if (rest.empty()) return EISDIR;
      if (const int error = OpenFolder(folder.get(), "..", folder)) return error;
      continue;
    }
    struct stat entry;
    if (fstatat(folder.get(), next.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      if (!last) return ENOTDIR;  // a folder of the path is missing
      name = next;
      return 0;
    }
    if (S_ISLNK(entry.st_mode)) {
      if (++links > 40) return ELOOP;
      if (const int refused = MayUse(folder.get(), entry)) return refused;
      char target[PATH_MAX];
      const ssize_t length = readlinkat(folder.get(), next.c_str(), target, sizeof target);
      if (length < 0) return errno;
      if (length == 0) return ENOENT;
      if (length == sizeof target) return ENAMETOOLONG;
      const std::string destination(target, static_cast<std::size_t>(length));
      if (rest.empty() && destination.back() == '/') folderMeant = true;
      const std::deque<std::string> inserted = Components(destination);
      rest.insert(rest.begin(), inserted.begin(), inserted.end());
      if (destination.front() == '/') {
        if (const int error = OpenFolder(AT_FDCWD, "/", folder)) return error;
      }
      continue;
    }
    if (last) {
      if (S_ISDIR(entry.st_mode)) return EISDIR;
      name = next;
      return 0;
    }
    if (!S_ISDIR(entry.st_mode)) return ENOTDIR;
    if (const int error = OpenFolder(folder.get(), next.c_str(), folder)) return error;
  }
  return EISDIR;
}

// A file read or written in place through one descriptor: a device, a pipe,
// a standard stream. Putting it in place takes nothing.
class DescriptorFile : public OsFile {
 public:
  // `streamed`: a pipe or a standard stream, read to its end, its length not
  // known before.
  DescriptorFile(UniqueFd fd, bool streamed) : fd_(std::move(fd)), streamed_(streamed) {}

  int Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override {
    ssize_t got;
    do {
      got = read(fd_.get(), data, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    count = static_cast<std::size_t>(got);
    return 0;
  }

  int Write(const std::uint8_t* data, std::size_t count) override {
    while (count > 0) {
      const ssize_t written = write(fd_.get(), data, count);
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
    if (fstat(fd_.get(), &info) != 0) return errno;
    size = info.st_size;
    return 0;
  }

  int Rewind() override { return lseek(fd_.get(), 0, SEEK_SET) < 0 ? errno : 0; }
  int Sync() override { return 0; }
  int Replace() override { return 0; }
  int SyncFolder() override { return 0; }
  void Discard() override {}

 protected:
  UniqueFd fd_;

 private:
  bool streamed_;
};

// An import file, held locked while it is read. Since the lock keeps away
// only this program's other openers, reading also checks where it ends that
// nobody else wrote to the file meanwhile.
class ImportFile final : public DescriptorFile {
 public:
  ImportFile(UniqueFd fd, const struct stat& opened)
      : DescriptorFile(std::move(fd), false), opened_(opened) {}

  int Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override {
    if (const int error = DescriptorFile::Read(data, capacity, count)) return error;
    const bool atEnd = count == 0 && read_ < opened_.st_size;
    read_ += static_cast<std::int64_t>(count);
    if (atEnd || (count > 0 && read_ >= opened_.st_size)) {
      struct stat now;
      if (fstat(fd_.get(), &now) != 0) return errno;
      if (atEnd || now.st_size != opened_.st_size || now.st_mtim.tv_sec != opened_.st_mtim.tv_sec ||
          now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec)
        return kChanged;
    }
    return 0;
  }

  // The length it had when it was opened, where reading ends.
  int Size(std::int64_t& size) override {
    size = opened_.st_size;
    return 0;
  }

  int Rewind() override {
    read_ = 0;
    return DescriptorFile::Rewind();
  }

 private:
  struct stat opened_;     // the file as it was opened
  std::int64_t read_ = 0;  // bytes read since the last rewind
};

// A new file that takes the place of a target in a folder only when it is
// complete and on disk. The folder and the existing target are held until
// then, so that the name checked is the name replaced.
class Replacement final : public DescriptorFile {
 public:
  Replacement(UniqueFd folder, std::string name, UniqueFd target)
      : DescriptorFile(UniqueFd(), false),
        folder_(std::move(folder)),
        name_(std::move(name)),
        target_(std::move(target)) {}
  ~Replacement() override { Discard(); }

  // Makes the new file, with the target's owner, mode and attributes where
  // the file system holds them, and locks the target.
  int Prepare() {
    // Nameless until it is complete, where the file system allows it, so that
    // not even a power cut leaves it behind; the kernel applies the umask.
    fd_.reset(openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    for (int tries = 0; !fd_ && tries < 100; ++tries) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != EEXIST)
        return errno;
      const std::string temp = TemporaryName(name_);
      Remember(folder_.get(), temp, -1);
      fd_.reset(openat(folder_.get(), temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
      if (fd_) {
        tempName_ = temp;
        pending.file = fd_.get();
      } else {
        Forget(temp);
      }
    }
    if (!fd_) return errno;
    if (!target_) return 0;

    struct stat old;
    if (fstat(target_.get(), &old) != 0) return errno;
    // The owner first: changing it clears the setgid bit, which the mode then
    // sets again. Only a privileged process may give the file away; others
    // keep their own user and, where they may, the group.
    if (fchown(fd_.get(), old.st_uid, old.st_gid) != 0) (void)!fchown(fd_.get(), -1, old.st_gid);
    // A file system without Unix modes (a USB stick's FAT) gives every file
    // the mode of its mount and refuses another; that is no reason to refuse
    // the save.
    if (fchmod(fd_.get(), old.st_mode & 07777) != 0 && errno != EPERM && errno != ENOSYS &&
        errno != EOPNOTSUPP && errno != EINVAL)
      return errno;
    CopyAttributes(target_.get(), fd_.get());
    return LockExclusively(target_.get());
  }

  int Write(const std::uint8_t* data, std::size_t count) override {
    if (const int error = DescriptorFile::Write(data, count)) return error;
    written_ += static_cast<off_t>(count);
    // What is written goes to the disk from now on, a few MiB at a time,
    // while the rest is still being made: the sync at the end then waits
    // only for the last of it. Only a hint; the sync decides.
    if (written_ - handedOver_ >= kHandOver) {
      (void)sync_file_range(fd_.get(), handedOver_, written_ - handedOver_, SYNC_FILE_RANGE_WRITE);
      handedOver_ = written_;
    }
    return 0;
  }

  int Sync() override { return fsync(fd_.get()) == 0 ? 0 : errno; }

  int Replace() override {
    if (tempName_.empty()) {
      // An anonymous file gets a name only now, under a temporary name beside
      // the target, since a link cannot take the place of an existing name.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
      for (int tries = 0;; ++tries) {
        const std::string name = TemporaryName(name_);
        Remember(folder_.get(), name, fd_.get());
        if (linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            linkat(fd_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH) == 0) {
          tempName_ = name;
          break;
        }
        const int error = errno;
        Forget(name);
        if (error != EEXIST || tries == 100) return error;
      }
    }
    if (renameat(folder_.get(), tempName_.c_str(), folder_.get(), name_.c_str()) != 0) return errno;
    Forget(tempName_);
    tempName_.clear();
    return 0;
  }

  int SyncFolder() override {
    // Syncing needs the folder opened for reading. A folder that may be
    // written but not read (a hand-in folder) cannot be synced: there the new
    // name is as durable as the file system makes it by itself.
    UniqueFd readable(openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable) return errno == EACCES ? 0 : errno;
    // A file system that cannot sync a folder says so with EINVAL; there the
    // rename is as durable as it gets.
    return fsync(readable.get()) == 0 || errno == EINVAL ? 0 : errno;
  }

  void Discard() override {
    fd_.reset();
    if (!tempName_.empty()) {
      unlinkat(folder_.get(), tempName_.c_str(), 0);
      Forget(tempName_);
      tempName_.clear();
    }
  }

 private:
  static constexpr off_t kHandOver = off_t{8} << 20;
  off_t written_ = 0;     // bytes written
  off_t handedOver_ = 0;  // bytes handed to the disk's writeback so far
  UniqueFd folder_;       // where all the names live
  std::string name_;      // the target's name in folder_
  UniqueFd target_;       // an existing target, held while it is being replaced
  std::string tempName_;  // the replacement's name in folder_ while it has one
};

// A duplicate of this process's descriptor that `path` names (/dev/stdin,
// /dev/fd/N, /proc/self/fd/N) when it is a socket, which cannot be opened by
// name; -1 with ENXIO otherwise.
int OwnSocket(const std::string& path) {
  int fd = -1;
  if (path == "/dev/stdin") {
    fd = STDIN_FILENO;
  } else {
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
      if (path.size() > prefix.size() && path.size() - prefix.size() < 9 &&
          path.compare(0, prefix.size(), prefix) == 0 &&
          path.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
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
    if (!fd && errno == ENXIO) fd.reset(OwnSocket(path));
    if (!fd) return errno;
    struct stat info;
    if (fstat(fd.get(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
      SetBlocking(fd.get());
      file = std::make_unique<DescriptorFile>(std::move(fd), true);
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
    SetBlocking(fd.get());
    file = std::make_unique<ImportFile>(std::move(fd), info);
    return 0;
  }

  int CreateReplacement(const std::string& path, std::unique_ptr<OsFile>& file) override {
    UniqueFd folder, target;
    std::string name;
    // A name that became a link after it was resolved is resolved again.
    for (int tries = 0;; ++tries) {
      if (const int error = Resolve(path, folder, name)) return error;
      target.reset(openat(folder.get(), name.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
      if (target || errno == ENOENT) break;
      if (errno != ELOOP || tries == 40) return errno;
    }
    if (target) {
      struct stat info;
      if (fstat(target.get(), &info) != 0) return errno;
      if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) {
        if (const int refused = MayUse(folder.get(), info)) return refused;
      }
      if (!S_ISREG(info.st_mode)) {
        // A device or a pipe cannot be replaced; it is written in place.
        SetBlocking(target.get());
        file = std::make_unique<DescriptorFile>(std::move(target), true);
        return 0;
      }
    }
    auto replacement = std::make_unique<Replacement>(std::move(folder), name, std::move(target));
    if (const int error = replacement->Prepare()) return error;
    file = std::move(replacement);
    return 0;
  }

  int OpenStandard(bool output, std::unique_ptr<OsFile>& file) override {
    UniqueFd fd(fcntl(output ? STDOUT_FILENO : STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!fd) return errno;
    file = std::make_unique<DescriptorFile>(std::move(fd), true);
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

void HandleSignals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction given;
    if (sigaction(signal, nullptr, &given) != 0 || given.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = RemovePendingAndEnd;
    sigemptyset(&handler.sa_mask);
    sigaction(signal, &handler, nullptr);
  }
}

std::string CauseText(int code) {
  switch (code) {
    case ENOENT:
      return "Das System kann die angegebene Datei nicht finden";
    case ENOTDIR:
      return "Das System kann den angegebenen Pfad nicht finden";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EAGAIN:
      return "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess "
             "verwendet wird";
    case EISDIR:
      return "Der Name bezeichnet einen Ordner";
    case ENOSPC:
      return "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden";
    case EDQUOT:
      return "Das Speicherkontingent auf dem Datenträger ist erschöpft";
    case EFBIG:
    case EOVERFLOW:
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
    case ENODEV:
      return "Das Gerät ist nicht vorhanden";
    case EXDEV:
      return "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden";
    case EBUSY:
      return "Die Datei wird vom System verwendet";
    case ETXTBSY:
      return "Die Datei ist ein laufendes Programm";
    case EBADF:
      return "Der Datenstrom ist nicht geöffnet";
    case EPIPE:
      return "Die Pipe wurde beendet";
    case ESPIPE:
      return "Die Datei kann nur der Reihe nach gelesen werden";
    case EINTR:
      return "Der Vorgang wurde unterbrochen";
    case EEXIST:
      return "Die Datei ist bereits vorhanden";
    case ENOTEMPTY:
      return "Der Ordner ist nicht leer";
    case EMLINK:
      return "Zu viele Verknüpfungen zu der Datei";
    case EINVAL:
    case ENOTTY:
      return "Der Vorgang ist für diese Datei nicht möglich";
    case ENOSYS:
    case EOPNOTSUPP:
      return "Der Vorgang wird vom Dateisystem nicht unterstützt";
    case ENOLCK:
      return "Die Datei kann nicht gesperrt werden";
    case EILSEQ:
      return "Der Dateiname enthält Zeichen, die das Dateisystem nicht kennt";
    case ENOMEDIUM:
      return "Im Laufwerk ist kein Datenträger";
    case EMEDIUMTYPE:
      return "Der Datenträger hat ein unbekanntes Format";
    case EUCLEAN:
    case EBADMSG:
      return "Die Daten auf dem Datenträger sind beschädigt";
    case ESTALE:
      return "Die Datei auf dem Netzlaufwerk ist nicht mehr gültig";
    case ETIMEDOUT:
      return "Das Netzlaufwerk antwortet nicht";
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ENOLINK:
    case ECOMM:
    case EPROTO:
    case EREMOTEIO:
      return "Die Verbindung zum Netzlaufwerk ist unterbrochen";
    case ECANCELED:
      return "Der Vorgang wurde abgebrochen";
    case ENOKEY:
    case EKEYEXPIRED:
    case EKEYREVOKED:
    case EKEYREJECTED:
      return "Der Schlüssel der verschlüsselten Datei fehlt";
    default:
      return "Das System meldet einen unbekannten Fehler (Nummer " + std::to_string(code) + ")";
  }
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  const auto full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}
