#pragma once

#include <csignal>
#include <string>

// The temporary file of a save under way, which a signal that ends the program
// removes before the program ends. A program saves one file at a time, so
// there is one. Its folder and descriptor stay open while it is remembered;
// kClosedFile for a file whose save has closed it already.
inline constexpr int kClosedFile = -2;
void RememberTemporary(int folder, const std::string& name, int file);
// The temporary file is gone or has become the export: nothing to remove.
// False where a handler has taken it meanwhile, on another thread, and has
// closed its descriptor and removed it: then its descriptor is no longer
// the caller's to close (the program is ending).
[[nodiscard]] bool ForgetTemporary();

// Removes the temporary file remembered, as a handler does, in a process of
// its own, for RemoveTemporaryFiles() (KolvoFileUnit.h); the save's own
// thread then leaves its descriptor alone (ForgetTemporary()).
void RemoveTemporary();

// Installs the handlers of HandleSignals() (KolvoFileUnit.h).
void InstallSignalHandlers();

// Holds back, on the calling thread, the signals whose handler removes the
// temporary file, while the file is made and remembered: none can come
// between the two there. (A signal taken by another thread meanwhile finds
// nothing remembered yet; the file it leaves is its folder's next save's to
// remove.)
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};
