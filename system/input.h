// File 1 as the field reader and the listing scan share it: its bytes a
// piece at a time, read into a buffer or mapped. Used inside system/ only.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef _WIN32
#include <sys/types.h>
#endif

// The end-of-text byte, ^Z: the text ends there, whatever follows.
constexpr int kEndOfText = 26;

constexpr std::size_t kInputBufferSize = 64 * 1024;
// Readable bytes after the piece's end, for scans that read whole words
// across it; what they hold is unspecified.
constexpr std::size_t kInputSlack = 64;

// The buffer is static: the reader needs the same memory for a settings
// file as for a listing of hundreds of megabytes. Each thread has a file 1
// of its own, so that the jobs of a batch run scan their listings side by
// side.
struct InputFile {
  std::intptr_t handle = -1;  // the host's open file; -1 when none is open
  int place = 0;              // of the open, for read errors outside ReadField
  // The piece at hand, bytes [pos, len) of data unread. Read-only: data may
  // be a mapping of the file, else it is buffer.
  const unsigned char* data = buffer;
  std::size_t pos = 0;
  std::size_t len = 0;
  bool at_end = false;
  unsigned char buffer[kInputBufferSize + kInputSlack];
};

extern thread_local InputFile g_input;

// How much of a file opened by OpenInputPath the host may map at a time
// instead of reading it (rounded to what it can map); 0: always read. Tests
// make it small to put the ends of the pieces anywhere, or 0 to read.
extern std::size_t g_input_window;

#ifndef _WIN32
// How RefillInput reads the host's file: read(2) unless a test hands in its
// own, to meet short and failing reads. Set only while no
// thread reads.
using InputRead = ssize_t (*)(int fd, void* buffer, std::size_t size);
extern InputRead g_input_read;
#endif

// Makes the next piece of the host's file the one at hand; false at the end
// of the file. A read error is a fault at place.
bool RefillInput(int place);
