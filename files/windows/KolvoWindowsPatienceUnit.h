#pragma once

#include <windows.h>
#include <winternl.h>

#include "KolvoFileUnit.h"

// The patience with another program that has a file open for a moment (a
// search indexer, a virus scanner, a backup), for the opening of the import,
// of the earlier export and for the export's rename alike.

// ntdll's status of the call that failed last, which MinGW's headers leave
// out.
extern "C" NTSTATUS NTAPI RtlGetLastNtStatus();

// Calls `attempt` until it succeeds, or fails for a reason that `passing` (of
// the system's code) does not take for another program's passing open, or
// until the patience of OutputFile (KolvoFileUnit.h) is spent. What the last
// attempt gave; GetLastError() is then the last attempt's.
template <typename Attempt, typename Passing>
bool WaitOut(Attempt attempt, Passing passing) {
  constexpr int kPause = OutputFile::kPassingPauseMilliseconds;
  for (int tries = OutputFile::kPatienceMilliseconds / kPause;; --tries) {
    if (attempt()) return true;
    if (tries == 0 || !passing(GetLastError())) return false;
    Sleep(kPause);
  }
}

// Another program has the file open in a way that keeps this one out.
inline bool HeldByAnother(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// The same at an opening, where a program that deleted the file while others
// still have it open leaves it unopenable until they let go: Windows says
// "access denied" then, and only its own status tells the two apart.
inline bool HeldOrBeingDeleted(DWORD code) {
  constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056);
  return HeldByAnother(code) ||
         (code == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == kDeletePending);
}
