#pragma once

#include <stdexcept>
#include <string>

// The four ways a file step can fail. Each carries the German message that the
// user sees; the conversion core raises them and never catches them.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The import file cannot be opened for reading.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The export file cannot be created.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A byte cannot be read: "Stream-Lesefehler".
class EReadError : public EStreamError {
 public:
  EReadError();
};

// A byte cannot be written: "Stream-Schreibfehler".
class EWriteError : public EStreamError {
 public:
  EWriteError();
};

// The message as a message box shows it: with a full stop appended when the
// last character has a code above that of the full stop.
std::string WithFullStop(std::string message);
