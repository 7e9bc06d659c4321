#include "KolvoErrorUnit.h"

#include <cstdio>
#include <new>

#include "KolvoFileUnit.h"

namespace {

// The words for an error code: the program's own, or the system's without the
// blanks, control characters and full stops at their end, since the message
// box adds its own full stop.
std::string Cause(int code) {
  switch (code) {
    case kNotAFile:
      return "Der Name bezeichnet keine gewöhnliche Datei";
    case kSameFile:
      return "Die Exportdatei wäre die Importdatei selbst";
    case kChanged:
      return "Die Datei wurde während des Lesens verändert";
  }
  std::string cause = CauseText(code);
  while (!cause.empty() && (static_cast<unsigned char>(cause.back()) <= ' ' || cause.back() == '.'))
    cause.pop_back();
  return cause;
}

// "Die Datei <full path>", or what stands for standard input.
std::string DieDatei(const std::string& fileName) {
  return fileName == kStandardName ? "Die Standardeingabe" : "Die Datei " + FullPath(fileName);
}

// "U+20AC", and the character itself before it where it shows as one.
std::string CharacterName(char32_t character) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
  const bool invisible = character < 0xA0 || (character >= 0x200B && character <= 0x200F) ||
                         (character >= 0x2028 && character <= 0x202E) ||
                         (character >= 0x2060 && character <= 0x206F) || character == 0xFEFF ||
                         (character >= 0xFFF0 && character <= 0xFFFF);
  if (invisible) return code;
  std::string utf8;
  if (character < 0x800) {
    utf8 += static_cast<char>(0xC0 | character >> 6);
  } else if (character < 0x10000) {
    utf8 += static_cast<char>(0xE0 | character >> 12);
    utf8 += static_cast<char>(0x80 | (character >> 6 & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | character >> 18);
    utf8 += static_cast<char>(0x80 | (character >> 12 & 0x3F));
    utf8 += static_cast<char>(0x80 | (character >> 6 & 0x3F));
  }
  utf8 += static_cast<char>(0x80 | (character & 0x3F));
  return "\"" + utf8 + "\" (" + code + ")";
}

std::string ImportMessage(const std::string& fileName, EImportError::Reason reason,
                          std::int64_t line, char32_t character) {
  const std::string zeile = std::to_string(line);
  switch (reason) {
    case EImportError::Reason::kNoText:
      break;
    case EImportError::Reason::kNotUtf8:
      return DieDatei(fileName) + " ist nicht einheitlich kodiert: Zeile " + zeile +
             " ist kein UTF-8 wie der Text davor";
    case EImportError::Reason::kBadUtf16:
      return DieDatei(fileName) + " enthält in Zeile " + zeile + " ein ungültiges UTF-16-Zeichen";
    case EImportError::Reason::kUnmappable:
      return DieDatei(fileName) + " enthält in Zeile " + zeile + " das Zeichen " +
             CharacterName(character) + ", das die Kursdatei für ASD-PC nicht aufnehmen kann";
  }
  return DieDatei(fileName) + " ist keine Textdatei";
}

}  // namespace

EFOpenError::EFOpenError(const std::string& fileName, int code)
    : EStreamError((fileName == kStandardName ? std::string("Die Standardeingabe")
                                              : "Datei " + FullPath(fileName)) +
                   " kann nicht geöffnet werden. " + Cause(code)) {}

EFCreateError::EFCreateError(const std::string& fileName, int code)
    : EStreamError((fileName == kStandardName
                        ? std::string("Die Standardausgabe kann nicht geöffnet werden. ")
                        : "Datei \"" + FullPath(fileName) + "\" kann nicht erstellt werden. ") +
                   Cause(code)) {}

EImportError::EImportError(const std::string& fileName, Reason reason, std::int64_t line,
                           char32_t character)
    : EStreamError(ImportMessage(fileName, reason, line, character)) {}

EReadError::EReadError(const std::string& fileName, int code)
    : EStreamError((fileName == kStandardName
                        ? std::string("Stream-Lesefehler beim Lesen der "
                                      "Standardeingabe")
                        : "Stream-Lesefehler beim Lesen von " + FullPath(fileName)) +
                   (code != 0 ? ". " + Cause(code) : std::string())) {}

EWriteError::EWriteError(int code)
    : EStreamError(code != 0 ? "Stream-Schreibfehler. " + Cause(code)
                             : std::string("Stream-Schreibfehler")) {}

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string UserMessage(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return "Nicht genügend Arbeitsspeicher, um die Datei zu wandeln";
  if (dynamic_cast<const EStreamError*>(&error) != nullptr) return error.what();
  return std::string("Unerwarteter Fehler: ") + error.what();
}
