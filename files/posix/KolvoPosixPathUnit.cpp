#include "KolvoPosixPathUnit.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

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

// Whether the folder lists `name` spelt exactly so; nothing when the folder
// cannot be listed.
std::optional<bool> Listed(const std::string& folder, const std::string& name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) return std::nullopt;
  while (const dirent* entry = readdir(listing.get())) {
    if (name == entry->d_name) return true;
  }
  return false;
}

// The folder of a real path and its name there; "/" has no folder.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether nothing that the system tells of two files sets them apart.
bool Indistinguishable(const struct stat& a, const struct stat& b) {
  return a.st_mode == b.st_mode && a.st_nlink == b.st_nlink && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether two real paths of existing files, without links or "..", lead to
// one file. A file system that ignores case (a USB stick's FAT or exFAT)
// opens a file by any spelling that it folds to the same, by rules of its
// own (exFAT's up-case table on the stick, FAT's code page), and a FUSE
// driver gives each spelling an inode number of its own. What it folds is
// asked of the file system, not decided here: a folder lists each of its
// files under one spelling only, so a name that opens a file but is not
// listed is another spelling of an entry there, and is taken for the other
// name's file when the two cannot be told apart.
bool SameEntry(const std::string& first, const std::string& second) {
  if (first == second) return true;
  struct stat a, b;
  if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0) return false;
  if (a.st_dev != b.st_dev) return false;
  if (a.st_ino == b.st_ino) return true;
  if (first == "/" || second == "/") return false;
  const auto [folderA, nameA] = Split(first);
  const auto [folderB, nameB] = Split(second);
  const std::optional<bool> listedA = Listed(folderA, nameA);
  const std::optional<bool> listedB = Listed(folderB, nameB);
  // Two names as their folders list them are two entries, unless they are
  // the same name in one folder under two spellings.
  if (listedA == true && listedB == true && nameA != nameB) return false;
  if (!SameEntry(folderA, folderB)) return false;
  if (nameA == nameB) return true;
  return Indistinguishable(a, b);
}

}  // namespace

std::string Real(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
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

bool SameFileByName(const std::string& first, const std::string& second) {
  const std::string a = Real(first), b = Real(second);
  return !a.empty() && !b.empty() && SameEntry(a, b);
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
