#include "KolvoErrorUnit.h"

#include <new>

#include "KolvoFileUnit.h"

namespace {

// The system's words without the blanks, control characters and full stops
// at their end, since the message box adds its own full stop.
std::string Cause(int code) {
  std::string cause = CauseText(code);
  while (!cause.empty() && (static_cast<unsigned char>(cause.back()) <= ' ' || cause.back() == '.'))
    cause.pop_back();
  return cause;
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

EReadError::EReadError() : EStreamError("Stream-Lesefehler") {}

EWriteError::EWriteError() : EStreamError("Stream-Schreibfehler") {}

EWriteError::EWriteError(int code) : EStreamError("Stream-Schreibfehler. " + Cause(code)) {}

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
