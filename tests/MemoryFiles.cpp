/*
 * Acts as a file system whose files are entries of the map `files`, and writes each counted
 * operation down in `calls`. The Open and Create methods pass through Call() first, then hand out
 * a MemoryFile or MemoryPipe that keeps a reference to the MemoryFiles, which must therefore
 * outlive it. Those objects report their own operations through the same Call(), so one count runs
 * across every open file. A replacement gathers its bytes under a temporary name, and Replace()
 * moves them to the target.
 */
#include "MemoryFiles.h"

#include <cerrno>
#include <cstring>

namespace {

class MemoryFile final : public InputFile, public OutputFile {
 public:
  // A file to read (`temp` empty) or the replacement of `target`.
  MemoryFile(MemoryFiles& owner, std::string target, std::string temp)
      : owner_(owner), target_(std::move(target)), temp_(std::move(temp)) {
    // A map's elements stay where they are: looked up once, not at every call.
    bytes_ = &owner_.files[temp_.empty() ? target_ : temp_];
  }
  // After Replace(), and for a file opened for reading, `temp_` is empty and this removes nothing.
  ~MemoryFile() override { Discard(); }

  FileResult Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override {
    if (const FileResult error = owner_.Call("read")) return error;
    // With 5 bytes and a capacity of 3, successive calls give 3, 2 and then 0, which marks the
    // end. The subtraction is unsigned, so it relies on `position_` not being past the end.
    count = std::min(capacity, bytes_->size() - position_);
    std::memcpy(data, bytes_->data() + position_, count);
    position_ += count;
    return {};
  }

  FileResult Write(const std::uint8_t* data, std::size_t count) override {
    if (const FileResult error = owner_.Call("write")) return error;
    bytes_->append(reinterpret_cast<const char*>(data), count);
    return {};
  }

  FileResult Size(std::optional<std::int64_t>& size) override {
    if (const FileResult error = owner_.Call("size")) return error;
    size = static_cast<std::int64_t>(bytes_->size());
    return {};
  }

  FileResult Rewind() override {
    if (const FileResult error = owner_.Call("rewind")) return error;
    position_ = 0;
    return {};
  }

  FileResult Sync() override { return owner_.Call("sync"); }

  FileResult Replace() override {
    // Comes before any change, so a failure made here leaves both the target and the temporary
    // file as they were.
    if (const FileResult error = owner_.Call("replace")) return error;
    std::string& target = owner_.files[target_];
    // The bytes must be moved before the erase, since `bytes_` points into the entry that goes.
    // Clearing `temp_` afterwards keeps a later Discard() from doing anything.
    target = std::move(*bytes_);
    owner_.files.erase(temp_);
    temp_.clear();
    bytes_ = &target;
    return {};
  }

  FileResult SyncFolder() override { return owner_.Call("syncfolder"); }

  // Does not go through Call(), so it neither shifts the count nor can be made to fail. Once a
  // replacement is discarded, `bytes_` is null and the file must not be written or measured again.
  void Discard() override {
    if (temp_.empty()) return;
    owner_.files.erase(temp_);
    temp_.clear();
    bytes_ = nullptr;
  }

 private:
  MemoryFiles& owner_;
  std::string target_;
  std::string temp_;
  std::string* bytes_;  // the file's bytes: the temporary file's while there is one
  std::size_t position_ = 0;
};

// Standard input that is a pipe.
class MemoryPipe final : public InputFile {
 public:
  MemoryPipe(MemoryFiles& owner, const std::string& bytes) : owner_(owner), bytes_(bytes) {}

  FileResult Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override {
    if (const FileResult error = owner_.Call("read")) return error;
    count = std::min(capacity, bytes_.size() - position_);
    std::memcpy(data, bytes_.data() + position_, count);
    position_ += count;
    return {};
  }
  FileResult Size(std::optional<std::int64_t>& size) override {
    // An empty size says that the length is unknown; it is set even when the call then fails.
    size.reset();
    return owner_.Call("size");
  }
  FileResult Rewind() override { return FileResult::System(ESPIPE); }

 private:
  MemoryFiles& owner_;
  // Refers to the owner's `standardInput`, which must stay set while the pipe is in use.
  const std::string& bytes_;
  std::size_t position_ = 0;
};

}  // namespace

FileResult MemoryFiles::Call(const std::string& kind) {
  calls.push_back(kind);
  // The call is recorded before the comparison, so counting starts at 1: with `failAt` 3, two
  // calls succeed, the third fails and the fourth succeeds again. A `failAt` of 0 matches no call.
  return static_cast<int>(calls.size()) == failAt ? FileResult::System(failCode) : FileResult();
}

FileResult MemoryFiles::OpenForReading(const std::string& path, Waiting,
                                       std::unique_ptr<InputFile>& file) {
  if (const FileResult error = Call("open")) return error;
  // Needed because MemoryFile's constructor looks the name up with operator[], which would create
  // a missing file as an empty one.
  if (files.count(path) == 0) return FileResult::System(ENOENT);
  file = std::make_unique<MemoryFile>(*this, path, "");
  return {};
}

FileResult MemoryFiles::CreateReplacement(const std::string& path, std::string_view, Waiting,
                                          std::unique_ptr<OutputFile>& file) {
  if (const FileResult error = Call("open")) return error;
  const std::string temp = path + ".kolvo-tmp";
  // Creates the temporary entry, or empties one left under that name. For "a.txt" it is
  // "a.txt.kolvo-tmp"; "a.txt" itself stays untouched until Replace().
  files[temp].clear();
  file = std::make_unique<MemoryFile>(*this, path, temp);
  return {};
}

FileResult MemoryFiles::OpenStandardInput(std::unique_ptr<InputFile>& file) {
  if (const FileResult error = Call("open")) return error;
  if (!standardInput) return FileResult::System(EBADF);
  file = std::make_unique<MemoryPipe>(*this, *standardInput);
  return {};
}

// Fails in every case, with `failCode` or EBADF, but still counts as an "open".
FileResult MemoryFiles::OpenStandardOutput(std::unique_ptr<OutputFile>&) {
  if (const FileResult error = Call("open")) return error;
  return FileResult::System(EBADF);
}

// Standard streams here are no files.
Sameness MemoryFiles::SameFile(const GivenFile& first, const GivenFile& second) {
  if (cannotTell) return Sameness::kCannotTell;
  // Equal names that are not in `files` count as two files, since there is no file for them to
  // share.
  return first.stream == GivenFile::Stream::kNone && second.stream == GivenFile::Stream::kNone &&
                 first.name == second.name && files.count(first.name) != 0
             ? Sameness::kOneFile
             : Sameness::kTwoFiles;
}
