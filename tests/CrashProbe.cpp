// Starts a program and ends the program that it starts in turn (the window
// started again at a smaller scale), as a crash ends it: with the exit code of
// an access violation (0xC0000005), which is all that its parent learns of a
// crash. Only what it started is ended, found by its parent's id, once it
// shows a window. Its exit code is the started program's once that has ended;
// 125 when no program started by it showed a window within a minute.
//
//   kolvo-crash PROGRAMM [ARGUMENT...]

#include <windows.h>
// tlhelp32.h needs windows.h first.
#include <tlhelp32.h>

#include <string>

namespace {

constexpr int kNone = 125;
constexpr UINT kAccessViolation = 0xC0000005;

// The id of a process that `parent` started, or 0.
DWORD ChildOf(DWORD parent) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD child = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && child == 0;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent) child = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return child;
}

// Whether the process `id` shows a window.
bool ShowsWindow(DWORD id) {
  struct Search {
    DWORD id;
    bool found;
  } search{id, false};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search->id && IsWindowVisible(window)) search->found = true;
        return !search->found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

int main() {
  // The command line past this program's own name, as it was given.
  std::wstring line = GetCommandLineW();
  const bool quoted = !line.empty() && line[0] == L'"';
  const std::size_t end = quoted ? line.find(L'"', 1) + 1 : line.find(L' ');
  line = end == std::wstring::npos ? std::wstring() : line.substr(end);
  line.erase(0, line.find_first_not_of(L' '));
  if (line.empty()) return 2;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return 2;
  CloseHandle(started.hThread);
  bool ended = false;
  for (int tries = 0; tries < 600 && !ended; ++tries) {
    const DWORD child = ChildOf(started.dwProcessId);
    if (child != 0 && ShowsWindow(child)) {
      const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, child);
      ended = process != nullptr && TerminateProcess(process, kAccessViolation);
      if (process != nullptr) CloseHandle(process);
    }
    if (!ended) Sleep(100);
  }
  DWORD code = kNone;
  if (ended) {
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &code);
  } else {
    TerminateProcess(started.hProcess, kNone);
  }
  CloseHandle(started.hProcess);
  return static_cast<int>(code);
}
