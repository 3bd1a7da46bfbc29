// File 1 as the field reader and the listing scan share it: a buffer over
// the open file. Used inside system/ only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kInputBufferSize = 64 * 1024;
// Room after the bytes read: the scan marks the end with a stop byte and
// reads whole words across it.
constexpr std::size_t kInputSlack = 64;

// The buffer is static: the reader needs the same memory for a settings
// file as for a listing of hundreds of megabytes.
struct InputFile {
  std::intptr_t handle = -1;  // the host's open file; -1 when none is open
  int place = 0;              // of the open, for read errors outside ReadField
  std::size_t pos = 0;
  std::size_t len = 0;
  bool at_end = false;
  unsigned char buffer[kInputBufferSize + kInputSlack];
};

extern InputFile g_input;

// Reads the next buffer from the host's file; false at the end of the file.
// A read error is a fault at place.
bool RefillInput(int place);
