#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ImportMaker.h"

class TKurs;

// The shipped sample import file (six courses, Mac Roman umlauts, CR line
// ends) and the export that it gives with the umlaut translation.
inline const std::string kSample = std::string(KOLVO_SOURCE_DIR) + "/beispiel/kurse.txt";
inline const std::string kSampleExport =
    std::string(KOLVO_SOURCE_DIR) + "/beispiel/kurse-export.txt";

// A course as one line: "*" for Mehrfach, then its eight texts joined by "|".
std::string Summary(const TKurs& kurs);

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes. It is the test's own (mode 0700) until a test
// that runs a part as another user opens it to everyone.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  // For a test that runs as the user "nobody" too (InChild).
  void OpenToEveryone() const;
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

// The bytes of a string literal, NUL bytes included, so that no length is
// counted by hand.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

void WriteFile(const std::string& path, const std::string& bytes);
void AppendFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The names in `folder`, sorted, each followed by a blank; a save's
// temporary files as "<temporary>".
std::string FolderListing(const std::string& folder);

// Runs `body` in a child process and returns what it returned. With
// `unprivileged`, the child first becomes the user "nobody", so that file
// permissions count even when the tests run as root. POSIX systems only.
std::string InChild(const std::function<std::string()>& body, bool unprivileged = false);

// Runs `body` in a child process with a mount namespace of its own, as
// InChild() does: what it mounts only it and its children see, and no mount
// outlives the test, however the test ends. POSIX systems only.
std::string InOwnMountNamespace(const std::function<std::string()>& body);

// How RunProgram() runs a program. POSIX systems only.
struct RunOptions {
  std::string input;          // fed to its standard input through a pipe
  std::string inputFile;      // its standard input this file instead, as a shell's "<" gives it
  bool closedInput = false;   // its standard input closed instead
  bool closedOutput = false;  // its standard output closed
  bool brokenOutput = false;  // its standard output a pipe that nobody reads
  // The largest file it may write, and its address space, in bytes.
  std::optional<unsigned long long> fileLimit;
  std::optional<unsigned long long> memoryLimit;
  // Its stack, which is also what a new thread's stack takes.
  std::optional<unsigned long long> stackLimit;
  std::optional<unsigned long long> openFileLimit;  // descriptors it may hold
  int signal = 0;            // sent to it once it has been given all of `input`
  std::vector<int> ignored;  // signals it starts with ignored, as under nohup
  std::string folder;        // its working folder, where not the test's
};

struct ProgramRun {
  int exitCode;  // 128 plus the signal, as a shell gives it, when a signal ended it
  std::string out, err;
};

// The full path of `program` as the PATH finds it, or "" where there is none.
std::string Which(const std::string& program);

// Runs `program` (a path) with `args` and what it prints on its standard output and
// standard error, read through pipes, which no file limit touches.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

#ifdef KOLVO_WANDELN
// kolvo-wandeln with `args`, run as RunProgram() runs a program.
inline ProgramRun Wandle(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return RunProgram(KOLVO_WANDELN, args, options);
}
#endif

// The message of the exception that `body` throws, or "" when it throws none.
std::string MessageOf(const std::function<void()>& body);
