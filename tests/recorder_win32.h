// The recording archiver of the Windows tests, built into helpers\ beside
// the test programs.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>

inline std::filesystem::path Recorder() {
  wchar_t self[MAX_PATH + 1];
  GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  return std::filesystem::path(self).parent_path() / "helpers" / "record-args-win.exe";
}
