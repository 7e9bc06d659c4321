#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// A folder of a benchmark's own, made fresh under `parent` (the system's
// temporary folder by default) with a name no other run has, and removed with
// everything in it when the object goes: two runs side by side never share a
// file, and a name that someone else put into the shared folder is never
// touched.
class ScratchFolder {
 public:
  explicit ScratchFolder(
      const std::filesystem::path& parent = std::filesystem::temp_directory_path())
      : path_(Make(parent)) {}
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  static std::filesystem::path Make(const std::filesystem::path& parent) {
    std::string pattern = (parent / "kolvo-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
  }

  std::filesystem::path path_;
};
