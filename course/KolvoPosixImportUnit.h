#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "KolvoFileUnit.h"
#include "KolvoPosixFdUnit.h"

// Opens an import file for FileSystem::OpenForReading (KolvoFileUnit.h): an
// ordinary file held locked (ImportFile), or a pipe read in place
// (DescriptorStream).
int OpenImport(const std::string& path, FileSystem::Waiting waiting,
               std::unique_ptr<InputFile>& file);

// An ordinary import file, held locked while it is read. Since the lock keeps
// away only this program's other openers, reading also checks where it ends
// that nobody else wrote to the file meanwhile.
class ImportFile final : public InputFile {
 public:
  ImportFile(UniqueFd fd, const struct stat& opened) : fd_(std::move(fd)), opened_(opened) {}

  int Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override;
  // The length it had when it was opened, where reading ends.
  int Size(std::int64_t& size) override;
  int Rewind() override;

 private:
  UniqueFd fd_;
  struct stat opened_;     // the file as it was opened
  std::int64_t read_ = 0;  // bytes read since the last rewind
};
