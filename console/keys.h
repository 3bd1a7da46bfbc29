// Turns the bytes a terminal sends into the DOS key codes PollKey returns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// DOS scan codes of the extended keys, as PollKey gives them after code 0.
enum Scan : unsigned char {
  kShiftTab = 15,
  kF1 = 59, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77,
  kEnd = 79, kDown = 80, kPgDn = 81, kInsert = 82, kDelete = 83,
  kF11 = 133, kF12 = 134,
};

// The codes of an extended key: 0, then its scan code.
std::string ExtendedKey(unsigned char scan);

// What Ctrl+C decodes to: not a key for the program, but the break request.
extern const std::string kBreakKey;

struct KeyDecoder {
  bool utf8 = true;      // the terminal sends UTF-8 (else Latin-1 bytes)
  std::string pending;   // the start of a sequence still incomplete
  bool after_cr = false;  // the last byte was CR: an LF right after it is the same Enter
  // A cursor-position report is due: the next one is taken into report_row
  // and report_column instead of being read as a key.
  bool want_report = false;
  int report_row = 0;
  int report_column = 0;
};

// Decodes bytes as they arrive; complete keys are appended to keys. A
// sequence split over several calls decodes as if it came in one.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes,
                std::vector<std::string>& keys);

// Milliseconds to wait for more bytes before FlushKeys, or -1 when nothing
// pending needs a time-out.
int PendingTimeout(const KeyDecoder& decoder, int escape_delay_ms);

// No more bytes came in time: a lone Escape becomes key 27, Escape and a
// letter Alt with that letter; what is left of an unknown sequence is dropped.
void FlushKeys(KeyDecoder& decoder, std::vector<std::string>& keys);

// The DOS scan code of Alt held with the key that types this printable
// character (32..126, either shift state, as on a US keyboard), else 0.
unsigned char AltScan(unsigned char character);

// ESCDELAY from the environment, else 25 ms.
int EscapeDelay();
