#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "KolvoFileUnit.h"
#include "KolvoPosixFdUnit.h"

// Prepares the export for FileSystem::CreateReplacement (KolvoFileUnit.h): a
// Replacement of an ordinary file, or a device or pipe written in place
// (DescriptorStream); a pipe or socket only with `waiting` kAsLongAsItTakes.
FileResult CreateExport(const std::string& path, std::string_view signature,
                        FileSystem::Waiting waiting, std::unique_ptr<OutputFile>& file);

// A new file that takes the place of a target in a folder only when it is
// complete and on disk. The folder is held until then, so that the folder
// checked is the folder written. The existing target is held, and locked,
// until the rename: a program that holds it locked keeps the save from
// starting, and another save of it on this computer finds it in use.
//
// Its bytes go to a file without a name where the file system allows it
// (O_TMPFILE), which not even a power cut leaves behind; elsewhere (a USB
// stick's FAT, a FUSE or network file system) to a temporary file beside the
// target, named after it (KolvoTemporaryNameUnit), hidden where the file system
// can hide it. Either way it is locked from before it has a name until it has
// taken the target's place, or, where the file system refuses to rename an
// open file (a network share's client), until right before that, when it is
// closed. A signal that ends the program removes it; one that a killed
// program or a power cut left is removed by the next save of that target,
// which finds it unlocked and long unchanged by the folder's clock.
class Replacement final : public OutputFile {
 public:
  Replacement(UniqueFd folder, std::string name, UniqueFd target);
  ~Replacement() override { Discard(); }

  // Makes the new file, with the target's owner, mode and attributes where
  // the file system holds them, locks the target, and opens what the folder's
  // sync needs.
  FileResult Prepare();
  // Removes what earlier saves of the target left behind (CreateReplacement
  // in KolvoFileUnit.h), aged by the folder's clock: against the time stamp
  // that its file system gave the new file. Call after Prepare().
  void RemoveLeftovers(std::string_view signature) const;

  FileResult Write(const std::uint8_t* data, std::size_t count) override;
  FileResult Sync() override;
  FileResult Replace() override;
  FileResult SyncFolder() override;
  void Discard() override;

 private:
  // The temporary file beside the target, named, locked and remembered for
  // the signal handlers.
  FileResult CreateNamed();
  // Gives the file without a name a temporary name, remembered likewise.
  FileResult LinkNamed();
  // Closes the new file before its rename, where the file system refuses
  // to rename an open file; its name stays remembered for the signal
  // handlers, which remove it.
  void CloseOwn();
  // A write that failed with a cause that is not the true one.
  int TrueCause(int error) const;
  // The temporary file's name is no longer for a signal's handler to remove.
  // Where a handler on another thread took the file meanwhile, it closed its
  // descriptor, which fd_ then gives up unclosed.
  void KeepFromHandlers();

  static constexpr off_t kHandOver = off_t{8} << 20;
  UniqueFd fd_;           // the new file
  off_t written_ = 0;     // bytes written
  off_t handedOver_ = 0;  // bytes handed to the disk's writeback so far
  UniqueFd folder_;       // where all the names live
  UniqueFd syncable_;     // the folder opened for its sync, where it may be read
  std::string name_;      // the target's name in folder_
  UniqueFd target_;       // an existing target, held while it is being replaced
  std::string tempName_;  // the new file's name in folder_ while it has one
  bool hidden_ = false;   // marked hidden on a FAT file system
};
