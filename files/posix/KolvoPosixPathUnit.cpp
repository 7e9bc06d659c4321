#include "KolvoPosixPathUnit.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/random.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "KolvoPosixSpellingUnit.h"
#include "KolvoTemporaryNameUnit.h"

namespace {

// A folder that everyone may write to and whose names only their owners may
// remove, such as /tmp: there another user may have put a name on purpose.
bool Shared(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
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

// The folder of a real path and its name there; "/" has no folder.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// What the system tells of a file now: asked of the file system itself, not
// of what the kernel remembers of it (a FUSE driver's answers are kept for a
// moment), where the system allows that.
struct Facts {
  dev_t device;
  ino_t inode;
  mode_t mode;
};

// 0, or the error that keeps the facts of `path` from being known. Where a
// filter refuses statx (an older container's), stat answers instead.
int AskFacts(int at, const char* path, int flags, Facts& facts) {
  struct statx fresh;
  if (statx(at, path, flags | AT_STATX_FORCE_SYNC, STATX_TYPE | STATX_INO, &fresh) == 0) {
    facts = {makedev(fresh.stx_dev_major, fresh.stx_dev_minor), fresh.stx_ino, fresh.stx_mode};
    return 0;
  }
  if (errno != ENOSYS && errno != EPERM && errno != EINVAL && errno != EOPNOTSUPP) return errno;
  struct stat known;
  if (fstatat(at, path, &known, flags) != 0) return errno ? errno : EIO;
  facts = {known.st_dev, known.st_ino, known.st_mode};
  return 0;
}

// Whether a given file was found, is none, or could not be asked.
enum class Found { kFile, kNoFile, kUnknown };

// A given file as found: its real path, empty for a stream's file that no
// name leads to any more; a path by which its file system can be asked; and
// what the system tells of it. The path is known even where the facts are not.
struct Located {
  std::string path;
  std::string reach;
  Facts facts;
};

Found ErrorFound(int error) {
  return error == ENOENT || error == ENOTDIR ? Found::kNoFile : Found::kUnknown;
}

// The file that the process's descriptor `fd` has open; no file where it is
// closed or no ordinary file (a pipe, a terminal).
Found OpenFile(int fd, Located& located) {
  if (const int error = AskFacts(fd, "", AT_EMPTY_PATH, located.facts)) {
    // Where the system tells nothing of it, a stream that cannot move is a
    // pipe or a terminal, never a file.
    if (error == EBADF || isatty(fd) || (lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE))
      return Found::kNoFile;
    return Found::kUnknown;
  }
  if (!S_ISREG(located.facts.mode)) return Found::kNoFile;
  located.reach = "/proc/self/fd/" + std::to_string(fd);
  char link[PATH_MAX];
  const ssize_t length = readlink(located.reach.c_str(), link, sizeof link - 1);
  Facts named;
  if (length > 0 && link[0] == '/') {
    located.path.assign(link, static_cast<std::size_t>(length));
    if (AskFacts(AT_FDCWD, located.path.c_str(), 0, named) != 0 ||
        named.device != located.facts.device || named.inode != located.facts.inode)
      located.path.clear();
  }
  return Found::kFile;
}

Found Locate(const GivenFile& given, Located& located) {
  switch (given.stream) {
    case GivenFile::Stream::kStandardInput:
      return OpenFile(STDIN_FILENO, located);
    case GivenFile::Stream::kStandardOutput:
      return OpenFile(STDOUT_FILENO, located);
    case GivenFile::Stream::kStandardError:
      return OpenFile(STDERR_FILENO, located);
    case GivenFile::Stream::kNone:
      break;
  }
  char real[PATH_MAX];
  if (realpath(given.name.c_str(), real) == nullptr) return ErrorFound(errno);
  located.path = located.reach = real;
  if (const int error = AskFacts(AT_FDCWD, real, 0, located.facts)) return ErrorFound(error);
  return Found::kFile;
}

// Whether two folders are one, seen through two paths (two mounts of one
// share, two spellings of a folder on a USB stick): a file made in `second`
// for a moment is looked up by its name in `first`. A name that never
// existed before is asked of the file system itself; nothing can remember
// it. A folder in which no file may be made holds no export to fear.
Sameness SameFolder(const std::string& first, const std::string& second,
                    const std::string& target) {
  const std::string name = NewTemporaryName(target);
  const std::string probe = second + "/" + name;
  UniqueFd made(open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!made) {
    return errno == EROFS || errno == EACCES || errno == EPERM ? Sameness::kTwoFiles
                                                               : Sameness::kCannotTell;
  }
  made.reset();  // a share's client removes no file that is open
  Facts seen;
  const int error = AskFacts(AT_FDCWD, (first + "/" + name).c_str(), AT_SYMLINK_NOFOLLOW, seen);
  unlink(probe.c_str());
  return error == 0        ? Sameness::kOneFile
         : error == ENOENT ? Sameness::kTwoFiles
                           : Sameness::kCannotTell;
}

// Whether two real paths on file systems that number names, not files (a
// USB stick or a share through FUSE), are one entry of one folder. Such a
// file system may give each spelling of a name a number and a cache of its
// own, so neither numbers nor bytes can tell two files apart: the folder's
// listing names each file once, and each name is taken as the entry it
// lists.
Sameness SameListedEntry(const std::string& first, const std::string& second) {
  if (first == "/" || second == "/") return Sameness::kCannotTell;
  const auto [folderA, nameA] = Split(first);
  const auto [folderB, nameB] = Split(second);
  if (folderA != folderB) {
    if (const Sameness folders = SameFolder(folderA, folderB, nameB); folders != Sameness::kOneFile)
      return folders;
  }
  if (nameA == nameB) return Sameness::kOneFile;
  // A name that is there yet not listed is being renamed, as by a save on
  // another computer: its moment is waited out, as a save waits out a hold.
  constexpr int kPause = 10 * OutputFile::kPassingPauseMilliseconds;
  for (int waited = 0;; waited += kPause) {
    const std::optional<std::string> listedA = ListedSpelling(folderA, nameA);
    const std::optional<std::string> listedB = ListedSpelling(folderA, nameB);
    if (listedA && listedB) return *listedA == *listedB ? Sameness::kOneFile : Sameness::kTwoFiles;
    if (waited >= OutputFile::kPatienceMilliseconds) return Sameness::kCannotTell;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPause));
  }
}

}  // namespace

