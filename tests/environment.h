// setenv and unsetenv for the tests on Windows, whose C runtime has neither.
// _putenv changes the process's environment too, where the program's Win32
// calls read it.
#pragma once

#include <stdlib.h>

#ifdef _WIN32
#include <string>

inline int setenv(const char* name, const char* value, int) {
  return _putenv((std::string(name) + "=" + value).c_str());
}
inline int unsetenv(const char* name) { return _putenv((std::string(name) + "=").c_str()); }
#endif
