// Loaded into a program with LD_PRELOAD, makes the system refuse to tell a
// file's facts, as a filter of an older container does: KOLVO_SHIM=statx
// refuses statx; KOLVO_SHIM=alle refuses fstatat too, so that nothing
// answers. Each refusal is EPERM.

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool Refuses(const char* which) {
  const char* shim = getenv("KOLVO_SHIM");
  return shim != nullptr && (strcmp(shim, "alle") == 0 || strcmp(shim, which) == 0);
}

}  // namespace

extern "C" int statx(int at, const char* path, int flags, unsigned int mask, struct statx* facts) {
  if (Refuses("statx")) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_statx, at, path, flags, mask, facts));
}

extern "C" int fstatat(int at, const char* path, struct stat* facts, int flags) {
  if (Refuses("fstatat")) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_newfstatat, at, path, facts, flags));
}

extern "C" int fstatat64(int at, const char* path, struct stat64* facts, int flags) {
  return fstatat(at, path, reinterpret_cast<struct stat*>(facts), flags);
}
