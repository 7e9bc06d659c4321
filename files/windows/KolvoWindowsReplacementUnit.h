#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "KolvoFileUnit.h"
#include "KolvoWindowsHandleUnit.h"

// Prepares the export for FileSystem::CreateReplacement (KolvoFileUnit.h): a
// Replacement of a file on a disk. A device name, a folder or a handle that
// is no file on a disk is refused, before anything is written.
FileResult CreateExport(const std::string& path, std::string_view signature,
                        std::unique_ptr<OutputFile>& file);

// A new file that takes the place of its target only when it is complete and
// on disk. Its bytes go to a temporary file beside the target, named after it
// (KolvoTemporaryNameUnit), hidden, and held with share mode 0 from its
// making until it has taken the target's place: nobody else opens, deletes
// or renames it meanwhile, and the rename goes through its own handle. Until
// it is complete it is marked for deletion, so that a program that is
// ended, however, leaves nothing. One that a power cut left is removed by the
// next save of that target, which can open it alone because no save holds
// it. The existing target is held with share mode 0 until it is replaced.
class Replacement final : public OutputFile {
 public:
  // `target`: the target's system name; `held`: the target, held, when it
  // exists.
  Replacement(std::wstring target, UniqueHandle held);
  ~Replacement() override { Discard(); }

  // Makes the temporary file.
  FileResult Prepare();

  FileResult Write(const std::uint8_t* data, std::size_t count) override;
  FileResult Sync() override;
  // Gives the new file what the earlier export had, as the system's own
  // ReplaceFile would (its attributes, its creation date, its permissions),
  // and renames it into the target's place through its own handle: the name
  // then holds either the earlier export or the new one.
  FileResult Replace() override;
  // Flushes the renamed file, which puts its new name on the disk too, and
  // lets it go.
  FileResult SyncFolder() override;
  void Discard() override;

 private:
  UniqueHandle file_;  // the temporary file, and the export once renamed
  std::wstring targetName_;
  UniqueHandle target_;  // the existing target, held until it is replaced
  bool targetExisted_;
  bool replaced_ = false;
  std::wstring tempName_;  // the temporary file's name while there is one
};
