// The scratch file a fuzz target writes each input to, and its checks.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "system/input.h"

inline const char* g_target = "fuzz";  // prefixes every message
inline std::string g_scratch_path;
inline int g_scratch_fd = -1;

// Aborts, saying what, unless ok.
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", g_target, what);
  std::abort();
}

inline void RemoveScratchFile() {
  if (!g_scratch_path.empty()) unlink(g_scratch_path.c_str());
}

// Creates the scratch file in $TMPDIR (else /tmp; a tmpfs there is much
// faster), removed at exit; target names the messages.
inline void OpenScratchFile(const char* target) {
  g_target = target;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string pattern = base + "/vantry-" + target + "-XXXXXX";
  g_scratch_fd = mkstemp(pattern.data());
  Check(g_scratch_fd >= 0, "cannot create the scratch file");
  g_scratch_path = pattern;
  std::atexit(RemoveScratchFile);
}

// Makes the scratch file hold content. Overwrites, then cuts to size:
// cheaper than emptying the file first.
inline void WriteScratchFile(const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t wrote = pwrite(g_scratch_fd, content.data() + done, content.size() - done,
                           static_cast<off_t>(done));
    Check(wrote > 0, "cannot write the scratch file");
    done += static_cast<std::size_t>(wrote);
  }
  Check(ftruncate(g_scratch_fd, static_cast<off_t>(content.size())) == 0,
        "cannot truncate the scratch file");
}

// The file an input stands for: its bytes, or for one that starts with 0x7F
// the bytes after its first two repeated to at least the reader's buffer
// less 1 KiB, + 16 * (second byte), so that its refill and fields past the
// longest string are reached without huge inputs. Valid until the next call.
inline const std::string& InputFile(const std::uint8_t* data, std::size_t size) {
  static std::string content;  // kept: a stretched file is a buffer's size every run
  content.assign(reinterpret_cast<const char*>(data), size);
  if (size >= 2 && data[0] == 0x7F) {
    std::string_view unit(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t want = kInputBufferSize - 1024 + static_cast<std::size_t>(data[1]) * 16;
    content.clear();
    if (!unit.empty()) {
      while (content.size() < want) content += unit;
    }
  }
  return content;
}
