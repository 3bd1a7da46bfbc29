// Grows the console it shares with the program under test, as a user
// would, once the test asks:
//   grow-console.exe FILE COLUMNS ROWS
// makes the console's buffer COLUMNS x ROWS at once, waits (up to 30 s)
// for FILE to exist, then makes the window that size too, which is no
// change of the buffer's size: no console sends an event for it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const SHORT columns = static_cast<SHORT>(std::wcstol(argv[2], nullptr, 10));
  const SHORT rows = static_cast<SHORT>(std::wcstol(argv[3], nullptr, 10));
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 4;
  if (!SetConsoleScreenBufferSize(out, {columns, rows})) return 5;
  for (int waited = 0; GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES; waited += 50) {
    if (waited > 30000) return 3;
    Sleep(50);
  }
  const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  const bool grown = SetConsoleWindowInfo(out, TRUE, &window);
  CloseHandle(out);
  return grown ? 0 : 6;
}
