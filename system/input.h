// File 1 as the field reader and the listing scan share it: its bytes a
// piece at a time, read into a buffer. Used inside system/ only.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef _WIN32
#include <sys/types.h>
#endif

// The end-of-text byte, ^Z: the text ends there, whatever follows.
constexpr int kEndOfText = 26;

// A listing is written 4 KB at a time and so sits in the file cache in 4 KB
// pages: read() copies them at memory speed, where a mapping pays a page
// table entry for each. Large enough that a read costs little beside the
// scan of what it reads, small enough to stay in the processor's cache.
constexpr std::size_t kInputBufferSize = 256 * 1024;
// Readable bytes after the piece's end, for scans that read whole words
// across it; what they hold is unspecified.
constexpr std::size_t kInputSlack = 64;

// Where file 1's bytes come from when they are handed in rather than read
// from a host file (tests, in memory): read fills up to size bytes of
// buffer and returns how many, 0 at the end, and faults at place itself.
struct InputReader {
  std::size_t (*read)(void* context, unsigned char* buffer, std::size_t size, int place) = nullptr;
  void* context = nullptr;
};

// The buffer is static: the reader needs the same memory for a settings
// file as for a listing of hundreds of megabytes. Each thread has a file 1
// of its own, so that the jobs of a batch run scan their listings side by
// side.
struct InputFile {
  std::intptr_t handle = -1;  // the host's open file; -1 when none is open
  int place = 0;              // of the open, for read errors outside ReadField
  InputReader reader;         // used instead of handle when set
  // The piece at hand, bytes [pos, len) of data unread; data is buffer.
  const unsigned char* data = buffer;
  std::size_t pos = 0;
  std::size_t len = 0;
  bool at_end = false;
  unsigned char buffer[kInputBufferSize + kInputSlack];
};

extern thread_local InputFile g_input;

#ifndef _WIN32
// How the host's file is read: read(2) unless a test hands in its own, to
// meet short and failing reads. Set only while no thread reads.
using InputRead = ssize_t (*)(int fd, void* buffer, std::size_t size);
extern InputRead g_input_read;
#endif

// Makes the next piece of file 1 the one at hand; false at the end of the
// file. A read error is a fault at place.
bool RefillInput(int place);

// Opens reader as file 1 (closing any other), at place for read errors
// outside ReadField.
void OpenInputReader(InputReader reader, int place);

// The host's half of the above: the next piece of its open file, and its
// closing (of no file: nothing), one file per platform.
bool RefillFromHost(int place);
void CloseHostFile();
