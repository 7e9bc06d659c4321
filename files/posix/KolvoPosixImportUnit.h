#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "KolvoFileUnit.h"
#include "KolvoPosixFdUnit.h"

// Opens an import file for FileSystem::OpenForReading (KolvoFileUnit.h): an
// ordinary file held under a shared lock (ImportFile), or a pipe read in
// place (DescriptorStream).
FileResult OpenImport(const std::string& path, FileSystem::Waiting waiting,
                      std::unique_ptr<InputFile>& file);

// Standard input for FileSystem::OpenStandardInput: an ordinary file
// redirected to it is read as an ImportFile from where standard input stands,
// under the same shared lock as a named import, anything else in place.
FileResult OpenStandardImport(std::unique_ptr<InputFile>& file);

// An ordinary import file. Other readers may read it too, while this program
// keeps its own writers away with a shared lock (a save of this program that
// would replace it holds an exclusive one); since a lock keeps away only
// this program's other openers, reading also checks where it ends that
// nobody else wrote to the file meanwhile.
class ImportFile final : public InputFile {
 public:
  // `opened`: the file as it was opened; `start`: where its bytes begin, the
  // place of a standard input that a shell opened.
  ImportFile(UniqueFd fd, const struct stat& opened, off_t start = 0)
      : fd_(std::move(fd)), opened_(opened), start_(start) {}

  FileResult Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override;
  // The length it had when it was opened, from its start on, where reading
  // ends.
  FileResult Size(std::optional<std::int64_t>& size) override;
  FileResult Rewind() override;

 private:
  UniqueFd fd_;
  struct stat opened_;     // the file as it was opened
  off_t start_;            // where its bytes begin
  std::int64_t read_ = 0;  // bytes read since the last rewind
};
