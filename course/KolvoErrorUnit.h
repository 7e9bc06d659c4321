#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "KolvoFileUnit.h"

// The ways a file step can fail. Each carries the German message that the
// user sees; the conversion core raises them and never catches them.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name that stands for standard input as the import and for standard
// output as the export.
inline constexpr const char* kStandardName = "-";

// The import file cannot be opened for reading: "Datei <full path> kann nicht
// geöffnet werden. <cause>", the cause made from an error code of the file
// layer; for kStandardName, "Die Standardeingabe kann nicht geöffnet werden.
// <cause>".
class EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::string& fileName, FileResult why);
};

// The export file cannot be created: "Datei "<full path>" kann nicht erstellt
// werden. <cause>"; for kStandardName, "Die Standardausgabe kann nicht
// geöffnet werden. <cause>".
class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& fileName, FileResult why);
};

// A byte cannot be read: "Stream-Lesefehler beim Lesen von <full path>.
// <cause>" (for kStandardName, "... beim Lesen der Standardeingabe"), the
// cause made from an error code of the file layer; without a code, the
// message ends with the name.
class EReadError : public EStreamError {
 public:
  explicit EReadError(const std::string& fileName, FileResult why = {});
};

// A byte cannot be written, or the bytes cannot be put on the disk:
// "Stream-Schreibfehler beim Schreiben von <full path>. <cause>" (for
// kStandardName, "... beim Schreiben der Standardausgabe"), the cause made
// from an error code of the file layer; without a code, the message ends
// with the name.
class EWriteError : public EStreamError {
 public:
  explicit EWriteError(const std::string& fileName, FileResult why = {});
};

// The export is written and on the disk, but cannot take the place of the
// file of its name (OutputFile::Replace()): "Die Exportdatei <full path>
// kann nicht an ihre Stelle treten. <cause>". The earlier file stays.
class EReplaceError : public EStreamError {
 public:
  EReplaceError(const std::string& fileName, FileResult why);
};

// The import's bytes are no text the export can be made of. Each message
// names the file (for kStandardName, "Die Standardeingabe") and, but for
// kNoText, the line, counted from 1:
// - kNoText: "Die Datei <full path> ist keine Textdatei";
// - kNotUtf8: the file is UTF-8 and the line holds bytes that are not;
// - kNotUtf8AfterBeginning: the same in a stream (a pipe) that was taken for
//   UTF-8 by its beginning; the message adds that the same file given by its
//   name is judged by all of it;
// - kBadUtf16: the line of a UTF-16 file holds half a surrogate pair;
// - kCutUtf16: a UTF-16 file ends in the line in the middle of a character
//   (an odd byte, or the first half of a surrogate pair, at its end): it was
//   cut off;
// - kUnmappable: the line holds `character`, which Windows-1252 lacks;
// - Mixed(): the file holds lines of two encodings, one in UTF-8 and one
//   not ("Die Datei <full path> mischt zwei Kodierungen: Zeile 1 ist UTF-8,
//   Zeile 2 nicht").
class EImportError : public EStreamError {
 public:
  enum class Reason {
    kNoText,
    kNotUtf8,
    kNotUtf8AfterBeginning,
    kBadUtf16,
    kCutUtf16,
    kUnmappable
  };
  EImportError(const std::string& fileName, Reason reason, std::int64_t line,
               char32_t character = 0);
  static EImportError Mixed(const std::string& fileName, std::int64_t utf8Line,
                            std::int64_t foreignLine);

 private:
  explicit EImportError(const std::string& message) : EStreamError(message) {}
};

// The export took the place of the earlier file, but its folder could not be
// made to record that on the disk at once: "Die Exportdatei <full path> ist
// gesichert, doch ihr Ordner konnte nicht sofort auf den Datenträger
// geschrieben werden. <cause>". A warning, not a failure: the save happened.
std::string DurabilityWarning(const std::string& fileName, FileResult why);

// The message as a message box shows it: with a full stop appended when the
// last character has a code above that of the full stop.
std::string WithFullStop(std::string message);

// The message for any failure that ends a step: a file error's own message,
// German words for exhausted memory and for whatever else went wrong.
std::string UserMessage(const std::exception& error);
