#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "KolvoFileUnit.h"
#include "KolvoWindowsHandleUnit.h"

// Prepares the export for FileSystem::CreateReplacement (KolvoFileUnit.h): a
// Replacement of a file on a disk. A device name, a folder, a handle that is
// no file on a disk and a file marked read-only (kReadOnlyFile) are refused,
// before anything is written. Another program that has the earlier export
// open for a moment (a search indexer, a virus scanner) is waited out, for
// two seconds at most; one that keeps it open longer fails the save (kInUse,
// or the system's sharing violation), and the earlier export stays.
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
// it. The existing target is held until it is replaced, shared with no
// reader or writer, only with a deletion: where the system renames with
// POSIX semantics, the new file takes its place while it is still held, so
// that no other program can open it in between; elsewhere it is let go right
// before the rename, and a program that opens it in that moment is waited out
// as at its opening.
class Replacement final : public OutputFile {
 public:
  // `target`: the target's system name; `held`: the target, held, when it
  // exists.
  Replacement(std::wstring target, UniqueHandle held);
  ~Replacement() override { Discard(); }

  // Makes the temporary file.
  FileResult Prepare();
  // Removes what saves of the target left at a power cut (CreateReplacement
  // in KolvoFileUnit.h), aged by the folder's clock: against the time stamp
  // that its file system gave the new file. Call after Prepare().
  void RemoveLeftovers(std::string_view signature) const;

  FileResult Write(const std::uint8_t* data, std::size_t count) override;
  FileResult Sync() override;
  // Gives the new file what the earlier export had, as the system's own
  // ReplaceFile would (its attributes, its creation date, its permissions),
  // and renames it into the target's place through its own handle: the name
  // then holds either the earlier export or the new one. Waits out another
  // program's moment as CreateExport() does.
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
