#pragma once

#include <memory>
#include <string>

#include "KolvoFileUnit.h"
#include "KolvoWindowsHandleUnit.h"

// Opens an import file for FileSystem::OpenForReading (KolvoFileUnit.h): a
// file on a disk, with share mode 0, so that no other program, nor this one
// again, opens it while it is read. Anything else that a name can open on
// Windows (a device, a pipe) is refused.
int OpenImport(const std::string& path, std::unique_ptr<InputFile>& file);

// An import file on a disk, held open for itself alone.
class ImportFile final : public InputFile {
 public:
  explicit ImportFile(UniqueHandle handle) : handle_(std::move(handle)) {}

  int Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override;
  int Size(std::int64_t& size) override;
  int Rewind() override;

 private:
  UniqueHandle handle_;
};
