#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KolvoFileUnit.h"

// Files that live in memory, for a test that makes exactly one call of the
// file layer fail: the `failAt`-th call of any kind (open, read, write, size,
// rewind, sync, replace, the folder's sync) returns `failCode`. Replacements
// behave as on disk: their bytes go to a temporary file beside the target,
// which takes the target's place only at Replace(), and which is gone when
// the replacement is discarded or released unreplaced.
class MemoryFiles : public FileSystem {
 public:
  std::map<std::string, std::string> files;  // name -> bytes, temporary files included
  int failAt = 0;                            // 0: no call fails
  int failCode = 0;
  std::vector<std::string> calls;  // the kind of every call so far, in order
  // Standard input as a pipe holds it: no length known before its end, and
  // no way back. Without it, standard input cannot be opened.
  std::optional<std::string> standardInput;
  // Whether two names are one file cannot be told, as on a system that does
  // not answer.
  bool cannotTell = false;

  FileResult OpenForReading(const std::string& path, Waiting waiting,
                            std::unique_ptr<InputFile>& file) override;
  FileResult CreateReplacement(const std::string& path, std::string_view signature, Waiting waiting,
                               std::unique_ptr<OutputFile>& file) override;
  FileResult OpenStandardInput(std::unique_ptr<InputFile>& file) override;
  FileResult OpenStandardOutput(std::unique_ptr<OutputFile>& file) override;
  Sameness SameFile(const GivenFile& first, const GivenFile& second) override;
  // Files in memory have no folders, and take names of any length.
  bool IsFolder(const std::string&) override { return false; }
  FileResult NameFits(const std::string&) override { return {}; }

  // Counts a call of `kind`; its failure, with `failCode`, when it is the one
  // to fail.
  FileResult Call(const std::string& kind);
};
