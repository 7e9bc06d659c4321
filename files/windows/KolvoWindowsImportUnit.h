#pragma once

#include <memory>
#include <string>

#include "KolvoFileUnit.h"
#include "KolvoWindowsHandleUnit.h"

// Opens an import file for FileSystem::OpenForReading (KolvoFileUnit.h): a
// file on a disk, shared with other readers but with no writer, so that
// nobody changes it while it is read, while a program that merely shows it
// does not keep it from being converted. Another program that has it open for
// a moment in a way that keeps this one out (a virus scanner that shares it
// with nobody, a save that writes it) is waited out, as the patience of
// OutputFile (KolvoFileUnit.h) says; one that keeps it open longer fails the
// opening (kInUse). Anything else that a name can open on Windows (a device,
// a pipe) and a folder are refused.
FileResult OpenImport(const std::string& path, std::unique_ptr<InputFile>& file);

// An import file on a disk, from `start` on: 0 for a file opened by its
// name, the place where standard input stands for a file redirected to it.
class ImportFile final : public InputFile {
 public:
  explicit ImportFile(UniqueHandle handle, std::int64_t start = 0)
      : handle_(std::move(handle)), start_(start) {}

  FileResult Read(std::uint8_t* data, std::size_t capacity, std::size_t& count) override;
  FileResult Size(std::optional<std::int64_t>& size) override;
  FileResult Rewind() override;

 private:
  UniqueHandle handle_;
  std::int64_t start_;
};
