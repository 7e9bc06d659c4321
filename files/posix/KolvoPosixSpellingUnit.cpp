#include "KolvoPosixSpellingUnit.h"

#include <dirent.h>
#include <locale.h>
#include <sys/statfs.h>
#include <wctype.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace {

// The file systems of local disks, which number their files themselves; a
// name of another spelling on those that ignore case (FAT, exFAT) leads to
// the same number. Everything else, FUSE and network file systems among
// them, is asked by its listing.
constexpr unsigned long kOwnNumbers[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // XFS
    0x9123683E,  // Btrfs
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0x794C7630,  // overlay
    0x4D44,      // FAT (vfat, the kernel's driver)
    0x2011BAB0,  // exFAT (the kernel's driver)
    0x7366746E,  // NTFS (ntfs3)
    0xF2F52010,  // F2FS
    0x2FC12FC1,  // ZFS
    0xCA451A4E,  // bcachefs
    0x52654973,  // ReiserFS
    0x3153464A,  // JFS
    0x482B,      // HFS+
    0x9660,      // ISO 9660
    0x15013346,  // UDF
    0x73717368,  // SquashFS
    0xE0F5E1E2,  // EROFS
};

// The capital of each character of a UTF-8 name, as a file system that
// ignores case compares names; bytes that are no UTF-8 stand for themselves.
std::u32string Capitals(const std::string& name) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::u32string folded;
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
    bool valid = byte < 0x80 || (byte >= 0xC2 && byte <= 0xF4 && i + length <= name.size());
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      folded.push_back(0x110000 + byte);  // a byte that stands for itself
      ++i;
      continue;
    }
    folded.push_back(unicode ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode))
                             : c);
    i += length;
  }
  return folded;
}

}  // namespace

std::optional<bool> KeepsOwnNumbers(const std::string& path) {
  struct statfs system;
  if (statfs(path.c_str(), &system) != 0) return std::nullopt;
  for (const unsigned long type : kOwnNumbers) {
    if (static_cast<unsigned long>(system.f_type) == type) return true;
  }
  return false;
}

std::optional<std::string> ListedSpelling(const std::string& folder, const std::string& name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) return std::nullopt;
  const std::u32string wanted = Capitals(name);
  std::vector<std::string> matches;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) break;
    const std::string listed = entry->d_name;
    if (listed == name) return listed;
    if (Capitals(listed) == wanted) matches.push_back(listed);
  }
  // A listing that broke off may have missed the one it needs.
  if (errno != 0 || matches.size() != 1) return std::nullopt;
  return matches.front();
}
