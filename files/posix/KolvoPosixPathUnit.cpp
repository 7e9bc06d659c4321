#include "KolvoPosixPathUnit.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// What the system tells of a file now: asked of the file system itself,
// not of what the kernel remembers of it. A FUSE driver's answers are kept
// for a moment, so a name looked up a moment ago may still show a file as it
// was before it was written.
struct Facts {
  dev_t device;
  ino_t inode;
  struct statx facts;
};

bool FreshFacts(int at, const char* path, int flags, Facts& facts) {
  if (statx(at, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &facts.facts) != 0)
    return false;
  facts.device = makedev(facts.facts.stx_dev_major, facts.facts.stx_dev_minor);
  facts.inode = facts.facts.stx_ino;
  return true;
}

// Whether nothing that the system tells of two files sets them apart.
bool Indistinguishable(const struct statx& a, const struct statx& b) {
  return a.stx_mode == b.stx_mode && a.stx_nlink == b.stx_nlink && a.stx_size == b.stx_size &&
         a.stx_mtime.tv_sec == b.stx_mtime.tv_sec && a.stx_mtime.tv_nsec == b.stx_mtime.tv_nsec &&
         a.stx_ctime.tv_sec == b.stx_ctime.tv_sec && a.stx_ctime.tv_nsec == b.stx_ctime.tv_nsec;
}

// Whether two files of `size` bytes hold the same bytes; true where either
// cannot be read, since then nothing sets them apart.
bool SameBytes(const std::string& first, const std::string& second, std::uint64_t size) {
  const UniqueFd a(open(first.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  const UniqueFd b(open(second.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!a || !b) return true;
  constexpr std::size_t kPiece = 1 << 16;
  const std::unique_ptr<char[]> bufferA(new char[kPiece]), bufferB(new char[kPiece]);
  for (std::uint64_t at = 0; at < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
    const ssize_t gotA = pread(a.get(), bufferA.get(), want, static_cast<off_t>(at));
    const ssize_t gotB = pread(b.get(), bufferB.get(), want, static_cast<off_t>(at));
    if (gotA < 0 || gotB < 0) return true;
    if (gotA != gotB || std::memcmp(bufferA.get(), bufferB.get(), static_cast<std::size_t>(gotA)))
      return false;
    if (gotA == 0) break;
    at += static_cast<std::uint64_t>(gotA);
  }
  return true;
}

// The names a folder lists, sorted; nothing when it cannot be listed.
std::optional<std::vector<std::string>> Listing(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing.get())) names.emplace_back(entry->d_name);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the folder lists `name` spelt exactly so; nothing when the folder
// cannot be listed.
std::optional<bool> Listed(const std::string& folder, const std::string& name) {
  const auto names = Listing(folder);
  if (!names) return std::nullopt;
  return std::binary_search(names->begin(), names->end(), name);
}

// Whether two real paths of existing files, without links or "..", lead to
// one file. A file system that ignores case (a USB stick's FAT or exFAT)
// opens a file by any spelling that it folds to the same, by rules of its
// own (exFAT's up-case table on the stick, FAT's code page), and a FUSE
// driver gives each spelling an inode number of its own. What it folds is
// asked of the file system, not decided here: a folder lists each of its
// files under one spelling only, so two names that it lists are two files.
// Otherwise the two are one only when they stand in one folder and nothing
// sets them apart: neither what the system tells of them now, nor their
// bytes (a folder's: the names it lists). Another file of the same size and
// time is another file.
bool SameEntry(const std::string& first, const std::string& second) {
  if (first == second) return true;
  Facts a, b;
  if (!FreshFacts(AT_FDCWD, first.c_str(), 0, a) || !FreshFacts(AT_FDCWD, second.c_str(), 0, b))
    return false;
  if (a.device != b.device) return false;
  if (a.inode == b.inode) return true;
  if (first == "/" || second == "/") return false;
  const auto [folderA, nameA] = Split(first);
  const auto [folderB, nameB] = Split(second);
  // Two names as their folders list them are two entries, unless they are
  // the same name in folders that may be one under two spellings.
  if (Listed(folderA, nameA) == true && Listed(folderB, nameB) == true && nameA != nameB)
    return false;
  if (!SameEntry(folderA, folderB) || !Indistinguishable(a.facts, b.facts)) return false;
  if (S_ISDIR(a.facts.stx_mode)) return Listing(first) == Listing(second);
  return SameBytes(first, second, a.facts.stx_size);
}

// The real path of the file that the process's descriptor `fd` has open, as
// the system names it, and what the system tells of it; false where it is no
// ordinary file. The path is empty where the file has no name that leads to
// it any more.
bool OpenFile(int fd, std::string& path, Facts& facts) {
  if (!FreshFacts(fd, "", AT_EMPTY_PATH, facts) || !S_ISREG(facts.facts.stx_mode)) return false;
  char link[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(self.c_str(), link, sizeof link - 1);
  path.clear();
  Facts named;
  if (length > 0 && link[0] == '/') {
    path.assign(link, static_cast<std::size_t>(length));
    if (!FreshFacts(AT_FDCWD, path.c_str(), 0, named) || named.device != facts.device ||
        named.inode != facts.inode)
      path.clear();
  }
  return true;
}

// Where a given file is: its real path and what the system tells of it;
// false where it is no existing file, or a standard stream that is none.
bool Locate(const GivenFile& given, std::string& path, Facts& facts) {
  switch (given.stream) {
    case GivenFile::Stream::kStandardInput:
      return OpenFile(STDIN_FILENO, path, facts);
    case GivenFile::Stream::kStandardOutput:
      return OpenFile(STDOUT_FILENO, path, facts);
    case GivenFile::Stream::kStandardError:
      return OpenFile(STDERR_FILENO, path, facts);
    case GivenFile::Stream::kNone:
      break;
  }
  path = Real(given.name);
  return !path.empty() && FreshFacts(AT_FDCWD, path.c_str(), 0, facts);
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

Sameness SameGivenFile(const GivenFile& first, const GivenFile& second) {
  std::string a, b;
  Facts factsA, factsB;
  if (!Locate(first, a, factsA) || !Locate(second, b, factsB)) return Sameness::kTwoFiles;
  if (factsA.device != factsB.device) return Sameness::kTwoFiles;
  if (factsA.inode == factsB.inode) return Sameness::kOneFile;
  // A stream's file without a name is told apart by its number alone.
  return !a.empty() && !b.empty() && SameEntry(a, b) ? Sameness::kOneFile : Sameness::kTwoFiles;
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
