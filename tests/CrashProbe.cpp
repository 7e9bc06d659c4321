// Ends the program whose window has the caption given as a crash ends it: with
// the exit code of an access violation (0xC0000005), which is all that the
// program's parent learns of a crash. Exit code 1 when no such window shows.
//
//   kolvo-crash FENSTERTITEL

#include <windows.h>

#include <string>

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  const std::string title = argv[1];
  const HWND window = FindWindowA(nullptr, title.c_str());
  if (window == nullptr) return 1;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
  if (process == nullptr) return 1;
  constexpr UINT kAccessViolation = 0xC0000005;
  const bool ended = TerminateProcess(process, kAccessViolation);
  CloseHandle(process);
  return ended ? 0 : 1;
}
