#include "KolvoPosixSignalUnit.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "KolvoFileUnit.h"

namespace {

// What a handler needs to remove the temporary file. The handler may run on
// any thread, at any moment: `file` is stored last, with release order, so
// that a handler that finds it sees the rest whole. Whoever takes `file` out
// first, a handler or ForgetTemporary(), decides who closes it; a handler
// that took it says so in `taken`, and the save's own thread then leaves it
// alone, so that it is never closed twice.
struct Pending {
  std::atomic<int> file{-1};  // -1 while nothing is remembered
  std::atomic<bool> taken{false};
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
Pending pending;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a handler may only touch lock-free atomics");

// Calls `each` with every signal whose default ends the program and that a
// program may catch; SIGPIPE and SIGXFSZ are left out, since the program
// ignores them and lets the write fail instead. Without a list to hold them,
// so that SignalsHeld, which a destructor's path takes, allocates nothing.
template <typename Each>
void ForEachEndingSignal(Each each) {
  for (const int signal :
       {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
        SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGSYS})
    each(signal);
#ifdef SIGSTKFLT
  each(SIGSTKFLT);
#endif
#ifdef SIGPWR
  each(SIGPWR);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
  return set;
}

void TakeAndRemove() {
  const int file = pending.file.exchange(-1, std::memory_order_acq_rel);
  if (file != -1) {
    pending.taken.store(true, std::memory_order_release);
    // Closed first: a FUSE file system (a USB stick's) keeps a file that is
    // removed while open under a hidden name of its own.
    if (file != kClosedFile) close(file);
    unlinkat(pending.folder, pending.name, 0);
  }
}

void RemoveTemporaryAndEnd(int signal) {
  TakeAndRemove();
  // Ends the program as the signal would have: the handler returns with the
  // signal pending again under its default action.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

}  // namespace

void RememberTemporary(int folder, const std::string& name, int file) {
  if (name.size() > NAME_MAX) return;  // no such name exists
  pending.file.store(-1, std::memory_order_release);
  pending.folder = folder;
  std::memcpy(pending.name, name.c_str(), name.size() + 1);
  pending.file.store(file, std::memory_order_release);
}

bool ForgetTemporary() {
  pending.file.exchange(-1, std::memory_order_acq_rel);
  return !pending.taken.load(std::memory_order_acquire);
}

void RemoveTemporary() {
  // No handler may take the file meanwhile.
  const SignalsHeld held;
  const int file = pending.file.exchange(-1, std::memory_order_acq_rel);
  if (file < 0) return;
  pending.taken.store(true, std::memory_order_release);
  // A write to the file that hangs holds it, its removal too, until the
  // program has ended: a process of its own removes it, with nothing else of
  // the program's open (a window's connection would keep the window shown),
  // and ends then. Only calls that a child of a threaded program may make.
  const pid_t child = fork();
  if (child != 0) {
    if (child < 0) unlinkat(pending.folder, pending.name, 0);
    return;
  }
  const int folder = pending.folder;
  if (folder > 0) close_range(0, folder - 1, 0);
  close_range(folder + 1, ~0U, 0);
  unlinkat(folder, pending.name, 0);
  _exit(0);
}

void InstallSignalHandlers() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction handler {};
  handler.sa_handler = RemoveTemporaryAndEnd;
  // While one handler runs, no other comes between.
  handler.sa_mask = EndingSet();
  ForEachEndingSignal([&handler](int signal) {
    struct sigaction given;
    if (sigaction(signal, nullptr, &given) != 0 || given.sa_handler != SIG_DFL) return;
    sigaction(signal, &handler, nullptr);
  });
}

SignalsHeld::SignalsHeld() {
  const sigset_t ending = EndingSet();
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
