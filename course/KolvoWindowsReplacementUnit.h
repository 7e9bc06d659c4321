#pragma once

#include <memory>
#include <string>

#include "KolvoFileUnit.h"
#include "KolvoWindowsHandleUnit.h"

// Prepares the export for FileSystem::CreateReplacement (KolvoFileUnit.h): a
// Replacement of a file on a disk. A device name or a handle that is no file
// on a disk is refused, before anything is written.
int CreateExport(const std::string& path, std::unique_ptr<OutputFile>& file);

// A new file that takes the place of its target only when it is complete and
// on disk. Its bytes go to a temporary file beside the target, named after it
// (KolvoTemporaryNameUnit), hidden, with share mode 0, and marked for
// deletion until it is complete: a program that is ended, however, leaves
// nothing. One that a power cut left is removed by the next save into that
// folder, which can delete it because no save holds it open. The existing
// target is held with share mode 0 until it is replaced.
class Replacement final : public OutputFile {
 public:
  // `target`: the target's system name; `held`: the target, held, when it
  // exists.
  Replacement(std::wstring target, UniqueHandle held);
  ~Replacement() override { Discard(); }

  // Makes the temporary file.
  int Prepare();

  int Write(const std::uint8_t* data, std::size_t count) override;
  int Sync() override;
  int Replace() override;
  int SyncFolder() override { return 0; }  // the rename is written through
  void Discard() override;

 private:
  UniqueHandle file_;  // the temporary file
  std::wstring targetName_;
  UniqueHandle target_;  // the existing target, held until it is replaced
  bool targetExisted_;
  std::wstring tempName_;  // the temporary file's name while there is one
};
