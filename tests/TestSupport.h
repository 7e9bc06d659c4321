#pragma once

#include <functional>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` in the folder, with the system's separator.
  std::string operator/(const std::string& name) const;
  // The names in the folder, sorted; shows left-over temporary files.
  std::string Listing() const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Runs `body` in a child process and returns what it returned. With
// `unprivileged`, the child first becomes the user "nobody", so that file
// permissions count even when the tests run as root. POSIX systems only.
std::string InChild(const std::function<std::string()>& body, bool unprivileged = false);

// The message of the exception that `body` throws, or "" when it throws none.
std::string MessageOf(const std::function<void()>& body);
