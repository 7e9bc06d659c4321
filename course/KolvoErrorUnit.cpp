#include "KolvoErrorUnit.h"

EReadError::EReadError() : EStreamError("Stream-Lesefehler") {}

EWriteError::EWriteError() : EStreamError("Stream-Schreibfehler") {}

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}