std::string Real(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

FileResult ExportNameFits(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::size_t length = path.size() - (slash == std::string::npos ? 0 : slash + 1);
  // A folder that cannot be asked is left to the save, which resolves even a
  // path longer than the system takes at once.
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest > 0 && length > static_cast<std::size_t>(longest))
    return FileResult(Cause::kNameOverLimit, static_cast<int>(longest));
  return {};
}

int MayUse(int folder, const struct stat& entry) {
  struct stat place;
  if (fstat(folder, &place) != 0) return errno;
  if (Shared(place) && entry.st_uid != geteuid() && entry.st_uid != place.st_uid) return EACCES;
  return 0;
}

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

std::string ListedPath(const std::string& path) {
  const std::string real = Real(path);
  if (real.empty() || KeepsOwnNumbers(real) != false) return path;
  std::string listed;
  for (const std::string& name : Components(real)) {
    const std::string folder = listed.empty() ? "/" : listed;
    const std::optional<std::string> spelt =
        KeepsOwnNumbers(folder) == true ? name : ListedSpelling(folder, name);
    if (!spelt) return path;
    listed += "/" + *spelt;
  }
  return listed;
}

Sameness SameGivenFile(const GivenFile& first, const GivenFile& second) {
  Located a, b;
  const Found foundA = Locate(first, a), foundB = Locate(second, b);
  if (foundA == Found::kNoFile || foundB == Found::kNoFile) return Sameness::kTwoFiles;
  if (!a.path.empty() && a.path == b.path) return Sameness::kOneFile;
  if (foundA == Found::kUnknown || foundB == Found::kUnknown) return Sameness::kCannotTell;
  if (a.facts.device == b.facts.device && a.facts.inode == b.facts.inode) return Sameness::kOneFile;
  const std::optional<bool> ownA = KeepsOwnNumbers(a.reach), ownB = KeepsOwnNumbers(b.reach);
  if (ownA == true && ownB == true) return Sameness::kTwoFiles;
  if (!ownA || !ownB || a.path.empty() || b.path.empty()) return Sameness::kCannotTell;
  return SameListedEntry(a.path, b.path);
}

std::string NewTemporaryName(const std::string& target) {
  std::uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random) random ^= getpid();
  return TemporaryName(target, random);
}

int OwnSocket(const std::string& path) {
  int fd = -1;
  const char* const standard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  for (int i = 0; i < 3; ++i) {
    if (path == standard[i]) fd = i;
  }
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.size() > prefix.size() && path.size() - prefix.size() < 9 &&
        path.compare(0, prefix.size(), prefix) == 0 &&
        path.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      fd = std::stoi(path.substr(prefix.size()));
  }
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
    errno = ENXIO;
    return -1;
  }
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
