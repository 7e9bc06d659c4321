#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "KolvoWindowsIdentityUnit.h"

// The questions about a file's identity (KolvoWindowsIdentityUnit.h) failed
// on purpose, for as long as it lives, as a file system fails them that does
// not know them: "no-fileid" (FAT, several network redirectors),
// "no-fileid-no-index" (a file system that keeps no numbers), "nothing"; ""
// fails none. Wine answers them all of a file opened by its name, so only
// this shows what the program does without them.
class FailedQuestions {
 public:
  explicit FailedQuestions(std::string_view failed) : kept_(AskedQuestions()) {
    IdentityQuestions& asked = AskedQuestions();
    if (failed == "no-fileid") {
      asked.fileId = NoNumber;
    } else if (failed == "no-fileid-no-index") {
      asked.fileId = asked.fileIndex = NoNumber;
    } else if (failed == "nothing") {
      asked = {NoNumber, NoNumber, NoName};
    } else if (!failed.empty()) {
      throw std::invalid_argument("unbekannte Fragen: " + std::string(failed));
    }
  }
  ~FailedQuestions() { AskedQuestions() = kept_; }
  FailedQuestions(const FailedQuestions&) = delete;
  FailedQuestions& operator=(const FailedQuestions&) = delete;

 private:
  // As a file system answers a class of information it does not know.
  static bool NoNumber(HANDLE, FileNumber&) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  static bool NoName(HANDLE, FinalName&) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }

  IdentityQuestions kept_;
};
