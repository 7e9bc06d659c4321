#include "KolvoPosixReplacementUnit.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "KolvoPosixPathUnit.h"
#include "KolvoPosixSignalUnit.h"
#include "KolvoPosixStreamUnit.h"
#include "KolvoTemporaryNameUnit.h"

namespace {

// How long a save waits between two attempts at a rename that a network
// share's user-space client refused because another computer holds the
// target (Replace()).
constexpr int kClientPauseMilliseconds = 100;

// Whether the file lies where a user-space driver serves it (FUSE): a USB
// stick's, a view of a folder, a network share's client. Some such clients
// lose their connection to the share over a question that they do not
// expect (smbnetfs over a listing of extended attributes), and with it
// every file read through it, the import among them.
bool InUserSpace(int fd) {
  struct statfs facts;
  return fstatfs(fd, &facts) != 0 || facts.f_type == FUSE_SUPER_MAGIC;
}

// Copies the extended attributes (ACLs among them) where the file system has
// them; a file system without them, or an attribute that may not be set here,
// leaves the new file with what it has. Not asked of a user-space driver's
// files, where the question may cost the share; there the new file has what
// the driver gives it.
void CopyAttributes(int from, int to) {
  if (InUserSpace(from)) return;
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

// Sets or clears attributes of a file on FAT; false where the file system
// has none.
bool ChangeFatAttributes(int fd, std::uint32_t set, std::uint32_t cleared) {
  std::uint32_t attributes = 0;
  if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return false;
  attributes = (attributes | set) & ~cleared;
  return ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0;
}
// A hidden file, as Windows shows one: not at all.
bool Hide(int fd) { return ChangeFatAttributes(fd, ATTR_HIDDEN, 0); }
void Unhide(int fd) { ChangeFatAttributes(fd, 0, ATTR_HIDDEN); }

// Whether `name` in `folder` is still the file that `file` describes.
bool StillNamed(int folder, const char* name, const struct stat& file) {
  struct stat named;
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == file.st_dev &&
         named.st_ino == file.st_ino;
}

// Whether `name` in `folder` is still the file open as `fd`.
bool StillNamed(int folder, const char* name, int fd) {
  struct stat open;
  return fstat(fd, &open) == 0 && StillNamed(folder, name, open);
}

// The first `count` bytes of the file, or all it has where it is shorter;
// nothing when it cannot be read.
std::optional<std::string> FirstBytes(int fd, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fd, bytes.data() + got, count - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Whether `name` in `folder` was last changed kAbandonedAfterSeconds or
// longer before `now`, the folder's own time.
bool LongUnchanged(int folder, const char* name, const timespec& now) {
  struct stat info;
  return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.tv_sec - info.st_mtime >= kAbandonedAfterSeconds;
}

// Removes a leftover that `file` holds open, unless it is no longer named
// `name`. Closed before it is removed, as a save's own file is (Discard()):
// a network share's client refuses to remove a file that is open, this
// look's own too, and a USB stick's FUSE driver keeps one under a hidden
// name of its own. No save takes a name that another file has, so the name
// stays this file's meanwhile.
void RemoveClosed(int folder, const char* name, UniqueFd file) {
  struct stat open;
  if (fstat(file.get(), &open) != 0 || !StillNamed(folder, name, open)) return;
  file.reset();
  unlinkat(folder, name, 0);
}

// Removes the temporary files that earlier saves of `target` into the folder
// left behind, killed or cut off by a power loss. Only those that are
// evidently abandoned: named after `target` (`own` is this save's), locked by
// no save, beginning as a save's file does, and unchanged for
// kAbandonedAfterSeconds before `now`, the time that the folder's file
// system gave this save's fresh file: a save on another computer that shares
// the folder may hold its file under a lock that this one cannot see, and
// that computer's clock, or this one's, may be off. What merely looks like
// one is a user's, and stays. A folder that cannot be listed keeps them.
void RemoveAbandoned(int folder, const std::string& target, std::string_view signature,
                     const std::string& own, const timespec& now) {
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* const listing = fdopendir(listed);
  if (listing == nullptr) {
    close(listed);
    return;
  }
  struct stat place;
  const bool shared = fstat(listed, &place) == 0 && (place.st_mode & S_ISVTX);
  while (const dirent* entry = readdir(listing)) {
    // A live save's file is not even opened: a network client that has it
    // open keeps that save from renaming it.
    if (!IsTemporaryNameOf(entry->d_name, target) || entry->d_name == own ||
        !LongUnchanged(listed, entry->d_name, now))
      continue;
    // Opened for writing too: where locks are byte-range locks in truth (a
    // network file system), only such a descriptor takes an exclusive one.
    UniqueFd file(
        openat(listed, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // In a folder such as /tmp only one's own.
    if (shared && info.st_uid != geteuid()) continue;
    if (now.tv_sec - info.st_mtime < kAbandonedAfterSeconds) continue;
    // A save under way holds its file locked from before its name appears
    // until it has taken the target's place.
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const std::optional<std::string> start = FirstBytes(file.get(), signature.size());
    if (!start || !BeginsAsSaved(*start, signature)) continue;
    RemoveClosed(listed, entry->d_name, std::move(file));
  }
  closedir(listing);
}

// Whether the folder takes a new file of a plain name: where a name of the
// user's was refused, the file system then refuses that name for its
// characters, whatever its code for it says (the FUSE drivers of USB sticks
// say that a file is missing, or that access is denied).
bool TakesPlainNames(int folder) {
  const std::string probe = NewTemporaryName("kolvo");
  const UniqueFd fd(openat(folder, probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd) return false;
  unlinkat(folder, probe.c_str(), 0);
  return true;
}

// Why the temporary file, whose name holds the target's, could not be made
// in the folder.
FileResult NameRefused(int folder, int error) {
  const bool mayBeTheName =
      error == ENOENT || error == EACCES || error == EPERM || error == EINVAL || error == EILSEQ;
  if (mayBeTheName && TakesPlainNames(folder)) return Cause::kForbiddenCharacter;
  return FileResult::System(error);
}

// Whether the open file is where another file system is mounted (a file
// mounted over a name), which a rename cannot replace.
bool MountPoint(int fd) {
  struct statx facts;
  return statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &facts) == 0 &&
         (facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
         (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Whether `name` in `folder` is an ordinary file of this user's that its mode
// keeps from being written: write-protected by its owner, who is not refused
// but warned.
bool ReadOnlyOwn(int folder, const std::string& name) {
  struct stat info;
  return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == geteuid() && (info.st_mode & S_IWUSR) == 0;
}

// A device, a pipe or a socket written in place, opened without waiting.
FileResult InPlace(UniqueFd fd, std::unique_ptr<OutputFile>& file) {
  if (const int error = SetBlocking(fd.get())) return FileResult::System(error);
  file = std::make_unique<DescriptorStream>(std::move(fd), FileSystem::Waiting::kAsLongAsItTakes);
  return {};
}

// Locks a new file for as long as its save lives; waits out a clean-up that
// holds it for a moment, as Replace() waits out a passing holder, and finds
// it in use (EWOULDBLOCK) when it is held longer. A file system without
// locks has nothing to wait for.
int Lock(int fd) {
  constexpr int kPause = OutputFile::kPassingPauseMilliseconds;
  for (int tries = OutputFile::kPatienceMilliseconds / kPause;; --tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == ENOLCK || errno == EOPNOTSUPP) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (tries == 0) return EWOULDBLOCK;
    usleep(kPause * 1000);
  }
}

// Whether the export may be a pipe or a socket: only where its reader may be
// waited for.
FileResult MayWaitForReader(FileSystem::Waiting waiting) {
  return waiting == FileSystem::Waiting::kNever ? FileResult(Cause::kNotAFile) : FileResult();
}

}  // namespace

FileResult CreateExport(const std::string& path, std::string_view signature,
                        FileSystem::Waiting waiting, std::unique_ptr<OutputFile>& file) {
  UniqueFd folder, target;
  std::string name;
  // A name that became a link after it was resolved is resolved again.
  for (int tries = 0;; ++tries) {
    if (const int error = Resolve(path, folder, name)) return FileResult::System(error);
    target.reset(openat(folder.get(), name.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (target || errno == ENOENT) break;
    if (errno == EACCES && ReadOnlyOwn(folder.get(), name)) return Cause::kReadOnlyFile;
    // A pipe or socket that no one reads.
    if (errno == ENXIO) {
      if (const FileResult refused = MayWaitForReader(waiting)) return refused;
    }
    if (errno != ELOOP || tries == 40) return FileResult::System(errno);
  }
  if (!target) {
    // A pipe that only the process's own descriptors name (/dev/stdout,
    // bash's >(...) as /dev/fd/63) leads to no folder; the system opens it.
    struct stat named;
    if (stat(path.c_str(), &named) == 0 && (S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode))) {
      if (const FileResult refused = MayWaitForReader(waiting)) return refused;
      UniqueFd pipe(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      if (!pipe && errno == ENXIO) pipe.reset(OwnSocket(path));
      if (!pipe) return FileResult::System(errno);
      return InPlace(std::move(pipe), file);
    }
  } else {
    struct stat info;
    if (fstat(target.get(), &info) != 0) return FileResult::System(errno);
    if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) {
      if (const int refused = MayUse(folder.get(), info)) return FileResult::System(refused);
    }
    // A device or a pipe cannot be replaced; it is written in place.
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
      if (const FileResult refused = MayWaitForReader(waiting)) return refused;
    }
    if (!S_ISREG(info.st_mode)) return InPlace(std::move(target), file);
    if (MountPoint(target.get())) return Cause::kMountPoint;
  }
  auto replacement = std::make_unique<Replacement>(std::move(folder), name, std::move(target));
  if (const FileResult error = replacement->Prepare()) return error;
  replacement->RemoveLeftovers(signature);
  file = std::move(replacement);
  return {};
}

Replacement::Replacement(UniqueFd folder, std::string name, UniqueFd target)
    : folder_(std::move(folder)), name_(std::move(name)), target_(std::move(target)) {}

FileResult Replacement::Prepare() {
  // The kernel applies the umask.
  fd_.reset(openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd_) {
    // Locked before LinkNamed() gives it a name, so that no other save
    // ever finds it named and unlocked and takes it for a leftover.
    if (const int error = Lock(fd_.get())) return FileResult::System(error);
  } else {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return FileResult::System(errno);
    if (const FileResult error = CreateNamed()) return error;
  }
  // The folder's sync at the end needs it opened for reading; a folder that
  // may be written but not read (a hand-in folder) cannot be synced, and its
  // new name is as durable as the file system makes it by itself.
  syncable_.reset(openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!syncable_ && errno != EACCES) return FileResult::System(errno);
  if (!target_) return {};

  struct stat old;
  if (fstat(target_.get(), &old) != 0) return FileResult::System(errno);
  // The owner first: changing it clears the setgid bit, which the mode then
  // sets again. Only a privileged process may give the file away; others
  // keep their own user and, where they may, the group.
  if (fchown(fd_.get(), old.st_uid, old.st_gid) != 0) (void)!fchown(fd_.get(), -1, old.st_gid);
  // A file system without Unix modes (a USB stick's FAT) gives every file
  // the mode of its mount and refuses another; that is no reason to refuse
  // the save.
  if (fchmod(fd_.get(), old.st_mode & 07777) != 0 && errno != EPERM && errno != ENOSYS &&
      errno != EOPNOTSUPP && errno != EINVAL)
    return FileResult::System(errno);
  CopyAttributes(target_.get(), fd_.get());
  return flock(target_.get(), LOCK_EX | LOCK_NB) == 0 ? FileResult() : FileResult::System(errno);
}

FileResult Replacement::CreateNamed() {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temp = NewTemporaryName(name_);
    {
      // Made and remembered with no signal of this thread in between.
      const SignalsHeld held;
      fd_.reset(openat(folder_.get(), temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
      if (!fd_) {
        if (errno == EEXIST) continue;
        return NameRefused(folder_.get(), errno);
      }
      tempName_ = temp;
      RememberTemporary(folder_.get(), tempName_, fd_.get());
    }
    // Locked as long as this save lives, so that no other save takes it for
    // a leftover. Between its making and its locking another save's clean-up
    // may have taken it, lock and all: then the lock waits for that one to
    // let go, and the name is gone, and the save makes another.
    if (const int error = Lock(fd_.get())) return FileResult::System(error);
    if (!StillNamed(folder_.get(), tempName_.c_str(), fd_.get())) {
      const SignalsHeld held;
      KeepFromHandlers();
      tempName_.clear();
      fd_.reset();
      continue;
    }
    hidden_ = Hide(fd_.get());
    return {};
  }
  return FileResult::System(EEXIST);
}

FileResult Replacement::LinkNamed() {
  // A file without a name gets one only now, a temporary one beside the
  // target, since a link cannot take the place of an existing name.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temp = NewTemporaryName(name_);
    const SignalsHeld held;
    int error = linkat(AT_FDCWD, self.c_str(), folder_.get(), temp.c_str(), AT_SYMLINK_FOLLOW) == 0
                    ? 0
                    : errno;
    // Without /proc, a privileged process links the descriptor itself.
    if (error != 0 && error != EEXIST)
      error = linkat(fd_.get(), "", folder_.get(), temp.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    if (error == EEXIST) continue;
    if (error != 0) return FileResult::System(error);
    tempName_ = temp;
    RememberTemporary(folder_.get(), tempName_, fd_.get());
    return {};
  }
  return FileResult::System(EEXIST);
}

int Replacement::TrueCause(int error) const {
  // A FUSE driver of FAT says "no permission" when the stick is full.
  if (error == EPERM || error == EACCES) {
    struct statvfs space;
    if (fstatvfs(fd_.get(), &space) == 0 && space.f_bavail == 0) return ENOSPC;
  }
  return error;
}

FileResult Replacement::Write(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd_.get(), data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return FileResult::System(TrueCause(errno));
    }
    if (written == 0) return FileResult::System(EIO);  // would never end
    data += written;
    count -= static_cast<std::size_t>(written);
    written_ += written;
  }
  // What is written goes to the disk from now on, a few MiB at a time,
  // while the rest is still being made: the sync at the end then waits only
  // for the last of it. Only a hint; the sync decides.
  if (written_ - handedOver_ >= kHandOver) {
    (void)sync_file_range(fd_.get(), handedOver_, written_ - handedOver_, SYNC_FILE_RANGE_WRITE);
    handedOver_ = written_;
  }
  return {};
}

FileResult Replacement::Sync() {
  return fsync(fd_.get()) == 0 ? FileResult() : FileResult::System(TrueCause(errno));
}

FileResult Replacement::Replace() {
  if (tempName_.empty()) {
    if (const FileResult error = LinkNamed()) return error;
  }
  // The export is shown as any other file.
  if (hidden_) Unhide(fd_.get());
  // The earlier export is let go first: a FUSE or network file system
  // whose client has a file open that a rename replaces moves it aside
  // under a name of its own before the rename, which leaves the folder
  // without the export for a moment, and a save from another computer
  // that falls into that moment finds nothing to move aside.
  target_.reset();
  struct stat own;
  if (fstat(fd_.get(), &own) != 0) return FileResult::System(errno);
  // A user-space client of a network share (smbnetfs) refuses to rename a
  // file that is open, this save's own too, and only once it has removed
  // the target: closed first there. The file stays a live save's to other
  // computers' saves by its fresh time stamp, as it was to them all along,
  // since its lock does not reach them.
  const bool userSpace = InUserSpace(fd_.get());
  bool closed = userSpace;
  if (closed) CloseOwn();
  for (int waited = 0;;) {
    if (renameat(folder_.get(), tempName_.c_str(), folder_.get(), name_.c_str()) == 0) break;
    const int error = errno;
    // A network client refuses to rename a file that is open (EBUSY), or
    // to replace a target that is (EEXIST, which no rename of a file gives
    // elsewhere). This save's own file may be the one: it is closed, and the
    // rename tried again.
    const bool held = error == EBUSY || error == EEXIST;
    if (held && !closed) {
      CloseOwn();
      closed = true;
      continue;
    }
    // Moments of another's that pass: a file system that says the name is
    // missing while the new file is still where it was; a client that finds
    // a file in use once this save has closed its own, which another
    // program holds, a save on another computer among them.
    const bool passing =
        (error == ENOENT && StillNamed(folder_.get(), tempName_.c_str(), own)) || held;
    if (!passing || waited >= kPatienceMilliseconds)
      return held ? FileResult(Cause::kInUse) : FileResult::System(error);
    // Such a client replaces a file by removing it first; an attempt that
    // meets another computer's hold may leave the target in a state in
    // which that computer's client, asking for it, drops its connection to
    // the share. It is asked less often.
    const int pause = held && userSpace ? kClientPauseMilliseconds : kPassingPauseMilliseconds;
    usleep(pause * 1000);
    waited += pause;
  }
  KeepFromHandlers();
  tempName_.clear();
  return {};
}

FileResult Replacement::SyncFolder() {
  if (!syncable_) return {};
  // A file system that cannot sync a folder says so with EINVAL; there the
  // rename is as durable as it gets.
  return fsync(syncable_.get()) == 0 || errno == EINVAL ? FileResult() : FileResult::System(errno);
}

void Replacement::RemoveLeftovers(std::string_view signature) const {
  // The folder's own time: what its file system gave the file just made.
  struct stat made;
  if (fstat(fd_.get(), &made) != 0) return;
  RemoveAbandoned(folder_.get(), name_, signature, tempName_, made.st_mtim);
}

void Replacement::CloseOwn() {
  const SignalsHeld held;
  KeepFromHandlers();
  fd_.reset();
  RememberTemporary(folder_.get(), tempName_, kClosedFile);
}

void Replacement::KeepFromHandlers() {
  if (!ForgetTemporary()) (void)fd_.release();
}

void Replacement::Discard() {
  const SignalsHeld held;
  if (!tempName_.empty()) KeepFromHandlers();
  // Closed before it is removed: a FUSE file system (a USB stick's) keeps a
  // file that is removed while open under a hidden name of its own.
  fd_.reset();
  if (!tempName_.empty()) {
    unlinkat(folder_.get(), tempName_.c_str(), 0);
    tempName_.clear();
  }
}
