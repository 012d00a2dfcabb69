// Holds Wine's desktop for a whole test run. Wine starts its desktop process (explorer.exe) from
// the first program that needs a window, handing it that program's standard error; started from
// a test, it would keep the test's pipe to CTest open after the test ended. ./dev test-windows
// starts this first, with its output going nowhere, and ends it with the Wine server at the end.
#include <windows.h>

int main() {
    // Asking for the desktop window starts the desktop process when there is none.
    ::GetDesktopWindow();
    ::Sleep(INFINITE);
    return 0;
}
