#include "KolvoPosixPathUnit.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>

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

// The UTF-8 character at `at` in upper case, as far as the file systems of
// USB sticks fold it: ASCII, Latin-1 and Latin Extended-A, the letters of
// German and its neighbours' names. `at` moves past the character.
char32_t Upper(const std::string& name, std::size_t& at) {
  const auto byte = [&name](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  char32_t c = byte(at);
  std::size_t length = 1;
  if (c >= 0xC2 && c <= 0xDF && at + 1 < name.size() && (byte(at + 1) & 0xC0) == 0x80) {
    c = (c & 0x1F) << 6 | (byte(at + 1) & 0x3F);
    length = 2;
  }
  at += length;
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Pairs of capital and small letter, in that order; from U+0139 on and
    // again from U+0179 on the capital letters are the odd ones.
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || c >= 0x179;
    if ((c % 2 == 1) != oddCapitals) return c - 1;
  }
  return c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (Upper(a, i) != Upper(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

// Whether `name` is listed in the folder as it is spelt; nothing when the
// folder cannot be listed.
int Listed(const std::string& folder, const std::string& name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) return -1;
  while (const dirent* entry = readdir(listing.get())) {
    if (name == entry->d_name) return 1;
  }
  return 0;
}

bool SameInode(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The path with every link and ".." resolved; empty when it does not exist.
std::string Real(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// `first` and `second` are real paths, without links or "..".
bool SameSpelledOtherwise(const std::string& first, const std::string& second) {
  if (first == second || SameInode(first, second)) return true;
  const std::size_t a = first.rfind('/'), b = second.rfind('/');
  if (a == std::string::npos || b == std::string::npos) return false;
  const std::string nameA = first.substr(a + 1), nameB = second.substr(b + 1);
  const std::string folderA = first.substr(0, a), folderB = second.substr(0, b);
  if (!EqualIgnoringCase(nameA, nameB)) return false;
  if (!SameSpelledOtherwise(folderA.empty() ? "/" : folderA, folderB.empty() ? "/" : folderB))
    return false;
  if (nameA == nameB) return true;
  const std::string folder = folderA.empty() ? "/" : folderA;
  return Listed(folder, nameA) != 1 || Listed(folder, nameB) != 1;
}

}  // namespace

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

bool SameEntryIgnoringCase(const std::string& first, const std::string& second) {
  const std::string a = Real(first), b = Real(second);
  return !a.empty() && !b.empty() && SameSpelledOtherwise(a, b);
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
