/*
 * Builds the German sentences that the user sees when a file step fails. Each error class composes
 * its whole text in its constructor's initializer and hands it to the std::runtime_error base, so
 * what() needs nothing from the file layer later. The import errors share ImportMessage(), which
 * picks a sentence by reason, while a mixture of encodings goes through its own factory. Where a
 * failure is reported, UserMessage() turns an exception into its text, and WithFullStop() can
 * finish that for a message box.
 */
#include "KolvoErrorUnit.h"

#include <cstdio>
#include <new>

#include "KolvoBytesUnit.h"

namespace {

// The full path of a file as messages show it.
std::string Shown(const std::string& fileName) { return Printable(FullPath(fileName)); }

// "Die Datei <full path>", or what stands for standard input.
std::string NamedFile(const std::string& fileName) {
  // Only the exact name "-" means the standard stream; "./-" is shown as a file.
  return fileName == kStandardName ? "Die Standardeingabe" : "Die Datei " + Shown(fileName);
}

// "U+20AC", and the character itself before it where it shows as one.
std::string CharacterName(char32_t character) {
  // Room enough for "U+", the eight hex digits that 32 bits can need, and the closing zero.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
  // These ranges would print as nothing, break the line or turn the writing direction, so the code
  // stands alone: U+200B gives just that, U+20AC gives "€" (U+20AC). Everything below 0xA0 counts
  // as well, ASCII included.
  const bool invisible = character < 0xA0 || (character >= 0x200B && character <= 0x200F) ||
                         (character >= 0x2028 && character <= 0x202E) ||
                         (character >= 0x2060 && character <= 0x206F) || character == 0xFEFF ||
                         (character >= 0xFFF0 && character <= 0xFFFF);
  if (invisible) return code;
  std::string utf8;
  AppendUtf8(utf8, character);
  return "\"" + utf8 + "\" (" + code + ")";
}

std::string ImportMessage(const std::string& fileName, EImportError::Reason reason,
                          std::int64_t line, char32_t character) {
  const std::string zeile = std::to_string(line);
  switch (reason) {
    // Leaves the switch for the sentence at the end, the one that names no line.
    case EImportError::Reason::kNoText:
      break;
    case EImportError::Reason::kNotUtf8:
      return NamedFile(fileName) + " ist in UTF-8 gespeichert, doch Zeile " + zeile +
             " enthält Bytes, die kein UTF-8 sind";
    case EImportError::Reason::kNotUtf8AfterBeginning:
      return NamedFile(fileName) + " beginnt in UTF-8, doch Zeile " + zeile +
             " enthält Bytes, die kein UTF-8 sind. Eine Pipe wird nach ihrem ersten MiB "
             "beurteilt, eine Datei, die mit ihrem Namen angegeben ist, nach ihrem ganzen "
             "Inhalt";
    case EImportError::Reason::kBadUtf16:
      return NamedFile(fileName) + " enthält in Zeile " + zeile + " ein ungültiges UTF-16-Zeichen";
    case EImportError::Reason::kCutUtf16:
      return NamedFile(fileName) + " endet in Zeile " + zeile + " mitten in einem UTF-16-Zeichen";
    // The only reason that uses `character`; for the others its default of 0 is ignored.
    case EImportError::Reason::kUnmappable:
      return NamedFile(fileName) + " enthält in Zeile " + zeile + " das Zeichen " +
             CharacterName(character) + ", das die Kursdatei für ASD-PC nicht aufnehmen kann";
  }
  return NamedFile(fileName) + " ist keine Textdatei";
}

}  // namespace

std::string DurabilityWarning(const std::string& fileName, FileResult why) {
  return "Die Exportdatei " + Shown(fileName) +
         " ist gesichert, doch ihr Ordner konnte nicht sofort auf den Datenträger geschrieben "
         "werden. " +
         CauseText(why);
}

// Does not use NamedFile(), since for a file this sentence begins with "Datei" without the
// article.
EFOpenError::EFOpenError(const std::string& fileName, FileResult why)
    : EStreamError((fileName == kStandardName ? std::string("Die Standardeingabe")
                                              : "Datei " + Shown(fileName)) +
                   " kann nicht geöffnet werden. " + CauseText(why, fileName)) {}

EFCreateError::EFCreateError(const std::string& fileName, FileResult why)
    : EStreamError((fileName == kStandardName
                        ? std::string("Die Standardausgabe kann nicht geöffnet werden. ")
                        : "Datei \"" + Shown(fileName) + "\" kann nicht erstellt werden. ") +
                   CauseText(why, fileName)) {}

EImportError::EImportError(const std::string& fileName, Reason reason, std::int64_t line,
                           char32_t character)
    : EStreamError(ImportMessage(fileName, reason, line, character)) {}

// A factory, because this message needs two lines and the constructor that takes finished text is
// private.
EImportError EImportError::Mixed(const std::string& fileName, std::int64_t utf8Line,
                                 std::int64_t foreignLine) {
  const std::string zeilen =
      utf8Line == foreignLine
          ? "Zeile " + std::to_string(utf8Line) + " ist zum Teil UTF-8, zum Teil nicht"
          : "Zeile " + std::to_string(utf8Line) + " ist UTF-8, Zeile " +
                std::to_string(foreignLine) + " nicht";
  return EImportError(NamedFile(fileName) + " mischt zwei Kodierungen: " + zeilen);
}

// The ". " belongs to the cause, so that without a code no separator is left dangling after the
// name.
EReadError::EReadError(const std::string& fileName, FileResult why)
    : EStreamError((fileName == kStandardName
                        ? std::string("Stream-Lesefehler beim Lesen der "
                                      "Standardeingabe")
                        : "Stream-Lesefehler beim Lesen von " + Shown(fileName)) +
                   (why ? ". " + CauseText(why, fileName) : std::string())) {}

EWriteError::EWriteError(const std::string& fileName, FileResult why)
    : EStreamError((fileName == kStandardName
                        ? std::string("Stream-Schreibfehler beim Schreiben der Standardausgabe")
                        : "Stream-Schreibfehler beim Schreiben von " + Shown(fileName)) +
                   (why ? ". " + CauseText(why, fileName) : std::string())) {}

EReplaceError::EReplaceError(const std::string& fileName, FileResult why)
    : EStreamError("Die Exportdatei " + Shown(fileName) + " kann nicht an ihre Stelle treten. " +
                   CauseText(why, fileName)) {}

std::string WithFullStop(std::string message) {
  // back() is undefined on an empty string, hence the first test. The cast matters where char is
  // signed: a final "ä" ends in byte A4, which would be negative and get no stop. "!" (0x21) and
  // "." itself (0x2E) are not above the stop and stay as they are.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string UserMessage(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for another type instead of throwing, so the tests
  // can follow one another.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return "Nicht genügend Arbeitsspeicher, um die Datei zu wandeln";
  // These texts are already complete German sentences and pass unchanged; any other exception gets
  // a German prefix before its own what().
  if (dynamic_cast<const EStreamError*>(&error) != nullptr) return error.what();
  return std::string("Unerwarteter Fehler: ") + error.what();
}
